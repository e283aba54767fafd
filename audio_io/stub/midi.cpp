// The virtual MIDI driver is not built yet (see audio_io/midi.h): its poll
// thread sends nothing.
#include "audio_io/midi.h"

#include "song/song_model.h"  // TQMIDIPlaybackMutex

// Apart from the poll thread, the calls here do nothing or answer false. That thread waits for its
// semaphore, then looks for the stop bit every 10 ms until it ends.
void initialiseVirtualMIDIDriver() {}
void deinitialiseVirtualMIDIDriver() {}
bool TQMIDIPortRecording() { return false; }
bool TQAddNewNotesToMIDIBuffer(uint32_t) { return false; }

int32_t g_TQnMIDINotes = 0;
double g_TQMIDILastPlayedTime = 0.0;
double g_TQMIDIPlaybackStartTime = 0.0;
double g_TQMIDIPlaybackRemovedTime = 0.0;
NTThread* TQpPollMIDIBufferThread = nullptr;
MPSemaphoreID TQPollMIDIBufferThreadSemaphore = nullptr;

void TQPollMIDIBufferThread(void*) {
  WaitForSingleObject(TQPollMIDIBufferThreadSemaphore, kNTWaitForever);
  for (;;) {
    {
      NTLockGuard hold(TQMIDIPlaybackMutex);
      if (g_TQnMIDINotes & kTQMIDIPollThreadStop) {
        // The thread clears the flags and deletes its own object under the mutex, so whoever
        // requests the stop must not delete it too.
        g_TQnMIDINotes = 0;
        delete TQpPollMIDIBufferThread;
        TQpPollMIDIBufferThread = nullptr;
        return;
      }
    }
    NTSleep(10);
  }
}

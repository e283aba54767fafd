// MIDI in and out is not built yet (see audio_io/midi.h): no port opens, no
// file is written, and the driver's poll thread sends nothing.
#include "audio_io/midi.h"

#include "runtime/not_available.h"
#include "song/song_model.h"  // TQMIDIPlaybackMutex

void initialiseMIDILiveInput() {}
void deinitialiseMIDILiveInput() {}
void TQMIDILiveQueryPlayingNotes(uint8_t* keys) {
  for (int k = 0; k < 128; ++k) keys[k] = 0;
}
void initialiseVirtualMIDIDriver() {}
void deinitialiseVirtualMIDIDriver() {}
bool SaveTQMIDIFile(const char16_t*, bool, bool, bool, bool, int, float, float, bool) { return false; }
int LoadMIDIFile(const char16_t*) {
  NotAvailable("LoadMIDIFile");
  return 0;
}
bool TQMIDIPortRecording() { return false; }
int TQCaptureMIDI(bool) {
  NotAvailable("TQCaptureMIDI");
  return 1;
}
bool TQStopCapturingMIDI() { return true; }
bool g_TQLeadingUpToCapturingMIDI = false;
int32_t g_nMIDIInputDevices = 0;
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
        g_TQnMIDINotes = 0;
        delete TQpPollMIDIBufferThread;
        TQpPollMIDIBufferThread = nullptr;
        return;
      }
    }
    NTSleep(10);
  }
}

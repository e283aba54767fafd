// Stand-ins for the calls of audio_io/analysis_seams.h. Every definition is
// weak: the owning subsystem's definition replaces it when it is linked in.
#include "audio_io/analysis_seams.h"

#include <cstdio>

#include "audio_io/input_level.h"
#include "audio_io/wave_loader.h"

// Supplies link-time defaults for the audio input's neighbours: calls that do nothing or answer
// false or failure, and shared variables with starting values. The exception is the MIDI poll
// thread, which has a real body: it waits on a semaphore, then polls a shared word under the
// playback mutex until it is told to stop.
#define TW_SEAM __attribute__((weak))

// ---- Analysis modes ----
TW_SEAM bool g_TQSaveHiresFTBlocks = false;
TW_SEAM bool g_TQCanRetainStereoData = false;


// ---- Harmonic groups and notes ----

// ---- Instruments ----
TW_SEAM void TQResetInstrumentAllocations() {}
TW_SEAM void TQCalculateInstrumentIdsForNotes(bool, bool) {}

// ---- Wave view ----
TW_SEAM void CreateWaveview() {}
TW_SEAM void immediatelyRedrawAndUpdateWaveviewWin(bool) {}
TW_SEAM void TQRedrawMeterWindow() {}
TW_SEAM void TQHideMeter() {}
TW_SEAM void setWaveViewWinSize() {}
TW_SEAM void setTQPointer() {}
TW_SEAM uint32_t g_TQPlaceObject = 0;

// ---- Capture and playback ----
TW_SEAM bool g_TQLeadingUpToCapturingWave = false;
TW_SEAM bool g_TQLeadingUpToCapturingMIDI = false;
TW_SEAM void TQWaveCaptureWindowUpdate() {}
TW_SEAM void TQSetNotRecordingState() {}
TW_SEAM void TQSetScrollBarsTimerProc() {}
TW_SEAM void TQResetPlaybackInstrumentsStatus() {}
// Returns -1 without writing the three outputs, so a caller must not read them after this result.
TW_SEAM int TQGetCaptureDeviceFormat(uint16_t*, uint16_t*, uint32_t*) { return -1; }
TW_SEAM bool TQStopCapturingWave() { return false; }

// ---- Score side ----
TW_SEAM void copyFilenameOnlyTo(char16_t*, const char16_t*) {}

// ---- Progress dialog ----
TW_SEAM void OpenProgressDialog(const char16_t*, bool, bool, bool) {}
TW_SEAM void UpdateProgressDialog(int) {}
TW_SEAM void CloseProgressDialog() {}

// ---- Monophonic analysis ----
TW_SEAM bool TQMIDIPortRecording() { return false; }
TW_SEAM bool TQAddNewNotesToMIDIBuffer(uint32_t) { return false; }
TW_SEAM void TQShowThreadedLatencyMessage() {}
TW_SEAM bool TQDisplaySpectrumDrawn() { return false; }

// ---- Capture overflow ----
TW_SEAM uint8_t* g_pAudioOverflowBuffer = nullptr;
TW_SEAM uint32_t g_nAudioOverflowBytes = 0;

// ---- MIDI driver output ----
TW_SEAM int32_t g_TQnMIDINotes = 0;
TW_SEAM double g_TQMIDILastPlayedTime = 0.0;
TW_SEAM double g_TQMIDIPlaybackStartTime = 0.0;
TW_SEAM double g_TQMIDIPlaybackRemovedTime = 0.0;
TW_SEAM NTThread* TQpPollMIDIBufferThread = nullptr;
TW_SEAM MPSemaphoreID TQPollMIDIBufferThreadSemaphore = nullptr;
TW_SEAM void TQPollMIDIBufferThread(void*) {
    // Nothing is polled until this semaphore is signalled, so a stop request made earlier is seen
    // only after that.
    WaitForSingleObject(TQPollMIDIBufferThreadSemaphore, kNTWaitForever);
    for (;;) {
        {
            NTLockGuard hold(TQMIDIPlaybackMutex);
            // The stop request is a bit in the same word as the note count, hence the mask rather
            // than a comparison.
            if (g_TQnMIDINotes & kTQMIDIPollThreadStop) {
                // Clearing the whole word drops the stop bit too; left set, it would end the next
                // poll thread on its first pass.
                g_TQnMIDINotes = 0;
                delete TQpPollMIDIBufferThread;
                TQpPollMIDIBufferThread = nullptr;
                return;
            }
        }
        // Sleeps after the guard's scope has closed, so other threads can take the mutex between
        // polls.
        NTSleep(10);
    }
}

// ---- Input-level meter (the wave view's; audio_io/input_level.h) ----
TW_SEAM uint32_t g_TQMeterBar[kTQMaxMeterBars] = {};
TW_SEAM uint32_t g_TQnMeterBars = 32;
TW_SEAM uint32_t g_TQMaxMeterBarValue = 255;
TW_SEAM int64_t g_TQLastTimeInputDisplayedOnMeter = 0;

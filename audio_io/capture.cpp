// The audio side of a recording (see capture.h): the device's set-up for one
// recording, the choice of format, the track's write position, and the
// finish and stop of a capture. The record command itself, the count-in and
// the insert recording are the song's (song/recording.h); the write thread
// is capture_thread.cpp.
#include "audio_io/capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio_io/analysis_read.h"
#include "audio_io/audio_io_calls.h"
#include "audio_io/capture_thread.h"
#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/playback.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_file.h"
#include "audio_io/wave_loader.h"
#include "audio_io/work_waves.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/engine_settings.h"
#include "song/hires_blocks.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"
#include "spectrum/raw_samples.h"

bool g_TQLeadingUpToCapturingWave = false;
float g_TQInsertCaptureEndBarAlignment = 0.0f;
int32_t g_TQMetronomeTimeStart = 0;
std::atomic<uint32_t> g_dwRemainingBytesToSkip{0};
uint32_t g_dwStartupBytes = kTQStartupUnmeasured;
bool g_TQDoNotStartRecordCapturedDataThread = false;
tWAVEFORMATEX g_TQSkeletonWaveFormat = {};
bool g_TQShowingTQSpeedWarning = false;

namespace {

constexpr int kThirtyDeviceBuffers = 30;
constexpr uint32_t kIndex48k16Mono = 1, kIndex44k16Mono = 5, kIndex22k16Mono = 9;
constexpr int kBoostedFormatIndex = 8;  // 22050 Hz 8-bit mono

// Set by the first capture error of a recording; cleared when one starts.
std::atomic<bool> captureFailed{false};

// The device went away: the recording stops as after any capture error.
void deviceLost() { TQCaptureFailed(kMsgCaptureDeviceLost, nullptr, true); }

// The record button's label; the main thread draws it.
void recordButton(int state) {
  tb::RunOnMainThread([state] { App_Calls().updateRecordButton(state); });
}

// A monophonic recording keeps only the whole blocks its analysis read:
// the work wave ends at the track's last block, with sizes to match, and
// the frequency-table indexes count no block beyond it.
void cutWorkWaveToWholeBlocks() {
  NTLockGuard hold(TQAccessWaveFileMutex);
  char16_t path[kPathMax];
  TQWorkWaveLayout layout;
  if (!TQReadWorkWaveLayout(path, &layout)) {
    if (NTIsMainThread()) Error_Report(0, u"Input Wave file could not be opened by TQStopCapturingWave (1)");
    return;
  }
  const uint32_t bits = g_TQRawWave.format->bitsPerSample ? g_TQRawWave.format->bitsPerSample : 16;
  const uint32_t channels = g_TQCanRetainStereoData && g_TQRawWave.format->channels ? g_TQRawWave.format->channels : 1;
  const uint32_t rate = g_TQRawWave.format->samplesPerSec;
  g_TQCurrentWaveFileWritePointer = sampleFromSampleBlock(TQCurrentTrack().nSampleBlocks) * bits / 8;
  g_TQWholeWaveformDuration =
      rate ? static_cast<float>(static_cast<double>(g_TQCurrentWaveFileWritePointer) * 8 / bits / channels / rate) : 0;
  if (HMMIO file = mmioOpenW(path, nullptr, MMIO_WRITE)) {
    TQWriteWorkWaveSizes(file, layout, g_TQCurrentWaveFileWritePointer, bits);
    mmioClose(file, 0);
  }
  Mac_ChangeFileSize(path, static_cast<long long>(layout.dataOffset) + g_TQCurrentWaveFileWritePointer);
  if (g_pFTIndexFile) capFTIndexNEntriesValue(g_pFTIndexFile);
  if (g_pHiresFTIndexFile) capFTIndexNEntriesValue(g_pHiresFTIndexFile);
}

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

void InitGlobalsForCapture() {
  const TunewrightTrack& t = TQCurrentTrack();
  g_dwRemainingBytesToSkip = 0;
  // The analysis starts where the track's audio ends: a recording onto a
  // track with audio continues its work wave there.
  g_dwFirstSampleRead = g_dwLastSampleRead = sampleFromSampleBlock(t.nSampleBlocks);
  g_dwNextFTBlockToWrite = g_dwNextHiresFTBlockToWrite = g_TQFirstFTBlockRead = t.nSampleBlocks;
  g_TQFirstNoteRead = t.nNotes;
  g_TQFinalRecordingLatencySecs = 0.0f;
  g_TQLastTunewrightedSample = 0;
  g_TQLastTunewrightingEndTime = g_TQLastTunewrightingStartTime = Time_Monotonic() - 1;
  setRedrawAndProcessingFrequency();
  g_TQCurrentRecordingLatencySecs = 0.0f;
  g_TQShowingTQSpeedWarning = false;
  g_TQMIDIRecommendedLatency = 0;
  g_TQMIDILateNotesTime = 0;
  g_TQMIDINumberOfLateNotesInRow = 0;
}

int CreateCaptureBuffer(const tWAVEFORMATEX& format) {
  int status = SetSampleRate(format.samplesPerSec, true);
  if (status != 0) {
    std::fprintf(stderr, "CreateCaptureBuffer - failed to set sample rate %i\n", status);
    return status;
  }
  status = MatchFrameRateToFreqBlock(static_cast<uint32_t>(format.channels * (format.bitsPerSample / 8)));
  if (status != 0) {
    std::fprintf(stderr, "CreateCaptureBuffer - failed to match frame rate to frequency block %i\n", status);
    return status;
  }
  status = ConfigureAU(format);
  if (status != 0) {
    std::fprintf(stderr, "CreateCaptureBuffer - failed to initialise AudioUnit %i\n", status);
    return status;
  }
  const uint32_t frames = TQCaptureBufferFrames();
  delete g_tempBuffer;
  g_tempBuffer = new TQTempBuffer(static_cast<int32_t>(frames * g_bytesPerFrame * kThirtyDeviceBuffers), g_bytesPerFrame);
  g_TQCaptureDeviceLost = deviceLost;
  InitGlobalsForCapture();
  return 0;
}

int TQSetupWaveFormatForCapture(bool scan) {
  std::free(g_TQRawWave.samples8);
  std::free(g_TQRawWave.samples16);
  g_TQRawWave.samples8 = nullptr;
  g_TQRawWave.samples16 = nullptr;
  g_TQRawWave.bufferCapacity = g_TQRawWave.bufferBytes = g_TQRawWave.bufferSamples = 0;
  if (g_TQRawWave.format && g_TQRawWave.format != &g_wfxInput) std::free(g_TQRawWave.format);
  g_TQRawWave.format = nullptr;
  std::memset(&g_wfxInput, 0, sizeof g_wfxInput);
  g_wfxInput.formatTag = kWaveFormatPCM;

  const TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks > 0) {
    // A track with audio keeps its own format.
    g_wfxInput.samplesPerSec = t.waveFormat.samplesPerSec;
    g_wfxInput.bitsPerSample = t.waveFormat.bitsPerSample;
    g_wfxInput.channels = g_TQCanRetainStereoData && t.waveFormat.channels ? t.waveFormat.channels : 1;
    g_wfxInput.blockAlign = static_cast<uint16_t>(g_wfxInput.bitsPerSample / 8 * g_wfxInput.channels);
    g_wfxInput.avgBytesPerSec = g_wfxInput.blockAlign * g_wfxInput.samplesPerSec;
  } else {
    int index = g_TQInputWaveQuality;
    if (scan) {
      TQScanAvailableInputFormats();
      const auto supported = [](uint32_t i) { return g_TQInputWaveQualitySupported[i] != 0; };
      const auto firstOf = [&](std::initializer_list<uint32_t> order) {
        for (uint32_t i : order)
          if (supported(i)) return static_cast<int>(i);
        return static_cast<int>(*order.begin());
      };
      if (g_TQMIDIDriverMode)
        index = supported(kIndex22k16Mono) ? kIndex22k16Mono : kIndex44k16Mono;
      else if (g_TQRipCutMonophonic)
        index = firstOf({kIndex22k16Mono, kIndex44k16Mono, kIndex48k16Mono});
      else
        index = firstOf({kIndex48k16Mono, kIndex44k16Mono, kIndex22k16Mono});
      if (!supported(static_cast<uint32_t>(index))) {
        Msgs_Report(0, g_TQMIDIDriverMode ? kMsgNoDriverCaptureFormat : kMsgNoCaptureFormat);
        return 1;
      }
    }
    GetWaveFormatFromIndex(index, &g_wfxInput);
  }
  g_TQRawWave.format = &g_wfxInput;
  if (!setTQSampleType()) {
    Msgs_Report(0, kMsgWaveMismatch);
    return 1;
  }
  // The analysis reads samples of this format.
  g_TQRawSamples = TQRawSamples{g_wfxInput, nullptr, 0, 0};
  return 0;
}

void TQSetupTrackForRecording() {
  const TunewrightTrack& t = TQCurrentTrack();
  if (TQMonophonic) {
    TQContinueWorkWaveAtTrackEnd();
  } else {
    g_TQCurrentWaveFileWritePointer = 0;
    g_TQWholeWaveformDuration = 0.0f;
  }
  g_dwNextFTBlockToWrite = g_dwNextHiresFTBlockToWrite = t.nSampleBlocks;
}

void TQContinueWorkWaveAtTrackEnd() {
  const TunewrightTrack& t = TQCurrentTrack();
  if (t.nSampleBlocks > 0 && g_TQRawWave.format) {
    const uint32_t bits = g_TQRawWave.format->bitsPerSample ? g_TQRawWave.format->bitsPerSample : 16;
    const uint32_t channels = g_TQCanRetainStereoData && g_TQRawWave.format->channels ? g_TQRawWave.format->channels : 1;
    g_TQCurrentWaveFileWritePointer = sampleFromSampleBlock(t.nSampleBlocks) * bits / 8;
    const uint32_t rate = g_TQRawWave.format->samplesPerSec;
    g_TQWholeWaveformDuration =
        rate ? static_cast<float>(static_cast<double>(g_TQCurrentWaveFileWritePointer) * 8 / bits / channels / rate)
             : 0.0f;
  } else {
    g_TQCurrentWaveFileWritePointer = 0;
    g_TQWholeWaveformDuration = 0.0f;
  }
}

void TQCloseRecordingFilesAndMemory() {
  deinitialiseFrequencyTable();
  {
    NTLockGuard hold(TQAccessWaveFileMutex);
  }
  if (TQMonophonic) closeFTFile(true);
  if (g_TQSaveHiresFTBlocks || TQMonophonic) closeHiresFTFile(true);
}

int initialiseDirectSound() {
  captureFailed = false;
  return 0;
}

int deinitialiseDirectSound() {
  g_TQCaptureDeviceLost = nullptr;
  return 0;
}

// ---------------------------------------------------------------------------
// Finish and stop

int TQFinishCapturingWave() {
  StopTQMIDI();
  if (g_TQFinishRecordingAt >= 0) return TQStopCapturingWave() ? 0 : 0;
  g_TQFinishRecordingAt = 1;
  // The device stops before the write thread may drain the buffer and end.
  const int status = StartOrStopRecord(false);
  g_bRecording = false;
  TQResumeWriteThread();
  // The analysis may still wait for the capture's first write: it is woken
  // to read what there is.
  TQResumeAnalysisThread();
  if (status != 0) Error_Report(0, u"Error with CoreAudio recording buffer (3)");
  Waveview_Calls().TQHideMeter();
  g_TQFinalRecordingLatencySecs = g_TQCurrentRecordingLatencySecs;
  recordButton(3);
  Waveview_Calls().setTQPointer();
  ShowStatusBarMessage(kStrFinishingStatus);
  return 0;
}

bool TQStopCapturingWave() {
  const bool wasCapturing = g_TQCapturingWave || g_bRecording || g_TQLeadingUpToCapturingWave;
  StopTQMIDI();
  if (g_bRecording) {
    // The device stops before the write thread may end: the callback
    // writes into the write thread's buffer. Finishing may be stopping it
    // on the main thread at the same time; the device layer serialises that.
    const int status = StartOrStopRecord(false);
    g_bRecording = false;
    if (status != 0 && NTIsMainThread()) Error_Report(0, u"Error with CoreAudio recording buffer (4)");
  }
  g_TQDoNotStartRecordCapturedDataThread = true;
  g_TQStopOpeningWaveImmediately = true;
  TQResumeWriteThread();
  TQResumeAnalysisThread();
  // Waits until the analysis finishes the step it is in, and keeps it from
  // starting another until its tables are freed: a pass that gets the lock
  // after this sees the stop and ends without touching them.
  {
    NTLockGuard processing(TQWaveProcessingMutex);
    if (TQMonophonic && g_TQRawWave.format) cutWorkWaveToWholeBlocks();
    if (TQMonophonic) {
      writeFTBlocksToFile(g_dwNextFTBlockToWrite, TQCurrentTrack().nSampleBlocks);
      g_dwNextFTBlockToWrite = TQCurrentTrack().nSampleBlocks;
    }
    if (TQMonophonic && !DrawBasicFFT && !DrawSyllableData) clearBasicFFTSpectrum(true);
    {
      NTLockGuard hold(TQMIDIPlaybackMutex);
      if (TQpPollMIDIBufferThread) g_TQnMIDINotes |= kTQMIDIPollThreadStop;
    }
    TQCloseRecordingFilesAndMemory();
  }
  g_TQCapturingWave = false;
  g_TQAudioProcessingStage = 0;
  g_TQFinishRecordingAt = -1;
  deinitialiseDirectSound();
  if (!g_TQLeadingUpToCapturingWave) currTQUndoStored = false;
  if (g_TQMIDIDriverMode) {
    AudioIo_Calls().SetTrayIconIcon();
  } else if (TQMonophonic) {
    ensureFTBlocksInMemory(0, 0);
  }
  // The analysis thread reads this flag until it has ended.
  if (!TQWaveLoadInProgress()) g_TQStopOpeningWaveImmediately = false;
  return wasCapturing;
}

void TQEndCaptureAfterNoteDetection(const TQNoteDetection& detection) {
  if (!detection.rhythmFailure) return;
  TQStopCapturingWave();
  // The search runs on the analysis thread; the alert belongs to the main one.
  const short message = detection.rhythmFailure;
  tb::RunOnMainThread([message] { Msgs_Report(0, message); });
}

void TQCaptureFailed(short message, const char16_t* alert, bool stop) {
  if (stop && captureFailed.exchange(true)) return;
  const std::u16string text = alert ? std::u16string(alert) : std::u16string();
  tb::RunOnMainThread([message, text, stop] {
    if (stop && (g_TQCapturingWave || g_TQLeadingUpToCapturingWave)) {
      const bool countIn = g_TQLeadingUpToCapturingWave;
      TQStopCapturingWave();
      // Without an analysis thread to end the recording, the idle state
      // comes now; otherwise the thread's end brings it.
      if (countIn || !TQWaveLoadInProgress()) {
        g_TQLeadingUpToCapturingWave = false;
        AudioIo_Calls().SetNotRecordingState();
      }
    }
    if (message)
      Msgs_Report(0, message);
    else if (!text.empty())
      Error_Report(0, text.c_str());
  });
}

bool TQCaptureHasFailed() { return captureFailed; }

// ---------------------------------------------------------------------------
// The speed warning

void TQShowThreadedLatencyMessage() {
  if (!g_TQCapturingWave || !ShowTQSpeedWarning || g_TQShowingTQSpeedWarning) return;
  if (g_TQPrefs_BoostSpeed && g_TQInputWaveQuality == kBoostedFormatIndex) return;
  if (g_TQCurrentRecordingLatencySecs >= kTQSpeedWarningLatency) g_TQShowingTQSpeedWarning = true;
}

void TQShowLatencyMessage() {
  if (!ShowTQSpeedWarning || (g_TQPrefs_BoostSpeed && g_TQInputWaveQuality == kBoostedFormatIndex)) return;
  if (g_TQFinalRecordingLatencySecs >= kTQSpeedWarningLatency) App_Calls().ShowSpeedWarning();
}

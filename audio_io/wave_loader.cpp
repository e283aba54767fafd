// Wave loading and the analysis thread (see wave_loader.h).
#include "audio_io/wave_loader.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "audio_io/analysis_driver.h"
#include "audio_io/analysis_read.h"
#include "audio_io/audio_io_calls.h"
#include "audio_io/capture.h"
#include "audio_io/detected_pitch.h"
#include "audio_io/input_level.h"
#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/playback.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_export.h"
#include "audio_io/wave_file.h"
#include "audio_io/work_waves.h"
#include "harmonics/group_creation.h"
#include "harmonics/note_handoff.h"
#include "harmonics/note_split_join.h"
#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "instruments/instrument_data.h"
#include "pitch/dominant_search.h"
#include "pitch/grid_driver.h"
#include "pitch/mono_slice_fill.h"
#include "pitch/skeleton_wave.h"
#include "platform/toolbox/event_loop.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/hires_blocks.h"
#include "song/noise_groups.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"
#include "spectrum/raw_samples.h"

bool g_TQCapturingVSTWave = false;
std::atomic<int32_t> g_TQFinishRecordingAt = -1;
std::atomic<bool> g_TQStopOpeningWaveImmediately{false};
int32_t g_TQAudioProcessingStage = 0;
char16_t g_TQInputWaveFile[kPathMax] = {};
char16_t waveFile[kPathMax] = {};
uint32_t g_dwFirstSampleRead = 0, g_dwLastSampleRead = 0;
uint32_t g_dwNextFTBlockToWrite = 0, g_dwNextHiresFTBlockToWrite = 0, g_TQFirstFTBlockRead = 0;
uint32_t g_TotalDataSamples = 0;
uint32_t g_dwTotalCaptureLength = 0;
std::atomic<float> g_TQWholeWaveformDuration{0.0f};
int32_t g_TQLastProcessingStartTime = 0, g_TQLastProcessingEndTime = -1;
float g_TQCurrentProcessorUsage = 0.0f;
float g_TQMinTunewrightingTimeProportion = 0.2f, g_TQMinRedrawTimeProportion = 0.1f;
bool g_TQSaveWavefile = true;
bool g_TQInitialisedVSTSession = false;
std::atomic<bool> g_TQFinalisingVSTSession{false};
uint32_t g_TQNextVSTNoteToSend = 0;
bool g_TQInsertCapture = false;
float g_TQInsertCaptureCutDuration = 0.0f;
float g_TQOpenFileStartTime = -1.0f, g_TQOpenFileEndTime = -1.0f, g_TQOpenFileDuration = 0.0f;
uint32_t g_TQRedrawTimer = 0;
NTThread* TQpOpenWaveFileDataThread = nullptr;
MPSemaphoreID TQOpenWaveFileDataThreadSemaphore = nullptr;

int64_t (*TQMeasureFreeDiscSpace)(const char16_t* path) = freeDiscSpace;

namespace {

constexpr int64_t kNoSpeedTime = -1;
constexpr float kDefaultRecordingLatency = 2.0f;   // seconds
constexpr float kDefaultMonophonicLatency = 1.0f;  // seconds
constexpr int64_t kRedrawRequestGap = 10;          // centiseconds
constexpr float kPluginWaveWait = 1.0f;            // seconds to wait for a plug-in host's wave
constexpr int kMsgLoadingWaveStatus = 3430;
constexpr int32_t kTQLoadedWaveNotes = 3;          // notes a loaded file is analysed for at once

// Guards the thread object pointer between the loader and the thread.
std::mutex threadObjectLock;

// The path of the previous load, for a reload with a null path.
char16_t lastLoadPath[kPathMax] = {};
// A 16-bit copy made before the song was reset, for the load that follows.
char16_t preparedSource[kPathMax] = {};

// Analysis messages are shown by the main thread.
void reportFromThread(const std::u16string& text) {
  tb::RunOnMainThread([text] { Error_Report(0, text.c_str()); });
}

void copyPath(char16_t* to, const char16_t* from) {
  size_t i = 0;
  for (; from && from[i] && i + 1 < kPathMax; ++i) to[i] = from[i];
  to[i] = 0;
}

bool samePath(const char16_t* a, const char16_t* b) { return std::u16string_view(a) == std::u16string_view(b); }

void stopRedrawTimer() {
  if (g_TQRedrawTimer) tb::RemoveEventLoopTimer(g_TQRedrawTimer);
  g_TQRedrawTimer = 0;
}

// Frees the raw buffers.
void freeRawBuffers() {
  g_TQRawSamples.data = nullptr;
  g_TQRawSamples.nSamples = 0;
  std::free(g_TQRawWave.samples8);
  std::free(g_TQRawWave.samples16);
  g_TQRawWave.samples8 = nullptr;
  g_TQRawWave.samples16 = nullptr;
  g_TQRawWave.bufferCapacity = 0;
  g_TQRawWave.bufferBytes = 0;
  g_TQRawWave.bufferSamples = 0;
}

void freeFormatCopy() {
  if (g_TQRawWave.format && g_TQRawWave.format != &g_wfxInput) std::free(g_TQRawWave.format);
  g_TQRawWave.format = nullptr;
  g_TQRawWave.formatSize = 0;
}

// The thread's memory and timer, on every way out; the MIDI driver's poll
// thread is told to stop, as no more notes will come. A capture stopped on
// the main thread frees the same tables and closes the same files, under
// the same lock.
void releaseAnalysisResources() {
  NTLockGuard processing(TQWaveProcessingMutex);
  {
    NTLockGuard hold(TQMIDIPlaybackMutex);
    if (TQpPollMIDIBufferThread) g_TQnMIDINotes |= kTQMIDIPollThreadStop;
  }
  deinitialiseFrequencyTable();
  freeHiresBuffer();
  deallocateHarmonicGroupsSliceMemory();
  if (TQMonophonic) {
    closeFTFile(true);
    closeHiresFTFile(true);
  } else if (g_TQSaveHiresFTBlocks) {
    closeHiresFTFile(true);
  }
  stopRedrawTimer();
}

void endThreadObject() {
  std::lock_guard<std::mutex> hold(threadObjectLock);
  delete TQpOpenWaveFileDataThread;
  TQpOpenWaveFileDataThread = nullptr;
}

// An error ends the thread without the end tasks: the state is cleared, the
// memory and the timer released, and the message handed to the main thread.
void endWithError(const std::u16string& message) {
  if (!message.empty()) reportFromThread(message);
  releaseAnalysisResources();
  g_TQLoadingWave = false;
  g_TQAudioProcessingStage = 0;
  endThreadObject();
}

// Checks the file's format as the loader will: 0, or the message refusing it.
short checkOpenWave(const tWAVEIOCB& wave) {
  const tWAVEFORMATEX& f = *wave.format;
  if (f.samplesPerSec > kTQMaxInputSampleRate) return kMsgSampleRateTooHigh;
  // A rate below the slowest grid would stretch a few seconds of samples
  // into hours of song.
  if (f.samplesPerSec < kTQMinInputSampleRate) return kMsgSampleRateTooLow;
  if (f.bitsPerSample == 0) return kMsgWaveUnreadable;
  if (f.channels > kTQMaxInputChannels) return kMsgTooManyChannels;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)
    return kMsgWaveUnreadable;
  // Integer samples of every width, and 32-bit floats.
  const uint16_t coding = waveSampleFormat(f);
  if (coding == kWaveFormatPCM || (coding == kWaveFormatFloat && f.bitsPerSample == 32)) return 0;
  return kMsgNotPCM;
}

// The 16-bit copy's path.
void copyPathFor16Bit(char16_t* out) { MakeMusicPagesFileName(out, u"w16.wav"); }

}  // namespace

bool TQWaveLoadInProgress() {
  std::lock_guard<std::mutex> hold(threadObjectLock);
  return g_TQLoadingWave || TQpOpenWaveFileDataThread != nullptr;
}

bool TQStopWaveLoad(uint32_t timeoutMs) {
  constexpr uint32_t kPollMs = 10;
  if (!TQWaveLoadInProgress()) return true;
  g_TQStopOpeningWaveImmediately = true;
  for (uint32_t waited = 0; waited < timeoutMs; waited += kPollMs) {
    if (!TQWaveLoadInProgress()) return true;
    NTSleep(kPollMs);
  }
  return !TQWaveLoadInProgress();
}

bool TQRecording() {
  return g_TQCapturingWave || g_TQFinishRecordingAt >= 0 || g_TQCapturingVSTWave || g_TQLoadingWave ||
         g_TQCapturingMIDI || g_TQLeadingUpToCapturingMIDI || g_TQLeadingUpToCapturingWave || g_TQInsertCapture;
}

void setRedrawAndProcessingFrequency() {
  if (g_TQPrefs_BoostSpeed) {
    g_TQMinTunewrightingTimeProportion = 0.1f;
    g_TQMinRedrawTimeProportion = 0.05f;
  } else {
    g_TQMinTunewrightingTimeProportion = 0.2f;
    g_TQMinRedrawTimeProportion = 0.1f;
  }
}

void TQRedrawTimerProc(uint32_t, void*) {
  Waveview_Calls().immediatelyRedrawAndUpdateWaveviewWin(true);
  Waveview_Calls().TQRedrawMeterWindow();
  // The speed warning the analysis raised is shown here, on the main
  // thread, once a recording.
  static bool warned = false;
  if (!g_TQShowingTQSpeedWarning) {
    warned = false;
  } else if (!warned) {
    warned = true;
    App_Calls().ShowSpeedWarning();
  }
}

void freeWaveformBlock(WaveWorkFiles files) {
  freeFormatCopy();
  freeRawBuffers();
  g_TQRawWave.totalBytes = 0;
  g_TQRawWave.totalSamples = 0;
  NTLockGuard hold(TQAccessWaveFileMutex);
  delete g_pWaveFile;
  g_pWaveFile = nullptr;
  if (files == WaveWorkFiles::kKeep) return;
  for (uint32_t t = 0; t < tunewrightTracks.nTracks; ++t) {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, t, kTQWaveExt);
    if (File_Exists(path)) File_Delete(path);
  }
}

// ---------------------------------------------------------------------------
// Checking and starting a load

short TQCheckWaveformFile(const char16_t* path) {
  if (!path || !path[0]) return kMsgWaveUnreadable;
  tWAVEIOCB wave;
  if (wioFileOpen(&wave, path, 0) != 0) return kMsgWaveUnreadable;
  short refusal = checkOpenWave(wave);
  if (refusal == 0 && wave.dataSamples == 0) refusal = kMsgWaveEmpty;
  wioFileClose(&wave);
  return refusal;
}

namespace {
short loadRefusal() {
  if (g_TQCapturingWave || g_TQCapturingMIDI || g_TQFinishRecordingAt >= 0) return kMsgCaptureRunning;
  if (g_TQLoadingWave) return kMsgWaveLoading;
  if (TQMeasureFreeDiscSpace(MusicPagesPath[0] ? MusicPagesPath : nullptr) < kTQMinFreeDiscForLoad)
    return kMsgLowDiscForLoad;
  return 0;
}

// Makes the 16-bit copy of a wave that needs one; 0 or the refusal.
short prepare16BitCopy(const char16_t* path) {
  preparedSource[0] = 0;
  tWAVEIOCB wave;
  if (wioFileOpen(&wave, path, 0) != 0) return kMsgWaveUnreadable;
  short refusal = checkOpenWave(wave);
  if (refusal == 0 && waveNeeds16BitCopy(*wave.format)) {
    char16_t copy[kPathMax];
    copyPathFor16Bit(copy);
    if (SaveWaveAs16bit(&wave, copy) != 0)
      refusal = kMsgWaveUnreadable;
    else
      copyPath(preparedSource, path);
  }
  wioFileClose(&wave);
  return refusal;
}
}  // namespace

bool TQOpenWaveformFile(const char16_t* path) {
  short refusal = loadRefusal();
  if (refusal == 0) refusal = TQCheckWaveformFile(path);
  if (refusal == 0) refusal = prepare16BitCopy(path);
  if (refusal != 0) {
    Msgs_Report(0, refusal);
    return false;
  }
  g_TQOpenFileStartTime = -1.0f;
  g_TQOpenFileEndTime = -1.0f;
  if (!LoadWaveformFilePre(true)) return false;
  return LoadWaveformFile(path) == 1;
}

bool LoadWaveformFilePre(bool addTrack) {
  const short refusal = loadRefusal();
  if (refusal != 0) {
    Msgs_Report(0, refusal);
    return false;
  }
  // A new wave replaces the song: unsaved changes are offered for saving.
  if (tunewrightTracks.nTracks > 0 && !AudioIo_Calls().ResetSong(UnsavedSong::Ask, false)) return false;
  uint32_t index = g_TQCurrentTrack;
  bool insert = false;
  if (tunewrightTracks.nTracks == 0) {
    index = 0;
    insert = true;
  } else if (addTrack) {
    index = g_TQCurrentTrack + 1;
    insert = true;
  }
  if (insert && !AudioIo_Calls().InsertNewTrack(index, {.ownsWave = true, .skipDialogs = true}, 4)) return false;
  TunewrightTrack& t = tunewrightTracks.track[index];
  t.flags |= kTQTrackAnalysedAudio;
  char16_t name[kTQInstrumentNameLength];
  UniLoadString(hInst, kMsgDefaultAudioInstrument, name, kTQInstrumentNameLength);
  for (uint32_t i = 0; i < kTQInstrumentNameLength; ++i) t.instrumentName[i] = name[i];
  Waveview_Calls().setNoteMode(8, false);
  Waveview_Calls().setScaleMode(32, false);
  AudioIo_Calls().SetCurrentTrack(index, false);
  return true;
}

bool setTQSampleType() {
  TunewrightTrack& t = TQCurrentTrack();
  const tWAVEFORMATEX& f = *g_TQRawWave.format;
  if (t.nSampleBlocks > 0) {
    if (g_TQCanRetainStereoData && t.waveFormat.channels != f.channels) return false;
    if (t.waveFormat.samplesPerSec != f.samplesPerSec) return false;
    if (t.waveFormat.bitsPerSample != f.bitsPerSample) return false;
  }
  std::memcpy(&t.waveFormat, &f, sizeof(tWAVEFORMATEX));
  if (!TQMonophonic) {
    t.waveFormat.bitsPerSample = 16;
    t.waveFormat.blockAlign = 2;
    t.waveFormat.avgBytesPerSec = f.samplesPerSec * 2;
  }
  return true;
}

namespace {

// Names the wave to load (a null path: the one loaded last) and forgets the
// previous wave's raw buffers and format. Null (reported) when there is no
// path.
const char16_t* takeSourcePath(const char16_t* path) {
  g_TQDraggingObject = 0;
  TQResetPlaybackInstrumentsStatus();
  if (path) copyPath(lastLoadPath, path);
  const char16_t* source = lastLoadPath;
  if (!source[0]) {
    Msgs_Report(0, kMsgWaveUnreadable);
    return nullptr;
  }
  freeRawBuffers();
  freeFormatCopy();
  g_TQRawSamples = TQRawSamples{};
  std::memset(&g_wfxInput, 0, sizeof g_wfxInput);
  g_wfxInput.formatTag = kWaveFormatPCM;
  g_TQRawWave.format = &g_wfxInput;
  copyPath(waveFile, source);
  return source;
}

// Opens the source and checks it; a wave of another width is opened as its
// 16-bit copy, made here unless the load was prepared with one. On success
// the wave is open and `input` names the file it was opened from; false
// (reported, except for a plug-in host's wave that is not there) otherwise.
bool openAs16Bit(const char16_t* source, tWAVEIOCB& wave, char16_t* input) {
  const float wait = g_TQCapturingVSTWave ? 1.0f : 0.0f;
  if (wioFileOpenWait(&wave, source, 0, wait) != 0) {
    if (g_TQCapturingVSTWave) {
      g_TQCapturingVSTWave = false;
      g_TQInitialisedVSTSession = g_TQFinalisingVSTSession = false;
      AudioIo_Calls().SetTrayIconIcon();
      return false;
    }
    Msgs_Report(0, kMsgWaveUnreadable);
    return false;
  }
  short refusal = checkOpenWave(wave);
  copyPath(input, source);
  if (refusal == 0 && waveNeeds16BitCopy(*wave.format)) {
    char16_t copy[kPathMax];
    copyPathFor16Bit(copy);
    const bool made = samePath(preparedSource, source) && File_Exists(copy);
    if (!made && SaveWaveAs16bit(&wave, copy) != 0) refusal = kMsgWaveUnreadable;
    wioFileClose(&wave);
    if (refusal == 0) {
      copyPath(input, copy);
      if (wioFileOpenWait(&wave, input, 0, wait) != 0) {
        Msgs_Report(0, kMsgWaveUnreadable);
        return false;
      }
      if (wave.format->bitsPerSample != 16) refusal = kMsgWaveUnreadable;
    }
  }
  preparedSource[0] = 0;
  if (refusal != 0) {
    wioFileClose(&wave);
    Msgs_Report(0, refusal);
    return false;
  }
  return true;
}

// Keeps a copy of the open wave's format for the analysis and the song,
// closes the wave and checks its format against the track's. False
// (reported) when there is no memory for the copy or the formats differ.
bool takeWaveFormat(tWAVEIOCB& wave) {
  const uint32_t formatSize = 20 + (wave.format->formatTag != kWaveFormatPCM ? wave.format->extraSize : 0);
  auto* copy = static_cast<tWAVEFORMATEX*>(std::malloc(formatSize));
  if (!copy) {
    wioFileClose(&wave);
    Msgs_Report(0, kMsgWaveUnreadable);
    return false;
  }
  std::memcpy(copy, wave.format, formatSize);
  g_TQRawWave.format = copy;
  g_TQRawWave.formatSize = formatSize;
  uint32_t frames = wave.dataSamples;
  if (g_TQCanRetainStereoData && copy->channels) frames /= copy->channels;
  g_TQWholeWaveformDuration = static_cast<float>(frames) / static_cast<float>(copy->samplesPerSec);
  wioFileClose(&wave);
  if (!setTQSampleType()) {
    Msgs_Report(0, kMsgWaveMismatch);
    return false;
  }
  // The analysis sees the raw buffer's samples and format.
  g_TQRawSamples = TQRawSamples{*copy, nullptr, 0, 0};
  // The song's record of the analysed wave's format, kept in the project.
  rawWaveform.format = *copy;
  rawWaveform.words[0] = 1;
  return true;
}

// The analysis switches of a loaded wave, and a fresh frequency table.
// A loaded file is analysed for three notes at once: on rendered pieces
// three finds more of the notes of triads and four-note chords than two or
// four (four adds more false notes than it finds).
void resetAnalysisSwitches() {
  g_TQMaxSimultaneousNotes = g_TQCapturingVSTWave ? 1 : kTQLoadedWaveNotes;
  g_TQRipCutMonophonic = false;
  g_TQCheckForNewNotesWhenFull = false;
  g_TQQuickRip = false;
  initialiseFrequencyTable();
  g_TQCapturingWave = false;
  g_TQAudioProcessingStage = 0;
  g_TQCapturingMIDI = false;
  g_TQStopOpeningWaveImmediately = false;
  g_TQLastProcessingEndTime = -1;
  g_TQFinishRecordingAt = -1;
  g_TQCurrentProcessorUsage = 0.0f;
  g_TQLastProcessingStartTime = static_cast<int32_t>(Time_Monotonic());
  g_TQStoreHarmonicGroupPhases = !g_TQRipCutMonophonic;
  TQHandOnNewNotes(TQHandOffStep::Reset);
}

// The work files and analysis memory: a track that has audio already
// continues its work wave. False (reported) when one cannot be had.
bool prepareWorkFiles(bool newTrack) {
  bool ready = true;
  if (!newTrack) {
    NTLockGuard hold(TQAccessWaveFileMutex);
    unencodeTQWaveFile(false);
  } else {
    ready = TQCreateWaveFile(false, 1) == 0;
    g_TQPeakHiresAmp = 0.0;
    g_TQPeakHarmonicTotalAmp = 0.0;
  }
  if (ready && !g_TQRipCutMonophonic) TQCreateSkeletonFile();
  if (ready && TQMonophonic) {
    ready = TQCreateFTFile() == 0;
    if (ready && TQCreateHiresFTFile() != 0) {
      closeFTFile(true);
      ready = false;
    }
  } else if (ready) {
    if (!g_TQStraightToNotes) ready = allocateHarmonicGroupsMemory(true);
    ready = ready && allocateNoiseGroupsMemory(true, -1) && allocateHarmonicGroupsSliceMemory();
    ready = ready && setupHiresBuffer();
  }
  if (!ready) {
    // The song was reset already; tell the user rather than stop silently.
    deinitialiseFrequencyTable();
    Msgs_Report(0, kMsgWaveUnreadable);
    return false;
  }
  return true;
}

// The wave view, the read positions after the track's blocks and notes,
// and the loading state, from the file named by input.
void startReadingFrom(const char16_t* input) {
  const TunewrightTrack& t = TQCurrentTrack();
  g_TQPlaceObject = 0;
  Waveview_Calls().CreateWaveview();
  g_dwFirstSampleRead = g_dwLastSampleRead = sampleFromSampleBlock(t.nSampleBlocks);
  g_dwNextFTBlockToWrite = g_dwNextHiresFTBlockToWrite = g_TQFirstFTBlockRead = t.nSampleBlocks;
  g_TQFirstNoteRead = t.nNotes;
  setRedrawAndProcessingFrequency();
  g_TQInsertCapture = false;
  g_TQMIDIPlaybackStartTime = Time_Monotonic() / 100.0 + t.nSampleBlocks * t.sampleBlockDuration;
  copyPath(g_TQInputWaveFile, input);
  g_TQCurrentWaveFileReadPointer = 0;
  g_TQRawWave.totalBytes = 0;
  g_TQRawWave.totalSamples = 0;
  g_TQLoadingWave = true;
  g_TQAudioProcessingStage = 1;
  g_TQAudioProcessingStageProgress = 0;
  Waveview_Calls().updateTQUndoBuffer(nullptr);
  Waveview_Calls().setTQPointer();
  ShowStatusBarMessage(kMsgLoadingWaveStatus);
}

// The MIDI driver plays the notes as they are found.
void startMIDIDriverPolling() {
  if (!g_TQMIDIDriverMode) return;
  NTLockGuard hold(TQMIDIPlaybackMutex);
  if (!TQpPollMIDIBufferThread) {
    g_TQnMIDINotes = 0;
    g_TQMIDILastPlayedTime = 0.0;
    TQpPollMIDIBufferThread =
        new NTThread(TQPollMIDIBufferThread, nullptr, &TQPollMIDIBufferThreadSemaphore, 0, kNTWeightMIDIPoll);
  }
}

// How far the analysis may lag.
void setAllowedLatency() {
  if (g_TQVSTPluginMode) {
    g_TQAllowedRecordingLatencySecs = static_cast<float>(g_TQVSTPluginLatencySecs);
    g_TQAllowedExtraMonophonicLatencySecs = g_TQAllowedRecordingLatencySecs / 2.0f;
    g_TQNextVSTNoteToSend = TQCurrentTrack().nNotes;
  } else {
    g_TQAllowedRecordingLatencySecs = kTQDefaultRecordingLatency;
    g_TQAllowedExtraMonophonicLatencySecs = kTQDefaultExtraMonophonicLatency;
  }
}

void startRedrawTimer() {
  stopRedrawTimer();
  g_TQRedrawTimer =
      tb::InstallEventLoopTimer(1.0, 1.0, [](tb::EventLoopTimerRef timer) { TQRedrawTimerProc(timer, nullptr); });
}

// The analysis thread, started once its object is recorded.
void startAnalysisThread() {
  std::lock_guard<std::mutex> hold(threadObjectLock);
  TQpOpenWaveFileDataThread =
      new NTThread(TQOpenWaveFileDataThread, nullptr, &TQOpenWaveFileDataThreadSemaphore, 1, kNTWeightWorker);
  TQpOpenWaveFileDataThread->ResumeThread();
}

}  // namespace

void TQNameExportsAfter(const char16_t* source) {
  for (char16_t* name : {TQwavePath, TQmidinotePath, TQmidibendPath, TQmidiscorePath, TQttwPath, TQMusicXMLPath,
                         TQManscrptPath, TQNIFFPath, TQqtmnotePath, TQqtmbendPath, TQqtmscorePath})
    copyFilenameOnlyTo(name, source);
}

void TQStartRedrawTimer() { startRedrawTimer(); }
void TQStartAnalysisThread() { startAnalysisThread(); }

void TQResumeAnalysisThread() {
  std::lock_guard<std::mutex> hold(threadObjectLock);
  if (TQpOpenWaveFileDataThread) TQpOpenWaveFileDataThread->ResumeThread();
}

int LoadWaveformFile(const char16_t* path) {
  const char16_t* source = takeSourcePath(path);
  if (!source) return 0;
  tWAVEIOCB wave;
  char16_t input[kPathMax];
  if (!openAs16Bit(source, wave, input) || !takeWaveFormat(wave)) return 0;
  resetAnalysisSwitches();
  const bool newTrack = TQCurrentTrack().nSampleBlocks == 0;
  if (!prepareWorkFiles(newTrack)) return 0;
  startReadingFrom(input);
  startMIDIDriverPolling();
  setAllowedLatency();
  startRedrawTimer();
  startAnalysisThread();
  if (newTrack && !g_TQMIDIDriverMode) TQNameExportsAfter(source);
  return 1;
}

// ---------------------------------------------------------------------------
// The analysis thread

namespace {

// Reads one pass of mono samples into the raw buffer; false when the buffer
// could not be had.
bool fillRawBuffer(HMMIO file, uint32_t wanted, uint32_t available, uint32_t d, bool firstPass) {
  const uint32_t bits = g_TQRawWave.format->bitsPerSample;
  if (bits != 8 && bits != 16) return true;  // nothing is read for other widths
  const uint8_t silence = bits == 8 ? 0x80 : 0x00;
  uint8_t* buffer = bits == 8 ? g_TQRawWave.samples8 : reinterpret_cast<uint8_t*>(g_TQRawWave.samples16);
  uint32_t offset;
  uint32_t size;
  if (!buffer) {
    size = d + wanted;
    buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!buffer) return false;
    g_TQRawWave.bufferCapacity = size;
    std::memset(buffer, silence, d);
    offset = d;
  } else {
    const uint32_t keep = 2 * d;
    const uint32_t old = g_TQRawWave.bufferBytes;
    if (old >= keep) {
      std::memmove(buffer, buffer + old - keep, keep);
    } else {
      std::memmove(buffer + (keep - old), buffer, old);
      std::memset(buffer, silence, keep - old);
    }
    size = wanted + keep;
    if (g_TQRawWave.bufferCapacity < size) {
      auto* grown = static_cast<uint8_t*>(std::realloc(buffer, size));
      if (!grown) return false;
      buffer = grown;
      g_TQRawWave.bufferCapacity = size;
    }
    offset = keep;
  }
  if (bits == 8)
    g_TQRawWave.samples8 = buffer;
  else
    g_TQRawWave.samples16 = reinterpret_cast<int16_t*>(buffer);
  const uint32_t got = available ? mmioReadMono(file, buffer + offset, available, 0) : 0;
  (void)got;  // frames the file no longer held were made silence by the mixer
  if (offset + available < size) std::memset(buffer + offset + available, silence, size - offset - available);
  (void)firstPass;
  g_TQRawWave.bufferBytes = size;
  g_TQRawWave.bufferSamples = size * 8 / bits;
  // The buffer begins d bytes before the first sample this pass analyses.
  g_TQRawSamples.data = buffer;
  g_TQRawSamples.nSamples = g_TQRawWave.bufferSamples;
  g_TQRawSamples.sampleOffset = g_dwLastSampleRead - d * 8 / bits;
  return true;
}

// The thread's first checks: the monophonic analysis needs its
// frequency-table files, and a capture signals a second time when it
// really starts. False when the thread has ended with an error.
bool readyToRead() {
  if (TQMonophonic && !(g_pFTFile && g_pFTIndexFile && g_pHiresFTFile && g_pHiresFTIndexFile)) {
    endWithError(u"");
    return false;
  }
  if (g_TQCapturingWave) {
    if (!TQOpenWaveFileDataThreadSemaphore) {
      TQStopCapturingWave();
      endWithError(u"TQOpenWaveFileDataThread cannot be suspended");
      return false;
    }
    WaitForSingleObject(TQOpenWaveFileDataThreadSemaphore, kNTWaitForever);
    if (TQpPollMIDIBufferThread) TQpPollMIDIBufferThread->ResumeThread();
  }
  return true;
}

// One pass of the reading: where its samples come from and how many bytes
// it reads.
struct Pass {
  bool loading = false;    // a file loaded whole
  bool plugin = false;     // a plug-in host's wave, read as it grows
  bool finishing = false;  // a capture finishing
  uint32_t bits = 0, channels = 0;
  bool firstPass = false;
  uint32_t d = 0;           // bytes the reads run ahead of the analysis
  uint32_t wanted = 0;      // bytes of a whole read
  uint32_t available = 0;   // bytes this pass reads
  uint32_t blockBytes = 0;  // bytes of a sample block
  uint64_t framesRead = 0;  // of the file, so far
  // The samples read and not yet analysed: at the end of a file the
  // analysis still has the d bytes the reads ran ahead by, and more when
  // the last read was short of a grid.
  bool analysisBehind = false;
  // A loaded file's pass with nothing new to read that still analyses
  // what the reads ran ahead by.
  bool tail = false;

  // What is left of a file is counted from the samples already read, not
  // from those analysed: the reads run d bytes ahead of the analysis, and
  // counting from the analysis would read past the end and leave a gap in
  // the work wave.
  uint64_t remainingBytes() const {
    return g_TotalDataSamples > framesRead ? (g_TotalDataSamples - framesRead) * bits / 8 : 0;
  }
  // What is left, at most a whole read, in whole blocks.
  uint32_t leftInFile() const {
    const uint64_t remaining = remainingBytes();
    uint32_t left = static_cast<uint32_t>(remaining < wanted ? remaining : wanted);
    if (blockBytes) left -= left % blockBytes;
    return left;
  }
};

// The reading of the wave, pass after pass, each read analysed at once.
class WaveReading {
 public:
  // Reads and analyses the wave to its end; false when the thread has
  // ended with an error.
  bool readToEnd();

 private:
  enum class Step { Continue, Finished, Failed };  // Failed: the thread has ended

  Step pass();
  Pass beginPass() const;
  Step measureFile() const;
  void sizeRead(Pass& p) const;
  Step measureAvailable(Pass& p);
  Step waitForHostWave(Pass& p);
  void waitForCapture(Pass& p) const;
  bool nothingToRead(Pass& p) const;
  Step readAndAnalyse(const Pass& p, bool& read);
  void measureProcessorUsage(int64_t passStart, int64_t now);
  void showProgress(int64_t now);
  void closePluginWave();

  // A plug-in's wave stays open from the check of what it has written to
  // the read of the pass.
  tWAVEIOCB pluginWave;
  bool pluginWaveOpen = false;
  int64_t lastRedrawStart = 0;
  int64_t previousPassStart = kNoSpeedTime, previousPassEnd = kNoSpeedTime;
};

bool WaveReading::readToEnd() {
  for (;;) {
    const Step step = pass();
    if (step == Step::Failed) return false;
    if (step == Step::Finished) break;
  }
  closePluginWave();
  return true;
}

WaveReading::Step WaveReading::pass() {
  Pass p = beginPass();
  if (p.loading || p.finishing) {
    const Step step = measureFile();
    if (step != Step::Continue) return step;
  }
  sizeRead(p);
  if (measureAvailable(p) == Step::Failed) return Step::Failed;
  if (nothingToRead(p)) return Step::Finished;
  const int64_t passStart = Time_Monotonic();
  bool read = false;
  if (readAndAnalyse(p, read) == Step::Failed) return Step::Failed;
  if (g_TQStopOpeningWaveImmediately || g_TQFinalisingVSTSession) return Step::Finished;
  const int64_t now = Time_Monotonic();
  measureProcessorUsage(passStart, now);
  if (read) showProgress(now);
  return Step::Continue;
}

Pass WaveReading::beginPass() const {
  Pass p;
  p.loading = !g_TQCapturingWave && !g_TQCapturingVSTWave;
  p.plugin = !g_TQCapturingWave && g_TQCapturingVSTWave;
  p.finishing = g_TQFinishRecordingAt >= 0;
  p.bits = g_TQRawWave.format->bitsPerSample;
  p.channels = g_TQRawWave.format->channels ? g_TQRawWave.format->channels : 1;
  return p;
}

// The length of a file read whole; Finished once all of it is analysed.
WaveReading::Step WaveReading::measureFile() const {
  NTLockGuard hold(TQAccessWaveFileMutex);
  tWAVEIOCB wave;
  if (wioFileOpen(&wave, g_TQInputWaveFile, 0) != 0) {
    endWithError(u"Input Wave file could not be opened by TQOpenWaveFileDataThread (1)");
    return Step::Failed;
  }
  g_TotalDataSamples = wave.dataSamples;
  wioFileClose(&wave);
  if (static_cast<uint64_t>(g_dwFirstSampleRead) + g_TotalDataSamples <= g_dwLastSampleRead) return Step::Finished;
  return Step::Continue;
}

// How much a whole read takes, and where the reads stand.
void WaveReading::sizeRead(Pass& p) const {
  p.firstPass = g_dwFirstSampleRead == g_dwLastSampleRead;
  p.d = FTToWaveformDisplacementBytes();
  p.wanted = bytesReadForFTGrid() + (p.firstPass ? p.d : 0);
  p.blockBytes = TQCurrentTrack().sampleBlockSize * p.bits / 8;
  p.framesRead = g_TQCurrentWaveFileReadPointer / (static_cast<uint64_t>(p.channels) * p.bits / 8);
  p.analysisBehind = p.framesRead > static_cast<uint64_t>(g_dwLastSampleRead) - g_dwFirstSampleRead;
}

// How many bytes this pass reads.
WaveReading::Step WaveReading::measureAvailable(Pass& p) {
  if (p.loading) {
    // A loaded file's last read takes all that is left, the part of a
    // block at its end too; a file without one whole block has nothing
    // to analyse.
    const uint64_t remaining = p.remainingBytes();
    p.available = remaining <= p.wanted && (p.analysisBehind || remaining >= p.blockBytes)
                      ? static_cast<uint32_t>(remaining)
                      : p.leftInFile();
    return Step::Continue;
  }
  if (p.plugin) return waitForHostWave(p);
  waitForCapture(p);
  return Step::Continue;
}

// The plug-in host writes the wave while it is read: its header says how
// much is there; short of a grid, wait for the host.
WaveReading::Step WaveReading::waitForHostWave(Pass& p) {
  for (;;) {
    closePluginWave();
    {
      NTLockGuard hold(TQAccessWaveFileMutex);
      pluginWaveOpen = wioFileOpenWait(&pluginWave, g_TQInputWaveFile, 0, kPluginWaveWait) == 0;
    }
    if (!pluginWaveOpen) {
      if (g_TQFinalisingVSTSession) {
        p.available = 0;
        return Step::Continue;
      }
      endWithError(u"Input Wave file could not be opened by TQOpenWaveFileDataThread (2)");
      return Step::Failed;
    }
    g_TotalDataSamples = pluginWave.dataSamples;
    p.available = p.leftInFile();
    if (p.available >= p.wanted || g_TQFinalisingVSTSession || g_TQStopOpeningWaveImmediately ||
        !TQOpenWaveFileDataThreadSemaphore)
      return Step::Continue;
    closePluginWave();
    WaitForSingleObject(TQOpenWaveFileDataThreadSemaphore, kNTWaitForever);
  }
}

// A capture's wave holds what the capture has written; short of a grid,
// wait for more.
void WaveReading::waitForCapture(Pass& p) const {
  for (;;) {
    {
      NTLockGuard hold(TQAccessWaveFileMutex);
      const int64_t have = static_cast<int64_t>(g_TQCurrentWaveFileWritePointer) -
                           static_cast<int64_t>(g_dwLastSampleRead) * p.bits / 8 - p.d;
      p.available = static_cast<uint32_t>(have < 0 ? 0 : (have < p.wanted ? have : p.wanted));
    }
    if (p.available >= p.wanted || g_TQFinishRecordingAt >= 0 || g_TQStopOpeningWaveImmediately ||
        !TQOpenWaveFileDataThreadSemaphore)
      return;
    WaitForSingleObject(TQOpenWaveFileDataThreadSemaphore, kNTWaitForever);
  }
}

// Whether the reading ends here. A loaded file ends once its last samples
// are analysed: a pass with nothing new to read still analyses what the
// reads ran ahead by. A plug-in's wave, read as a file, ends when nothing
// is left to read.
bool WaveReading::nothingToRead(Pass& p) const {
  p.tail = p.loading && p.available == 0 && p.analysisBehind;
  if ((p.loading || p.plugin) && p.available == 0 && !p.tail) return true;
  if (!p.loading && !p.plugin && p.available <= p.d) return true;
  return TQMonophonic && g_TQStopOpeningWaveImmediately;
}

// Reads the pass's bytes into the raw buffer and analyses them, under the
// processing lock (and the file lock while the wave is open); `read` tells
// whether there was anything to analyse. Failed when the wave could not be
// opened or the buffer could not be had.
WaveReading::Step WaveReading::readAndAnalyse(const Pass& p, bool& read) {
  WaitForSingleObject(TQWaveProcessingMutex, kNTWaitForever);
  // A stop that came while this pass waited has freed the analysis tables.
  if (g_TQStopOpeningWaveImmediately) {
    ReleaseMutex(TQWaveProcessingMutex);
    return Step::Finished;
  }
  WaitForSingleObject(TQAccessWaveFileMutex, kNTWaitForever);
  tWAVEIOCB wave;
  if (p.plugin) {
    wave = pluginWave;
    pluginWaveOpen = false;
  } else if (wioFileOpen(&wave, g_TQInputWaveFile, 0) != 0) {
    ReleaseMutex(TQAccessWaveFileMutex);
    ReleaseMutex(TQWaveProcessingMutex);
    endWithError(u"Input Wave file could not be opened by TQOpenWaveFileDataThread (2)");
    return Step::Failed;
  }
  mmioFlush(wave.file, MMIO_EMPTYBUF);
  mmioSeek(wave.file, static_cast<long>(wave.dataOffset + g_TQCurrentWaveFileReadPointer), SEEK_SET);
  if (!fillRawBuffer(wave.file, p.wanted, p.available, p.d, p.firstPass)) {
    wioFileClose(&wave);
    ReleaseMutex(TQAccessWaveFileMutex);
    ReleaseMutex(TQWaveProcessingMutex);
    endWithError(u"There is not enough memory to analyse this wave.");
    return Step::Failed;
  }
  g_TQCurrentWaveFileReadPointer += p.available * p.channels;
  wioFileClose(&wave);
  ReleaseMutex(TQAccessWaveFileMutex);
  read = p.available > 0 || p.tail;
  if (read) {
    g_dwTotalCaptureLength = p.available;
    tunewrightWaveformData();
    // A plug-in's wave has no capture side to feed the meter.
    if (p.plugin) {
      const uint32_t keep = p.firstPass ? p.d : 2 * p.d;
      const uint8_t* raw = p.bits == 8 ? g_TQRawWave.samples8 : reinterpret_cast<const uint8_t*>(g_TQRawWave.samples16);
      if (raw) TQAddInputLevelToMeter(raw + keep, p.available * 8 / p.bits, p.bits);
    }
  }
  ReleaseMutex(TQWaveProcessingMutex);
  return Step::Continue;
}

// The share of the time since the previous pass that this pass took.
void WaveReading::measureProcessorUsage(int64_t passStart, int64_t now) {
  if (previousPassStart != kNoSpeedTime && previousPassEnd != kNoSpeedTime && now > previousPassEnd) {
    const float usage = static_cast<float>(now - passStart) / static_cast<float>(now - previousPassEnd);
    g_TQCurrentProcessorUsage = usage < 1.0f ? usage : 1.0f;
  }
  previousPassStart = passStart;
  previousPassEnd = now;
  g_TQLastProcessingStartTime = static_cast<int32_t>(passStart);
  g_TQLastProcessingEndTime = static_cast<int32_t>(now);
}

// The new notes go to the capture window and the score; the wave view is
// redrawn at most every 10 centiseconds.
void WaveReading::showProgress(int64_t now) {
  Waveview_Calls().TQWaveCaptureWindowUpdate();
  TQHandOnNewNotes(TQHandOffStep::Pass);
  if (now - lastRedrawStart > kRedrawRequestGap) {
    lastRedrawStart = now;
    Waveview_Calls().immediatelyRedrawAndUpdateWaveviewWin(false);
  }
}

void WaveReading::closePluginWave() {
  if (pluginWaveOpen) wioFileClose(&pluginWave);
  pluginWaveOpen = false;
}

// The analysis of the last blocks: the polyphonic analysis forms what is
// left of its groups and notes; the monophonic one writes its remaining
// frequency-table blocks.
void finishTheLastBlocks() {
  if (!TQMonophonic) {
    tb::RunOnMainThread([] { Hourglass_On(); });
    // A rip-cut fill still running is stopped and waited for (the buffers
    // it works on are released below), and what a reading that ended
    // before a grid marked last left is formed now.
    TQFinishGridAnalysis();
    TQHandOnNewNotes(TQHandOffStep::Final);
    Waveview_Calls().immediatelyRedrawAndUpdateWaveviewWin(false);
  } else {
    // The analysis keeps the frequency-table files open (they are closed
    // below); opening them again here would fail.
    if (g_pFTFile && g_pFTIndexFile)
      writeFTBlocksToFile(g_pFTFile, g_pFTIndexFile, g_dwNextFTBlockToWrite, TQCurrentTrack().nSampleBlocks);
    else
      writeFTBlocksToFile(g_dwNextFTBlockToWrite, TQCurrentTrack().nSampleBlocks);
    g_dwNextFTBlockToWrite = TQCurrentTrack().nSampleBlocks;
  }
}

// Releases what the reading used; a capture is stopped, a load waits for
// the work wave's last writes.
void releaseAfterReading() {
  releaseAnalysisResources();
  if (g_TQCapturingWave || g_TQFinishRecordingAt >= 0) {
    TQStopCapturingWave();
  } else {
    WaitForSingleObject(TQAccessWaveFileMutex, kNTWaitForever);
    ReleaseMutex(TQAccessWaveFileMutex);
    currTQUndoStored = false;
    if (TQMonophonic) ensureFTBlocksInMemory(0, 0);
  }
}

// Purifies the notes of an analysis that kept the groups' phases, then
// identifies their instruments and finds the rhythm; false when the
// purification did not finish.
bool purifyAndFindRhythm() {
  if (!g_TQStoreHarmonicGroupPhases) return true;
  if (!TQPurifyAudio(setTQNoteFreqPitchAndAmp)) return false;
  TQResetInstrumentAllocations();
  if (g_TQMaxSimultaneousNotes == 1) TQCalculateInstrumentIdsForNotes(true, true);
  g_TQAudioProcessingStage = 10;
  AudioIo_Calls().DetectRhythm(false);
  TQResetPlaybackInstrumentsStatus();
  return true;
}

// The load is over: its state is cleared and the interface shows it.
void showLoadEnded() {
  g_TQLoadingWave = false;
  g_TQAudioProcessingStage = 0;
  TQSetupRedrawDataForOriginalWave();
  tb::RunOnMainThread([] {
    Waveview_Calls().TQHideMeter();
    Waveview_Calls().setWaveViewWinSize();
    Waveview_Calls().TQEnableSensitivitySlider();
    AudioIo_Calls().SetNotRecordingState();
    // The load's read-out gives way to what is under the pointer.
    Waveview_Calls().updateTimeFreqDisplayAtPointer();
  });
}

// A backup of the finished song, and one last redraw on the main thread.
void backUpAndRedraw(bool purified) {
  if (g_TQApplicationActive && purified) AudioIo_Calls().MakeBackup(true);
  tb::InstallEventLoopTimer(0.0, 0.0, [](tb::EventLoopTimerRef) {
    Waveview_Calls().immediatelyRedrawAndUpdateWaveviewWin(false);
    Waveview_Calls().TQSetScrollBarsTimerProc();
    Hourglass_Off();
  });
}

}  // namespace

void TQOpenWaveFileDataThread(void*) {
  WaitForSingleObject(TQOpenWaveFileDataThreadSemaphore, kNTWaitForever);
  if (!readyToRead()) return;
  g_TQMIDIPlaybackRemovedTime = 0.0;
  WaveReading reading;
  if (g_TQRawWave.format && !reading.readToEnd()) return;
  finishTheLastBlocks();
  releaseAfterReading();
  const bool purified = purifyAndFindRhythm();
  showLoadEnded();
  backUpAndRedraw(purified);
  endThreadObject();
}

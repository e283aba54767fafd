// The record command (see recording.h): checks, the track and its work wave,
// the count-in, the insert recording and the idle state. The capture's audio
// side is audio_io/capture.cpp, its write thread audio_io/capture_thread.cpp.
#include "song/recording.h"

#include <algorithm>
#include <cmath>

#include "audio_io/capture.h"
#include "audio_io/capture_thread.h"
#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/playback.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_loader.h"
#include "audio_io/work_waves.h"
#include "harmonics/group_creation.h"
#include "harmonics/note_handoff.h"
#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "pitch/dominant_search.h"
#include "pitch/grid_driver.h"
#include "pitch/mono_slice_fill.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "runtime/threads/timers.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/bars.h"
#include "song/midi_tracker.h"
#include "song/engine_settings.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/time_edits.h"
#include "song/track_edits.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

namespace {

constexpr int64_t kBounceCentiseconds = 10;  // a second press within this is ignored
constexpr int kObjectTimeRange = 3;          // the time clipboard holds a time range
constexpr int kNoteModeRecording = 8, kScaleModeRecording = 32;
constexpr int kButtonIdle = 0, kButtonCapturing = 2;

// The time of the previous record press, centiseconds.
int64_t previousPress = -1;

void recordButton(int state) { App_Calls().updateRecordButton(state); }

// The insertion point of an insert recording: the song after it is cut to
// the time clipboard (or the selected time removed); the time the new audio
// goes to.
float prepareInsertRecording() {
  Hourglass_On();
  ShowStatusBarMessage(kStrInsertingStatus);
  double E = TQEndOfCurrentTrackAudio();
  double I = calcTimeFromFloatBar(TQCalcScoreInsertionTime());
  if (I > E) {
    // An insertion point past the audio is reached by adding time. With E = 10 and I = 12.5, 2.5 s
    // are added at 10. Both are then read again as the new end, so the cut below is 0 and nothing
    // goes to the clipboard.
    addTimeToSong(static_cast<float>(E), static_cast<float>(I - E), true);
    if (TQMonophonic) ensureFTBlocksInMemory(0, 0);
    E = I = TQEndOfCurrentTrackAudio();
  }
  // The place within its bar where the cut part began. TQSetNotRecordingState needs it to put that
  // part back on the same beat, so it is taken before time is removed.
  g_TQInsertCaptureEndBarAlignment = static_cast<float>(TQCalcProportionTimeThroughBar(I, false));
  const double cut = E - I;
  // A remainder of half a sample block or less does not count as a tail: it is neither copied nor
  // cut.
  const double halfBlock = TQCurrentTrack().sampleBlockDuration / 2;
  if (cut > halfBlock) {
    g_TQClipboardObjectType = kObjectTimeRange;
    if (Waveview_Calls().copyTimeToClipboard(static_cast<float>(I), static_cast<float>(cut), true)) {
      // This flag makes TQSetNotRecordingState paste the tail back when the recording ends.
      g_TQInsertCapture = true;
      g_TQInsertCaptureCutDuration = static_cast<float>(cut);
    }
    g_TQPlaceObject = 0;
  }
  if (Waveview_Calls().TQDisplayingTimeSelection() && g_TQSelectedTimeEnd > g_TQSelectedTimeStart) {
    const float length = g_TQSelectedTimeEnd - g_TQSelectedTimeStart;
    removeTimeFromSong(g_TQSelectedTimeStart, static_cast<float>(E) - g_TQSelectedTimeStart, true);
    I -= length;
    g_TQSelectedTimeEnd = g_TQSelectedTimeStart;
  } else if (cut > halfBlock) {
    removeTimeFromSong(static_cast<float>(I), static_cast<float>(cut), true);
  }
  currTQUndoStored = false;
  ShowStatusBarMessage(0);
  Hourglass_Off();
  return static_cast<float>(I);
}

// The track a recording goes to; false when a new one could not be made.
bool chooseTrack(bool newTrack) {
  const uint32_t count = tunewrightTracks.nTracks;
  if (newTrack || count == 0) {
    // A new track goes directly after the current one, or to index 0 in an empty song, where
    // g_TQCurrentTrack is not consulted. The code below then records to whatever TQCurrentTrack()
    // gives, so the insertion has to leave the new track current.
    const uint32_t at = count == 0 ? 0 : g_TQCurrentTrack + 1;
    if (!TQInsertNewTunewrightTrack(at, {.ownsWave = true}, 2)) return false;
  }
  TunewrightTrack& t = TQCurrentTrack();
  // From here on a track that already existed is treated like a new one: it too gets the flag and
  // the recorded-track name.
  t.flags |= kTQTrackAnalysedAudio;
  char16_t name[kTQInstrumentNameLength];
  UniLoadString(hInst, kStrRecordedTrackName, name, kTQInstrumentNameLength);
  for (uint32_t i = 0; i < kTQInstrumentNameLength; ++i) t.instrumentName[i] = name[i];
  Waveview_Calls().setNoteMode(kNoteModeRecording, false);
  Waveview_Calls().setScaleMode(kScaleModeRecording, false);
  TQSetCurrentTunewrightTrack(g_TQCurrentTrack, false);
  return true;
}

// The work wave: a track with audio continues its own at the track's end;
// an empty one gets a new empty wave in the capture format.
bool prepareWorkWave() {
  if (TQCurrentTrack().nSampleBlocks > 0) {
    NTLockGuard hold(TQAccessWaveFileMutex);
    unencodeTQWaveFile(false);
  } else {
    if (TQCreateWaveFile(false, 1) != 0) return false;
    // The peaks start again only with a new wave. A continued track keeps the peaks of the audio
    // it already has.
    g_TQPeakHiresAmp = 0.0;
    g_TQPeakHarmonicTotalAmp = 0.0;
  }
  TQSetupTrackForRecording();
  TQContinueWorkWaveAtTrackEnd();
  // Reading begins where writing begins, so audio already in the wave is not taken as newly
  // recorded. The copy has to follow the positioning at the track's end.
  g_TQCurrentWaveFileReadPointer = g_TQCurrentWaveFileWritePointer;
  g_TQRawWave.totalBytes = 0;
  g_TQRawWave.totalSamples = 0;
  return true;
}

// Monophonic recording needs both the FT file and the hires FT file, and none of the group memory.
// Otherwise the hires file is optional and the group, slice and hires buffers are set up. On
// false, startCapture ends the capture through TQStopCapturingWave.
bool prepareAnalysisMemory(float insertionTime) {
  if (TQMonophonic && TQCreateFTFile() != 0) return false;
  if ((g_TQSaveHiresFTBlocks || TQMonophonic) && TQCreateHiresFTFile() != 0) {
    NTLockGuard hold(TQAccessWaveFileMutex);
    // The FT file was opened just above in monophonic mode, so it is closed again when its hires
    // companion can't be made.
    if (TQMonophonic) closeFTFile(true);
    return false;
  }
  if (TQMonophonic) return true;
  if (!g_TQStraightToNotes && !allocateHarmonicGroupsMemory(true)) return false;
  if (!allocateNoiseGroupsMemory(true, -1) || !allocateHarmonicGroupsSliceMemory()) return false;
  // The block at which the new audio starts; 0 when nothing is inserted.
  g_TQFirstRecordingBlock = insertionTime > 0 ? static_cast<int32_t>(sampleBlockFromTime(insertionTime)) : 0;
  return setupHiresBuffer();
}

// The count-in runs with the device: its samples (and the metronome's
// output delay) are dropped by the write thread.
void startCountIn(bool newTrack) {
  g_TQMetronomeTimeStart = static_cast<int32_t>(Time_Monotonic());
  // TQContinueCaptureWaveRecord is handed over as the timer's callback and carries on with the
  // recording when the count-in ends. The returned length in seconds decides how much input is
  // dropped.
  const float seconds = TQPlayMetronome(newTrack, kTimerContinueCaptureWaveRecord, TQContinueCaptureWaveRecord);
  // While this is set, another record press cancels the count-in instead of finishing a recording.
  g_TQLeadingUpToCapturingWave = true;
  g_TQMetronomeTimeStart = static_cast<int32_t>(Time_Monotonic());
  Waveview_Calls().TQWaveCaptureWindowUpdate();
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  const double bits = g_TQRawWave.format ? g_TQRawWave.format->bitsPerSample : 16;
  // Seconds times rate times bits, divided by 8. At 44100 Hz and 16 bits, 2.05 s give 180810
  // bytes, which the mask below lowers to 180808, a multiple of 4. The clamp keeps the value
  // within 32 bits before the conversion.
  const double bytes = std::clamp((seconds + g_TQMIDIDeviceLatency) * rate * bits * 0.125, 0.0, 4294967295.0);
  g_dwRemainingBytesToSkip = static_cast<uint32_t>(bytes) & ~3u;
  g_dwStartupBytes = kTQStartupUnmeasured;
  g_bRecording = true;
  // The device starts last, so the skip count and startup state are in place before any samples
  // arrive.
  StartOrStopRecord(true);
}

// The recording is set up; the device runs (with or without a count-in).
// insertion is the time an insert recording goes to (0 for a recording
// that inserts nothing).
int startCapture(bool newTrack, float insertion) {
  initialiseDirectSound();
  // The devices as they are now (one may have been plugged in since the
  // start); without one nothing is changed: no track is made for it.
  enumerateRecordingDevices();
  // The list may have shrunk since the device was chosen; an index outside it falls back to the
  // first device.
  if (g_TQCurrentInputDevice < 0 || g_TQCurrentInputDevice >= g_nInputDevices) g_TQCurrentInputDevice = 0;
  if (!TQCaptureDeviceAvailable()) {
    Msgs_Report(0, g_TQMIDIDriverMode ? kMsgNoDriverCaptureFormat : kMsgNoCaptureFormat);
    return 1;
  }
  if (!chooseTrack(newTrack)) return 0;
  if (TQSetupWaveFormatForCapture(true) != 0) return 1;
  g_TQMaxSimultaneousNotes = 1;
  g_TQRipCutMonophonic = false;
  g_TQCheckForNewNotesWhenFull = false;
  g_TQQuickRip = true;
  initialiseFrequencyTable();
  if (CreateCaptureBuffer(g_wfxInput) != 0) {
    Error_Report(0, u"Error with CoreAudio recording buffer (1)");
    currTQUndoStored = true;
    // Undoes initialiseFrequencyTable above. At this point neither the write thread nor the
    // capturing flag is set, so there is no capture to stop.
    deinitialiseFrequencyTable();
    return 1;
  }
  TQStartWriteThread();
  g_TQCapturingWave = true;
  g_TQLoadingWave = false;
  g_TQCapturingMIDI = false;
  g_TQAudioProcessingStage = 1;
  g_TQAudioProcessingStageProgress = 0;
  g_TQDoNotStartRecordCapturedDataThread = false;
  g_TQLastProcessingEndTime = -1;
  g_TQCurrentProcessorUsage = 0.0f;
  // A negative value means no run-out is under way; TQCaptureWave takes 0 or more as finishing.
  g_TQFinishRecordingAt = -1;
  g_TQStopOpeningWaveImmediately = false;
  g_TQLastProcessingStartTime = static_cast<int32_t>(Time_Monotonic());
  g_TQStoreHarmonicGroupPhases = !g_TQRipCutMonophonic;
  updateTQScoreWithNewNotes(TQHandOffStep::Reset);
  if (!prepareWorkWave() || !prepareAnalysisMemory(insertion)) {
    // The write thread and the capturing flag exist by now, so failure has to go through the full
    // stop, unlike the plain returns above.
    TQStopCapturingWave();
    Msgs_Report(0, kMsgWaveUnreadable);
    return 1;
  }
  g_TQPlaceObject = 0;
  Waveview_Calls().CreateWaveview();
  ShowStatusBarMessage(kStrRecordingStatus);
  Waveview_Calls().TQShowMeter();
  g_TQLeadingUpToCapturingWave = false;
  // State 2 gives a count-in on every track, state 1 on all but the first, and driver mode has
  // none. Without a count-in the continuation is called directly with a null timer, which tells it
  // to start the device itself.
  const bool countIn =
      !g_TQMIDIDriverMode && (g_TQMetronomeState == 2 || (g_TQMetronomeState == 1 && g_TQCurrentTrack != 0));
  if (countIn)
    startCountIn(newTrack);
  else
    TQContinueCaptureWaveRecord(0, nullptr);
  return 0;
}

}  // namespace

// Times the record presses, in centiseconds. It is a pointer so that another clock can be put in
// its place; the other timings here call Time_Monotonic directly.
std::int64_t (*TQRecordPressClock)() = Time_Monotonic;

// One command starts, finishes or cancels, depending on the state flags, and the order of the
// tests matters. The count-in is tested first because g_TQCapturingWave is already true during it,
// and would otherwise lead to TQFinishCapturingWave.
int TQCaptureWave(bool newTrack) {
  // 1.
  g_TQDraggingObject = 0;
  // 2. A count-in is stopped.
  if (g_TQLeadingUpToCapturingWave || g_TQLeadingUpToCapturingMIDI) {
    if (g_TQLeadingUpToCapturingWave) {
      KillTimer(appWin, kTimerContinueCaptureWaveRecord);
      TQStopCapturingWave();
    } else {
      KillTimer(appWin, kTimerContinueMIDILiveRecord);
      TQStopCapturingMIDI();
    }
    // Called before the flags below are cleared, because it reads them: after a cancelled count-in
    // it pastes a cut tail straight back, without filling up the bar.
    TQSetNotRecordingState();
    g_TQLeadingUpToCapturingWave = g_TQLeadingUpToCapturingMIDI = false;
    // A track still without audio is removed, so a cancelled count-in leaves no empty track
    // behind.
    if (TQCurrentTrack().nSampleBlocks == 0 && !TQRecording()) TQDeleteTunewrightTrack(g_TQCurrentTrack, false);
    Waveview_Calls().TQHideMeter();
    return 0;
  }
  // 3.
  const int64_t now = TQRecordPressClock();
  if (previousPress < 0) previousPress = now;
  // 4.
  if (g_TQLoadingWave) {
    Msgs_Report(0, kMsgWaveLoading);
    return 1;
  }
  // 5. A second press while finishing ends the run-out at once; a bounce
  // within 0.1 s is ignored.
  if (g_TQFinishRecordingAt >= 0) {
    // The time runs from the press that began the finishing, since ignored presses don't update
    // previousPress. After a press at 1000, one at 1005 is ignored and one at 1010 counts.
    if (now - previousPress >= kBounceCentiseconds) {
      g_TQStopOpeningWaveImmediately = true;
      TQResumeAnalysisThread();
    }
    return 0;
  }
  // 6.
  previousPress = now;
  if (g_TQCapturingWave) return TQFinishCapturingWave();
  if (g_TQCapturingMIDI) return TQStopCapturingMIDI() ? 0 : 1;
  if (TQWaveLoadInProgress() || TQWriteThreadRunning()) return 1;
  // 7.
  if (!(g_TQMIDIDeviceSelected && !g_TQMIDIDriverMode) && !newTrack && tunewrightTracks.nTracks > 0 &&
      (TQCurrentTrack().flags & kTQTrackNoWorkWave)) {
    // Applies only to audio going to an existing track. A new track, or a MIDI device outside
    // driver mode, gets past this check.
    Msgs_Report(0, kMsgTrackRefusesRecording);
    return 1;
  }
  if (TQMeasureFreeDiscSpace(MusicPagesPath[0] ? MusicPagesPath : nullptr) < kTQMinFreeDiscForLoad) {
    Msgs_Report(0, kMsgLowDiscForRecording);
    return 1;
  }
  if (!g_TQMIDIDriverMode && !g_TQVSTPluginMode && TQPlaying(true)) return 1;
  // 8.
  if (g_TQMIDIDriverMode || g_TQEnsureSongFreedOnNextRecord) {
    freeTQSongMemory({.keepTempFiles = true});
    g_TQEnsureSongFreedOnNextRecord = false;
  }
  // 9.
  Waveview_Calls().updateTQUndoBuffer(nullptr);
  // Cleared before prepareInsertRecording may set it, so a flag from an earlier recording can't
  // cause a paste.
  g_TQInsertCapture = false;
  // 10.
  float insertion = 0.0f;
  if (!g_TQMIDIDriverMode && !g_TQVSTPluginMode && !newTrack && tunewrightTracks.nTracks > 0 &&
      TQCurrentTrack().nSampleBlocks > 1)
    insertion = prepareInsertRecording();
  // 11.
  if (!g_TQMIDIDriverMode && g_TQMIDIDeviceSelected) return TQCaptureMIDI(newTrack);
  return startCapture(newTrack, insertion);
}

// Reached from the count-in's timer, with the device already running, or directly from
// startCapture with a null timer, when the device is started here.
void TQContinueCaptureWaveRecord(tb::EventLoopTimerRef timer, void*) {
  // 1.
  if (timer) {
    KillTimer(appWin, kTimerContinueCaptureWaveRecord);
  } else {
    g_bRecording = true;
    if (StartOrStopRecord(true) != 0) Error_Report(0, u"Error with CoreAudio recording buffer. (2)");
  }
  g_TQLeadingUpToCapturingWave = false;
  if (!g_TQCapturingWave) return;  // the recording failed during the count-in
  // 2.
  const TunewrightTrack& t = TQCurrentTrack();
  // Centiseconds become seconds, plus the length of the audio already in the track. At 500 with 4
  // blocks of 0.5 s this gives 5 + 2 = 7.
  g_TQMIDIPlaybackStartTime = Time_Monotonic() / 100.0 + t.nSampleBlocks * t.sampleBlockDuration;
  // 3.
  if (g_TQMIDIDriverMode) {
    g_TQMIDIPlaybackLatencySecs = TQValidateDriverLatency(static_cast<float>(g_TQMIDIPlaybackLatencySecs));
    // The driver's validated latency can only lower the allowed latency, never raise it above the
    // default.
    g_TQAllowedRecordingLatencySecs = std::min(kTQDefaultRecordingLatency, static_cast<float>(g_TQMIDIPlaybackLatencySecs));
    g_TQAllowedExtraMonophonicLatencySecs = g_TQAllowedRecordingLatencySecs / 2;
    NTLockGuard hold(TQMIDIPlaybackMutex);
    // The lock covers both the test and the creation, so only one poll thread is made. The note
    // count and last played time are reset only along with a new thread.
    if (!TQpPollMIDIBufferThread) {
      g_TQnMIDINotes = 0;
      g_TQMIDILastPlayedTime = 0.0;
      TQpPollMIDIBufferThread =
          new NTThread(TQPollMIDIBufferThread, nullptr, &TQPollMIDIBufferThreadSemaphore, 1, kNTWeightMIDIPoll);
    }
  } else {
    g_TQAllowedRecordingLatencySecs = kTQDefaultRecordingLatency;
    g_TQAllowedExtraMonophonicLatencySecs = kTQDefaultExtraMonophonicLatency;
  }
  // 4.
  recordButton(kButtonCapturing);
  // 5.
  TQMakeWorkFilePath(g_TQInputWaveFile, g_TQCurrentTrack, kTQWaveExt);
  // 6-7. Whether the track was empty is taken first: the analysis thread
  // adds blocks to it from its start.
  const bool emptyTrack = t.nSampleBlocks == 0;
  TQStartRedrawTimer();
  g_TQLoadingWave = false;
  TQStartAnalysisThread();
  // 8.
  if (emptyTrack && !g_TQMIDIDriverMode) {
    char16_t untitled[kPathMax];
    UniLoadString(hInst, kStrDefaultExportName, untitled, kPathMax);
    TQNameExportsAfter(untitled);
  }
}

float TQCalcRequiredMetronomeDuration() {
  // The length in bars: one whole bar plus the part of a bar already filled. If the audio ends a
  // quarter through a bar, the result is 1.25, so the count-in ends at that same place in the bar.
  return 1.0f + static_cast<float>(TQCalcProportionTimeThroughBar(TQEndOfCurrentTrackAudio(), false));
}

void TQStopRecording() {
  if (g_TQMIDIDriverMode || g_TQVSTPluginMode || !TQRecording()) return;
  // A count-in or a MIDI recording is ended by the record command, which cancels or stops it. A
  // load or a running audio capture is ended below through the stop flag.
  if (!g_TQLoadingWave && (!g_TQCapturingWave || g_TQLeadingUpToCapturingWave)) {
    TQCaptureWave(false);
    return;
  }
  StopTQMIDI();
  // Set before the threads are resumed, so that they find it when they wake.
  g_TQStopOpeningWaveImmediately = true;
  TQResumeWriteThread();
  if (TQMonophonic) TQResumeAnalysisThread();
}

// Without immediately, this acts like a press of the record button, which is a toggle, so a
// recording is expected to be running. With it, the threads are told to stop and are given time to
// do so. The result is true on every path, also after the wait has run out.
bool stopCapturingWave(bool immediately) {
  if (!immediately) {
    if (g_TQLoadingWave)
      TQStopRecording();
    else
      TQCaptureWave(false);
    return true;
  }
  // Nothing records: nothing to stop or wait for.
  if (!TQRecording() && !TQWriteThreadRunning()) return true;
  StopTQMIDI();
  g_TQStopOpeningWaveImmediately = true;
  TQResumeWriteThread();
  TQResumeAnalysisThread();
  constexpr unsigned kPollMs = 10;
  constexpr int64_t kMaxWait = 500;  // centiseconds
  const int64_t start = Time_Monotonic();
  // Polls every 10 ms for at most 5 s, and only while the poll thread exists, a load is in
  // progress and the stop flag is still set.
  while (TQpPollMIDIBufferThread && TQWaveLoadInProgress() && g_TQStopOpeningWaveImmediately &&
         Time_Monotonic() - start < kMaxWait)
    NTSleep(kPollMs);
  NTSleep(500);
  return true;
}

void TQSetNotRecordingState() {
  // 1. The cut part of an insert recording follows the new audio at the
  // same place within its bar.
  if (g_TQInsertCapture && !g_TQMIDIDriverMode && !g_TQVSTPluginMode) {
    Hourglass_On();
    ShowStatusBarMessage(kStrPastingBackStatus);
    double E = TQEndOfCurrentTrackAudio();
    constexpr unsigned kSleepMs = 50;
    constexpr int64_t kMaxWait = 500;  // centiseconds
    // The FT files get up to 5 s to close before the song's time is edited.
    const int64_t start = Time_Monotonic();
    while ((g_pFTFile || g_pFTIndexFile) && Time_Monotonic() - start < kMaxWait) NTSleep(kSleepMs);
    if (!g_TQLeadingUpToCapturingWave && !g_TQLeadingUpToCapturingMIDI) {
      if (TQMonophonic) ensureFTBlocksInMemory(0, 0);
      // The distance in bars from the end of the new audio to the tail's old place in its bar.
      // With an alignment of 0.25 and an end at 0.75 it is -0.5, raised to 0.5; in a bar of 2 s
      // that adds 1 s.
      double gap = g_TQInsertCaptureEndBarAlignment - TQCalcProportionTimeThroughBar(E, false);
      while (gap < 0) gap += 1;
      double barStart = -1, barEnd = -1;
      TQGetBarAtTime(E, &barStart, &barEnd, false);
      // The ends stay at -1 when no bar is found, and then the tail follows without padding.
      if (barStart >= 0 && barEnd >= 0 && gap > 0) {
        addTimeToSong(static_cast<float>(E), static_cast<float>(gap * (barEnd - barStart)), true);
        E = TQEndOfCurrentTrackAudio();
      }
    }
    Waveview_Calls().pasteTimeFromClipboard(static_cast<float>(E), 0, 0, true);
    // Cleared after the paste, so a later call doesn't insert the tail a second time.
    g_TQInsertCapture = false;
    g_TQClipboardObjectType = 0;
    ShowStatusBarMessage(0);
    Hourglass_Off();
  }
  // 2.
  if (TQMonophonic) {
    ensureFTBlocksInMemory(0, 0);
    Waveview_Calls().TQHideMeter();
  }
  // 3.
  recordButton(kButtonIdle);
  Waveview_Calls().redrawAndUpdateWaveviewWin();
  Waveview_Calls().setTQPointer();
  ShowStatusBarMessage(kStrIdleStatus);
  setWaveviewSaved(false);
}

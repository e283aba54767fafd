// engine.cpp - start-up and shut-down of the audio engine, its preferences,
// its working modes and its temporary files (see song/engine.h).

#include "song/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio_io/analysis_driver.h"
#include "audio_io/capture.h"
#include "audio_io/latency.h"
#include "audio_io/midi.h"
#include "audio_io/playback.h"
#include "song/midi_tracker.h"
#include "audio_io/raw_wave.h"
#include "audio_io/wave_loader.h"
#include "instruments/instrument_data.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/events.h"
#include "runtime/paths.h"
#include "runtime/progress.h"
#include "runtime/settings.h"
#include "runtime/threads/timers.h"
#include "runtime/windows.h"
#include "song/app_calls.h"
#include "song/bars.h"
#include "song/recording.h"
#include "song/crash_backup.h"
#include "song/engine_settings.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "song/work_files.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/mono_pass.h"
#include "spectrum/note_detection.h"
#include "spectrum/produce_table.h"
#include "spectrum/raw_samples.h"
#include "spectrum/recognition.h"

// Starts and stops the audio engine, moves preferences between the stored settings and globals,
// analyses the raw wave, and switches between application, MIDI driver and plug-in modes. The mode
// lives in shared flags, and the tray and plug-in calls are built from the enable, disable, open
// and close steps. Those steps depend on their order, since disabling can free the song and
// enabling looks at the plug-in flag. At shut-down, threads that read the song stop before its
// memory goes.
bool TQ_AnalyseScore = true;
bool g_TQReportNewTuneNeeded = false;
bool g_TQReportRestartNeeded = false;

namespace {

// Preferences without a key, cleared before the general settings are read.
bool s_pitchRange = false;
bool s_enhancedPitchAccuracy = false;
bool s_syllableDetection = false;
bool s_waveEditingDisabled = false;

bool s_switchingToPlugin = false;
bool s_pluginMessageShowing = false;
constexpr int kMsgPluginWhileApplication = 3813;
constexpr short kMsgAnalysingWave = 1;
constexpr unsigned kMIDIRecordPollMS = 10;  // the MIDI driver's recording poll
constexpr float kFirstPeakMargin = 32.0f;   // pixels left of the first block with peaks
constexpr int kMsgSaveFolderName = 3481;

// The default travels as text through the same conversion as a stored value, so a missing entry
// gives def.
bool readBool(OMKey key, const char16_t* name, bool def) {
  return RegTextIsTrue(ReadRegString(key, name, RegBoolText(def), true));
}
// A stored number inside low .. high, else def.
int32_t readRegIntIn(OMKey key, const char16_t* name, int32_t def, int32_t low, int32_t high) {
  const int32_t value = ReadRegInt(key, name, def, true);
  // A value outside the range is replaced, not clamped: 7 for a range of 0 to 3 gives def, not 3.
  return value >= low && value <= high ? value : def;
}
void writeBool(OMKey key, const char16_t* name, bool value) { SetRegString(key, name, RegBoolText(value), true); }

// The capacity includes the closing zero and must be at least 1. A null source gives an empty
// text, and a longer one is cut: capacity 4 turns "Piano" into "Pia".
void copyText(char16_t* dst, const char16_t* src, int capacity) {
  int i = 0;
  for (; src && src[i] && i < capacity - 1; ++i) dst[i] = src[i];
  dst[i] = 0;
}

}  // namespace

void initialiseTunewright(bool keepSong) {
  TunewrightTrack& cur = TQCurrentTrack();
  // tunewrightWave takes a null ftLoudest to mean that the track has no table yet, and then runs
  // the full analysis.
  cur.ftLoudest = nullptr;
  cur.ftOriginalLoudest = nullptr;
  cur.ftDetected = nullptr;
  cur.ftFirstBlockInMem = 0;
  cur.ftEndBlockInMem = 0;
  loadTQInstruments();
  TQCalculateEquivalentLoudnessPowerRatios();
  TQCalculateFundamentalHarmonicsBoosters();
  TQCreateEngineMutexes();
  TQForgetExportPaths();
  TQCreate16BitSineTable();
  if (!keepSong) freeTQSongMemory({});
  initialiseMIDILiveInput();
  enumerateRecordingDevices();
  // The stored index was read without a check, and the devices may have changed since, so it can
  // be tested only after the enumeration. With no devices it becomes 0 as well, so 0 does not
  // prove that a device exists.
  if (g_TQCurrentInputDevice < 0 || g_TQCurrentInputDevice >= g_nInputDevices) g_TQCurrentInputDevice = 0;
  if (g_TQCurrentMIDIInputDevice < 0 || g_TQCurrentMIDIInputDevice >= g_nMIDIInputDevices)
    g_TQCurrentMIDIInputDevice = 0;
  // Index 0 remains even with no MIDI device, so this flag has to carry the fact that there is
  // none.
  if (g_nMIDIInputDevices == 0) g_TQMIDIDeviceSelected = false;
  initialiseVirtualMIDIDriver();
  // The flag may already be set before start-up gets here; the call adds what goes with it, such
  // as the recording poll.
  if (g_TQMIDIDriverActive) TQEnableMIDIDriver();
  loadInstrumentHarmonicGroups();
  TQLoadInstrumentData(nullptr);
  TQRhythm_InitialisePossibleAllocations();
  GetWaveFormatFromIndex(5, &g_TQSkeletonWaveFormat);
}

// Works in three stages: stop whatever still uses the song, save the instrument data, then release
// it. Leaving early skips all the later stages.
void deinitialiseTunewright(BackupsAtExit backups) {
  // An analysis still running reads the song and the sine tables freed
  // below: it stops first. One that does not end in time keeps them (the
  // program is ending anyway).
  if (!TQStopWaveLoad(kTQAnalysisStopWaitMs)) return;
  if (g_TQMIDIDriverMode && g_TQCapturingWave) stopCapturingWave(true);
  deinitialiseVirtualMIDIDriver();
  deinitialiseMIDILiveInput();
  // Playback renders from the song and the sine table on its own thread.
  StopWave();
  StopTQMIDI();
  freeTQSongMemory({});
  std::free(g_TQ16BitSine);
  std::free(g_TQ16BitCosine);
  // Cleared together, so neither pointer is left at freed memory.
  g_TQ16BitSine = g_TQ16BitCosine = nullptr;
  // Saved before the next call releases the groups; the instrument data below follows the same
  // order.
  saveInstrumentHarmonicGroups();
  deallocateInstrumentHarmonicGroupsMemory();
  TQSaveInstrumentData(nullptr);
  TQFreeInstrumentData();
  CalculatedSolutions_Destroy();
  // An exit cut short at the top does not get here, so the backup then stays on disc.
  if (backups == BackupsAtExit::kClear) clearUpTQBackup();
}

void loadTQChoices() {
  s_pitchRange = false;
  s_enhancedPitchAccuracy = false;
  s_syllableDetection = false;
  s_waveEditingDisabled = false;
  const OMKey key = OpenOMKey(kRegGeneralSettings, 0);
  // Without the settings key the program is told to quit, and the values below keep what they had.
  if (key == 0) {
    quit = true;
    return;
  }
  // Stored in milliseconds and held in seconds: 2000 becomes 2.0.
  g_TQMIDIPlaybackLatencySecs = ReadRegInt(key, u"TQ MIDI driver latency", 2000, true) / 1000.0;
  g_TQVSTPluginLatencySecs = ReadRegInt(key, u"TQ VST plugin latency", 2000, true) / 1000.0;
  g_TQVSTUseRhythmAnalysis = readBool(key, u"TQ VST Rhythm Analysis", false);
  g_TQDrawSmoothLines = readBool(key, u"TQ Draw smooth lines", true);
  g_TQDrawTransparencies = readBool(key, u"TQ Draw transparencies", true);
  g_TQDrawGradients = readBool(key, u"TQ Draw gradients", true);
  g_TQCurrentInputDevice = ReadRegInt(key, u"TQ Recording Device", 0, true);
  g_TQCurrentMIDIInputDevice = ReadRegInt(key, u"TQ MIDI Recording Device", 0, true);
  g_TQMIDIDeviceSelected = readBool(key, u"TQ Use MIDI Recording Device", false);
  g_TQMetronomeState = static_cast<uint8_t>(readRegIntIn(key, u"TQ Metronome state", 1, 0, UINT8_MAX));
  const int32_t tempo = ReadRegInt(key, u"TQ Metronome tempo", 120, true);
  // Anything below 30, negative numbers included, becomes 120 rather than 30. There is no upper
  // limit here.
  g_TQMetronomeTempo = tempo < 30 ? 120 : static_cast<uint32_t>(tempo);
  // The preferred time signature has no global of its own; it is loaded into the current track.
  TunewrightTrack& cur = TQCurrentTrack();
  // Each value is checked in the width the track keeps it in: a count that
  // is 0, negative or would wrap there keeps the default.
  cur.timeSigNumerator = static_cast<int16_t>(readRegIntIn(key, u"TQ Timesig Top", 4, 1, INT16_MAX));
  cur.timeSigDenominator = static_cast<int16_t>(readRegIntIn(key, u"TQ Timesig Bottom", 4, 1, INT16_MAX));
  cur.commonTimeSymbol = static_cast<uint8_t>(readRegIntIn(key, u"TQ Timesig Type", 0, 0, UINT8_MAX));
}

void saveTQChoices() {
  const OMKey key = OpenOMKey(kRegGeneralSettings, 0);
  if (key == 0) {
    quit = true;
    return;
  }
  // Rounded rather than cut, so 1.9999999 s is written as 2000 and not 1999.
  SetRegInt(key, u"TQ VST plugin latency", static_cast<int32_t>(std::lround(g_TQVSTPluginLatencySecs * 1000.0)), true);
  writeBool(key, u"TQ VST Rhythm Analysis", g_TQVSTUseRhythmAnalysis);
  writeBool(key, u"TQ Draw smooth lines", g_TQDrawSmoothLines);
  writeBool(key, u"TQ Draw transparencies", g_TQDrawTransparencies);
  writeBool(key, u"TQ Draw gradients", g_TQDrawGradients);
  SetRegInt(key, u"TQ Recording Device", g_TQCurrentInputDevice, true);
  SetRegInt(key, u"TQ MIDI Recording Device", g_TQCurrentMIDIInputDevice, true);
  writeBool(key, u"TQ Use MIDI Recording Device", g_TQMIDIDeviceSelected);
  SetRegInt(key, u"TQ Metronome state", g_TQMetronomeState, true);
  SetRegInt(key, u"TQ Metronome tempo", static_cast<int32_t>(g_TQMetronomeTempo), true);
  // The signature saved is that of whichever track is current at this moment.
  const TunewrightTrack& cur = TQCurrentTrack();
  SetRegInt(key, u"TQ Timesig Top", cur.timeSigNumerator, true);
  SetRegInt(key, u"TQ Timesig Bottom", cur.timeSigDenominator, true);
  SetRegInt(key, u"TQ Timesig Type", cur.commonTimeSymbol, true);
}

namespace {
// The preferences dialog's window, null while it does not exist.
tb::WindowRef prefsWindow() { return prefsDlg ? tb::GetDialogWindow(prefsDlg) : nullptr; }
}  // namespace

// Fills the dialog from the globals; updateTQChoices reads it back. The two must branch on
// g_TQApplicationActive alike, since each mode has its own items.
void setupTQChoices() {
  const tb::WindowRef w = prefsWindow();
  if (g_TQApplicationActive) {
    Icon_SetSelect(w, kTQPrefSmoothLines, g_TQDrawSmoothLines);
    Icon_SetSelect(w, kTQPrefTransparencies, g_TQDrawTransparencies);
    Icon_SetSelect(w, kTQPrefGradients, g_TQDrawGradients);
  } else {
    // The panes of this mode show no latency slider (item 124 is not in
    // the pane table), so the dialog leaves the latency as it is, validated.
    g_TQMIDIPlaybackLatencySecs = TQValidateDriverLatency(static_cast<float>(g_TQMIDIPlaybackLatencySecs));
    Icon_SetSelect(w, kTQPrefPluginRhythm, g_TQVSTUseRhythmAnalysis);
  }
  // The capture read-outs of the status bar: only while a capture or load
  // has something to show, not a recording that is not there.
  if (TQRecording()) Waveview_Calls().updateLatencyAndProcessorUsageDisplay();
  Icon_SetSelect(w, kTQPrefMeterWindow, g_TQDisplayTQMeterWin);
  // Cleared here, so the messages in updateTQChoices concern changes made after the dialog was
  // filled.
  g_TQReportNewTuneNeeded = false;
  g_TQReportRestartNeeded = false;
}

// Takes the dialog's state into the globals, applies what can change at once, and saves at the end
// so that the stored settings include all of it.
void updateTQChoices() {
  if (g_TQReportNewTuneNeeded) Msgs_Report(0, kMsgPrefsNeedNewTune);
  if (g_TQReportRestartNeeded) Msgs_Report(0, kMsgPrefsNeedRestart);
  const tb::WindowRef w = prefsWindow();
  if (g_TQApplicationActive) {
    g_TQDrawSmoothLines = Icon_GetSelect(w, kTQPrefSmoothLines) != 0;
    g_TQDrawTransparencies = Icon_GetSelect(w, kTQPrefTransparencies) != 0;
    g_TQDrawGradients = Icon_GetSelect(w, kTQPrefGradients) != 0;
    if (!IsNoWindow(waveviewWin)) Waveview_Calls().redrawAndUpdateWaveviewWin();
  } else {
    g_TQVSTUseRhythmAnalysis = Icon_GetSelect(w, kTQPrefPluginRhythm) != 0;
    // No slider to read: the latency keeps its setting, and the recording
    // latencies follow it.
    const float latency = TQValidateDriverLatency(static_cast<float>(g_TQMIDIPlaybackLatencySecs));
    g_TQMIDIPlaybackLatencySecs = latency;
    // The recording latency follows the playback latency but does not exceed its default; the
    // extra monophonic latency is half of the result.
    g_TQAllowedRecordingLatencySecs = std::min(kTQDefaultRecordingLatency, latency);
    g_TQAllowedExtraMonophonicLatencySecs = g_TQAllowedRecordingLatencySecs / 2.0f;
    {
      // The note count is reset under the playback mutex, and the lock ends with this block,
      // before the meter is redrawn.
      NTLockGuard hold(TQMIDIPlaybackMutex);
      g_TQnMIDINotes = 0;
    }
    if (!IsNoWindow(TQMeterWin)) Waveview_Calls().TQRedrawMeterWindow();
  }
  const bool meter = Icon_GetSelect(w, kTQPrefMeterWindow) != 0;
  // The window is touched only when the setting changed, and only while a capture or load is
  // running. Otherwise just the flag is kept.
  if (meter != g_TQDisplayTQMeterWin) {
    g_TQDisplayTQMeterWin = meter;
    if (g_TQCapturingWave || g_TQLoadingWave || g_TQCapturingMIDI) {
      if (meter)
        Waveview_Calls().TQShowMeter();
      else
        Waveview_Calls().TQHideMeter();
    }
  }
  saveTQChoices();
}

// Analyses the raw wave if the current track has no table yet, then finds notes and shows the
// result. It needs a format, 8 or 16 bit samples and at least one track; otherwise it returns
// without touching anything.
void tunewrightWave() {
  if (!g_TQRawWave.format || (!g_TQRawWave.samples8 && !g_TQRawWave.samples16)) return;
  if (tunewrightTracks.nTracks == 0) return;
  g_TQTeaching = false;
  TunewrightTrack& t = TQCurrentTrack();
  // Noted before the analysis, which may fill ftLoudest. Further down it tells a table that was
  // already there from one just made.
  const bool hadWindow = t.ftLoudest != nullptr;
  if (!hadWindow) {
    Hourglass_On();
    char16_t text[256] = {};
    Msgs_Lookup(kMsgAnalysingWave, text, 256);
    OpenProgressDialog(text);
    t.instrumentName[0] = 0;
    setTQGlobalTimeSignature(4, 4);
    t.commonTimeSymbol = 1;
    // The tracks stay: the table is made for the current one.
    for (uint32_t tr = 0; tr < tunewrightTracks.nTracks; ++tr) {
      TQClearNotes(tr, false);
      tunewrightTracks.track[tr].nBarlines = 0;
    }
    initialiseFrequencyTable();
    // A negative result skips the reading, but the clean-up below still runs.
    if (createBasicFFTSpectrum(0) >= 0) {
      // The whole raw buffer, a grid at a time, while the table advances.
      uint32_t sample = 0;
      // Each call returns the sample to go on from, which feeds the next call.
      while (sample < g_TQRawSamples.nSamples) {
        const uint32_t next = analyseFrequencyTableRead(sample);
        // A position that does not advance ends the loop as a failure does; without that test it
        // could repeat forever.
        if (next == kTQFrequencyTableFailed || next <= sample) break;
        sample = next;
      }
    }
    // Reached after success and failure alike, so the table set-up, the progress dialog and the
    // hourglass each get their closing call.
    deinitialiseFrequencyTable();
    CloseProgressDialog();
    Hourglass_Off();
  }
  // A table that was already there goes on to note detection whatever TQ_AnalyseScore says; a new
  // one does so only when that is set.
  if (t.ftLowAmplitudesRemoved && (hadWindow || TQ_AnalyseScore)) {
    Hourglass_On();
    if (TQMonophonic) processFTForMonophonic(0, 0, g_TQFirstFTBlockRead);
    // The basic spectrum is kept while one of the two displays draws it, and is cleared only after
    // the monophonic pass has run.
    if (!DrawBasicFFT && !DrawSyllableData) clearBasicFFTSpectrum(true);
    TQEndCaptureAfterNoteDetection(tunewrightNotes(0, 0));
    Hourglass_Off();
  }
  Waveview_Calls().CreateWaveview();
  waveviewHScroll = 0.0f;
  // Looks for the first block with peaks. The table holds only the blocks from ftFirstBlockInMem
  // on, so with 480 there, block 500 is entry 20. The pointer is tested because a failed analysis
  // may have left it null.
  for (uint32_t b = t.ftFirstBlockInMem; t.ftLoudest && b < t.ftEndBlockInMem && b < t.nSampleBlocks; ++b) {
    if (t.ftLoudest[b - t.ftFirstBlockInMem].nEntries == 0) continue;
    // Scrolls to that block less the margin, but not below 0: a block at pixel 20 would give -12
    // and so gives 0.
    waveviewHScroll = std::max(0.0f, b * waveviewTimeZoom * waveviewTimeScale - kFirstPeakMargin);
    break;
  }
  Waveview_Calls().setWaveViewWinSize();
}

void loadTQGChoices() {
  const OMKey key = OpenOMKey(kRegGlobalSettings, 0);
  if (key == 0) {
    quit = true;
    return;
  }
  g_TQPlaybackMode = 1;
  const int32_t noteMode = ReadRegInt(key, u"TQ Note Mode", 4, true);
  // Values outside 0 to 8 fall back to 4, the same as a missing entry.
  g_TQNoteMode = noteMode > 8 || noteMode < 0 ? 4 : static_cast<uint32_t>(noteMode);
  const int32_t scaleMode = ReadRegInt(key, u"TQ Scale Mode", 32, true);
  g_TQScaleMode = scaleMode > 32 || scaleMode < 0 ? 16 : static_cast<uint32_t>(scaleMode);
  g_TQNoteScaleMode = static_cast<uint32_t>(ReadRegInt(key, u"TQ Note Scale Mode", 32, true));
  g_TQMeterWidth = ReadRegInt(key, u"TQ Meter width", g_TQDefaultMeterWidth, true);
  g_TQMeterHeight = ReadRegInt(key, u"TQ Meter height", g_TQDefaultMeterHeight, true);
  g_TQMeterXOffset = ReadRegInt(key, u"TQ Meter x-offset", g_TQDefaultMeterXOffset, true);
  g_TQMeterYOffset = ReadRegInt(key, u"TQ Meter y-offset", g_TQDefaultMeterYOffset, true);
  g_TQMeterAnchor = static_cast<uint8_t>(readRegIntIn(key, u"TQ Meter anchor", g_TQDefaultMeterAnchor, 0, 3));
  const char16_t* name = ReadRegString(key, u"TQ Default Instrument", u"Piano", true);
  uint32_t i = 0;
  // Stops one short of the array's length to leave room for the closing zero; a null name gives an
  // empty one.
  for (; name && name[i] && i + 1 < kTQInstrumentNameLength; ++i) g_TQDefaultInstrumentName[i] = name[i];
  g_TQDefaultInstrumentName[i] = 0;
  ShowTQSpeedWarning = readBool(key, u"Show TQSpeedWarning dialog", true);
  g_TQPrefs_BoostSpeed = readBool(key, u"TQ Boost speed", false);
  g_TQInputWaveQuality = ReadRegInt(key, u"TQ Input wave quality", 1, true);
  g_TQDisplayTQMeterWin = readBool(key, u"TQ Display Meter Window", true);
  TQSaveFilter = ReadRegInt(key, u"TQ Save Filter", 0, true);
  copyText(TQSaveDir, ReadRegString(key, u"TQ Save Directory", u"", true), kPathMax);
  // With no folder stored, one is made up from the user's documents folder and a name from the
  // message file.
  if (TQSaveDir[0] == 0) {
    char16_t docs[kPathMax];
    if (GetUserDocumentsFolder(docs)) {
      char16_t folderName[128];
      Msgs_Lookup(kMsgSaveFolderName, folderName, 128);
      int n = 0;
      // The limit of kPathMax - 2 leaves room for a colon and the closing zero, even when the
      // documents path fills the buffer.
      for (int k = 0; docs[k] && n < kPathMax - 2; ++k) TQSaveDir[n++] = docs[k];
      // A path that already ends in a colon does not get a second one.
      if (n > 0 && TQSaveDir[n - 1] != u':') TQSaveDir[n++] = u':';
      for (int k = 0; folderName[k] && n < kPathMax - 1; ++k) TQSaveDir[n++] = folderName[k];
      TQSaveDir[n] = 0;
      if (!File_Exists(TQSaveDir)) File_NewDir(TQSaveDir);
    } else {
      copyText(TQSaveDir, ReadRegString(key, u"TQ Save Directory", u"", true), kPathMax);
    }
  }
  g_TQSaveTiming = 0;
  g_TQMIDIDriverDisabled = readBool(key, u"TQ MIDI Driver Disabled", false);
  // A disabled driver loses its mode, but stays active for the plug-in, matching the exception in
  // TQEnableMIDIDriver.
  if (g_TQMIDIDriverDisabled) {
    g_TQMIDIDriverMode = false;
    if (!g_TQVSTPluginMode) g_TQMIDIDriverActive = false;
  }
  g_TQSameInstrumentAllTracks = readBool(key, u"TQ Same Instrument All Tracks", false);
}

void updateTQGChoices() {
  const OMKey key = OpenOMKey(kRegGlobalSettings, 0);
  if (key == 0) {
    quit = true;
    return;
  }
  SetRegInt(key, u"TQ Playback Mode", static_cast<int32_t>(g_TQPlaybackMode), true);
  SetRegInt(key, u"TQ Note Mode", static_cast<int32_t>(g_TQNoteMode), true);
  SetRegInt(key, u"TQ Scale Mode", static_cast<int32_t>(g_TQScaleMode), true);
  SetRegInt(key, u"TQ Note Scale Mode", static_cast<int32_t>(g_TQNoteScaleMode), true);
  SetRegInt(key, u"TQ Meter width", g_TQMeterWidth, true);
  SetRegInt(key, u"TQ Meter height", g_TQMeterHeight, true);
  SetRegInt(key, u"TQ Meter x-offset", g_TQMeterXOffset, true);
  SetRegInt(key, u"TQ Meter y-offset", g_TQMeterYOffset, true);
  SetRegInt(key, u"TQ Meter anchor", g_TQMeterAnchor, true);
  char16_t name[kTQInstrumentNameLength];
  // Copies the whole array and forces a zero into the last place, so a name that fills it is still
  // closed before it is written.
  for (uint32_t i = 0; i < kTQInstrumentNameLength; ++i) name[i] = g_TQDefaultInstrumentName[i];
  name[kTQInstrumentNameLength - 1] = 0;
  SetRegString(key, u"TQ Default Instrument", name, true);
  writeBool(key, u"Show TQSpeedWarning dialog", ShowTQSpeedWarning);
  writeBool(key, u"TQ Boost speed", g_TQPrefs_BoostSpeed);
  SetRegInt(key, u"TQ Input wave quality", g_TQInputWaveQuality, true);
  writeBool(key, u"TQ Display Meter Window", g_TQDisplayTQMeterWin);
  SetRegInt(key, u"TQ Save Filter", TQSaveFilter, true);
  SetRegString(key, u"TQ Save Directory", TQSaveDir, true);
  SetRegInt(key, u"TQ Save Timing", g_TQSaveTiming, true);
  writeBool(key, u"TQ MIDI Driver Active", g_TQMIDIDriverActive);
  writeBool(key, u"TQ MIDI Driver Disabled", g_TQMIDIDriverDisabled);
  writeBool(key, u"TQ Application Active", g_TQApplicationActive);
  writeBool(key, u"TQ Same Instrument All Tracks", g_TQSameInstrumentAllTracks);
}

void deleteTQTempFiles() {
  // Goes through all possible tracks, not just those in the song, so files of tracks that are gone
  // are removed too.
  for (uint32_t t = 0; t < kTQMaxTracks; ++t) TQRemoveTrackFiles(t);
  for (const char16_t* name :
       {u"TQ.wav", u"_TQ.fw", u"_TQ.ft", u"_TQ.fi", u"_TQ.ft+", u"_TQ.fi+", u"TEMP.fw", u"TEMP.ft+", u"TEMP.fi+"}) {
    char16_t path[kPathMax];
    MakeMusicPagesFileName(path, name);
    File_WipeFile(path);
  }
}

void TQPollForMIDIRecord() {}

namespace {
// Takes the result of SetTimer, so a timer that failed to start is tried again at the next
// enabling, and KillTimer is called only for one that did start.
bool s_midiRecordPollRunning = false;
void pollForMIDIRecordTimer(tb::EventLoopTimerRef, void*) { TQPollForMIDIRecord(); }
}  // namespace

void TQEnableMIDIDriver() {
  // The disabled preference blocks the driver except in plug-in mode, which needs it. The lines
  // after this block run either way, so the application is off even when the driver stays off.
  if (!g_TQMIDIDriverDisabled || g_TQVSTPluginMode) {
    g_TQMIDIDriverMode = true;
    g_TQMIDIDriverActive = true;
  }
  g_TQApplicationActive = false;
  setWaveviewSaved(true);
  App_Calls().setOutputSaved(true);
  if (g_TQMIDIDriverActive && !s_midiRecordPollRunning && appWin)
    s_midiRecordPollRunning = SetTimer(appWin, kTimerPollMIDIRecord, kMIDIRecordPollMS, pollForMIDIRecordTimer) != 0;
}

// Ends the poll and deals with the song before the mode flags drop. A running capture is stopped
// without freeing the song here, and an analysis that does not end in time keeps its memory.
void TQDisableMIDIDriver() {
  if (s_midiRecordPollRunning) {
    KillTimer(appWin, kTimerPollMIDIRecord);
    s_midiRecordPollRunning = false;
  }
  if (g_TQCapturingWave)
    stopCapturingWave(false);
  else if (TQStopWaveLoad(kTQAnalysisStopWaitMs))
    freeTQSongMemory({});
  g_TQMIDIDriverMode = false;
  g_TQMIDIDriverActive = false;
  // Set whichever way was taken above, including those that did not free the song here.
  g_TQEnsureSongFreedOnNextRecord = true;
}

// Changes flags only: it neither stops the recording poll nor frees the song. A caller coming from
// driver mode runs TQDisableMIDIDriver first, as TQTrayToggleApplication does.
void TQOpenApplication() {
  if (g_TQApplicationActive) return;
  g_TQApplicationActive = true;
  g_TQMIDIDriverActive = false;
  g_TQMIDIDriverMode = false;
}

// True means the application is closed, including when it was not open. A false result leaves it
// active, and callers must not start the driver then.
bool TQCloseApplication() {
  if (!g_TQApplicationActive) return true;
  // The steps stop at the first failure: if the wave capture does not stop, the MIDI capture is
  // not tried and the reset with its question about an unsaved song is not reached.
  const bool stopped = stopCapturingWave(true) && TQStopCapturingMIDI();
  const bool reset = stopped && resetTunewright(UnsavedSong::Ask, false);
  if (!reset) return false;
  g_TQApplicationActive = false;
  return true;
}

// Turning the driver on first requires the application to be closed, so a refused close leaves
// both modes as they were.
void TQTrayToggleMIDIDriver() {
  if (g_TQMIDIDriverActive)
    TQDisableMIDIDriver();
  else if (!g_TQApplicationActive || TQCloseApplication())
    TQEnableMIDIDriver();
}

void TQTrayToggleApplication() {
  if (!g_TQApplicationActive) {
    // Comes before opening, because it stops the poll and clears the driver's song, which the
    // opening step does not do.
    TQDisableMIDIDriver();
    TQOpenApplication();
  } else if (TQCloseApplication()) {
    // Closing the application falls back to driver mode, though a disabled driver stays off.
    TQEnableMIDIDriver();
  }
}

void TQEnableVSTPlugin() {
  if (g_TQVSTPluginMode) return;
  if (g_TQApplicationActive) {
    // The flag keeps a call that arrives while the message is showing from putting up a second
    // one.
    if (!s_pluginMessageShowing) {
      s_pluginMessageShowing = true;
      Msgs_Report(0, static_cast<short>(kMsgPluginWhileApplication));
      s_pluginMessageShowing = false;
    }
    return;
  }
  s_switchingToPlugin = true;
  g_TQStartedAsApplication = false;
  // The driver is taken down first and brought up again after the plug-in flag is set, because
  // TQEnableMIDIDriver ignores the disabled preference only when that flag is already true.
  TQDisableMIDIDriver();
  g_TQVSTPluginMode = true;
  TQEnableMIDIDriver();
  s_switchingToPlugin = false;
}

void TQSetTrayIconIcon() {}
void setupTQSystemTrayIcon() {}
void TQDisableVSTPlugin() {}
void tunewrightSample() {}

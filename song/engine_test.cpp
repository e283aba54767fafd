// Tests of the engine's preferences and their dialog items, locks, sine
// tables, working modes and the whole-wave analysis.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio_io/latency.h"
#include "audio_io/wave_loader.h"
#include "platform/alerts.h"
#include "platform/preferences.h"
#include "platform/resources.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/graphics/colours.h"
#include "runtime/managed_windows.h"
#include "runtime/settings.h"
#include "song/crash_backup.h"
#include "song/song_test_support.h"
#include "song/waveview_calls_null.h"
#include "spectrum/frequency_grid.h"

namespace {

class EngineTest : public SongTest {};

// All preference cases share the settings store of this test program, so
// they run in one test.
TEST_F(EngineTest, PreferencesAreCorrectedAsTheyLoad) {
  TQAddTrack(0, {.keepFiles = true});
  const OMKey key = OpenOMKey(kRegGeneralSettings, 0);
  struct Tempo {
    int32_t stored, loaded;
  } tempos[] = {{25, 120}, {30, 30}, {200, 200}};
  for (const Tempo& t : tempos) {
    SetRegInt(key, u"TQ Metronome tempo", t.stored, true);
    loadTQChoices();
    EXPECT_EQ(g_TQMetronomeTempo, static_cast<uint32_t>(t.loaded)) << t.stored;
  }
  SetRegInt(key, u"TQ MIDI driver latency", 500, true);
  SetRegInt(key, u"TQ Timesig Top", 0, true);
  SetRegInt(key, u"TQ Timesig Bottom", 8, true);
  SetRegString(key, u"TQ Draw gradients", u"False", true);
  loadTQChoices();
  EXPECT_DOUBLE_EQ(g_TQMIDIPlaybackLatencySecs, 0.5);
  EXPECT_EQ(TQCurrentTrack().timeSigNumerator, 4);
  EXPECT_EQ(TQCurrentTrack().timeSigDenominator, 8);
  EXPECT_FALSE(g_TQDrawGradients);
  g_TQMIDIPlaybackLatencySecs = 3.0;
  saveTQChoices();
  EXPECT_EQ(ReadRegInt(key, u"TQ MIDI driver latency", 0, true), 500);  // never written back
  EXPECT_STREQ(reinterpret_cast<const char*>(ReadRegString(key, u"TQ Draw gradients", u"", true)),
               reinterpret_cast<const char*>(u"False"));

  const OMKey global = OpenOMKey(kRegGlobalSettings, 0);
  SetRegInt(global, u"TQ Note Mode", 9, true);
  SetRegInt(global, u"TQ Scale Mode", 64, true);
  SetRegInt(global, u"TQ Playback Mode", 2, true);
  SetRegString(global, u"TQ Default Instrument", u"Cello", true);
  SetRegString(global, u"TQ Save Directory", u"", true);
  loadTQGChoices();
  EXPECT_EQ(g_TQNoteMode, 4u);
  EXPECT_EQ(g_TQScaleMode, 16u);
  EXPECT_EQ(g_TQPlaybackMode, 1u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(g_TQDefaultInstrumentName)), u"Cello");
  // An empty save folder becomes a folder in the documents folder, made now.
  ASSERT_NE(TQSaveDir[0], 0);
  EXPECT_TRUE(std::filesystem::is_directory(Filename_SemiPosixToPosix(TQSaveDir)));
  char16_t docs[kPathMax];
  ASSERT_TRUE(GetUserDocumentsFolder(docs));
  EXPECT_EQ(std::u16string(TQSaveDir).rfind(docs, 0), 0u);
  updateTQGChoices();
  EXPECT_EQ(ReadRegInt(global, u"TQ Playback Mode", 0, true), 1);
  const char16_t piano[] = u"Piano";
  for (int i = 0; i < 6; ++i) g_TQDefaultInstrumentName[i] = piano[i];
}

// Settings files that hold values the track's narrower fields cannot: each
// keeps the default instead of wrapping into 0 or a negative count.
TEST_F(EngineTest, HostileSettingsFilesKeepTheDefaults) {
  TQAddTrack(0, {.keepFiles = true});
  struct Case {
    const char* what;
    std::string text;  // the whole settings file
  };
  std::vector<Case> cases;
  const char* source = std::getenv("TW_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  {
    std::ifstream in(std::string(source) + "/song/testdata/hostile/settings-1.bin", std::ios::binary);
    ASSERT_TRUE(in) << "settings-1.bin";
    cases.push_back({"settings-1.bin: 65536 over 65536", std::string(std::istreambuf_iterator<char>(in), {})});
  }
  auto signature = [](const std::string& top, const std::string& bottom) {
    return "[Numbers]\nTQ Timesig Top.=" + top + "\nTQ Timesig Bottom.=" + bottom + "\n";
  };
  cases.push_back({"0 over 0", signature("0", "0")});
  cases.push_back({"-3 over -4", signature("-3", "-4")});
  cases.push_back({"32768 over 65540", signature("32768", "65540")});
  cases.push_back({"-2147483648 over 2147483647", signature("-2147483648", "2147483647")});
  // A settings folder of this test's own: the other tests of the program
  // may write theirs at the same time.
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string keptConfig = oldConfig ? oldConfig : "";
  const std::string folder = useFreshDataFolder("hostile-settings");
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  const std::string path = prefs::DomainPath();
  for (const Case& c : cases) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << c.text;
    prefs::ReloadForTesting();
    TQCurrentTrack().timeSigNumerator = 7;
    TQCurrentTrack().timeSigDenominator = 8;
    loadTQChoices();
    EXPECT_EQ(TQCurrentTrack().timeSigNumerator, 4) << c.what;
    EXPECT_EQ(TQCurrentTrack().timeSigDenominator, 4) << c.what;
  }
  // Values in range are taken as stored.
  std::ofstream(path, std::ios::binary) << signature("32767", "16") + "TQ Timesig Type.=255\n";
  prefs::ReloadForTesting();
  loadTQChoices();
  EXPECT_EQ(TQCurrentTrack().timeSigNumerator, 32767);
  EXPECT_EQ(TQCurrentTrack().timeSigDenominator, 16);
  EXPECT_EQ(TQCurrentTrack().commonTimeSymbol, 255);
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  prefs::ReloadForTesting();
}

TEST_F(EngineTest, StartUpMakesLocksAndTablesAndCorrectsDevices) {
  g_TQCurrentInputDevice = 3;  // no input device exists here
  g_TQMIDIDeviceSelected = true;
  initialiseTunewright(false);
  EXPECT_EQ(g_TQCurrentInputDevice, 0);
  EXPECT_FALSE(g_TQMIDIDeviceSelected);
  for (NTMutex* lock : {TQProcessingNotesMutex, TQNotesGroupsNoiseMutex, TQHarmonicStringsMutex})
    EXPECT_NE(lock, nullptr);
  NTMutex* kept = TQNotesGroupsNoiseMutex;
  TQCreateEngineMutexes();
  EXPECT_EQ(TQNotesGroupsNoiseMutex, kept);  // created once, never replaced
  ASSERT_NE(g_TQ16BitSine, nullptr);
  EXPECT_NEAR(g_TQ16BitSine[16384], 1.0, 1e-12);
  EXPECT_NEAR(g_TQ16BitCosine[32768], -1.0, 1e-12);

  TQAddTrack(0, {.keepFiles = true});
  tunewrightTracks.track[0].nSampleBlocks = 10;
  makeTQBackup(true);
  char16_t backup[kPathMax];
  MakeTQBackupFileName(backup);
  ASSERT_TRUE(File_Exists(backup));
  deinitialiseTunewright();
  EXPECT_FALSE(File_Exists(backup));
  EXPECT_EQ(g_TQ16BitSine, nullptr);
  EXPECT_EQ(tunewrightTracks.nTracks, 0u);
}

TEST_F(EngineTest, WorkingModesExcludeOneAnother) {
  g_TQMIDIDriverDisabled = false;
  g_TQApplicationActive = false;
  TQOpenApplication();
  EXPECT_TRUE(g_TQApplicationActive);
  EXPECT_FALSE(g_TQMIDIDriverMode);
  TQAddTrack(0, {.keepFiles = true});
  EXPECT_TRUE(TQCloseApplication());
  EXPECT_FALSE(g_TQApplicationActive);
  EXPECT_EQ(tunewrightTracks.nTracks, 0u);  // closing resets the song
  TQEnableMIDIDriver();
  EXPECT_TRUE(g_TQMIDIDriverMode);
  TQoutputSaved = 0;
  setWaveviewSaved(false);  // the driver mode leaves the mark alone
  TQTrayToggleMIDIDriver();
  EXPECT_FALSE(g_TQMIDIDriverActive);
  EXPECT_TRUE(g_TQEnsureSongFreedOnNextRecord);
  g_TQMIDIDriverDisabled = true;
  TQEnableMIDIDriver();
  EXPECT_FALSE(g_TQMIDIDriverMode);
  g_TQMIDIDriverDisabled = false;
  g_TQMIDIDriverMode = false;
}

// A dialog standing in for the preferences dialog: its pane table keeps
// the values of items whose pane is not shown.
const char* kPrefsResources = R"(
DLOG 9411 "Preferences" 100 100 300 500 movable-modal ditl=9411
end
DITL 9411
  button  160 300 180 380 "OK"
end
)";

TEST_F(EngineTest, ThePreferencesDialogShowsAndTakesBackTheEngineChoices) {
  TQAddTrack(0, {.keepFiles = true});
  ResRawBlock present;
  if (!Res_GetBlock("DLOG", 9411, present)) {
    tb::RegisterDialogResourceTypes();
    std::vector<std::string> errors;
    ASSERT_TRUE(Res_LoadText(kPrefsResources, "engine_test", &errors));
  }
  DialogRef dialog = nullptr;
  ASSERT_EQ(FW_GetNewDialog(&dialog, 9411, nullptr, true), 0);
  prefsDlg = dialog;
  currPrefsPane = 7;  // no pane of the engine's items shown
  const tb::WindowRef w = tb::GetDialogWindow(dialog);
  const bool wasActive = g_TQApplicationActive;

  // As the application: the drawing choices and the meter.
  g_TQApplicationActive = true;
  g_TQDrawSmoothLines = true;
  g_TQDrawTransparencies = true;
  g_TQDrawGradients = false;
  g_TQDisplayTQMeterWin = true;
  g_TQReportRestartNeeded = true;
  // Nothing records: the status bar keeps what it shows (it does not read
  // "Recording" with a time of nothing).
  struct CountReadOuts : NullWaveviewCalls {
    int readOuts = 0;
    void updateLatencyAndProcessorUsageDisplay() override { ++readOuts; }
  } counted;
  Waveview_InstallCalls(&counted);
  setupTQChoices();
  Waveview_InstallCalls(nullptr);
  EXPECT_EQ(counted.readOuts, 0);
  EXPECT_EQ(Icon_GetSelect(w, kTQPrefSmoothLines), 1);
  EXPECT_EQ(Icon_GetSelect(w, kTQPrefGradients), 0);
  EXPECT_EQ(Icon_GetSelect(w, kTQPrefMeterWindow), 1);
  EXPECT_FALSE(g_TQReportRestartNeeded) << "the report flags start clear";
  Icon_SetSelect(w, kTQPrefGradients, 1);
  Icon_SetSelect(w, kTQPrefMeterWindow, 0);
  g_TQReportNewTuneNeeded = true;
  Alert_ClearHistory();
  updateTQChoices();
  EXPECT_TRUE(g_TQDrawGradients);
  EXPECT_TRUE(g_TQDrawSmoothLines);
  EXPECT_FALSE(g_TQDisplayTQMeterWin);
  ASSERT_EQ(Alert_History().size(), 1u) << "message 3337 only";
  char16_t text[256];
  UniLoadString(hInst, kMsgPrefsNeedNewTune, text, 256);
  EXPECT_EQ(Alert_History()[0].params[0], std::u16string(text));
  const OMKey key = OpenOMKey(kRegGeneralSettings, 0);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(ReadRegString(key, u"TQ Draw gradients", u"", true))),
            u"True")
      << "saved";

  // As MIDI driver or plug-in: the latency and the plug-in's rhythm.
  g_TQApplicationActive = false;
  g_TQMIDIPlaybackLatencySecs = 9.0;
  g_TQVSTUseRhythmAnalysis = true;
  setupTQChoices();
  EXPECT_DOUBLE_EQ(g_TQMIDIPlaybackLatencySecs, 5.0) << "validated";
  EXPECT_EQ(Icon_GetSelect(w, kTQPrefPluginRhythm), 1);
  Icon_SetSelect(w, kTQPrefPluginRhythm, 0);
  // The dialog shows no latency slider: OK keeps the latency as set (it
  // was validated on the way in), and the recording latencies follow it.
  updateTQChoices();
  EXPECT_FALSE(g_TQVSTUseRhythmAnalysis);
  EXPECT_DOUBLE_EQ(g_TQMIDIPlaybackLatencySecs, 5.0);
  EXPECT_NEAR(g_TQAllowedRecordingLatencySecs, 2.0f, 1e-6);
  EXPECT_NEAR(g_TQAllowedExtraMonophonicLatencySecs, 1.0f, 1e-6);
  g_TQMIDIPlaybackLatencySecs = 3.0;
  updateTQChoices();
  EXPECT_DOUBLE_EQ(g_TQMIDIPlaybackLatencySecs, 3.0);

  g_TQApplicationActive = wasActive;
  g_TQAllowedRecordingLatencySecs = kTQDefaultRecordingLatency;
  g_TQAllowedExtraMonophonicLatencySecs = kTQDefaultExtraMonophonicLatency;
  prefsDlg = nullptr;
  FW_DisposeDialog(dialog);
}

TEST_F(EngineTest, TheWholeWaveAnalysisNeedsARawBufferAndShowsTheFirstBlockWithPeaks) {
  TQAddTrack(0, {.keepFiles = true});
  TQAddTrack(1, {.keepFiles = true});
  ASSERT_TRUE(TQAddNote(1));
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.nBarlines = 3;
  t.nSampleBlocks = 10;
  // Without a raw buffer nothing happens.
  tunewrightWave();
  EXPECT_EQ(tunewrightTracks.track[1].nNotes, 1u);

  int16_t samples[4] = {};
  tWAVEFORMATEX format{};
  format.bitsPerSample = 16;
  g_TQRawWave.format = &format;
  g_TQRawWave.samples16 = samples;
  const float zoom = waveviewTimeZoom;
  waveviewTimeZoom = 2.0f;

  // A track with its window: only shown, scrolled to block 4 less 32 pixels.
  std::vector<LoudestFrequencies> window(10);
  window[4].nEntries = 2;
  t.ftLoudest = window.data();
  t.ftFirstBlockInMem = 0;
  t.ftEndBlockInMem = 10;
  tunewrightWave();
  EXPECT_FLOAT_EQ(waveviewHScroll, 4 * 2.0f * waveviewTimeScale - 32.0f);
  EXPECT_EQ(tunewrightTracks.track[1].nNotes, 1u);
  EXPECT_EQ(t.nBarlines, 3u);

  // Without a window the song's notes and bars make way for a new table,
  // in 4/4 shown as common time.
  t.ftLoudest = nullptr;
  t.ftFirstBlockInMem = t.ftEndBlockInMem = 0;
  tunewrightWave();
  EXPECT_EQ(tunewrightTracks.nTracks, 2u) << "the tracks stay";
  EXPECT_EQ(tunewrightTracks.track[1].nNotes, 0u);
  EXPECT_EQ(t.nBarlines, 0u);
  EXPECT_EQ(t.timeSigNumerator, 4);
  EXPECT_EQ(t.timeSigDenominator, 4);
  EXPECT_EQ(t.commonTimeSymbol, 1);

  waveviewTimeZoom = zoom;
  g_TQRawWave.format = nullptr;
  g_TQRawWave.samples16 = nullptr;
}

}  // namespace

// Tests of the engine's preferences, locks, sine tables and working modes.
#include <cmath>
#include <filesystem>

#include "runtime/settings.h"
#include "song/crash_backup.h"
#include "song/song_test_support.h"

namespace {

class EngineTest : public SongTest {};

// All preference cases share the settings store of this test program, so
// they run in one test.
TEST_F(EngineTest, PreferencesAreCorrectedAsTheyLoad) {
    TQAddTrack(0, false, true);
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

    TQAddTrack(0, false, true);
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
    TQAddTrack(0, false, true);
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

}  // namespace

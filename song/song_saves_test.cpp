// Tests of the saved mark and of the exports that are not available here.
#include "song/project_file.h"
#include "song/song_test_support.h"

namespace {

class SongSavesTest : public SongTest {};

TEST_F(SongSavesTest, OnlyAProjectSaveMarksTheSongSaved) {
    TQAddTrack(0, false, true);
    setWaveviewSaved(false);
    EXPECT_EQ(TQoutputSaved, 0);
    const std::u16string path = pathOf("export.mid");
    EXPECT_FALSE(SaveTQMIDINoteFile(path.c_str()));
    EXPECT_FALSE(SaveTQMIDIScoreFile(path.c_str()));
    EXPECT_FALSE(SaveTQWaveFile(path.c_str()));
    EXPECT_FALSE(SaveTQWaveFile(nullptr));
    EXPECT_FALSE(SaveTQQTMScoreFile(path.c_str()));
    EXPECT_EQ(TQoutputSaved, 0);
    EXPECT_EQ(TQMIDIScoreFileChecked[0], 0);  // a failed export remembers nothing
    EXPECT_EQ(TQWaveFileChecked[0], 0);
    EXPECT_TRUE(SaveTQTTWFile(pathOf("song.ttw").c_str(), false, false, false, -1, false));
    EXPECT_EQ(TQoutputSaved, 1);
    EXPECT_EQ(std::u16string(TQTTWFileChecked), pathOf("song.ttw"));
    EXPECT_EQ(std::u16string(TQmidinotePath), u"song");
}

TEST_F(SongSavesTest, ExportsRefuseWhileBusy) {
    g_TQCapturingMIDI = true;
    EXPECT_FALSE(SaveTQWaveFile(nullptr));
    EXPECT_FALSE(SaveTQMIDIBendFile(pathOf("a.mid").c_str()));
    g_TQCapturingMIDI = false;
}

TEST_F(SongSavesTest, FreeingTheSongForgetsTheRememberedPaths) {
    TQAddTrack(0, false, true);
    ASSERT_TRUE(SaveTQTTWFile(pathOf("song.ttw").c_str(), false, false, false, -1, false));
    freeTQSongMemory(true, false);
    EXPECT_EQ(TQTTWFileChecked[0], 0);
    EXPECT_EQ(TQmidinotePath[0], 0);
}

}  // namespace

// Tests of the saved mark, of the exports that are not available here and
// of the score exports of the audio.
#include "platform/alerts.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "song/app_calls_null.h"
#include "song/project_file.h"
#include "song/song_test_support.h"

namespace {

class SongSavesTest : public SongTest {};

TEST_F(SongSavesTest, OnlyAProjectSaveMarksTheSongSaved) {
  TQAddTrack(0, {.keepFiles = true});
  setWaveviewSaved(false);
  EXPECT_EQ(TQoutputSaved, 0);
  const std::u16string path = pathOf("export.mid");
  // The MIDI exports write their file and leave the project unsaved.
  EXPECT_TRUE(SaveTQMIDINoteFile(path.c_str()));
  EXPECT_TRUE(SaveTQMIDIScoreFile(path.c_str()));
  EXPECT_EQ(std::u16string(TQMIDIScoreFileChecked), path);
  EXPECT_FALSE(SaveTQWaveFile(path.c_str()));
  EXPECT_FALSE(SaveTQWaveFile(nullptr));
  EXPECT_FALSE(SaveTQQTMScoreFile(path.c_str()));
  EXPECT_EQ(TQoutputSaved, 0);
  EXPECT_EQ(TQWaveFileChecked[0], 0);
  EXPECT_TRUE(SaveTQTTWFile(pathOf("song.ttw").c_str(), {}, -1));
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
  TQAddTrack(0, {.keepFiles = true});
  ASSERT_TRUE(SaveTQTTWFile(pathOf("song.ttw").c_str(), {}, -1));
  freeTQSongMemory({.keepTempFiles = true});
  EXPECT_EQ(TQTTWFileChecked[0], 0);
  EXPECT_EQ(TQmidinotePath[0], 0);
}

TEST_F(SongSavesTest, ScoreExportsOfTheAudioAreRefusedWhileAScoreIsOpen) {
  // The score side, as far as the exports ask it: its pages.
  struct Score : NullAppCalls {
    int32_t pages = 0;
    int32_t NumPages() override { return pages; }
  } score;
  App_InstallCalls(&score);
  TQAddTrack(0, {.keepFiles = true});
  const std::u16string path = pathOf("song.xml");
  score.pages = 3;
  Alert_ClearHistory();
  EXPECT_FALSE(SaveTQMusicXMLFile(path.c_str()));
  ASSERT_EQ(Alert_History().size(), 1u);
  char16_t text[256];
  UniLoadString(hInst, 3817, text, 256);
  EXPECT_EQ(Alert_History()[0].params[0], std::u16string(text));
  EXPECT_FALSE(File_Exists(path.c_str()));
  EXPECT_EQ(score.pages, 3) << "the open score is left alone";

  // Without a score the export builds one for the call; a writer that
  // wrote nothing (none is available here) makes the export fail.
  score.pages = 0;
  Alert_ClearHistory();
  EXPECT_FALSE(SaveTQNIFFFile(path.c_str()));
  EXPECT_TRUE(Alert_History().empty());
  g_TQLoadingWave = true;
  EXPECT_FALSE(SaveTQManscrptFile(path.c_str())) << "not while a wave loads";
  TQSendToOrvandel();  // a transfer is not refused for that
  EXPECT_TRUE(Alert_History().empty());
  g_TQLoadingWave = false;
  App_InstallCalls(nullptr);
}

// A song that makes no score has been told why by score generation; the
// export writes nothing at all, so no empty document stands where the user
// asked for one.
TEST_F(SongSavesTest, AScoreExportOfASongThatMakesNoScoreWritesNothing) {
  struct Score : NullAppCalls {
    bool made = false;
    int32_t pagesMade = 0, pages = 0, writes = 0;
    int32_t NumPages() override { return pages; }
    void NoManscrpt() override { pages = 0; }
    bool makeQuillora(bool, const ReScorePageSize*, bool, RSStaveTypes*, int*, AbsolutePageData*) override {
      pages = pagesMade;
      return made;
    }
    bool SaveManscrptFile(const char16_t*, ScoreSaveOptions, unsigned, unsigned) override { return ++writes; }
    bool SaveMusicXMLFile(const char16_t*) override { return ++writes; }
    bool SaveNIFFFile(const char16_t*) override { return ++writes; }
  } score;
  App_InstallCalls(&score);
  TQAddTrack(0, {.keepFiles = true});
  const std::u16string path = pathOf("song.opt");
  const struct {
    const char* what;
    bool made;
  } cases[] = {{"score generation refused", false}, {"a score of no pages", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    score.made = c.made;
    for (bool (*save)(const char16_t*) : {SaveTQManscrptFile, SaveTQMusicXMLFile, SaveTQNIFFFile})
      EXPECT_FALSE(save(path.c_str()));
    EXPECT_EQ(score.writes, 0) << "no writer ran";
  }
  score.made = true;
  score.pagesMade = 1;
  EXPECT_TRUE(SaveTQManscrptFile(path.c_str()));
  EXPECT_EQ(score.pages, 0) << "the score made for the export is gone again";
  EXPECT_EQ(score.writes, 1) << "a score that was made is written";
  App_InstallCalls(nullptr);
}

}  // namespace

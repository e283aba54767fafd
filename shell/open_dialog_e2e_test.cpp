// End-to-end runs of the file roads, headless: files chosen in the Open
// dialog and dropped files reach the open queue and their loaders, and an
// opened score goes out to a notation program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "audio_io/mp3_import.h"
#include "platform/alerts.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/script.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "score/doc/open_dialog.h"
#include "score/doc/page_management.h"
#include "score/doc/open_queue.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/song_model.h"

namespace fs = std::filesystem;

namespace {

class OpenRun : public HeadlessShellTest {
 protected:
  void Run(const std::string& script) {
    tb::StartScript(script, "test");
    ShellRunLoop();
    ShellShutDown();
    EXPECT_EQ(tb::ScriptError(), "");
  }
  // A one-page score written to each of the names in the test's folder;
  // the recent list is emptied afterwards, as the saves filled it.
  void WriteScores(std::initializer_list<const char*> names) {
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 1;
    for (int c = 0; c < kUsedChannels; ++c) setChannel(c, {kEndOfSegment, kEndOfPage, kEndOfScore});
    setPageStats();
    for (const char* name : names) {
      char16_t path[kPathMax] = {};
      ASSERT_EQ(Filename_PosixToSemiPosix((root + "/" + name).c_str(), path, kPathMax), 0);
      ASSERT_TRUE(SaveManscrptFile(path, {}, 0, 0)) << name;
    }
    // The score in memory is gone; only the files hold it.
    NoManscrpt();
    g_NRecentFiles = 0;
  }
  std::u16string Colon(const std::string& leaf) {
    char16_t path[kPathMax] = {};
    Filename_PosixToSemiPosix((root + "/" + leaf).c_str(), path, kPathMax);
    return path;
  }
};

TEST_F(OpenRun, FiveFilesChosenInTheOpenDialogOpenSortedAndReplaceTheQueue) {
  ASSERT_TRUE(ShellStartUp());
  WriteScores({"e.opt", "B.opt", "d.opt", "A.opt", "c.opt"});
  // Something left in the queue from before is dropped by the dialog.
  g_FilesToOpen.push_back(Colon("waiting.wav"));
  g_FileExtensionsToOpen.push_back(u"");
  g_NFilesToOpen = 1;
  Run("answer-open " + root + "/e.opt " + root + "/B.opt " + root + "/d.opt " + root + "/A.opt " + root +
      "/c.opt\nmenu 25101\nwait-idle 1\nquit\n");
  // Every opened score is listed first among the recent files, so the list
  // holds the opening order backwards.
  ASSERT_EQ(g_NRecentFiles, 5);
  const char* order[] = {"e.opt", "d.opt", "c.opt", "B.opt", "A.opt"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(std::u16string(g_RecentFileList[i]), Colon(order[i])) << i;
  EXPECT_EQ(std::u16string(manscrptPath), u"e");
  EXPECT_EQ(g_NFilesToOpen, 0);
  EXPECT_TRUE(Alert_History().empty()) << "the waiting wave was never tried";
  EXPECT_EQ(std::u16string(OpenDir), Colon(""));
  EXPECT_EQ(OpenFilter, kOpenTypeAll + 1);
}

TEST_F(OpenRun, TheChosenTypeIsTheHintOfFilesWithoutExtension) {
  ASSERT_TRUE(ShellStartUp());
  WriteScores({"Score"});
  // Chosen under "Score document", the file opens as one through its hint;
  // under "All openable files" it has no hint and opens by its first bytes.
  for (int type : {kOpenTypeScore, kOpenTypeAll}) {
    SCOPED_TRACE(type);
    Uni_strncpy(manscrptPath, u"before", kPathMax);
    // Open from the File menu of the bar shown: the score window's once the
    // first file has opened in it.
    const std::string open = outputMenuOn ? "25201" : "25101";
    const std::string script =
        "answer-open " + root + "/Score " + std::to_string(type) + "\nmenu " + open + "\nwait-idle 1\n";
    EXPECT_EQ(RunScriptSteps(script, "t"), "");
    EXPECT_EQ(std::u16string(manscrptPath), u"Score");
    EXPECT_EQ(OpenFilter, type + 1);
  }
  Run("quit\n");
}

TEST_F(OpenRun, TheNoteModeCommandsSetTheModeEvenWhenCancelled) {
  ASSERT_TRUE(ShellStartUp());
  g_TQNoteMode = 0;
  FileOpen(-92);
  EXPECT_EQ(g_TQNoteMode, 8u) << "headless with no answer: cancelled";
  FileOpen(-93);
  EXPECT_EQ(g_TQNoteMode, 4u);
  FileOpen(25101);
  EXPECT_EQ(g_TQNoteMode, 4u);
  Run("quit\n");
}

TEST_F(OpenRun, ADroppedMp3GoesToTheMp3Importer) {
  ASSERT_TRUE(ShellStartUp());
  // Not an MP3 inside: the importer is reached and says it cannot decode
  // it, where a drop that dropped the file would say nothing.
  std::ofstream(root + "/take.MP3", std::ios::binary) << std::string(5000, '\0');
  Run("drop 100 " + std::to_string(tb::GetMBarHeight() + 10) + " " + root + "/take.MP3\nwait-idle 1\nquit\n");
  char16_t decodeFailed[256] = {};
  UniLoadString(hInst, kMsgMp3DecodeFailed, decodeFailed, 256);
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].params[0].rfind(decodeFailed, 0), 0u) << "the MP3 importer's own message";
  EXPECT_EQ(g_NFilesToOpen, 0);
}

TEST_F(OpenRun, AnOpenedScoreTransferredWithoutANotationProgramIsWrittenAndTold) {
  ASSERT_TRUE(ShellStartUp());
  WriteScores({"Tune.opt"});
  Run("answer-open " + root + "/Tune.opt\nmenu 25101\nwait-idle 1\nquit\n");
  ASSERT_EQ(NumPages, 1);
  Alert_ClearHistory();
  // The score toolbar's send to the notation program.
  DoCommand(24301);
  char16_t transfer[kPathMax] = {};
  MakeMusicPagesFileName(transfer, u"Transfers:Tune");
  EXPECT_TRUE(fs::is_regular_file(Filename_SemiPosixToPosix(transfer)));
  // Message 573, saying where the file is.
  char16_t notFound[512] = {};
  Msgs_Lookup(573, notFound, 512);
  std::u16string expected = notFound;
  expected.replace(expected.find(u"%s"), 2, transfer);
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].params[0], expected);
}

}  // namespace

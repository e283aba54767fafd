// Tests of the automatic backup of the score.
#include "score/doc/score_backup.h"

#include <gtest/gtest.h>

#include "platform/alerts.h"
#include "runtime/threads/threads.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"

namespace fs = std::filesystem;

namespace {

// The smallest complete channel: one system end, one page end and the score end. The page end
// directly before the score end opens no further page, so setPageStats counts one page.
const Bytes kSkeleton{kEndOfSegment, kEndOfPage, kEndOfScore};

class ScoreBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    shared = useFreshMusicPagesFolder();
    Alert_ClearHistory();
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 2;
    for (int c = 0; c < kUsedChannels; ++c) setChannel(c, kSkeleton);
    // Channel 1 gets a record of its own, so that a recovered score can be told from bare
    // skeletons.
    setChannel(1, cat({{85, 0x40}, kSkeleton}));
    // Needs the channels and CurrentScoreVersion set above, since the walk measures records by
    // that version.
    setPageStats();
    NotEverSaved = false;
    g_AutoSavePeriod = 5;
  }
  void TearDown() override {
    clearUpBackup();
    emptyAllChannels();
  }
  bool backupExists() const { return fs::exists(shared / "_BackupFile_"); }
  fs::path shared;
};

TEST_F(ScoreBackup, PeriodicBackupsWaitForThePeriod) {
  // Periods count minutes and ago hundredths of a second: 5 minutes are 30000, so 29000 is too
  // early and 31000 is due. The period of -3 is due at 6500, past the 6000 of one minute.
  struct Case {
    int period;
    int64_t ago;  // centiseconds since the last backup
    bool written;
  } cases[] = {
      {5, 29000, false}, {5, 31000, true}, {0, 6500, true},  // a period of 0 acts as one minute
      {0, 5500, false},  {-3, 6500, true},
  };
  for (const Case& c : cases) {
    clearUpBackup();
    g_AutoSavePeriod = c.period;
    g_AutoSaveTime = Time_Monotonic() - c.ago;
    const int64_t before = g_AutoSaveTime;
    makeBackup(false, false);
    EXPECT_EQ(backupExists(), c.written) << c.period << " " << c.ago;
    if (c.written) {
      EXPECT_GT(g_AutoSaveTime, before) << "the period starts again";
    } else {
      EXPECT_EQ(g_AutoSaveTime, before);
    }
  }
}

TEST_F(ScoreBackup, ImmediateBackupsAndScoresWithoutPages) {
  // Puts the last backup at this moment, so a periodic backup would not be due yet.
  g_AutoSaveTime = Time_Monotonic();
  makeBackup(true, false);
  EXPECT_TRUE(backupExists()) << "an immediate backup ignores the period";
  const Bytes file = readFile(shared / "_BackupFile_");
  EXPECT_EQ(std::string(file.begin(), file.begin() + 7), std::string("Backup\0", 7));

  clearUpBackup();
  EXPECT_FALSE(backupExists());
  NumPages = 0;
  const int64_t before = g_AutoSaveTime = 0;
  makeBackup(true, false);
  EXPECT_FALSE(backupExists()) << "no pages, no backup";
  EXPECT_EQ(g_AutoSaveTime, before);
}

TEST_F(ScoreBackup, RecoveredBackupOpensUnsavedUnderItsName) {
  makeBackup(true, false);
  // Empties the score first, so the bytes compared below can come only from the backup file.
  emptyAllChannels();
  loadBackup();
  EXPECT_EQ(channelBytes(1), cat({{85, 0x40}, kSkeleton}));
  EXPECT_EQ(std::u16string(manscrptPath), u"Backup");
  EXPECT_FALSE(outputSaved);
  clearUpBackup();
  outputSaved = true;
  emptyAllChannels();
  loadBackup();  // nothing to recover
  EXPECT_EQ(manuscriptArea[1], nullptr);
}

}  // namespace

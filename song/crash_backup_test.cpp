// Tests of the song's crash backup.
#include "song/crash_backup.h"
#include "runtime/settings.h"
#include "runtime/threads/threads.h"
#include "song/project_file.h"
#include "song/song_test_support.h"

namespace {

// Checks when a backup is written, what a recovered song looks like and that a plain load refuses
// the file. The fixture builds the smallest song that qualifies, one track with sample blocks, and
// its barline at 2.5 s serves to recognise the song after recovery.
class CrashBackupTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    TQAddTrack(0, {.keepFiles = true});
    tunewrightTracks.track[0].nSampleBlocks = 100;
    tunewrightTracks.track[0].sampleBlockDuration = 0.01;
    tunewrightTracks.track[0].nBarlines = 1;
    tunewrightTracks.track[0].barlineTime[0] = 2.5f;
    MakeTQBackupFileName(backup_);
    g_AutoSavePeriod = 8;
    g_TQDraggingObject = 0;
  }
  bool backupExists() const { return File_Exists(backup_); }
  char16_t backup_[kPathMax];
};

TEST_F(CrashBackupTest, UnforcedBackupsWaitForThePeriodAndAnIdleSong) {
  const int64_t minute = 6000;
  // The period has passed once the age is no longer below it. Seven minutes are 42,000 of the
  // 48,000 centiseconds needed.
  struct Case {
    const char* what;
    int32_t period;
    int64_t ago;
    uint32_t dragging;
    bool written;
  } cases[] = {
      {"seven of eight minutes", 8, 7 * minute, 0, false},
      {"eight minutes", 8, 8 * minute + 1, 0, true},
      {"eight minutes while dragging", 8, 8 * minute + 1, 4, false},
      {"a period of 0 is one minute", 0, minute + 1, 0, true},
      {"half a minute with a period of 0", 0, minute / 2, 0, false},
  };
  for (const Case& c : cases) {
    // Removes the file of the case before, which would otherwise pass for this one's.
    clearUpTQBackup();
    g_AutoSavePeriod = c.period;
    g_TQDraggingObject = c.dragging;
    // Moving the stamp back stands for the waiting time.
    g_TQAutoSaveTime = Time_Monotonic() - c.ago;
    const int64_t before = g_TQAutoSaveTime;
    makeTQBackup(false);
    EXPECT_EQ(backupExists(), c.written) << c.what;
    EXPECT_EQ(g_TQAutoSaveTime != before, c.written) << c.what;
  }
  g_TQDraggingObject = 0;
}

TEST_F(CrashBackupTest, NothingIsWrittenWithoutAnalysedBlocks) {
  tunewrightTracks.track[0].nSampleBlocks = 0;
  // A recognisable value, to show that the refused backup leaves the stamp alone.
  g_TQAutoSaveTime = 5;
  makeTQBackup(true);
  EXPECT_FALSE(backupExists());
  EXPECT_EQ(g_TQAutoSaveTime, 5);
}

TEST_F(CrashBackupTest, RecoveredSongIsUnsavedAndNamedBackup) {
  TQoutputSaved = 1;
  makeTQBackup(true);
  ASSERT_TRUE(backupExists());
  EXPECT_EQ(TQoutputSaved, 1);  // writing a backup does not change the mark
  // Empties the song, so the track found below must come from the file.
  freeTQSongMemory({.keepTempFiles = true});
  loadTQBackup();
  ASSERT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(tunewrightTracks.track[0].barlineTime[0], 2.5f);
  EXPECT_EQ(TQoutputSaved, 0);
  EXPECT_EQ(std::u16string(TQttwPath), u"Backup");
  EXPECT_EQ(TQTTWFileChecked[0], 0);  // a plain save asks for a name
  clearUpTQBackup();
  EXPECT_FALSE(backupExists());
  loadTQBackup();  // no backup: nothing happens
  // The song already loaded stays as it was.
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
}

TEST_F(CrashBackupTest, ABackupIsNotAProject) {
  makeTQBackup(true);
  std::u16string path(backup_);
  // The load returns true even though it refuses the file; the refusal shows in
  // g_TQLastProjectMessage.
  EXPECT_TRUE(LoadTTWFile(path.c_str(), {.keepTempFiles = true}));
  EXPECT_EQ(g_TQLastProjectMessage, kMsgProjectDamaged);
}

}  // namespace

// Tests of the shell's settings: defaults, clamps, boolean reading and the
// folder fallback.
#include <gtest/gtest.h>

#include <filesystem>

#include "FileExporting/midi_writer.h"
#include "FileExporting/score_playback.h"
#include "platform/preferences.h"
#include "platform/resources.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/settings.h"
#include "score/doc/open_queue.h"
#include "shell/preferences.h"

#include "FileExporting/score_playback.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "song/crash_backup.h"

namespace {

// Each test starts with a fresh settings store in its own folder, writes raw keys through prefs,
// runs the load or update functions, then checks the globals or the keys written back. The
// settings live in globals that outlast a test, so a test has to load or assign what it checks.
// SetUp makes the private folders first, because that step also reloads the store, and clears quit
// so that a test can tell whether loading set it. TearDown deletes the folder but leaves the
// environment variables pointing at it until the next SetUp.
class ShellPreferences : public ::testing::Test {
 protected:
  void SetUp() override {
    root = MakePrivateFolders();
    Res_Load();
    quit = false;
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string root;
};

TEST_F(ShellPreferences, AnEmptyStoreGivesTheDefaults) {
  loadChoices();
  loadGChoices();
  EXPECT_EQ(OutputDragMode, 1);
  EXPECT_TRUE(SplashScreen);
  EXPECT_FALSE(g_PlaybackIgnoreRepeats);
  EXPECT_TRUE(g_PlaybackSystems);
  EXPECT_FALSE(UseV4KeyPad);
  EXPECT_EQ(g_AutoSavePeriod, defaultAutoSavePeriod);
  EXPECT_EQ(detailToolWin.width, 200);
  EXPECT_EQ(rhythmerrorToolWin.height, 300);
  EXPECT_TRUE(ViewToolbar);
  EXPECT_TRUE(ViewPalette);
  EXPECT_FALSE(ViewFullDetail);
  EXPECT_EQ(paletteToolWin.xOffset, -16);
  EXPECT_EQ(rhythmerrorToolWin.xOffset, 16);
  EXPECT_EQ(detailToolWin.corner, 1);
  EXPECT_EQ(paletteToolWin.corner, 3);
  EXPECT_EQ(DefaultDpi, 300);
  EXPECT_EQ(previewDpi, 50);
  EXPECT_EQ(Preview.left, -1);
  EXPECT_EQ(g_NRecentFiles, 0);
  // Wrapping one side in a string compares the text; two bare pointers would compare addresses.
  EXPECT_EQ(std::u16string(g_UCLatestVersionChecked), version);
  EXPECT_FALSE(quit);
}

TEST_F(ShellPreferences, AutoSavePeriodOfZeroOrLessBecomesFive) {
  for (int stored : {0, -3}) {
    prefs::SetInteger(u"Auto save period.", stored);
    loadChoices();
    EXPECT_EQ(g_AutoSavePeriod, 5) << stored;
  }
  // A positive value different from the default shows that the stored number is really read: 12
  // stays 12, while 0 and -3 both gave 5.
  prefs::SetInteger(u"Auto save period.", 12);
  loadChoices();
  EXPECT_EQ(g_AutoSavePeriod, 12);
}

TEST_F(ShellPreferences, BooleansAreTrueOnlyForTrueInAnyCase) {
  const struct {
    const char16_t* text;
    bool value;
  } cases[] = {{u"True", true}, {u"true", true}, {u"TRUE", true}, {u"yes", false}, {u"1", false}, {u"", false}};
  for (const auto& c : cases) {
    prefs::SetString(u"Show bad timing.", c.text);
    loadGChoices();
    // The failure message narrows each UTF-16 unit to a char, which is enough for the ASCII texts
    // in the table.
    EXPECT_EQ(DrawBeatCount, c.value) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

TEST_F(ShellPreferences, RecentFileCountIsClampedToTheList) {
  prefs::SetInteger(u"Number of recent files.", 50);
  // Twelve entries are stored so that the last slot of the list has a key to load; if
  // kMaxRecentFiles grows past 12, this loop must grow too.
  for (int i = 0; i < 12; ++i) {
    std::string key = "Recent file " + std::to_string(i) + ".";
    prefs::SetString(std::u16string(key.begin(), key.end()), u"Volume:song.ttw");
  }
  loadGChoices();
  EXPECT_EQ(g_NRecentFiles, kMaxRecentFiles);
  EXPECT_EQ(std::u16string(g_RecentFileList[kMaxRecentFiles - 1]), u"Volume:song.ttw");
  prefs::SetInteger(u"Number of recent files.", -4);
  loadGChoices();
  EXPECT_EQ(g_NRecentFiles, 0);
}

TEST_F(ShellPreferences, RecentFilesAreWrittenUnderTheirIndices) {
  g_NRecentFiles = 3;
  for (int i = 0; i < 3; ++i) {
    // The digit is built by adding to '0', so this works for indices 0 to 9.
    std::u16string path = u"Volume:file" + std::u16string(1, char16_t(u'0' + i));
    std::copy(path.begin(), path.end(), g_RecentFileList[i]);
    // The copy brings no terminator. "Volume:file2" fills units 0 to 11, so the zero goes at 12
    // and cuts off any longer path left in the global list.
    g_RecentFileList[i][path.size()] = 0;
  }
  updateGChoices();
  std::u16string text;
  ASSERT_TRUE(prefs::CopyString(u"Recent file 2.", text));
  EXPECT_EQ(text, u"Volume:file2");
  // Index 3 is the first one past the count, and the fresh store cannot hold an older key there.
  EXPECT_FALSE(prefs::CopyString(u"Recent file 3.", text));
  int32_t n = 0;
  ASSERT_TRUE(prefs::CopyInteger(u"Number of recent files.", n));
  EXPECT_EQ(n, 3);
}

TEST_F(ShellPreferences, DetailViewStaysHiddenAfterStartAndIsStoredOff) {
  prefs::SetString(u"View full detail.", u"True");
  loadGChoices();
  EXPECT_FALSE(ViewFullDetail);
  // Writing back replaces the stored True with the False that loading forced.
  updateGChoices();
  std::u16string text;
  ASSERT_TRUE(prefs::CopyString(u"View full detail.", text));
  EXPECT_EQ(text, u"False");
}

TEST_F(ShellPreferences, AnEmptySaveFolderReplacesBothFolders) {
  prefs::SetString(u"Open Directory.", u"Somewhere:else");
  prefs::SetString(u"Save Directory.", u"");
  loadGChoices();
  std::u16string open(OpenDir), save(SaveDir);
  EXPECT_EQ(open, save);
  EXPECT_NE(open, u"Somewhere:else");
  // Matching part of the path leaves the parent folder open.
  EXPECT_NE(open.find(u"Tunewright Projects"), std::u16string::npos);
}

}  // namespace

// End-to-end runs of the dialogs in the real program, headless, driven by
// the scripted event source: the About box, the preferences dialog with
// its panes and the settings file read back, the new-song dialog of the
// first track, the progress bar of a long operation, and the warnings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "dialogs/about_box.h"
#include "dialogs/new_song_dialog.h"
#include "dialogs/preferences_dialog.h"
#include "dialogs/progress_dialog.h"
#include "dialogs/warning_dialogs.h"
#include "platform/alerts.h"
#include "platform/preferences.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "runtime/progress.h"
#include "runtime/settings.h"
#include "shell/preferences.h"
#include "shell/shell.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"
#include "song/engine_settings.h"
#include "song/song_model.h"

namespace fs = std::filesystem;

namespace {

class DialogsRun : public HeadlessShellTest {
 protected:
  void SetUp() override {
    HeadlessShellTest::SetUp();
    ASSERT_TRUE(ShellStartUp());
    // Screenshots go beside the test's folders, or where TW_SCREENSHOT_DIR says.
    const char* keep = std::getenv("TW_SCREENSHOT_DIR");
    shots = keep && *keep ? keep : root;
    fs::create_directories(shots);
  }
  void TearDown() override {
    ShellShutDown();
    HeadlessShellTest::TearDown();
  }
  static void Steps(const std::string& script) { EXPECT_EQ(RunScriptSteps(script, "dialogs"), ""); }
  std::string Shot(const std::string& name, const std::string& title) {
    const std::string path = shots + "/" + name + ".png";
    Steps("wait-idle 1\nscreenshot " + path + " \"" + title + "\"\n");
    return path;
  }
  static int CountAlerts(int message) {
    int n = 0;
    for (const AlertRecord& a : Alert_History()) n += Uni_ToUTF8(a.params[0]) == MessageText(message);
    return n;
  }
  static std::string MessageText(int id) {
    char16_t buffer[512] = {};
    UniLoadString(hInst, short(id), buffer, 512);
    return Uni_ToUTF8(buffer);
  }
  // The value of a general setting as the settings file holds it (the key
  // with its section's suffix), "" when none.
  static std::string SettingsLine(const std::string& key) {
    std::ifstream in(prefs::DomainPath());
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key + ".", 0) == 0 && line.find('=') != std::string::npos &&
          line.find('.', key.size() + 1) == std::string::npos)
        return line.substr(line.find('=') + 1);
    return "";
  }
  static std::string FieldText(int paneItem) {
    char16_t text[64] = {};
    UniGetDlgItemText(prefsDlg, origNPrefItems + paneItem, text, 64);
    return Uni_ToUTF8(text);
  }
  std::string shots;
};

TEST_F(DialogsRun, AboutShowsThePictureAndTheVersionLineAndAClickClosesIt) {
  Steps("menu 20001\nwait-idle 1\n");
  ASSERT_NE(aboutDlg, nullptr);
  const DialogRef first = aboutDlg;
  Steps("menu 20001\nwait-idle 1\n");
  EXPECT_EQ(aboutDlg, first) << "a second About shows the same box";
  const std::string path = Shot("about", "About Tunewright");
  Picture p;
  ASSERT_TRUE(ReadPicture(path, &p));
  ASSERT_GE(p.width, 420);
  ASSERT_GE(p.height, 300);
  // The window's frame lies around the content: find the content's top left
  // by the picture's dark blue band.
  int left = -1, top = -1;
  for (int y = 0; y < p.height && top < 0; ++y)
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* c = p.at(x, y);
      if (c[0] == 36 && c[1] == 52 && c[2] == 92) {
        left = x, top = y;
        break;
      }
    }
  ASSERT_GE(top, 0) << "the picture's frame colour is there";
  const uint8_t* band = p.at(left + 200, top + 60);
  EXPECT_LT(band[2] - band[0], 120);
  EXPECT_GT(band[2], band[0]) << "the blue band of picture 644";
  const uint8_t* paper = p.at(left + 380, top + 200);
  EXPECT_GT(paper[0], 230) << "the light lower half";
  // The version line at (31, 265) and the notice at (31, 281): dark text on
  // the light lower half.
  int dark = 0;
  for (int y = top + 255; y < top + 285; ++y)
    for (int x = left + 31; x < left + 300; ++x) dark += p.dark(x, y);
  EXPECT_GT(dark, 100) << "the version line and the notice are drawn";
  tb::Rect r;
  tb::GetWindowBounds(tb::GetDialogWindow(aboutDlg), tb::kWindowContentRgn, &r);
  Steps("click " + std::to_string(r.left + 100) + " " + std::to_string(r.top + 200) + "\nwait-idle 1\n");
  EXPECT_EQ(aboutDlg, nullptr) << "a click closes it";
}

TEST_F(DialogsRun, PreferencesPanesStoreTheirSettingsAndReadBack) {
  Steps("menu pref\nwait-idle 1\n");
  ASSERT_NE(prefsDlg, nullptr);
  EXPECT_EQ(currPrefsPane, 0) << "the recording pane first";
  Shot("prefs-recording", "Preferences");
  const DialogRef dialog = prefsDlg;
  Steps("menu pref\nwait-idle 1\n");
  EXPECT_EQ(prefsDlg, dialog) << "a second Preferences brings the open dialog forward";

  // The second row by a click, then the drawing boxes and the drag pair.
  Steps("click-in \"Preferences\" 60 40\nwait-idle 1\n");
  EXPECT_EQ(currPrefsPane, 1);
  const bool smooth = g_TQDrawSmoothLines;
  Steps("click-control \"Smooth lines\"\nclick-control \"Selects objects\"\nwait-idle 1\n");
  Shot("prefs-drawing", "Preferences");
  EXPECT_TRUE(IsDlgButtonChecked(prefsDlg, origNPrefItems + 7));
  EXPECT_FALSE(IsDlgButtonChecked(prefsDlg, origNPrefItems + 8));
  // The third pane by the arrow key; letters in the period are swallowed.
  Steps("key down\nwait-idle 1\n");
  EXPECT_EQ(currPrefsPane, 2);
  EXPECT_EQ(FieldText(4), "5");
  Steps("key tab\nwait-idle 1\n");
  ControlRef focus = nullptr;
  tb::GetKeyboardFocus(tb::GetDialogWindow(prefsDlg), &focus);
  EXPECT_EQ(focus, GetDlgItem(prefsDlg, origNPrefItems + 4)) << "Tab moves the focus to the period";
  Steps("key end\nkey delete\ntype \"ab12\"\nwait-idle 1\n");
  EXPECT_EQ(FieldText(4), "12") << "letters are swallowed";
  const bool splash = SplashScreen;
  Steps("click-control \"Show the opening picture at start-up\"\nwait-idle 1\n");
  Shot("prefs-general", "Preferences");
  Steps("key up\nkey up\nwait-idle 1\n");
  EXPECT_EQ(currPrefsPane, 0) << "up twice: back to the first pane";
  Steps("key return\nwait-idle 1\n");
  EXPECT_EQ(prefsDlg, nullptr) << "Return accepts";
  EXPECT_EQ(g_AutoSavePeriod, 12);
  EXPECT_EQ(OutputDragMode, 0);
  EXPECT_NE(g_TQDrawSmoothLines, smooth);
  EXPECT_NE(SplashScreen, splash);
  // Read back from the settings file.
  EXPECT_EQ(SettingsLine("Auto save period"), "12");
  EXPECT_EQ(SettingsLine("Output Drag Mode"), "0");
  EXPECT_EQ(SettingsLine("Splash screen"), splash ? "False" : "True");
  EXPECT_EQ(SettingsLine("TQ Draw smooth lines"), smooth ? "False" : "True");

  // Emptied and accepted with Enter: the period is 5 again.
  Steps("menu pref\nwait-idle 1\nclick-in \"Preferences\" 60 56\nwait-idle 1\n");
  ASSERT_EQ(currPrefsPane, 2);
  EXPECT_EQ(FieldText(4), "12");
  Steps("key tab\nkey end\nkey delete\nkey delete\nwait-idle 1\n");
  EXPECT_EQ(FieldText(4), "");
  Steps("key enter\nwait-idle 1\n");
  EXPECT_EQ(prefsDlg, nullptr);
  EXPECT_EQ(g_AutoSavePeriod, 5);
  EXPECT_EQ(SettingsLine("Auto save period"), "5");
}

TEST_F(DialogsRun, PreferencesEscapeAndCommandPeriodCancel) {
  for (const char* key : {"key escape", "key . cmd"}) {
    const int32_t mode = OutputDragMode;
    Steps("menu pref\nwait-idle 1\nclick-in \"Preferences\" 60 40\nwait-idle 1\n");
    ASSERT_EQ(currPrefsPane, 1);
    Steps(std::string("click-control \"") + (mode == 1 ? "Selects objects" : "Moves the selected objects") +
          "\"\nwait-idle 1\n" + key + "\nwait-idle 1\n");
    EXPECT_EQ(prefsDlg, nullptr) << key;
    EXPECT_EQ(OutputDragMode, mode) << key << " changes nothing";
  }
}

}  // namespace

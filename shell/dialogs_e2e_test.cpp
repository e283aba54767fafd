// End-to-end runs of the dialogs in the real program, headless, driven by
// the scripted event source: the About box, the preferences dialog with
// its panes and the settings file read back, the new-song dialog of the
// first track, the progress bar of a long operation, and the warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
#include "platform/toolbox/menu.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "runtime/not_available.h"
#include "runtime/progress.h"
#include "runtime/settings.h"
#include "score/doc/page_image_window.h"
#include "shell/preferences.h"
#include "shell/shell.h"
#include "shell/test_picture.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/track_edits.h"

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
  // No capture devices here: one disabled item, message 3426.
  ControlRef popup = GetDlgItem(prefsDlg, origNPrefItems + 2);
  ASSERT_NE(popup, nullptr);
  tb::MenuRef devices = nullptr;
  tb::GetControlData(popup, 0, tb::kControlPopupButtonMenuRefTag, sizeof devices, &devices, nullptr);
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(tb::CountMenuItems(devices), 1);
  EXPECT_EQ(tb::GetMenuItemText(devices, 1), MessageText(3426));
  EXPECT_FALSE(tb::IsControlActive(popup));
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
  Steps("key delete\ntype \"ab12\"\nwait-idle 1\n");
  EXPECT_EQ(FieldText(4), "12") << "letters are swallowed";
  const bool splash = SplashScreen;
  Steps("click-control \"Show the opening picture at start-up\"\nwait-idle 1\n");
  Shot("prefs-general", "Preferences");
  Steps("key up\nkey up\nwait-idle 1\n");
  EXPECT_EQ(currPrefsPane, 0) << "up twice: back to the first pane";
  std::vector<uint32_t> waits;
  tb::SetDelayObserverForTesting([&](uint32_t ticks) { waits.push_back(ticks); });
  Steps("key return\nwait-idle 1\n");
  tb::SetDelayObserverForTesting({});
  EXPECT_EQ(prefsDlg, nullptr) << "Return accepts";
  EXPECT_EQ(waits, std::vector<uint32_t>{8}) << "after OK showed pressed for 8 ticks";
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
  Steps("key tab\nkey delete\nkey delete\nwait-idle 1\n");
  EXPECT_EQ(FieldText(4), "");
  Steps("key enter\nwait-idle 1\n");
  EXPECT_EQ(prefsDlg, nullptr);
  EXPECT_EQ(g_AutoSavePeriod, 5);
  EXPECT_EQ(SettingsLine("Auto save period"), "5");
}

TEST_F(DialogsRun, AQuickFormShowsOnePaneAndIsRefusedWhileAnotherRuns) {
  // While a quick form runs (its stage set), another is refused.
  QuickPrefsStage = 10;
  EXPECT_FALSE(OpenQuickPrefs(20, false));
  EXPECT_EQ(prefsDlg, nullptr);
  QuickPrefsStage = 0;
  // The toolbar's quick form on the recording pane (stage 20): modeless,
  // one pane, its OK retitled.
  OpenQuickPrefs(20, false);
  ASSERT_NE(prefsDlg, nullptr);
  EXPECT_EQ(QuickPrefsStage, 0) << "cleared once the opening returned";
  EXPECT_EQ(NumTabs, 1) << "one pane in the quick form";
  EXPECT_EQ(currPrefsPane, 0);
  Shot("prefs-quick", "Preferences");
  Steps("key down\nwait-idle 1\n");
  EXPECT_EQ(currPrefsPane, 0) << "the arrow keys do not switch panes in the quick form";
  Steps("click-control \"Done\"\nwait-idle 1\n");
  EXPECT_EQ(prefsDlg, nullptr);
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

namespace {

// The new-song dialog's fields, local to its window: a point just inside
// each one's right edge, where a click leaves the caret after the text.
constexpr const char* kTempoField = "137 111";
constexpr const char* kNumeratorField = "363 155";
constexpr const char* kDenominatorField = "363 179";

// The main toolbar's insert-track pop-up, item 1: Insert Track.
std::string InsertTrackFromToolbar() {
  const OWNTB& arrow = mainTB[5];
  const OWNTB& button = mainTB[4];
  const int top = tb::GetMBarHeight() + button.y + button.height + 3;
  return "click " + std::to_string(arrow.x + arrow.width / 2) + " " +
         std::to_string(tb::GetMBarHeight() + arrow.y + arrow.height / 2) + "\nclick " + std::to_string(button.x + 30) +
         " " + std::to_string(top + 12) + "\nwait-idle 1\n";
}

std::string TypeInto(const char* field, const std::string& text) {
  return std::string("click-in \"New Song\" ") + field + "\nkey delete\nkey delete\nkey delete\nkey delete\ntype \"" +
         text + "\"\n";
}

TEST_F(DialogsRun, InsertTrackOnAnEmptySongAsksForTempoAndTimeSignature) {
  ASSERT_EQ(tunewrightTracks.nTracks, 0u);
  ASSERT_EQ(mainTB[5].key, 4099u) << "the insert-track arrow";
  const std::string insert = InsertTrackFromToolbar();
  // Cancel makes no track.
  Steps(insert + "click-control \"Cancel\"\nwait-idle 1\n");
  EXPECT_EQ(TQNewSongDlg, nullptr);
  EXPECT_EQ(tunewrightTracks.nTracks, 0u) << "Cancel makes no track";

  // 29 and 241 are refused with message 3830, 30 is taken.
  Alert_ClearHistory();
  Steps(insert + "click-control \"Typed:\"\n" + TypeInto(kTempoField, "29") +
        "answer-alert 1\nclick-control \"Add\"\nwait-idle 1\n" + TypeInto(kTempoField, "241") +
        "answer-alert 1\nclick-control \"Add\"\nwait-idle 1\nscreenshot " + shots + "/new-song.png \"New Song\"\n" +
        TypeInto(kTempoField, "30") + "click-control \"Add\"\nwait-idle 1\n");
  EXPECT_EQ(CountAlerts(kMsgNewSongInvalid), 2) << "29 and 241 refused";
  EXPECT_EQ(TQNewSongDlg, nullptr);
  ASSERT_EQ(tunewrightTracks.nTracks, 1u) << "OK makes the track";
  EXPECT_EQ(g_TQMetronomeTempo, 30u);
  EXPECT_EQ(g_TQMetronomeState, 2);
  EXPECT_TRUE(g_TQSameInstrumentAllTracks);

  // The song's later tracks take its one instrument without asking.
  const char16_t name[] = u"Cello";
  std::copy(std::begin(name), std::end(name), g_TQDefaultInstrumentName);
  Steps(insert);
  ASSERT_EQ(tunewrightTracks.nTracks, 2u);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(TQCurrentTrack().instrumentName)), u"Cello");
}

TEST_F(DialogsRun, NewSongTakes240AndRefusesATyped6Over8) {
  // The dialog as the first track's command opens it, driven the same way.
  instDlgCaller = 3;
  g_TQOfferAutoTempoOption = false;
  Alert_ClearHistory();
  tb::StartScript("wait-idle 1\nclick-control \"Other:\"\n" + TypeInto(kNumeratorField, "6") +
                      TypeInto(kDenominatorField, "8") + "answer-alert 1\nclick-control \"Add\"\nwait-idle 1\n" +
                      "screenshot " + shots + "/new-song-six-eight.png \"New Song\"\nkey escape\n",
                  "six-eight");
  EXPECT_EQ(OpenTQNewSongDlg(), 0) << "refused, then cancelled";
  EXPECT_EQ(tb::ScriptError(), "");
  EXPECT_EQ(CountAlerts(kMsgNewSongInvalid), 1) << "6/8 typed is refused";

  tb::StartScript("wait-idle 1\nclick-control \"Typed:\"\n" + TypeInto(kTempoField, "240") +
                      "click-control \"3/4\"\nkey return\n",
                  "two-forty");
  EXPECT_EQ(OpenTQNewSongDlg(), 2);
  EXPECT_EQ(tb::ScriptError(), "");
  EXPECT_EQ(g_TQMetronomeTempo, 240u);
  EXPECT_EQ(TQCurrentTrack().timeSigNumerator, 3);
  EXPECT_EQ(TQCurrentTrack().timeSigDenominator, 4);
}

}  // namespace

#include "audio_io/mp3_export.h"
#include "runtime/paths.h"

namespace {

// Watches the progress calls on their way to the dialog: whether the bar
// was showing at each update.
class WatchedProgress : public IProgressDialog {
 public:
  void Open(const char16_t* title, ProgressNote note) override {
    TheProgressDialog().Open(title, note);
    opened += progressDlg != nullptr;
  }
  void Update(int percent) override {
    TheProgressDialog().Update(percent);
    if (progressDlg && tb::IsWindowVisible(tb::GetDialogWindow(progressDlg)) &&
        tb::GetControl32BitValue(progressControl) == std::clamp(percent, 0, 100))
      ++shownUpdates;
  }
  void Close() override { TheProgressDialog().Close(); }
  int opened = 0, shownUpdates = 0;
};

// A mono 16-bit wave of n samples of a tone at 22050 Hz.
void WriteWave(const std::string& path, int n) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  u32(36 + 2 * n);
  out << "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(22050), u32(44100), u16(2), u16(16);
  out << "data";
  u32(2 * n);
  for (int i = 0; i < n; ++i) u16(uint16_t(int16_t(8000 * std::sin(i * 0.1))));
}

TEST_F(DialogsRun, AnMP3ExportShowsTheProgressBarAndFreesTheCursor) {
  const std::string wave = root + "/tone.wav", mp3 = root + "/tone.mp3";
  WriteWave(wave, 22050 * 4);
  char16_t wavePath[kPathMax] = {}, mp3Path[kPathMax] = {};
  ASSERT_EQ(Filename_PosixToSemiPosix(wave.c_str(), wavePath, kPathMax), 0);
  ASSERT_EQ(Filename_PosixToSemiPosix(mp3.c_str(), mp3Path, kPathMax), 0);
  WatchedProgress watched;
  Progress_InstallDialog(&watched);
  tb::SetThemeCursor(tb::ThemeCursor::Watch);
  const int saved = SaveAsMp3FromWavFile(wavePath, mp3Path);
  Progress_InstallDialog(&TheProgressDialog());
  EXPECT_EQ(saved, 0);
  EXPECT_GT(fs::file_size(mp3), 1000u) << "the export wrote its file";
  EXPECT_GE(watched.opened, 1) << "the export opened the progress dialog";
  EXPECT_GE(watched.shownUpdates, 1) << "and the bar showed its updates";
  EXPECT_EQ(progressDlg, nullptr) << "closed at the end";
  EXPECT_EQ(tb::CurrentThemeCursor(), tb::ThemeCursor::Arrow) << "the busy cursor is off after";
}

TEST_F(DialogsRun, ProgressBarHalfThenFullOnTheScreen) {
  OpenProgressDialog(u"Exporting");
  ASSERT_NE(progressDlg, nullptr);
  tb::Rect bar, content;
  GetDialogItemRect(progressDlg, 2, &bar);
  UpdateProgressDialog(50);
  const std::string half = Shot("progress-50", "Working");
  UpdateProgressDialog(150);
  const std::string full = Shot("progress-150", "Working");
  CloseProgressDialog();
  Picture a, b;
  ASSERT_TRUE(ReadPicture(half, &a));
  ASSERT_TRUE(ReadPicture(full, &b));
  // The window's frame adds the same offset to both pictures: probe the
  // bar's row at a quarter and three quarters of its width.
  const int frameLeft = a.width - 400, frameTop = a.height - 96;
  const int y = frameTop + (bar.top + bar.bottom) / 2;
  const int x1 = frameLeft + bar.left + tb::Width(bar) / 4, x3 = frameLeft + bar.left + tb::Width(bar) * 3 / 4;
  auto same = [](const uint8_t* p, const uint8_t* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; };
  EXPECT_FALSE(same(a.at(x1, y), a.at(x3, y))) << "at 50 the left half is filled, the right is not";
  EXPECT_TRUE(same(b.at(x1, y), b.at(x3, y))) << "at 150 the whole bar is filled";
  EXPECT_TRUE(same(a.at(x1, y), b.at(x3, y))) << "in the same colour";
}

TEST_F(DialogsRun, WarningsKeepTheirFlagOnReturnAndStoreTheClearedBox) {
  // Return: the box stays as it was, the flag with it.
  ShowBTWarning = true;
  const char16_t caution[] = u"Some staves of this page look broken.";
  std::copy(std::begin(caution), std::end(caution), btwarning_str);
  tb::StartScript("wait-idle 1\nscreenshot " + shots + "/warning.png \"Staves\"\nkey return\n", "return");
  EXPECT_TRUE(ShowBTWarningModalDlg()) << "Return is OK";
  EXPECT_EQ(tb::ScriptError(), "");
  EXPECT_TRUE(ShowBTWarning);
  EXPECT_EQ(warningDlg, nullptr);
  // The box cleared, then Escape: the flag is false and stays so.
  tb::StartScript("wait-idle 1\nclick-control \"Show this warning again\"\nwait-idle 1\nkey escape\n", "escape");
  EXPECT_FALSE(ShowBTWarningModalDlg()) << "Escape is Cancel";
  EXPECT_EQ(tb::ScriptError(), "");
  EXPECT_FALSE(ShowBTWarning);
  updateGChoices();
  std::ifstream in(prefs::DomainPath());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(std::regex_search(text.str(), std::regex("Show BTWarning dialog\\.[^=\\n]*=False")));
}

TEST_F(DialogsRun, EveryWarningKeepsItsFlagOnReturnAndStoresTheClearedBox) {
  struct Case {
    const char* title;  // the dialog's window title
    bool (*show)();     // the warning, answering whether OK ended it
    bool* flag;
    const char16_t* key;  // its key in the global settings; null when the song stores it
    bool twoButtons;
  };
  const Case cases[] = {
      {"Black and White", [] { ShowBWWarningModalDlg(); return true; }, &ShowBWWarning, u"Show BWWarning dialog", false},
      {"Scanner", [] { ShowTWAINWarningModalDlg(); return true; }, &ShowTWAINWarning, u"Show TWAIN Warning Dialog", false},
      {"Staves", [] { do_ShowProStavesWarningModalDlg(); return true; }, &ShowProStavesWarning,
       u"Show Pro Staves Warning dialog", false},
      {"Percussion", [] { ShowPercussionStavesWarningModalDlg(); return true; }, &ShowPercussionStavesWarning,
       u"Show Percussion Staves Warning dialog", false},
      {"Scan", [] { ShowVuzivScanWarningModalDlg(); return true; }, &ShowVuzivScanWarning,
       u"Show Vuziv Scan Warning dialog", false},
      {"Recording Speed", ShowTQSpeedWarningModalDlg, &ShowTQSpeedWarning, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    *c.flag = true;
    g_TQPrefs_BoostSpeed = false;
    tb::StartScript("wait-idle 1\nscreenshot " + shots + "/warning-" + std::to_string(&c - cases) + ".png \"" +
                        c.title + "\"\n" + (c.twoButtons ? "answer-alert 1\n" : "") + "key return\n",
                    "return");
    EXPECT_TRUE(c.show()) << "Return is OK";
    EXPECT_EQ(tb::ScriptError(), "");
    EXPECT_TRUE(*c.flag) << "Return leaves the box and the flag as they were";
    EXPECT_EQ(warningDlg, nullptr);
    // The shell's filter turns Escape into item 2 only when it is a button:
    // the second button of a two-button warning. In a one-button warning
    // item 2 is the box, which Escape leaves alone; Return ends it.
    tb::StartScript(std::string("wait-idle 1\nclick-control \"Show this warning again\"\nwait-idle 1\nkey escape\n") +
                        (c.twoButtons ? "" : "wait-idle 1\nkey return\n"),
                    "cleared");
    const bool ok = c.show();
    EXPECT_EQ(tb::ScriptError(), "");
    if (c.twoButtons) {
      EXPECT_FALSE(ok) << "Escape is the second button";
    }
    EXPECT_FALSE(*c.flag) << "the cleared box is stored at once";
    EXPECT_EQ(warningDlg, nullptr);
  }
  // The speed warning's OK boosted the speed; its Escape did not undo it.
  EXPECT_TRUE(g_TQPrefs_BoostSpeed);
  EXPECT_EQ(g_TQInputWaveQuality, 9);
  updateGChoices();
  std::ifstream in(prefs::DomainPath());
  std::stringstream text;
  text << in.rdbuf();
  for (const Case& c : cases) {
    if (!c.key) continue;
    const std::string key = Uni_ToUTF8(c.key);
    EXPECT_TRUE(std::regex_search(text.str(), std::regex(key + "\\.[^=\\n]*=False"))) << key;
  }
  // The dotted-staves warning has no dialog and leaves its flag alone.
  ShowDottedStavesWarning = true;
  ShowDottedStavesWarningModalDlg();
  EXPECT_TRUE(ShowDottedStavesWarning);
  EXPECT_EQ(warningDlg, nullptr);
}

}  // namespace

#include "dialogs/choice_dialogs.h"
#include "score/doc/score_records.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/record_templates.h"
#include "score/editor/selection.h"

namespace {

TEST_F(DialogsRun, ClefAndSymbolListsDrawTheirPictures) {
  // The score editor's commands will open them; here they are opened
  // directly and answered by the script.
  OpenClefDlg();
  ASSERT_NE(clefDlg, nullptr);
  const std::string clef = Shot("clef", "Clef");
  Steps("key down\nwait-idle 1\nclick-control \"Cancel\"\nwait-idle 1\n");
  EXPECT_EQ(clefDlg, nullptr);
  OpenSymbolDlg();
  ASSERT_NE(symbolDlg, nullptr);
  const std::string symbol = Shot("symbol", "Symbol");
  Steps("key down\nkey return\nwait-idle 1\n");
  EXPECT_EQ(symbolDlg, nullptr);
  // With nothing selected the chosen coda waits to be placed on the score.
  EXPECT_TRUE(placeobject) << "the coda goes to the score editor";
  ASSERT_EQ(editBlock, edmiscBlock);
  EXPECT_EQ(static_cast<uint8_t>(edmiscBlock[0]) >> 3, kMiscCoda);
  // Each list's first row holds a drawn picture: dark pixels in it.
  for (const std::string& path : {clef, symbol}) {
    Picture p;
    ASSERT_TRUE(ReadPicture(path, &p));
    int dark = 0;
    for (int y = 60; y < 110 && y < p.height; ++y)
      for (int x = 20; x < 280 && x < p.width; ++x) dark += p.dark(x, y);
    EXPECT_GT(dark, 20) << path;
  }
}

}  // namespace

#include "dialogs/zoom_dialog.h"
#include "shell/routing.h"

namespace {

TEST_F(DialogsRun, ZoomFieldBeyondTheArrowsIsAppliedAsTyped) {
  scannedZoom = 80;
  OpenZoomDlg();
  ASSERT_NE(zoomDlg, nullptr);
  ControlRef arrows = GetDlgItem(zoomDlg, 10);
  EXPECT_EQ(tb::GetControl32BitValue(arrows), 80);
  Shot("zoom", "Zoom");
  // Letters are not typed; 1500 leaves the arrows where they were.
  Steps("click-control \"100%\"\nwait-idle 1\n");
  EXPECT_EQ(tb::GetControl32BitValue(arrows), 100) << "the preset moved the arrows";
  for (const char* k : {"x", "1", "5", "0", "0"}) Steps(std::string("type \"") + k + "\"\nwait-idle 1\n");
  char16_t text[16] = {};
  UniGetDlgItemText(zoomDlg, 8, text, 16);
  EXPECT_EQ(std::u16string(text), u"1500");
  EXPECT_EQ(tb::GetControl32BitValue(arrows), 150) << "the arrows followed up to 150 and stayed there";
  Steps("click-control \"Apply\"\nwait-idle 1\n");
  EXPECT_EQ(scannedZoom, 1500) << "Apply passes the field as typed";
  EXPECT_NE(zoomDlg, nullptr) << "and the dialog stays";
  Steps("key escape\nwait-idle 1\n");
  EXPECT_EQ(zoomDlg, nullptr);
}

}  // namespace

#include "dialogs/page_list_dialog.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_state.h"
#include "score/doc/score_calls.h"

namespace {

TEST_F(DialogsRun, PageListReordersMarksAndFollowsTheStore) {
  nScans = 4;
  for (int i = 0; i < 4; ++i) {
    ScanList[i] = ScanListEntry{};
    const std::u16string name = u"Page " + Uni_FromUTF8(std::to_string(i + 1));
    std::copy(name.begin(), name.end(), ScanList[i].name);
    ScanList[i].status = uint8_t(i);
  }
  currScan = 1;
  OpenListDlg();
  ASSERT_NE(listDlg, nullptr);
  ASSERT_NE(listList, nullptr);
  EXPECT_EQ(tb::LRowCount(listList), 4);
  EXPECT_TRUE(tb::LIsSelected(tb::Cell{1, 0}, listList)) << "the shown page is selected";
  Shot("page-list", "Pages");
  // Down one: page 2 goes after page 3, and stays the shown page.
  Steps("click-control \"Down one\"\nwait-idle 1\n");
  EXPECT_EQ(std::u16string(ScanList[2].name), u"Page 2");
  EXPECT_EQ(std::u16string(ScanList[1].name), u"Page 3");
  EXPECT_EQ(currScan, 2);
  EXPECT_TRUE(tb::LIsSelected(tb::Cell{2, 0}, listList));
  // To the top, then mark it; the list shows the mark.
  Steps("click-control \"To the top\"\nclick-control \"Mark\"\nwait-idle 1\n");
  EXPECT_EQ(std::u16string(ScanList[0].name), u"Page 2");
  EXPECT_EQ(ScanList[0].mark & 1, 1);
  EXPECT_EQ(tb::LGetCell(tb::Cell{0, 2}, listList), "Marked");
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(listDlg, 3))) << "the top page cannot go up";
  // The store's refresh refills the open list.
  nScans = 3;
  Score_Calls().refreshScanListDialog(true, false);
  EXPECT_EQ(tb::LRowCount(listList), 3);
  Steps("key escape\nwait-idle 1\n");
  EXPECT_EQ(listDlg, nullptr);
  nScans = 0;
  currScan = -1;
}

}  // namespace

// End-to-end runs of the shell, headless, driven by the scripted event
// source: start-up, the recovery question, toolbar and key commands,
// drops, quitting with and without unsaved work.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "FileExporting/midi_programs.h"
#include "audio_io/wave_loader.h"
#include "platform/alerts.h"
#include "platform/audio_input.h"
#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/events.h"
#include "runtime/not_available.h"
#include "runtime/paths.h"
#include "runtime/runtime_calls.h"
#include "runtime/windows.h"
#include "score/doc/open_dialog.h"
#include "score/doc/open_queue.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_backup.h"
#include "score/doc/score_calls.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_document.h"
#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/editor/core/editor_core_calls.h"
#include "score/render/bar_timing.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/renderer_state.h"
#include "shell/preferences.h"
#include "shell/shell.h"
#include "shell/test_support.h"
#include "shell/toolbar.h"
#include "song/app_calls.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/song_saves.h"

namespace fs = std::filesystem;

namespace {

// Fixture for shell runs. A test arranges backups, preferences or queued alert answers, calls
// ShellStartUp itself, and then plays script text. Run is the last step because it goes through
// the event loop and the shut-down, so its script has to end the program, normally with quit.
// Steps plays script text and leaves the shell running, so more checks or another script can
// follow.
class ShellRun : public HeadlessShellTest {
 protected:
  std::string Path(const char16_t* colonPath) { return Filename_SemiPosixToPosix(colonPath); }
  // The backup's name comes from the program as a colon-separated UTF-16 path in a zero-filled
  // buffer. It is converted to a POSIX path because the tests look at the file through
  // std::filesystem.
  std::string SongBackup() {
    char16_t p[1024] = {};
    MakeTQBackupFileName(p);
    return Path(p);
  }
  std::string ScoreBackup() {
    char16_t p[1024] = {};
    MakeBackupFileName(p);
    return Path(p);
  }
  // Writes a file, making its folders first because a backup's folder may not exist yet. The
  // default bytes are deliberate junk: the file is there to be found, but cannot be read as what
  // its name promises.
  static void Touch(const std::string& path, const std::string& bytes = "not a real backup") {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Runs the loop and the shut-down with the script.
  void Run(const std::string& script) {
    tb::StartScript(script, "test");
    ShellRunLoop();
    ShellShutDown();
    // A failed script step ends the loop just as a quit does, so without this check a run broken
    // off halfway could pass unnoticed.
    EXPECT_EQ(tb::ScriptError(), "");
  }
  // A one-page score written as the score's crash backup, then emptied
  // from memory as after a crash.
  static void WriteScoreBackup() {
    // Each used channel gets the same three bytes, just enough content for setPageStats to find
    // one page and for makeBackup to have something to write.
    const Bytes skeleton{0x80, 0x88, 0x90};
    emptyAllChannels();
    CurrentScoreVersion = 5;
    openScan.numStaves = 2;
    for (int c = 0; c < kUsedChannels; ++c) setChannel(c, skeleton);
    setPageStats();
    // The backup has to be written before the channels are emptied, since it is made from what
    // they hold.
    makeBackup(true, false);
    emptyAllChannels();
    // The emptied score counts as saved, so when a test later finds outputSaved false, that can
    // only come from the recovery at start-up.
    outputSaved = true;
  }
  // Runs script steps in the event loop without ending it.
  static void Steps(const std::string& script) {
    EXPECT_EQ(RunScriptSteps(script, "steps"), "");
  }
  // Counts in the whole alert history, not since the previous call. A test that triggers the same
  // question twice therefore expects 2 at the end.
  static int CountAlerts(int resourceId) {
    auto h = Alert_History();
    return int(std::count_if(h.begin(), h.end(), [&](const AlertRecord& a) { return a.resourceId == resourceId; }));
  }
  // Counts by kind whatever the resource id, which suits refused files: one stop alert stands for
  // one file that was tried and turned down.
  static int CountStopAlerts() {
    auto h = Alert_History();
    return int(std::count_if(h.begin(), h.end(), [](const AlertRecord& a) { return a.kind == AlertKind::Stop; }));
  }
  // The name must match the noted text exactly, including an id where there is one:
  // SeamCommand(25112), for example, is noted as "command 25112".
  static bool NotAvailableCalled(const std::string& name) {
    auto calls = NotAvailable_Calls();
    return std::find(calls.begin(), calls.end(), name) != calls.end();
  }
};

TEST_F(ShellRun, StartsShowsTheMainToolbarAndQuits) {
  ASSERT_TRUE(ShellStartUp());
  EXPECT_FALSE(quit);
  ASSERT_TRUE(tb::IsValidWindowPtr(mainWin));
  EXPECT_TRUE(tb::IsWindowVisible(mainWin));
  tb::Rect r;
  tb::GetWindowBounds(mainWin, tb::kWindowContentRgn, &r);
  // The main toolbar lies directly under the menu bar and is as wide as the screen. Other tests
  // rely on this when they turn a button's place into a screen point by adding the menu bar's
  // height to y and leaving x alone.
  EXPECT_EQ(r.top, tb::GetMBarHeight());
  EXPECT_EQ(r.right - r.left, tb::ScreenWidth());
  EXPECT_EQ(r.bottom - r.top, 26);
  EXPECT_EQ(mainTBn, 11);
  EXPECT_EQ(tb::GetMenuBarIDs(), (std::vector<int16_t>{200, 251, 146, 258}));
  // While no score window exists, outputWin holds the placeholder value 1, not null. It is
  // compared as a number because it points at no window and must not be dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(outputWin), 1u);
  Run("wait-idle 1\nquit\n");
  EXPECT_TRUE(quit);
  EXPECT_EQ(CountAlerts(130), 0) << "no backup, no question";
}

TEST_F(ShellRun, StartUpGivesTheInstrumentTableTheScoresStavesAndTheNameLists) {
  ASSERT_TRUE(ShellStartUp());
  char16_t abbreviation[kInstrumentNameUnits] = {};
  Score_Calls().instAbbr(u"Alto Saxophone", abbreviation, kInstrumentNameUnits);
  EXPECT_EQ(std::u16string(abbreviation), u"A. Sax.") << "the shipped English list's abbreviation";
  Score_Calls().instAbbr(u"Kazoo", abbreviation, kInstrumentNameUnits);
  EXPECT_EQ(std::u16string(abbreviation), u"Kaz.");
  ClefsForInstrument clefs{};
  // A stave of -1 asks by instrument name alone. The call answers the program number and fills in
  // the clefs, here a single entry that stands for treble and bass together.
  EXPECT_EQ(getMIDIProgram(u"Piano", nullptr, -1, nullptr, &clefs), 1);
  ASSERT_EQ(clefs.count, 1) << "the shipped table, found in the program's Resources folder";
  EXPECT_EQ(clefs.clef[0], kClefTrebleAndBass);
  // Stave 3 is borrowed to stand for a four-line tablature, and its two globals are put back
  // below. The check in between is an EXPECT, which carries on after a failure; an ASSERT there
  // would return early and leave the changed stave to later tests.
  const int32_t lines = StaveNumLines[3];
  const int16_t tablature = TabStave[3];
  StaveNumLines[3] = 4;
  TabStave[3] = 1;
  EXPECT_EQ(getMIDIProgram(u"Kazoo", nullptr, 3), 33) << "a tablature stave of four lines";
  StaveNumLines[3] = lines;
  TabStave[3] = tablature;
  Run("quit\n");
}

// The page drawing asks the shell for the page-image window's preview; the
// page reading asks it for the dotted-staves warning, which is shown only
// while the user wants it.
TEST_F(ShellRun, StartUpAnswersThePagePreviewAndTheDottedStavesWarning) {
  ASSERT_TRUE(ShellStartUp());
  const bool previewMode = PreviewMode, warning = ShowDottedStavesWarning;
  const tb::Rect preview = Preview;
  tb::Rect got{};
  // With preview mode off the call answers false. With it on, it answers true and copies the
  // Preview rectangle into the caller's.
  PreviewMode = false;
  EXPECT_FALSE(Runtime_Calls().PagePreview(&got));
  PreviewMode = true;
  Preview = tb::Rect{10, 20, 300, 400};
  ASSERT_TRUE(Runtime_Calls().PagePreview(&got));
  EXPECT_EQ(got, Preview);
  ShowDottedStavesWarning = false;
  EXPECT_FALSE(Score_Calls().showDottedStavesWarning());
  PreviewMode = previewMode;
  ShowDottedStavesWarning = warning;
  Preview = preview;
  Run("quit\n");
}

TEST_F(ShellRun, StartUpConnectsTheRenderersIndexAndTimingCheckToTheLayersBelow) {
  ASSERT_TRUE(ShellStartUp());
  // Puts something in the drawn-object index first, so that the zero checked after clearing is the
  // work of the clearing.
  updatedrawndata(0, 10, 0, 10, -1, 1, 0);
  Score_Calls().clearDrawnObjects();
  EXPECT_EQ(ndrawndata, 0) << "opening a score forgets the drawn objects";

  const bool show = DrawBeatCount;
  DrawBeatCount = true;
  // A count of bars cannot be -1, so a -1 that is still there after a call shows that the call
  // left the variable alone, while 0 shows that it counted and found no bars.
  int bars = -1, badBars = -1;
  bool hasTimeSig = true;
  EXPECT_TRUE(EditorCore_Calls().reportBadTiming(false, &bars, &badBars, &hasTimeSig, 1, nullptr))
      << "the page-reading test reaches the renderer's check";
  EXPECT_EQ(bars, -1) << "asked not to draw, it leaves the counts";
  EXPECT_TRUE(EditorCore_Calls().reportBadTiming(true, &bars, &badBars, &hasTimeSig, 1, nullptr));
  EXPECT_EQ(bars, 0) << "with \"Show bad timing\" on it counts";
  DrawBeatCount = false;
  // Set back to -1 because the call before it stored 0; otherwise an untouched count could not be
  // told from a fresh one.
  bars = -1;
  EXPECT_TRUE(EditorCore_Calls().reportBadTiming(true, &bars, &badBars, &hasTimeSig, 1, nullptr));
  EXPECT_EQ(bars, -1) << "and with it off it does nothing";
  DrawBeatCount = show;
  Run("quit\n");
}

TEST_F(ShellRun, TheSongTransposesKeySignaturesWithTheScoreEditorsRules) {
  ASSERT_TRUE(ShellStartUp());
  // Key signatures are signed counts: sharps are positive, flats negative, and 0 is C. Up two
  // semitones gives D with two sharps, 2; the inverted call goes down two semitones to B flat with
  // two flats, -2.
  EXPECT_EQ(App_Calls().calcTransposedFromRawKeySig(0, 2, false), 2) << "C up a tone is D";
  EXPECT_EQ(App_Calls().calcTransposedFromRawKeySig(0, 2, true), -2) << "inverted: B flat";
  Run("quit\n");
}

TEST_F(ShellRun, AFailingScriptStepEndsTheRunInsteadOfWaitingForEver) {
  ASSERT_TRUE(ShellStartUp());
  TQoutputSaved = 0;  // a quit event would now ask a question nobody answers
  tb::StartScript("wait-idle 1\nclick-in \"No such window\" 5 5\nquit\n", "broken");
  // The loop and the shut-down are called directly because Run expects an empty script error, and
  // here the error is the result under test.
  ShellRunLoop();
  ShellShutDown();
  // The message begins with the name given to StartScript and the number of the failing script
  // line: the click is the second line of "broken".
  EXPECT_EQ(tb::ScriptError(), "broken:2: no visible window titled \"No such window\"");
  EXPECT_EQ(CountAlerts(131), 0) << "the run ended without the quit question";
  // The flag is a global, so it is set back to saved for the tests that follow.
  TQoutputSaved = 1;
}

TEST_F(ShellRun, RecoveringLoadsTheScoreBackupAndQuittingAsksAboutIt) {
  WriteScoreBackup();
  Touch(SongBackup());
  // The recovery question comes up inside ShellStartUp, so its answer has to be queued beforehand.
  // Answer 1 recovers the backups and 2 discards them.
  Alert_QueueAnswer(1);
  ASSERT_TRUE(ShellStartUp());
  EXPECT_EQ(CountAlerts(130), 1) << "the recovery question";
  EXPECT_EQ(NumPages, 1) << "the score came back from its backup";
  EXPECT_FALSE(outputSaved) << "a recovered score is unsaved";
  // Cancel the score's save question: the program keeps running and the
  // analysis question is not asked. Then quit without saving either.
  TQoutputSaved = 1;
  // The first quit takes answer 2 and is cancelled, the idle wait shows the loop still turning,
  // and the second quit takes answer 3 and ends the run. Had the first one ended it, the count
  // below would be 1.
  Run("answer-alert 2\nquit\nwait-idle 1\nanswer-alert 3\nquit\n");
  EXPECT_EQ(CountAlerts(131), 2) << "asked twice about the score, never about the analysis";
  EXPECT_TRUE(quit);
  EXPECT_FALSE(fs::exists(ScoreBackup())) << "a normal exit leaves no score backup";
}

TEST_F(ShellRun, DiscardingDeletesBothBackupsAfterTheAnswer) {
  Touch(SongBackup());  // only one of the two exists: the question is still asked
  Alert_QueueAnswer(2);
  ASSERT_TRUE(ShellStartUp());
  EXPECT_EQ(CountAlerts(130), 1);
  EXPECT_FALSE(fs::exists(SongBackup()));
  EXPECT_FALSE(fs::exists(ScoreBackup()));
  EXPECT_EQ(NumPages, 0);
  Run("quit\n");
  EXPECT_EQ(CountAlerts(131), 0) << "nothing unsaved, nothing asked";
}

TEST_F(ShellRun, ToolbarButtonAndKeyEquivalentGiveTheSameCommand) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_GE(mainTBn, 1);
  const OWNTB& open = mainTB[0];
  ASSERT_EQ(open.command, 25101);
  // Button positions are relative to the toolbar window, while the script clicks at screen points,
  // hence the added menu bar height.
  int x = open.x + open.width / 2, y = tb::GetMBarHeight() + open.y + open.height / 2;
  // Each opens the Open dialog, which takes the next answer: the file
  // type chosen in the second is the one remembered.
  Run("answer-open " + root + "/a.xyz 2\nanswer-open " + root + "/b.xyz 4\nclick " + std::to_string(x) + " " +
      std::to_string(y) + "\nwait-idle 1\nkey o cmd\nwait-idle 1\nquit\n");
  // Both answers are queued before either dialog opens: the click uses up the first and Command-O
  // the second. Type 4 of the second answer is remembered as 5, so this value shows that the key
  // opened a dialog of its own.
  EXPECT_EQ(OpenFilter, 5);
}

TEST_F(ShellRun, DroppedFilesFillTheQueueOnlyUpTo400) {
  ASSERT_TRUE(ShellStartUp());
  // The paths and their forced extensions are parallel lists with a separate count, so a filler
  // entry goes into both and the count is set to match.
  for (int i = 0; i < 395; ++i) {
    g_FilesToOpen.push_back(u"Volume:waiting.wav");
    g_FileExtensionsToOpen.push_back(u"");
  }
  g_NFilesToOpen = 395;
  // Ten pixels below the menu bar is inside the 26-pixel main toolbar, which is where the files
  // are dropped.
  std::string drop = "drop 100 " + std::to_string(tb::GetMBarHeight() + 10);
  for (int i = 0; i < 10; ++i) {
    std::string file = root + "/take" + std::to_string(i) + ".WAV";
    Touch(file);
    drop += " " + file;
  }
  Run(drop + "\nwait-idle 1\nquit\n");
  // The queue is worked and emptied: every queued wave is tried and, being
  // missing or empty, refused with its message; take5 to take9 never got in.
  EXPECT_EQ(g_NFilesToOpen, 0);
  EXPECT_TRUE(g_OpenMultipleFiles);
  // 395 waiting entries plus take0 to take4 make 400, and each is refused with one stop alert. If
  // the limit did not hold, the ten dropped files would bring the count to 405.
  EXPECT_EQ(CountStopAlerts(), 400);
}

TEST_F(ShellRun, DropQueuesOnlyFilesItCanOpen) {
  ASSERT_TRUE(ShellStartUp());
  std::string wave = root + "/c";
  // The length 16 is given because the text contains zero bytes, at which a plain C string would
  // end. GetFileExtensionFromContents needs the first 12 bytes, with RIFF at 0 and WAVE at 8, to
  // answer ".wav" for this file without an extension.
  Touch(wave, std::string("RIFF\x24\0\0\0WAVEfmt ", 16));
  Touch(root + "/a.WAV");
  Touch(root + "/b.txt");
  Run("drop 100 " + std::to_string(tb::GetMBarHeight() + 10) + " " + root + "/a.WAV " + root + "/b.txt " + wave +
      "\nwait-idle 1\nquit\n");
  // a.WAV and the wave without extension are opened as waves (and, cut
  // short, refused); b.txt is not queued.
  EXPECT_EQ(g_NFilesToOpen, 0);
  // Two refusals for three dropped files: the text file was never tried, because a queued file
  // that failed to open would have added a third.
  EXPECT_EQ(CountStopAlerts(), 2);
}

TEST_F(ShellRun, OpenDocumentsQueuesWithForcedExtensions) {
  ASSERT_TRUE(ShellStartUp());
  // This file has no extension, so its type has to be found from its first bytes.
  Touch(root + "/project", "....TTWProject....");
  Touch(root + "/tune.mid", "MThd");
  Touch(root + "/page.TIF");
  Run("open " + root + "/project " + root + "/tune.mid " + root + "/page.TIF\nwait-idle 1\nquit\n");
  // The project is opened as one by its type and refused for its contents;
  // the page image loads nothing; the MIDI file is read and refused as
  // damaged.
  EXPECT_EQ(g_NFilesToOpen, 0);
  EXPECT_EQ(CountAlerts(132), 2) << "the MIDI file is refused once, and so is the project";
  // The total equals the two refusals just counted, so the page image raised no stop alert of its
  // own.
  EXPECT_EQ(CountStopAlerts(), 2);
}

TEST_F(ShellRun, QuitWithUnsavedWorkAsksAndAFailedSaveKeepsRunning) {
  ASSERT_TRUE(ShellStartUp());
  TQoutputSaved = 0;
  // Cancel; then Save, which cannot save (nothing can write the project
  // yet) and so must not quit; then quit without saving.
  // The third question is only asked when neither the cancel nor the
  // failed save ended the program.
  Run("answer-alert 2\nquit\nwait-idle 1\nanswer-alert 1\nquit\nwait-idle 1\nanswer-alert 3\nquit\n");
  EXPECT_EQ(CountAlerts(131), 3);
  EXPECT_TRUE(quit);
  // Answer 3 leaves the song marked as saved although nothing was written; the flag says that
  // there is nothing left to ask about.
  EXPECT_EQ(TQoutputSaved, 1);
}

TEST_F(ShellRun, QuitWithNothingUnsavedAsksNothing) {
  ASSERT_TRUE(ShellStartUp());
  TQoutputSaved = 1;
  // Quits by the menu command, where most other runs use the script's quit event, so this way out
  // is tried as well.
  Run("menu quit\n");
  EXPECT_EQ(CountAlerts(131), 0);
  EXPECT_TRUE(quit);
}

TEST_F(ShellRun, PreferencesAreWrittenBackAtQuit) {
  ASSERT_TRUE(ShellStartUp());
  // A command id is the menu's id times 100 plus the item's place: 14601 is item 1 of menu 146,
  // which switches the main toolbar off. The change is looked up in the stored preferences after
  // the shut-down, as the text "False".
  Run("menu 14601\nwait-idle 1\nquit\n");
  EXPECT_FALSE(ViewToolbar);
  EXPECT_FALSE(tb::IsWindowVisible(mainWin));
  std::u16string text;
  ASSERT_TRUE(prefs::CopyString(u"View toolbar.", text));
  EXPECT_EQ(text, u"False");
}

TEST_F(ShellRun, RecentFilesAreRebuiltWithoutDoubling) {
  ASSERT_TRUE(ShellStartUp());
  // Fills the recent list by hand. The entries are fixed character arrays, and std::copy adds no
  // terminator, so a zero is written after each path.
  g_NRecentFiles = 3;
  for (int i = 0; i < 3; ++i) {
    std::u16string p = u"Volume:song" + std::u16string(1, char16_t(u'0' + i));
    std::copy(p.begin(), p.end(), g_RecentFileList[i]);
    g_RecentFileList[i][p.size()] = 0;
  }
  tb::MenuRef file = tb::GetMenuHandle(251);
  ASSERT_NE(file, nullptr);
  int before = tb::CountMenuItems(file);
  // The File menu rebuilds its recent items each time it opens. Three files add four items, the
  // first of them not a file. The second round must find the same total; items that were not
  // removed first would give before + 8.
  for (int round = 0; round < 2; ++round) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMenu, tb::kEventMenuOpening);
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeMenuRef, file);
    Event_Dispatcher(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
    EXPECT_EQ(tb::CountMenuItems(file), before + 4) << "round " << round;
  }
  // The files' commands run in list order from 32007 for the first to 32009 for the third, and
  // begin at the second added item.
  EXPECT_EQ(tb::GetMenuItemCommandID(file, int16_t(before + 2)), 32007u);
  EXPECT_EQ(tb::GetMenuItemCommandID(file, int16_t(before + 4)), 32009u);
  // With no recent files left, the next opening must also take away the extra item ahead of them,
  // which brings the menu back to its starting length.
  g_NRecentFiles = 0;
  tb::EventRef e = tb::CreateEvent(tb::kEventClassMenu, tb::kEventMenuOpening);
  tb::SetParam(e, tb::kEventParamDirectObject, tb::typeMenuRef, file);
  Event_Dispatcher(nullptr, e, nullptr);
  tb::ReleaseEvent(e);
  EXPECT_EQ(tb::CountMenuItems(file), before);
  Run("quit\n");
}

}  // namespace

namespace {

TEST_F(ShellRun, TheProgramRunsAScriptAndTakesAScreenshot) {
  const std::string png = root + "/main.png", scriptPath = root + "/script.txt";
  // The stream is a temporary, so it is closed and its text is on disk by the end of this
  // statement, before the program reads the script.
  std::ofstream(scriptPath) << "wait-idle 1\n"
                               "click 20 "
                            << tb::GetMBarHeight() + 12
                            << "\n"
                               "wait-idle 1\n"
                               "screenshot "
                            << png
                            << "\n"
                               "quit\n";
  // TunewrightMain takes its script from this environment variable. It is unset straight after the
  // run because the environment belongs to the whole test process, and a later run of the program
  // would play the same script again.
  setenv("TW_SCRIPT", scriptPath.c_str(), 1);
  char name[] = "tunewright";
  char* argv[] = {name, nullptr};
  EXPECT_EQ(TunewrightMain(1, argv), 0);
  unsetenv("TW_SCRIPT");
  std::ifstream in(png, std::ios::binary);
  char magic[8] = {};
  ASSERT_TRUE(in.read(magic, 8));
  // A PNG file starts with an eight-byte signature whose second to fourth bytes are the letters
  // PNG, so the comparison starts at offset 1.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_EQ(OpenFilter, 1) << "the click reached the open button: its dialog was shown";
}

TEST_F(ShellRun, MenuBarFollowsTheActiveWindowAndComesBackWhenItCloses) {
  ASSERT_TRUE(ShellStartUp());
  // The menu ids of the three bars in order. Menus 200 and 258 stand in all of them; the ones
  // between tell which window the bar belongs to.
  const std::vector<int16_t> startup{200, 251, 146, 258}, score{200, 252, 254, 247, 255, 257, 258},
      scanned{200, 239, 215, 248, 216, 258};
  MakeDocument(outputWin, "Score", Event_Dispatcher_Output, 50);
  FW_SelectWindow(outputWin);
  // Selecting a window only prepares the change of bar here; one pass of the loop with no waiting
  // lets the activation be handled before the bar is read.
  tb::RunCurrentEventLoop(0);
  EXPECT_EQ(tb::GetMenuBarIDs(), score);
  EXPECT_TRUE(outputMenuOn);
  EXPECT_NE(tb::GetMenuHandle(247), nullptr) << "the zoom submenu is inserted";

  // A modal dialog in front keeps the score's bar; an alert does not.
  tb::DialogRef modal =
      tb::NewDialogFromItems(tb::kMovableModalWindowClass, tb::Rect{150, 150, 250, 350}, "Modal", 0, true);
  tb::SelectWindow(tb::GetDialogWindow(modal));
  tb::RunCurrentEventLoop(0);
  EXPECT_EQ(tb::GetMenuBarIDs(), score) << "a modal dialog does not take the bar away";
  tb::DisposeDialog(modal);
  FW_SelectWindow(outputWin);
  tb::RunCurrentEventLoop(0);

  MakeDocument(scannedWin, "Page", Event_Dispatcher_Scanned, 500);
  FW_SelectWindow(scannedWin);
  tb::RunCurrentEventLoop(0);
  EXPECT_EQ(tb::GetMenuBarIDs(), scanned);
  EXPECT_TRUE(scannedMenuOn);
  EXPECT_FALSE(outputMenuOn);

  // Closing the page from its menu hands the score window its bar back;
  // closing the score leaves the start-up bar.
  Run("menu 23903\nwait-idle 1\nmenu 25202\nwait-idle 1\nquit\n");
  // The placeholders differ by window: 2 stands for a missing page-image window and 1 for a
  // missing score window. Closing has to restore them, since the shell keeps these values rather
  // than null.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(scannedWin), 2u) << "back to its placeholder";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(outputWin), 1u);
  EXPECT_EQ(tb::GetMenuBarIDs(), startup);
  EXPECT_FALSE(scannedMenuOn || outputMenuOn || waveviewMenuOn);
}

}  // namespace

#include "score/editor/keypad_objects.h"
#include "shell/keypad.h"
#include "shell/preferences.h"

namespace {

// The global point of a button of the main strip, offset from its centre.
std::string MainButton(int index, int dx = 0) {
  // Gives "x y" as text, ready to follow a script's click command. It reads the button table when
  // the script is put together, so the shell must have started by then.
  const OWNTB& b = mainTB[index];
  return std::to_string(b.x + b.width / 2 + dx) + " " + std::to_string(tb::GetMBarHeight() + b.y + b.height / 2);
}

// The global point of item n of a pop-up opened under a main-strip button.
std::string PopUpItem(int button, int item) {
  const OWNTB& b = mainTB[button];
  // The menu opens 3 pixels below the button, has a 2-pixel edge, and its items are 20 pixels
  // high. The click goes to an item's middle: item 2 lies at top + 2 + 20 + 10, that is top + 32.
  const int top = tb::GetMBarHeight() + b.y + b.height + 3;
  return std::to_string(b.x + 30) + " " + std::to_string(top + 2 + 20 * (item - 1) + 10);
}

TEST_F(ShellRun, DropDownArrowsPopUpTheirMenusUnderTheirButtons) {
  ASSERT_TRUE(ShellStartUp());
  // Buttons are addressed by position below, so their keys are checked first: 3 and 5 must be the
  // drop-down arrows. Their menus hang from the buttons to their left, 2 and 4, which is why the
  // click on an arrow and the click on its item name different buttons.
  ASSERT_EQ(mainTB[3].key, 4097u);
  ASSERT_EQ(mainTB[5].key, 4099u);
  const uint32_t before = tunewrightTracks.nTracks;
  // Record's menu: item 2 records (without an input device it says so and
  // makes no track); Insert Track's menu: item 1 inserts.
  audio_input::UseSource(audio_input::Source::kNone);
  // The first track asks for the song's tempo and time signature: Return
  // takes the ones shown.
  Steps("click " + MainButton(3) + "\nclick " + PopUpItem(2, 2) + "\nwait-idle 1\n" + "click " + MainButton(5) +
        "\nclick " + PopUpItem(4, 1) + "\nwait-idle 1\nkey return\nwait-idle 1\n");
  // The input source is a setting of the whole process, so it goes back to the system's before any
  // check.
  audio_input::UseSource(audio_input::Source::kSystem);
  bool refused = false;
  for (const AlertRecord& a : Alert_History())
    refused = refused || a.params[0].find(u"No sound input device") != std::u16string::npos;
  EXPECT_TRUE(refused) << "the missing input device was reported";
  EXPECT_EQ(tunewrightTracks.nTracks, before + 1) << "a track was inserted";
  // The inserted track makes the song unsaved, so this quit asks its question; answer 3 leaves
  // without saving.
  Run("answer-alert 3\nquit\n");
  EXPECT_EQ(tb::GetMenuHandle(128), nullptr) << "the pop-up menus are gone again";
  EXPECT_EQ(tb::GetMenuHandle(129), nullptr);
}

TEST_F(ShellRun, HoveringAButtonLightsItsWholeGroup) {
  ASSERT_TRUE(ShellStartUp());
  const int x = mainTB[2].x + 5, y = mainTB[2].y + 5;
  // The last argument is the mouse phase: 1 for moving over the button and, further down, 2 for
  // pressing it.
  CheckButtons(mainWin, x, y, 1);
  EXPECT_EQ(mainTB[2].state, 1);
  EXPECT_EQ(mainTB[3].state, 1) << "the drop-down arrow lights with its button";
  EXPECT_EQ(mainTB[4].state, 0) << "the next group does not";
  // Pressed, then released outside: nothing runs and nothing stays lit.
  CheckButtons(mainWin, x, y, 2);
  ButtonDown = true;
  // An x of 1000 is far from the pressed button, so this release counts as outside. The loop after
  // it accepts state 0 and states from 4 up; a button left at 1, 2 or 3 fails.
  PressButton(mainWin, 1000, 5);
  for (int i = 0; i < mainTBn; ++i) EXPECT_TRUE(mainTB[i].state == 0 || mainTB[i].state >= 4) << "button " << i;
  EXPECT_FALSE(TQRecording()) << "nothing records";
  Run("quit\n");
}

class PaletteRun : public ShellRun {
 protected:
  // The preference is written after the base fixture has set up its surroundings but before
  // ShellStartUp, which each test calls itself, so that start-up already finds the standard keypad
  // chosen.
  void SetUp() override {
    ShellRun::SetUp();
    prefs::SetString(u"Use Quillora Keypad.", u"False");  // the standard keypad
  }
  // A click in the palette on button index.
  static std::string Press(int index) {
    // The button's place is read now, while the script text is being built, not when the click is
    // played. The palette must therefore be open already, and a press that changes its layout
    // makes places worked out earlier out of date.
    OWNTB* bar = nullptr;
    GetButtons(paletteWin, &bar);
    const OWNTB& b = bar[index];
    return "click-in \"Keypad\" " + std::to_string(b.x + b.width / 2) + " " + std::to_string(b.y + b.height / 2) +
           "\nwait-idle 1\n";
  }
};

TEST_F(PaletteRun, TheViewMenuOpensThePaletteAndItsKeysReachTheEditor) {
  ASSERT_TRUE(ShellStartUp());
  ASSERT_FALSE(g_ExtendedPalette);
  // 14602 is item 2 of menu 146. It is played with Steps, so the palette and its buttons exist
  // before Press looks them up.
  Steps("menu 14602\nwait-idle 1\n");
  ASSERT_TRUE(paletteWin && tb::IsWindowVisible(paletteWin));
  EXPECT_EQ(CurrOrvGrid, 0);
  EXPECT_EQ(OrvVoice, 0);
  tb::Rect r;
  tb::GetWindowBounds(paletteWin, tb::kWindowContentRgn, &r);
  EXPECT_EQ(r.right - r.left, kPaletteStandardWidth);
  EXPECT_EQ(r.bottom - r.top, kPaletteStandardHeight);
  // The 4 key (a quarter note), then the 5 key (a half note): note values
  // exclude each other. Then the tab of the fourth layout.
  Run(Press(18) + Press(19) + Press(3) + "quit\n");
  // Turning on the half note has to turn off the quarter note pressed just before it. The images
  // are named by layout and place, here 8 and 9 of layout 0.
  EXPECT_FALSE(OrvButtOn[OrvGridImage(0, 8)]) << "the quarter note went off";
  EXPECT_TRUE(OrvButtOn[OrvGridImage(0, 9)]) << "the half note is on";
  EXPECT_TRUE(placeobject && OrvAdjust) << "with nothing selected a key arms the keypad's adjust mode";
  EXPECT_EQ(OrvMode, 0);
  // Layouts are counted from 0, so the fourth tab gives 3.
  EXPECT_EQ(CurrOrvGrid, 3);
  EXPECT_EQ(paletteTB[3].state, 6) << "its tab is on";
}

TEST_F(PaletteRun, TheToggleSwitchesToTheExtendedPaletteAndClosingHidesIt) {
  ASSERT_TRUE(ShellStartUp());
  Steps("menu 14602\nwait-idle 1\n");
  Run(Press(9) + "quit\n");
  EXPECT_TRUE(g_ExtendedPalette);
  EXPECT_EQ(CurrOrvGrid, 5);
  tb::Rect r;
  tb::GetWindowBounds(paletteWin, tb::kWindowContentRgn, &r);
  EXPECT_EQ(r.right - r.left, kPaletteExtendedWidth);
  EXPECT_EQ(r.bottom - r.top, kPaletteExtendedHeight);
  std::u16string stored;
  ASSERT_TRUE(prefs::CopyString(u"Use Quillora Keypad.", stored));
  EXPECT_EQ(stored, u"True") << "the choice is saved at once";
  // The event loop has ended by now, so the close event is made by hand and given straight to the
  // toolbar's handler. It must report the event as handled and clear the View menu's flag as well
  // as hide the window.
  tb::EventRef close = MakeWindowEvent(tb::kEventWindowClose, paletteWin);
  EXPECT_EQ(Event_Dispatcher_Toolbar(nullptr, close, nullptr), tb::noErr);
  tb::ReleaseEvent(close);
  EXPECT_FALSE(ViewPalette);
  EXPECT_FALSE(tb::IsWindowVisible(paletteWin));
}

TEST_F(ShellRun, EnablingAMenuGivesItsItemsTheirKeyEquivalents) {
  ASSERT_TRUE(ShellStartUp());
  struct Case {
    int16_t menu, item;
    char key;
    uint8_t modifiers;
  } cases[] = {
      {130, 7, 0x7F, 8},   // Delete without the Command key
      {130, 9, 0x1B, 8},   // Deselect with Escape
      {130, 13, 0x7F, 0},  // Delete Track with Command-Delete
      {136, 3, 'B', 10},   // Insert Bars with Option-B
      {138, 13, 'T', 9},   // Transpose with Shift-T
  };
  for (const Case& c : cases) {
    // The menu is loaded on its own, outside the menu bar, so the test has to dispose of it at the
    // end of each turn. The enable event is what makes the shell assign the keys, so they are read
    // after it.
    tb::MenuRef menu = tb::GetMenu(c.menu);
    ASSERT_NE(menu, nullptr) << c.menu;
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMenu, tb::kEventMenuEnableItems);
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeMenuRef, menu);
    Event_Dispatcher(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
    EXPECT_EQ(tb::GetItemCmd(menu, c.item), c.key) << c.menu << "/" << c.item;
    tb::DisposeMenu(menu);
  }
  Run("quit\n");
}

}  // namespace

#include "platform/toolbox/control.h"
#include "shell/routing.h"

namespace {

// A score window stand-in with its two scroll bars, as the score side
// will make it.
class ScrollingRun : public ShellRun {
 protected:
  // Starts the shell here, unlike the base fixture, so these tests must not call ShellStartUp
  // again.
  void SetUp() override {
    ShellRun::SetUp();
    ASSERT_TRUE(ShellStartUp());
    MakeDocument(outputWin, "Score", Event_Dispatcher_Output, 50);
    // Rectangles are given as top, left, bottom, right: this bar runs down the right edge and the
    // next one along the bottom. Slot 0 of outputWinData is the vertical bar and slot 1 the
    // horizontal one.
    tb::CreateScrollBarControl(outputWin, tb::Rect{0, 285, 285, 300}, 0, 0, 0, 0, true, nullptr, &outputWinData[0]);
    tb::CreateScrollBarControl(outputWin, tb::Rect{285, 0, 300, 285}, 0, 0, 0, 0, true, nullptr, &outputWinData[1]);
    outputVScroll = 0;
    outputVMax = 1000;
    // The bar was made with a maximum of 0 and could show no offset; 2000 leaves it room beyond
    // the 1000 of outputVMax.
    tb::SetControlMaximum(outputWinData[0], 2000);
  }
  // The end of every test on this fixture is a quit, and its script answers no question. A test
  // that leaves unsaved pages behind must therefore clear them itself first.
  void TearDown() override {
    outputWinData[0] = outputWinData[1] = nullptr;
    Run("quit\n");
    ShellRun::TearDown();
  }
};

TEST_F(ScrollingRun, AHeldArrowRepeatsOnlyWhileTheMouseIsDown) {
  tb::SetGlobalMouse(tb::Point{200, 200}, true);
  // Part 21 is the arrow that scrolls one line forward, 16 pixels. In the tests below, 20 is a
  // line back and 23 a page forward.
  EXPECT_EQ(HandleScroll(outputWin, outputWinData[0], 21), 1);
  EXPECT_EQ(outputVScroll, 16) << "one line at the press";
  EXPECT_TRUE(ScrollButton);
  event_pollblock idle;
  // The idle handler finds the window it scrolls in word[1] of the event block, so a hand-made
  // block has to fill that in.
  idle.word[1] = reinterpret_cast<intptr_t>(outputWin);
  EXPECT_TRUE(ScrollingHandler(&idle, nullptr));
  EXPECT_EQ(outputVScroll, 16) << "no repeat before 32 centiseconds";
  tb::SetGlobalMouse(tb::Point{200, 200}, false);
  EXPECT_FALSE(ScrollingHandler(&idle, nullptr));
  EXPECT_FALSE(ScrollButton) << "released: the repeat ends and its claim goes";
  // With the repeat's claim gone, no handler is left to take an idle event for this window.
  EXPECT_FALSE(Dispatch_Null(outputWin, -1));
}

TEST_F(ScrollingRun, TheZoomCommandsSetTheScoresZoomWithinItsLimits) {
  using R = CScoreRenderer;
  struct Step {
    uint32_t command;
    double zoom;
    bool fit;
  };
  // 50, 100 and 200 per cent of the normal size (1.33), then a step in and
  // a step out about the window's middle.
  const Step steps[] = {{24704, 2.66, false},
                        {24702, 0.665, false},
                        {24703, 1.33, false},
                        {24706, 1.33 * 4 / 3, false},
                        {24707, 1.33, false}};
  // The steps build on one another: 24706 multiplies the 1.33 set just before it by 4/3, to about
  // 1.77, and 24707 divides it back to 1.33.
  for (const Step& s : steps) {
    DoCommand(s.command);
    EXPECT_NEAR(R::GetAbsoluteZoomFactor(), s.zoom, 0.01) << s.command;
    EXPECT_EQ(outputZoomFit, s.fit) << s.command;
  }
  DoCommand(24701);
  EXPECT_TRUE(outputZoomFit);
  EXPECT_GE(R::GetAbsoluteZoomFactor(), kMinScoreZoom);
  EXPECT_LE(R::GetAbsoluteZoomFactor(), kMaxScoreZoom);
  // A step past the largest zoom leaves the zoom as it was.
  R::SetAbsoluteZoomFactor(7.5, false);
  DoCommand(24706);
  EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), 7.5);
  EXPECT_FALSE(NotAvailableCalled("command 24706"));
  // The zoom is static in the renderer and outlives the window, so it is put back to normal for
  // later tests.
  R::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
}

TEST_F(ScrollingRun, PagingPastTheEndOfAPageTurnsToTheNextOneExceptOnTheLast) {
  NumPages = 3;
  CurrentPage = 1;
  // At the bottom: below the page-image strip and the toolbar.
  outputVScroll = outputVMax + ScoreRenderer_GetScanWinHeight() + 27;
  tb::SetGlobalMouse(tb::Point{200, 200}, false);
  HandleScroll(outputWin, outputWinData[0], 23);
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_EQ(outputVScroll, 0) << "the next page shows from its top";
  CurrentPage = 3;
  outputVScroll = outputVMax + ScoreRenderer_GetScanWinHeight() + 27;
  // HandleScroll leaves ScrollButton set, as if a press were still going on. Clearing it makes the
  // next call count as a new press.
  ScrollButton = false;
  HandleScroll(outputWin, outputWinData[0], 23);
  EXPECT_EQ(CurrentPage, 3) << "the last page stays";
  ScrollButton = false;
  outputVScroll = 10;
  HandleScroll(outputWin, outputWinData[0], 20);
  // From 10, a line of 16 up would reach -6; the offset is held at 0.
  EXPECT_EQ(outputVScroll, 0) << "a line up stops at the top";
  // Without pages there is no score for the quit in TearDown to ask about.
  NumPages = CurrentPage = 0;
}

// The drag's handlers are plain functions without a context argument, so they report through these
// globals, which the test sets to zero first.
int s_dragUpdates = 0, s_dragEnds = 0;
bool s_drewInTheWindow = false;
void CountDragUpdate() {
  ++s_dragUpdates;
  // Records the drawing state during the update itself: both the device context and the toolbox
  // port must belong to the dragged window at that moment, whatever they are before and after.
  s_drewInTheWindow = GlobalDC == GetDC(outputWin) && tb::GetPort() == tb::GetWindowPort(outputWin);
}
void CountDragEnd() { ++s_dragEnds; }

TEST_F(ScrollingRun, ADragStartsOnlyFromThePointerAndItsRoutinesDrawInTheDraggedWindow) {
  FW_SelectWindow(outputWin);
  RECT r{};
  GetWindowRect(outputWin, &r);
  tb::SetGlobalMouse(tb::Point{int16_t(r.top + 40), int16_t(r.left + 40)}, true);
  s_dragUpdates = s_dragEnds = 0;
  // The press is noted at (10, 10) and the trials below are measured from there: x 13 is 3 pixels
  // away and still a click, x 14 is 4 pixels away and a drag.
  SetupDrag(outputWin, 10, 10, 104);
  EXPECT_FALSE(DragStarting(outputWin, 13, 10)) << "3 pixels at once is still a click";
  // Long enough for a drag by time: the idle timer still starts none,
  // because the pointer did not move.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EventLoopTimer(0, nullptr);
  EXPECT_FALSE(Dragging) << "no drag from the idle timer";
  // The owner's routines are set before the drag starts, so that the first firing of the idle
  // timer can already call the update.
  Drag_SetHandlers(CountDragUpdate, CountDragEnd);
  EXPECT_TRUE(DragStarting(outputWin, 14, 10)) << "a 4-pixel move starts it";
  EXPECT_TRUE(Dragging);
  EventLoopTimer(0, nullptr);
  EXPECT_EQ(s_dragUpdates, 1) << "the idle timer runs the owner's update";
  EXPECT_TRUE(s_drewInTheWindow) << "with the dragged window as the drawing port";
  // Ending the drag calls the owner's end routine once and clears both the drag and the trial
  // state, so later firings of the timer find nothing to update.
  EndDrag();
  EXPECT_EQ(s_dragEnds, 1);
  EXPECT_FALSE(Dragging || DragTesting);
  EventLoopTimer(0, nullptr);
  EXPECT_EQ(s_dragUpdates, 1) << "nothing more once it ended";
  tb::SetGlobalMouse(tb::Point{200, 200}, false);
}

TEST_F(ScrollingRun, ThePageListPaneScrollsEachListByItsOwnBar) {
  MakeDocument(viewpagesPane, "Pages", Event_Dispatcher_Output, 700);
  tb::CreateScrollBarControl(viewpagesPane, tb::Rect{0, 120, 300, 135}, 0, 0, 500, 0, true, nullptr,
                             &viewpages1WinData[0]);
  tb::CreateScrollBarControl(viewpagesPane, tb::Rect{0, 285, 300, 300}, 0, 0, 500, 0, true, nullptr,
                             &viewpages2WinData[0]);
  // The two lists have different ends, 500 and 100, so scrolling one by the other's limit would
  // show in the results.
  viewpages1VScroll = viewpages2VScroll = 0;
  viewpages1VMax = 500;
  viewpages2VMax = 100;
  RECT content{};
  GetClientRect(viewpagesPane, &content);
  tb::SetGlobalMouse(tb::Point{200, 200}, false);
  struct Case {
    ControlRef* bar;
    int part;
    int32_t* offset;
    int32_t expected;
    const char* shows;
  } cases[] = {
      {&viewpages1WinData[0], 21, &viewpages1VScroll, 16, "a line down the first list"},
      {&viewpages1WinData[0], 23, &viewpages1VScroll, 16 + content.bottom, "a page is the pane's height"},
      {&viewpages2WinData[0], 23, &viewpages2VScroll, 100, "the second list stops at its own end"},
      {&viewpages2WinData[0], 20, &viewpages2VScroll, 84, "a line up the second list"},
  };
  // The cases run in order and add up. The first list goes to 16 and then a pane's height further;
  // the second is stopped at 100 by its own end, and a line up from there gives 84.
  for (const Case& c : cases) {
    ScrollButton = false;
    EXPECT_EQ(HandleScroll(viewpagesPane, *c.bar, c.part), 1) << c.shows;
    EXPECT_EQ(*c.offset, c.expected) << c.shows;
    EXPECT_EQ(tb::GetControlValue(*c.bar), c.expected) << "the bar follows: " << c.shows;
  }
  ScrollButton = false;
  const int32_t before = viewpages1VScroll;
  // The live action receives just the bar and the part, so it has to find the pane and the right
  // list from the bar alone.
  ScrollUPP(viewpages1WinData[0], 20);
  EXPECT_EQ(viewpages1VScroll, before - 16) << "the live action scrolls the pane";
  EXPECT_EQ(HandleScroll(viewpagesPane, outputWinData[0], 21), 0) << "not one of the pane's bars";
  ScrollButton = false;
  // Scrolling claimed the idle handler. The claim is released and the bars forgotten before the
  // pane is disposed of, so that no idle event scrolls a window that is gone.
  Event_Release(kEventNull, event_ANY, event_ANYI, ScrollingHandler);
  viewpages1WinData[0] = viewpages2WinData[0] = nullptr;
  FW_DisposeWindow(viewpagesPane);
  viewpagesPane = nullptr;
}

}  // namespace

namespace {

TEST_F(ShellRun, TheSongsMenuCommandsReachTheSong) {
  ASSERT_TRUE(ShellStartUp());
  // The wave view's mode commands.
  struct Case {
    uint32_t command;
    uint32_t* mode;
    uint32_t value;
  } modes[] = {
      {14702, &g_TQNoteMode, 8},     {14701, &g_TQNoteMode, 4},   {14704, &g_TQPlaybackMode, 1},
      {14703, &g_TQPlaybackMode, 2}, {13201, &g_TQScaleMode, 32}, {13202, &g_TQScaleMode, 16},
  };
  // The commands come in pairs that share a variable, and the second must replace the first, not
  // add to it: 14702 sets 8, and 14701 must then leave 4, not 12.
  for (const Case& c : modes) {
    DoCommand(c.command);
    EXPECT_EQ(*c.mode, c.value) << c.command;
  }
  // Insert track with notes inserts (a new track has no length yet to fill);
  // the song's first track asks for its tempo and time signature, and
  // Return takes the ones shown.
  tb::StartScript("key return\n", "new song");
  DoCommand(25112);
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_FALSE(NotAvailableCalled("command 25112"));
  // Deleting the selected tracks.
  DoCommand(25111);
  DoCommand(25111);
  ASSERT_EQ(tunewrightTracks.nTracks, 3u);
  // Tracks count from 0: the second and third are selected and deleted together, which leaves the
  // first.
  g_TQSelectedTrack[1] = g_TQSelectedTrack[2] = true;
  DoCommand(13014);
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  // Stop with nothing playing or recording drops the time selection.
  g_TQSelectedTimeStart = 1.0f;
  g_TQSelectedTimeEnd = 2.0f;
  DoCommand(13904);
  // A start and end of -1 together mean that no time is selected.
  EXPECT_EQ(g_TQSelectedTimeStart, -1.0f);
  EXPECT_EQ(g_TQSelectedTimeEnd, -1.0f);
  EXPECT_FALSE(NotAvailableCalled("command 13904"));
  Run("answer-alert 3\nquit\n");
}

TEST_F(ShellRun, TrackCommandsAreEnabledByTheSongsTracks) {
  ASSERT_TRUE(ShellStartUp());
  // The start-up bar lacks the track menus, and the lookups below go through the menu bar, so the
  // wave view's bar is put in its place.
  tb::ClearMenuBar();
  tb::SetMenuBar(tb::GetNewMBar(176));  // the wave view's bar
  // Splits a command into its menu and item, 25313 into menu 253 and item 13, and sends the enable
  // event before reading the item. The state is worked out on that event, so reading it without
  // one would give an old answer.
  auto enabled = [](uint32_t command) {
    tb::MenuRef menu = tb::GetMenuHandle(int16_t(command / 100));
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMenu, tb::kEventMenuEnableItems);
    tb::SetParam(e, tb::kEventParamDirectObject, tb::typeMenuRef, menu);
    Event_Dispatcher(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
    return tb::IsMenuItemEnabled(menu, int16_t(command % 100));
  };
  EXPECT_FALSE(enabled(25313)) << "no track, no score to make";
  EXPECT_TRUE(enabled(25311));
  tb::StartScript("key return\n", "new song");  // the first track's tempo and time signature
  DoCommand(25111);
  EXPECT_TRUE(enabled(25313));
  EXPECT_FALSE(enabled(13013)) << "the only track is deleted through the close of the song";
  DoCommand(25111);
  EXPECT_TRUE(enabled(13013));
  // The inserted tracks hold time in the capture format: inserting the
  // second is a step undo can take back.
  EXPECT_TRUE(enabled(13001)) << "undo takes back the second track";
  Run("answer-alert 3\nquit\n");
}

}  // namespace

namespace {

// Hands a wheel event straight to the score window's handler and returns its status, so a test can
// tell an ignored event from a handled one. The pointer is placed 50 pixels inside the window, and
// the axis is the vertical one in every case; sideways movement comes from Shift alone.
tb::OSStatus SendWheel(int32_t delta, uint32_t modifiers) {
  tb::EventRef e = tb::CreateEvent(tb::kEventClassMouse, tb::kEventMouseWheelMoved);
  RECT r{};
  GetWindowRect(outputWin, &r);
  tb::Point where{int16_t(r.top + 50), int16_t(r.left + 50)};
  tb::SetParam(e, tb::kEventParamMouseLocation, tb::typeQDPoint, where);
  tb::SetParam(e, tb::kEventParamMouseWheelDelta, tb::typeSInt32, delta);
  tb::SetParam(e, tb::kEventParamMouseWheelAxis, tb::typeUInt16, uint16_t(1));
  tb::SetParam(e, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
  tb::OSStatus status = Event_Dispatcher_Output(nullptr, e, nullptr);
  tb::ReleaseEvent(e);
  return status;
}

TEST_F(ScrollingRun, TheWheelScrollsByFortyPixelsOrFourHundredWithOption) {
  // The fixture prepares just the vertical range, so the Shift case needs a horizontal one.
  outputHMax = 2000;
  tb::SetControlMaximum(outputWinData[1], 2000);
  struct Case {
    int32_t delta;
    uint32_t modifiers;
    int32_t* offset;
    int32_t moved;
    const char* shows;
  } cases[] = {
      {-1, 0, &outputVScroll, 40, "down a unit"},
      {-1, tb::optionKey, &outputVScroll, 400, "Option: ten times as far"},
      {-2, tb::shiftKey, &outputHScroll, 80, "Shift: sideways"},
      {1, 0, &outputVScroll, -40, "up a unit"},
  };
  for (const Case& c : cases) {
    // Starting at 500 leaves room both ways: the longest move, 400 with Option, ends at 900, below
    // the limit of 1000, so no limit hides the distance.
    outputVScroll = outputHScroll = 500;
    EXPECT_EQ(SendWheel(c.delta, c.modifiers), tb::noErr) << c.shows;
    EXPECT_EQ(*c.offset, 500 + c.moved) << c.shows;
  }
  EXPECT_EQ(SendWheel(0, tb::cmdKey), tb::eventNotHandledErr) << "no delta, no zoom";
}

TEST_F(ScrollingRun, ClosingAnUnsavedScoreAsksAndCancelKeepsItsWindow) {
  NumPages = 1;
  outputSaved = false;
  // Keeps the window itself, because a successful close puts the placeholder into outputWin and
  // the old window could no longer be checked.
  tb::WindowRef score = outputWin;
  Steps("answer-alert 2\nmenu 25202\nwait-idle 1\n");
  EXPECT_EQ(CountAlerts(131), 1) << "the score's save question";
  EXPECT_EQ(outputWin, score) << "cancelled: the window stays";
  EXPECT_TRUE(tb::IsValidWindowPtr(score));
  // The toolbar is made between the two attempts, so that the close that goes through has a
  // toolbar and a page counter to take away.
  CreateOutputBar();
  AddOutputToolbarButtons(false, false);
  ASSERT_NE(currpageIcon, nullptr) << "the toolbar's page counter";
  Steps("answer-alert 3\nmenu 25202\nwait-idle 1\n");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(outputWin), 1u) << "discarded: closed, back to its placeholder";
  EXPECT_FALSE(tb::IsValidWindowPtr(score));
  EXPECT_EQ(outputBar, nullptr) << "its toolbar went with it";
  EXPECT_EQ(currpageIcon, nullptr) << "and so did the page counter";
  EXPECT_EQ(numpagesIcon, nullptr);
  NumPages = 0;
}

}  // namespace

#include "runtime/dialog_items.h"

namespace {

TEST_F(ShellRun, ShadingAToolbarIconByKeyDisablesItsButton) {
  ASSERT_TRUE(ShellStartUp());
  int help = -1;
  // The button is looked up by its key, the same number Icon_SetShade takes, because its place in
  // the strip may change.
  for (int i = 0; i < mainTBn; ++i)
    if (mainTB[i].key == 6) help = i;
  ASSERT_GE(help, 0);
  Icon_SetShade(mainWin, 6, true);
  EXPECT_EQ(mainTB[help].state, 3);
  // Moves the pointer over the shaded button: it is in state 3, so TBover stays at -1, which means
  // no button.
  CheckButtons(mainWin, mainTB[help].x + 3, mainTB[help].y + 3, 1);
  EXPECT_EQ(TBover, -1) << "a disabled button is not tracked";
  Icon_SetShade(mainWin, 6, false);
  EXPECT_EQ(mainTB[help].state, 0);
  Run("quit\n");
}

}  // namespace

namespace {

// The score toolbar on a window of its own (the score window is the score
// side's), with a score of many pages to turn.
class ScoreToolbarRun : public ShellRun {
 protected:
  void SetUp() override {
    ShellRun::SetUp();
    ASSERT_TRUE(ShellStartUp());
    CreateOutputBar();
    ASSERT_TRUE(outputBar && tb::IsValidWindowPtr(outputBar));
    SetWindowPos(outputBar, 0, 40, 300, 600, kToolbarHeight, 0);
    FW_ShowWindow(outputBar);
    FW_SelectWindow(outputBar);
    AddOutputToolbarButtons(false, false);
    // The page count leaves room for the longest test: its held button turns 28 pages, from 1 to
    // 29, so the last page never cuts the repeat short.
    NumPages = 60;
    CurrentPage = 1;
  }
  void TearDown() override {
    NumPages = CurrentPage = 0;
    // Turning a page claims the idle handler, which would otherwise still be called in the quit
    // below, after the toolbar is gone.
    Event_Release(kEventNull, event_ANY, event_ANYI, PageHandler);
    PageHOn = false;
    FW_DisposeWindow(outputBar);
    outputBar = nullptr;
    outputTBn = 0;
    Run("quit\n");
    ShellRun::TearDown();
  }
  // A mouse event at button index of the score toolbar.
  static tb::OSStatus Mouse(uint32_t kind, int index) {
    // The button's middle is moved from the toolbar's own coordinates to the screen's, since the
    // event carries a global point.
    RECT r{};
    GetWindowRect(outputBar, &r);
    const OWNTB& b = outputTB[index];
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMouse, kind);
    tb::Point where{int16_t(r.top + b.y + b.height / 2), int16_t(r.left + b.x + b.width / 2)};
    tb::SetParam(e, tb::kEventParamMouseLocation, tb::typeQDPoint, where);
    tb::SetParam(e, tb::kEventParamKeyModifiers, tb::typeUInt32, uint32_t(0));
    tb::SetParam(e, tb::kEventParamWindowRef, tb::typeWindowRef, outputBar);  // as the toolbox hands it over
    tb::OSStatus status = Event_Dispatcher_Toolbar(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
    return status;
  }
  static constexpr int kForward = 3;  // the page-forward button's index
};

TEST_F(ScoreToolbarRun, AHeldPageButtonRepeatsFasterTheLongerItIsHeld) {
  ASSERT_EQ(outputTB[kForward].key, 20u);
  EXPECT_EQ(Mouse(tb::kEventMouseDown, kForward), tb::noErr) << "a document toolbar takes its presses";
  ASSERT_TRUE(BeforeAutoRepeat);
  EXPECT_EQ(CurrentPage, 1) << "nothing turns at the press";
  // The idle timer's firings every 5 centiseconds from the press.
  repeatStart = 1000;
  std::vector<int> turns;  // the firings (1 = 5 centiseconds after the press) that turned a page
  for (int firing = 1; firing <= 56; ++firing) {
    const int before = CurrentPage;
    AutoRepeatStep(outputBar, 1000 + 5 * firing);
    if (CurrentPage != before) turns.push_back(firing);
  }
  // Firing 4 comes exactly 20 centiseconds after the press and is not enough; firing 5, at 25,
  // turns the first page.
  std::vector<int> expected{5, 8, 11};  // first after more than 20 cs, then every third firing
  for (int firing = 13; firing <= 51; firing += 2) expected.push_back(firing);  // repeats 4 to 23: every second firing
  for (int firing = 52; firing <= 56; ++firing) expected.push_back(firing);     // from the 24th on: every firing
  EXPECT_EQ(turns, expected);
  const int reached = CurrentPage;
  Mouse(tb::kEventMouseUp, kForward);
  EXPECT_EQ(CurrentPage, reached) << "releasing after it repeated presses nothing more";
  EXPECT_EQ(AutoRepeat, 0);
  EXPECT_EQ(outputTB[kForward].state, 0) << "and the button no longer shows pressed";
}

TEST_F(ScoreToolbarRun, TheStripsAroundTheScoreAreMadeOnceAndBroughtForwardAfterwards) {
  tb::WindowRef bar = outputBar;
  CreateOutputBar();
  EXPECT_EQ(outputBar, bar) << "a second call makes no second toolbar";
  CreateOutimageWin();
  ASSERT_TRUE(outimageWin && tb::IsValidWindowPtr(outimageWin));
  tb::WindowRef strip = outimageWin;
  CreateOutimageWin();
  EXPECT_EQ(outimageWin, strip);
  EXPECT_TRUE(tb::IsWindowVisible(strip));
  // This strip is made by the test alone and TearDown does not know of it, so it is disposed of
  // here.
  FW_DisposeWindow(outimageWin);
  outimageWin = nullptr;
}

TEST_F(ScoreToolbarRun, APageButtonReleasedBeforeItRepeatsTurnsOnePage) {
  Mouse(tb::kEventMouseDown, kForward);
  repeatStart = 1000;
  // Still within the first 20 centiseconds, so nothing repeats and the page is left for the
  // release to turn.
  AutoRepeatStep(outputBar, 1015);  // 15 centiseconds: still waiting
  Mouse(tb::kEventMouseUp, kForward);
  EXPECT_EQ(CurrentPage, 2);
  EXPECT_TRUE(PageHOn) << "the page is loaded once the buttons rest";
  Mouse(tb::kEventMouseDown, kForward - 1);
  Mouse(tb::kEventMouseUp, kForward - 1);
  EXPECT_EQ(CurrentPage, 1) << "and the other one goes back";
  CurrentPage = 1;
  // Already on page 1: a press and release of the back button must not take the page to 0.
  Mouse(tb::kEventMouseDown, kForward - 1);
  Mouse(tb::kEventMouseUp, kForward - 1);
  EXPECT_EQ(CurrentPage, 1) << "not before the first page";
}

}  // namespace

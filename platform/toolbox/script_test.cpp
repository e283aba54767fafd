// The scripted event source on a tiny program: a window with a button, an
// application handler, and a script that clicks, types, answers dialogs,
// drops files, takes a screenshot and quits.
#include "platform/toolbox/script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/alerts.h"
#include "platform/key_state.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/drag.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/nav_dialog.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Runs scripts and file dialogs against a one-window program and checks what reached it. The
// fixture builds the window, controls and handlers afresh for each test and points g_program at
// its own record, where the handlers note commands, opened and dropped files and alert answers. A
// typical test starts a script, turns the event loop until the script has stopped or the loop has
// ended, then compares that record and ScriptError(). Menus, queued answers, probes and the loop
// itself outlive a single test, so setup and teardown have to reset them.
struct Program {
  WindowRef window = nullptr;
  ControlRef play = nullptr, name = nullptr;
  std::vector<uint32_t> commands;
  std::vector<std::string> opened, dropped;
  std::vector<int> answers;  // what the questions of command 78 were answered
  NavReply saved;
};
// The handlers are plain functions that ignore their user data, so they find the running test's
// record here. They do not check for null: it must be set before any event is delivered.
Program* g_program = nullptr;

OSStatus ProgramHandler(EventHandlerCallRef, EventRef e, void*) {
  if (e->eventClass == kEventClassCommand) {
    HICommand cmd;
    GetParam(e, kEventParamDirectObject, typeHICommand, cmd);
    // Noted before the command is carried out, so the record shows the order of arrival even when
    // a dialog or alert then runs inside this handler.
    g_program->commands.push_back(cmd.commandID);
    if (cmd.commandID == 77) {  // "Save…": asks where
      NavDialogOptions o;
      o.formats = {"Wave", "MIDI"};
      // Returns only when the dialog is done, so a scripted answer has to be queued before the
      // command is sent.
      NavRunSaveDialog(o, &g_program->saved);
    }
    if (cmd.commandID == 78) g_program->answers.push_back(Alert_Run(AlertKind::Caution, 130, u"Keep the take?"));
    // The quit command is noted but left unhandled, so that the default handling still gets it.
    return cmd.commandID == kHICommandQuit ? eventNotHandledErr : noErr;
  }
  if (e->eventClass == kEventClassAppleEvent) {
    FourCharCode id = 0;
    GetParam(e, kEventParamAEEventID, typeType, id);
    // Only open-documents is taken here. The quit event falls through to eventNotHandledErr, which
    // leaves ending the loop to the default handler.
    if (id == FourCC("odoc")) {
      g_program->opened = GetEventFileList(e);
      return noErr;
    }
  }
  return eventNotHandledErr;
}

OSStatus Receive(WindowRef, void*, DragRef drag) {
  // Drag items are numbered from 1, hence the loop's bounds.
  for (uint16_t i = 1; i <= CountDragItems(drag); ++i) g_program->dropped.push_back(GetDragItemPath(drag, i));
  return noErr;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEventLoopForTesting();
    DisposeAllWindowsForTesting();
    ResetMenusForTesting();
    g_program = &program;
    // The process id keeps test programs running side by side out of each other's files. Tests
    // within one process share the name, which works because TearDown removes the folder.
    dir = fs::temp_directory_path() / ("tw_script_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Rectangles are left, top, right, bottom. The window's is in global coordinates, the
    // controls' are local to its content: the local point 30, 70 of a click-in step falls in the
    // text field, which spans 20 to 220 across and 60 to 82 down.
    CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, MakeRect(200, 150, 600, 450),
                    &program.window);
    SetWindowTitle(program.window, "Tiny");
    CreatePushButtonControl(program.window, MakeRect(20, 20, 120, 44), "Play", &program.play);
    // A click on the button reaches ProgramHandler as command 42, which is how the tests see that
    // it was pressed.
    SetControlCommandID(program.play, 42);
    CreateEditTextControl(program.window, MakeRect(20, 60, 220, 82), "", false, nullptr, &program.name);
    ShowWindow(program.window);
    EventTypeSpec specs[] = {{kEventClassCommand, kEventCommandProcess}, {kEventClassAppleEvent, kEventAppleEvent}};
    InstallApplicationEventHandler(ProgramHandler, 2, specs, nullptr, &handler);
    // With no window given, the handler serves drops on any window; it has to be removed with the
    // same null window.
    InstallReceiveHandler(Receive, nullptr, nullptr);
  }
  void TearDown() override {
    // Stopped first, so that no step can run against a program that is being taken apart.
    StopScript();
    // A test's probe captures its local variables by reference and must not be asked once they are
    // gone.
    SetCommandEnabledProbe(nullptr);
    Alert_ClearAnswers();
    RemoveEventHandler(handler);
    RemoveReceiveHandler(Receive, nullptr);
    DisposeAllWindowsForTesting();
    ResetEventLoopForTesting();
    fs::remove_all(dir);
  }
  Program program;
  EventHandlerRef handler = nullptr;
  fs::path dir;
};

TEST_F(ScriptTest, ClicksTypesOpensDropsSavesScreenshotsAndQuits) {
  // The menu step refuses a command that no enabled item carries, so "menu 77" needs this item in
  // the menu bar.
  MenuRef file = NewMenu(130, "File");
  AppendMenuItemText(file, "Save…");
  SetMenuItemCommandID(file, 1, 77);
  InsertMenu(file, 0);
  std::string shot = (dir / "screen.png").string();
  std::string win = (dir / "window.png").string();
  std::string target = (dir / "take1.mid").string();
  // The order of steps matters: click-in puts the focus in the text field before the typing, and
  // answer-save is queued before the command whose dialog takes it. The wait lets all of that
  // settle before the pictures are taken.
  StartScript(
      "# a tiny session\n"
      "open /music/a.wav \"/music/b c.wav\"\n"
      "click-control \"Play\"\n"
      "click-in \"Tiny\" 30 70\n"
      "type \"Intro\"\n"
      "drop 300 300 /music/d.wav\n"
      "answer-save " +
          target +
          " 1\n"
          "menu 77\n"
          "wait-idle 2\n"
          "screenshot " +
          shot +
          "\n"
          "screenshot " +
          win +
          " \"Tiny\"\n"
          "quit\n",
      "session");
  // Returns once the script's last step, the quit event, is handled.
  RunApplicationEventLoop();
  EXPECT_EQ(ScriptError(), "");
  EXPECT_EQ(program.opened, (std::vector<std::string>{"/music/a.wav", "/music/b c.wav"}));
  EXPECT_EQ(program.commands, (std::vector<uint32_t>{42, 77})) << "quit came as the quit event";
  EXPECT_EQ(GetControlText(program.name), "Intro");
  EXPECT_EQ(program.dropped, (std::vector<std::string>{"/music/d.wav"}));
  ASSERT_TRUE(program.saved.valid);
  EXPECT_EQ(program.saved.path, target);
  // Format indexes count from 0, so 1 is "MIDI" in the handler's list.
  EXPECT_EQ(program.saved.format, 1);
  ASSERT_TRUE(fs::exists(shot));
  ASSERT_TRUE(fs::exists(win));
  EXPECT_GT(fs::file_size(shot), fs::file_size(win)) << "the whole screen is bigger";
  // What was drawn: the window's face inside its content, the desktop outside.
  GrafPtr screen = ComposeScreen();
  // Global 400, 400 is local 200, 250, below both controls; 50, 600 is left of the window and
  // below it.
  uint32_t inside = GetBufferPixel(screen, 400, 400);
  uint32_t outside = GetBufferPixel(screen, 50, 600);
  EXPECT_NE(inside, outside);
}

TEST_F(ScriptTest, AFailingStepStopsTheScriptWithItsLine) {
  StartScript("click-control \"Play\"\nclick-control \"Nothing\"\nclick-control \"Play\"\n", "bad");
  // Until the script has stopped, however busy the machine.
  while (ScriptRunning()) RunCurrentEventLoop(0.05);
  // One more turn of the loop delivers what the last steps may have left in the queue.
  RunCurrentEventLoop(0.05);
  // A message is the script's name, the line counted from 1, and the reason.
  EXPECT_EQ(ScriptError(), "bad:2: no visible control \"Nothing\"");
  EXPECT_EQ(program.commands, (std::vector<uint32_t>{42})) << "the step after the failure did not run";
  EXPECT_FALSE(ScriptRunning());
  StartScript("frobnicate 1 2\n", "unknown");
  while (ScriptRunning()) RunCurrentEventLoop(0.05);
  EXPECT_EQ(ScriptError(), "unknown:1: unknown step \"frobnicate\"");
  setenv("TW_SCRIPT", (dir / "missing.txt").c_str(), 1);
  std::string error;
  // A missing file is reported at once by the return value and the error text, before any step
  // runs.
  EXPECT_FALSE(StartScriptFromEnvironment(&error));
  EXPECT_NE(error.find("missing.txt"), std::string::npos);
  // The environment belongs to the whole process, so the variable must not stay set for later
  // tests.
  unsetenv("TW_SCRIPT");
  EXPECT_TRUE(StartScriptFromEnvironment(&error)) << "no script is no error";
}

TEST_F(ScriptTest, AFailingStepEndsTheApplicationLoop) {
  // A repeating timer keeps the loop busy, as a program's idle timer does:
  // only the failure can end it, the quit step after it never runs.
  int ticks = 0;
  InstallEventLoopTimer(0.01, 0.01, [&](EventLoopTimerRef) { ++ticks; });
  // The wait gives the timer time to fire before the failure, which the check on ticks relies on.
  StartScript("wait 0.05\nclick-in \"Nowhere\" 1 1\nquit\n", "stuck");
  // That this call returns at all is half of the test: if the failure did not end the loop, it
  // would hang here.
  RunApplicationEventLoop();
  EXPECT_EQ(ScriptError(), "stuck:2: no visible window titled \"Nowhere\"");
  EXPECT_GT(ticks, 0);
}

TEST_F(ScriptTest, AnAlertAnswerThatNoAlertTookByTheNextStepIsDropped) {
  // Command 78 asks a question; "Ask" is its item.
  MenuRef take = NewMenu(131, "Take");
  AppendMenuItemText(take, "Ask");
  SetMenuItemCommandID(take, 1, 78);
  InsertMenu(take, 0);
  // Without a presenter no alert is shown, and each takes a queued answer or else its default
  // button.
  Alert_SetPresenter(nullptr);
  Alert_ClearAnswers();
  const struct {
    const char* name;
    const char* script;
    std::vector<int> answers;  // what the questions got
    bool warned;
  } cases[] = {
      {"taken by the step after it", "answer-alert 2\nmenu 78\n", {2}, false},
      // A stray answer must not answer the unrelated question that comes
      // two steps later: that one gets its default button.
      {"not taken by the next step", "answer-alert 3\nwait 0.01\nmenu 78\n", {1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the answers of the case before must be cleared.
    program.answers.clear();
    // The warning is only printed, not kept in ScriptError(), so the standard error is captured.
    // Each capture has to be fetched before the next begins.
    testing::internal::CaptureStderr();
    StartScript(c.script, "answers");
    while (ScriptRunning()) RunCurrentEventLoop(0.01);
    RunCurrentEventLoop(0.02);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ScriptError(), "");
    EXPECT_EQ(program.answers, c.answers);
    EXPECT_EQ(said.find("no alert came for the answer") != std::string::npos, c.warned) << said;
    // Asked directly, with no script: a leftover answer would come back here instead of the
    // default, 1.
    EXPECT_EQ(Alert_Run(AlertKind::Note, 0, u"Later"), 1) << "nothing is left queued for a later alert";
  }
}

TEST_F(ScriptTest, ACommandOnNoMenuIsSentWhenTheProgramSaysItsButtonIsEnabled) {
  // Command 90 lives only on a toolbar of the program's own: the program
  // answers whether its button is there and enabled.
  bool buttonEnabled = false;
  // SetUp has emptied the menu bar, so this probe alone decides. It reads buttonEnabled by
  // reference, so changing the variable later changes its reply.
  SetCommandEnabledProbe([&](uint32_t command) { return command == 90 && buttonEnabled; });
  StartScript("menu 90\n", "toolbar");
  while (ScriptRunning()) RunCurrentEventLoop(0.01);
  EXPECT_EQ(ScriptError(), "toolbar:1: menu command 90 is not there or not enabled");
  buttonEnabled = true;
  StartScript("menu 90\nmenu 91\n", "toolbar");
  while (ScriptRunning()) RunCurrentEventLoop(0.01);
  // Command 90 appears once: the refused first attempt sent nothing.
  EXPECT_EQ(program.commands, (std::vector<uint32_t>{90}));
  EXPECT_EQ(ScriptError(), "toolbar:2: menu command 91 is not there or not enabled");
}

TEST_F(ScriptTest, AnIdleWaitSeesOutTheWorkABusyProbeReports) {
  // Work on another thread, as an analysis is: the queue stays empty while
  // it runs, but wait-idle waits until the probe says it has ended.
  std::atomic<bool> working{true};
  // The 300 ms are far longer than the script would need without waiting, and far shorter than the
  // 5 seconds it allows, so only the probe can hold back the click.
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    working = false;
  });
  const int probe = AddBusyProbe([&] { return working.load(); });
  EXPECT_FALSE(EventLoopIdle());
  StartScript("wait-idle 5\nclick-control \"Play\"\n", "busy");
  while (ScriptRunning()) RunCurrentEventLoop(0.01);
  EXPECT_FALSE(working) << "the click came after the work";
  EXPECT_EQ(program.commands, (std::vector<uint32_t>{42}));
  // The thread uses a local variable by reference, so it must be joined before the test returns.
  worker.join();
  RemoveBusyProbe(probe);
  // Set again on purpose: if the removed probe were still asked, the loop would count as busy.
  working = true;
  EXPECT_TRUE(EventLoopIdle()) << "a removed probe is not asked";
}

// What a window saw of the mouse: each event's kind, place, time and
// whether shift was held as the key state reads it.
struct MouseSeen {
  uint32_t kind;
  Point where;
  // Read when the handler runs, so it tells when the event was delivered, not when it was posted.
  double time;
  bool shift;
};
// Non-null only while RecordMouse is installed; the handler uses it unchecked.
std::vector<MouseSeen>* g_mouseSeen = nullptr;

OSStatus RecordMouse(EventHandlerCallRef, EventRef e, void*) {
  Point p{};
  GetParam(e, kEventParamMouseLocation, typeQDPoint, p);
  g_mouseSeen->push_back({GetEventKind(e), p, GetCurrentEventTime(), keystate::IsKeyDown(keystate::kKeyShift)});
  // Claims the event as handled, so a press recorded here starts nothing else in the window.
  return noErr;
}

TEST_F(ScriptTest, ADragMovesAtAHandsPaceAndTheNextStepWaitsForIt) {
  std::vector<MouseSeen> seen;
  g_mouseSeen = &seen;
  const EventTypeSpec mouse[] = {
      {kEventClassMouse, kEventMouseDown}, {kEventClassMouse, kEventMouseDragged}, {kEventClassMouse, kEventMouseUp}};
  EventHandlerRef recorder = nullptr;
  InstallWindowEventHandler(program.window, RecordMouse, 3, mouse, nullptr, &recorder);
  // Both places lie in the window's content but off its controls. The drag goes straight down, so
  // only v changes.
  StartScript("drag 300 300 300 360 shift\nclick 420 320\n", "drag");
  while (ScriptRunning()) RunCurrentEventLoop(0.05);
  RunCurrentEventLoop(0.05);
  RemoveEventHandler(recorder);
  g_mouseSeen = nullptr;
  EXPECT_EQ(ScriptError(), "");

  // The least possible is a press, one move, a release, and the click's press and release.
  // Checking it first keeps the subtraction of 3 below from wrapping round.
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.front().kind, uint32_t(kEventMouseDown));
  EXPECT_EQ(seen.front().where.v, 300);
  const size_t up = seen.size() - 3;  // the click's down and up follow the release
  ASSERT_EQ(seen[up].kind, uint32_t(kEventMouseUp));
  EXPECT_EQ(seen[up].where.v, 360);
  EXPECT_EQ(seen[up + 1].where.h, 420) << "the click after the drag came after its release";
  // The moves sit at indexes 1 to up - 1, so up - 1 is their number. Sixty pixels at about 6 each
  // make some 10 moves; 8 leaves room for rounding.
  EXPECT_GE(up - 1, 8u) << "sixty pixels in steps of a few";
  for (size_t i = 1; i < up; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].kind, uint32_t(kEventMouseDragged));
    EXPECT_GT(seen[i].where.v, seen[i - 1].where.v) << "every move goes on";
    // Well below the 100 ms pace, because a late delivery on a busy machine can bring the next
    // move closer to it.
    EXPECT_GE(seen[i].time - seen[i - 1].time, 0.02) << "moves come apart in time, not all at once";
    EXPECT_TRUE(seen[i].shift) << "the step's modifier is held throughout";
  }
  EXPECT_EQ(seen[up - 1].where.v, 360) << "the last move reaches the end";
  EXPECT_FALSE(seen[up + 1].shift) << "the next step lets go of it";
}

TEST_F(ScriptTest, OpenDialogListsAFolderAndIsAnsweredByClicks) {
  // The text file is there to be filtered out: if it were listed, the extension filter would have
  // failed.
  for (const char* f : {"b.wav", "a.wav", "notes.txt"}) std::ofstream(dir / f) << "x";
  fs::create_directories(dir / "sub");
  NavDialogOptions o;
  o.folder = dir.string();
  o.extensions = {"wav"};
  NavReply reply;
  // The list shows "sub/", "a.wav", "b.wav": click the second row, then Open.
  // (Needs the dialog's resources; without them the dialog reports failure.)
  StartScript("wait 0.05\n", "idle");
  // An interval of 0 makes the timer fire once. It is installed beforehand because the dialog call
  // blocks, and fires from the loop that the dialog runs.
  InstallEventLoopTimer(0.01, 0, [&](EventLoopTimerRef) {
    DialogRef d = FrontDialog();
    if (!d) return;
    ControlRef list = nullptr;
    GetDialogItemAsControl(d, kNavItemList, &list);
    ControlRef ok = nullptr;
    GetDialogItemAsControl(d, kNavItemOK, &ok);
    if (!list || !ok) return;
    WindowRef w = GetDialogWindow(d);
    // Rows are 16 pixels high, so top + 16 + 8 is the middle of the second one.
    PostClick(LocalToGlobal(w, Point{int16_t(list->bounds.top + 16 + 8), int16_t(list->bounds.left + 10)}));
    PostClick(LocalToGlobal(w, Point{int16_t(ok->bounds.top + 5), int16_t(ok->bounds.left + 5)}));
  });
  bool chosen = NavRunOpenDialog(o, &reply);
  // Asked only after the attempt: without the resource the dialog could not open, and the test is
  // skipped rather than failed.
  if (!GetNewDialog(kNavOpenDialogId)) GTEST_SKIP() << "the open dialog's resource is not there";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(reply.path, (dir / "a.wav").string());
  // Headless with nothing to answer: cancelled.
  EXPECT_FALSE(NavRunOpenDialog(o, &reply));
  EXPECT_FALSE(reply.valid);
  // A queued cancel and a queued path.
  NavQueueAnswer(NavAnswer{true, "", 0, {}});
  EXPECT_FALSE(NavRunOpenDialog(o, &reply));
  NavQueueAnswer(NavAnswer{false, (dir / "b.wav").string(), 0, {}});
  EXPECT_TRUE(NavRunOpenDialog(o, &reply));
  EXPECT_EQ(reply.path, (dir / "b.wav").string());
}

TEST_F(ScriptTest, OpenDialogListsAgainForTheChosenTypeAndTakesSeveralFiles) {
  for (const char* f : {"a.wav", "b.mid", "c.wav", "d.mid"}) std::ofstream(dir / f) << "x";
  NavDialogOptions o;
  o.folder = dir.string();
  o.formats = {"Waves", "MIDI files"};
  o.multiple = true;
  std::vector<int> asked;
  // Stands in for a program's own file filter and notes each format it is asked about, which shows
  // whether the list was built again.
  o.show = [&](const std::string& path, int format) {
    asked.push_back(format);
    return fs::path(path).extension() == (format == 0 ? ".wav" : ".mid");
  };
  NavReply reply;
  // Choose "MIDI files" in the pop-up (a drag one item down), then click
  // the first row and command-click the second, then Open.
  StartScript("wait 0.05\n", "idle");
  InstallEventLoopTimer(0.01, 0, [&](EventLoopTimerRef) {
    DialogRef d = FrontDialog();
    if (!d) return;
    ControlRef list = nullptr, ok = nullptr, popup = nullptr;
    GetDialogItemAsControl(d, kNavItemList, &list);
    GetDialogItemAsControl(d, kNavItemOK, &ok);
    GetDialogItemAsControl(d, kNavItemFormat, &popup);
    // The timer fires only once, so if a control is missing nothing is clicked.
    if (!list || !ok || !popup) return;
    WindowRef w = GetDialogWindow(d);
    Point at = LocalToGlobal(w, Point{int16_t(popup->bounds.top + 5), int16_t(popup->bounds.left + 10)});
    // The whole gesture and the clicks after it are queued together. They rely on the dialog
    // taking them in order, so that the list already shows the new type when its rows are clicked.
    PostDrag(at, Point{int16_t(at.v + 20), at.h});
    PostClick(LocalToGlobal(w, Point{int16_t(list->bounds.top + 8), int16_t(list->bounds.left + 10)}));
    // The command key adds this row to the selection; a plain click would replace the first one.
    PostClick(LocalToGlobal(w, Point{int16_t(list->bounds.top + 16 + 8), int16_t(list->bounds.left + 10)}), cmdKey);
    PostClick(LocalToGlobal(w, Point{int16_t(ok->bounds.top + 5), int16_t(ok->bounds.left + 5)}));
  });
  bool chosen = NavRunOpenDialog(o, &reply);
  if (!GetNewDialog(kNavOpenDialogId)) GTEST_SKIP() << "the open dialog's resource is not there";
  ASSERT_TRUE(chosen);
  EXPECT_EQ(reply.format, 1);
  EXPECT_EQ(reply.paths, (std::vector<std::string>{(dir / "b.mid").string(), (dir / "d.mid").string()}));
  EXPECT_EQ(reply.path, (dir / "b.mid").string());
  EXPECT_NE(std::find(asked.begin(), asked.end(), 1), asked.end()) << "listed again for the new type";

  // A scripted answer names several files; a trailing number is the type.
  StartScript("answer-open /m/x.wav /m/y.wav 1\nanswer-save /m/z.wav /m/w.wav\n", "answers");
  while (ScriptRunning()) RunCurrentEventLoop(0.05);
  // The answers outlive the script that queued them; the two calls below take them, the open
  // dialog first and then the save dialog.
  EXPECT_EQ(ScriptError(), "");
  ASSERT_TRUE(NavRunOpenDialog(o, &reply));
  EXPECT_EQ(reply.paths, (std::vector<std::string>{"/m/x.wav", "/m/y.wav"}));
  EXPECT_EQ(reply.format, 1);
  ASSERT_TRUE(NavRunSaveDialog(o, &reply));
  EXPECT_EQ(reply.path, "/m/z.wav") << "a save takes one path";
}

}  // namespace
}  // namespace tb

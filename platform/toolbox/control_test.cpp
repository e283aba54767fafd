// Controls driven by synthetic clicks and keys through the event loop, as a
// user's input reaches them.
#include "platform/toolbox/control.h"

#include <gtest/gtest.h>

#include "platform/toolbox/control_list.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/pasteboard.h"
#include "platform/toolbox/script_events.h"
#include "platform/toolbox/window.h"

namespace tb {
namespace {

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEventLoopForTesting();
    DisposeAllWindowsForTesting();
    ASSERT_EQ(
        CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, MakeRect(100, 100, 500, 400), &win),
        noErr);
    ShowWindow(win);
    SelectWindow(win);
  }
  void TearDown() override {
    DisposeAllWindowsForTesting();
    ResetEventLoopForTesting();
  }
  // A global point at local (h, v) of the window.
  Point At(int h, int v) { return LocalToGlobal(win, Point{int16_t(v), int16_t(h)}); }
  void Run() { RunCurrentEventLoop(0); }
  WindowRef win = nullptr;
};

std::vector<std::pair<ControlRef, ControlPartCode>> g_actions;
void RecordAction(ControlRef c, ControlPartCode part) { g_actions.push_back({c, part}); }

TEST_F(ControlTest, ClicksToggleCheckBoxesAndSetRadioButtons) {
  ControlRef check = nullptr, radio = nullptr, button = nullptr;
  CreateCheckBoxControl(win, MakeRect(10, 10, 150, 30), "Loop", 0, true, &check);
  CreateRadioButtonControl(win, MakeRect(10, 40, 150, 60), "Bars", 0, true, &radio);
  CreatePushButtonControl(win, MakeRect(10, 70, 90, 90), "Go", &button);
  SetControlCommandID(button, 4242);
  static uint32_t seen = 0;
  seen = 0;
  EventTypeSpec spec{kEventClassCommand, kEventCommandProcess};
  EventHandlerRef h = nullptr;
  InstallApplicationEventHandler(
      [](EventHandlerCallRef, EventRef e, void*) -> OSStatus {
        HICommand cmd;
        GetParam(e, kEventParamDirectObject, typeHICommand, cmd);
        seen = cmd.commandID;
        return noErr;
      },
      1, &spec, nullptr, &h);

  PostClick(At(15, 20));
  Run();
  EXPECT_EQ(GetControlValue(check), 1);
  PostClick(At(15, 20));
  Run();
  EXPECT_EQ(GetControlValue(check), 0) << "a second click unticks";
  PostClick(At(15, 50));
  PostClick(At(15, 50));
  Run();
  EXPECT_EQ(GetControlValue(radio), 1) << "a radio button stays on";
  // Pressing a button and letting go outside does nothing.
  PostMouseDown(At(20, 80));
  PostMouseUp(At(300, 200));
  Run();
  EXPECT_EQ(seen, 0u);
  PostClick(At(20, 80));
  Run();
  EXPECT_EQ(seen, 4242u);
  // An inactive control takes no clicks.
  DeactivateControl(check);
  PostClick(At(15, 20));
  Run();
  EXPECT_EQ(GetControlValue(check), 0);
  RemoveEventHandler(h);
}

TEST_F(ControlTest, ScrollBarPartsAndLiveThumbTracking) {
  // A vertical bar 15 wide and 200 high: arrows of 15, a track of 170.
  ControlRef bar = nullptr;
  CreateScrollBarControl(win, MakeRect(300, 0, 315, 200), 50, 0, 100, 10, true, nullptr, &bar);
  struct Case {
    const char* what;
    int v;
    ControlPartCode part;
    int32_t after;
  } cases[] = {
      {"up arrow steps by one", 5, kControlUpButtonPart, 49},
      {"down arrow steps by one", 195, kControlDownButtonPart, 51},
      {"track above the thumb pages up", 20, kControlPageUpPart, 40},
      {"track below the thumb pages down", 175, kControlPageDownPart, 60},
  };
  for (const Case& c : cases) {
    SetControlValue(bar, 50);
    EXPECT_EQ(TestControl(bar, Point{int16_t(c.v), 307}), c.part) << c.what;
    PostClick(At(307, c.v));
    Run();
    EXPECT_EQ(GetControlValue(bar), c.after) << c.what;
  }
  // The thumb, dragged with an action procedure: the value follows live and
  // the action hears the indicator part on every change.
  SetControlValue(bar, 0);
  SetControlAction(bar, RecordAction);
  g_actions.clear();
  Point thumb{20, 307};
  ASSERT_EQ(TestControl(bar, thumb), kControlIndicatorPart);
  PostDrag(At(307, 20), At(307, 400), 0, 5);
  Run();
  EXPECT_EQ(GetControlValue(bar), 100) << "dragged past the end: clamped to the maximum";
  ASSERT_FALSE(g_actions.empty());
  for (auto& [c, part] : g_actions) EXPECT_EQ(part, kControlIndicatorPart);
  // With the maximum at the minimum there is no thumb and nothing to page.
  SetControlMaximum(bar, 0);
  EXPECT_EQ(TestControl(bar, Point{100, 307}), kControlNoPart);
}

TEST_F(ControlTest, EditTextTypingFilterSelectionAndClipboard) {
  ControlRef edit = nullptr, other = nullptr;
  CreateEditTextControl(win, MakeRect(10, 10, 200, 30), "", false, nullptr, &edit);
  CreateEditTextControl(win, MakeRect(10, 40, 200, 60), "second", false, nullptr, &other);
  PostClick(At(50, 20));
  PostText("12a3é");
  Run();
  EXPECT_EQ(GetControlText(edit), "12a3é");
  // A filter that lets only digits through.
  ControlKeyFilterProcPtr digits = [](ControlRef, int16_t*, int16_t* ch, uint32_t*) {
    return (*ch >= '0' && *ch <= '9') || *ch < 32 ? kControlKeyFilterPassKey : kControlKeyFilterBlockKey;
  };
  SetControlData(edit, kControlEditTextPart, kControlKeyFilterTag, sizeof digits, &digits);
  PostText("4b5");
  PostKey(kVKDelete, 8);  // backspace removes the 5
  Run();
  EXPECT_EQ(GetControlText(edit), "12a3é4");
  // Shift-left twice selects "é4"; Command-X cuts it to the pasteboard.
  PostKey(kVKLeftArrow, 28, shiftKey);
  PostKey(kVKLeftArrow, 28, shiftKey);
  PostKey(7, 'x', cmdKey);
  Run();
  EXPECT_EQ(GetControlText(edit), "12a3");
  std::string clip;
  ASSERT_TRUE(PasteboardCopyText(clip));
  EXPECT_EQ(clip, "é4");
  // Tab moves the focus on, selecting all of the next field's text.
  PostKey(kVKTab, 9);
  PostText("z");
  Run();
  ControlRef focus = nullptr;
  GetKeyboardFocus(win, &focus);
  EXPECT_EQ(focus, other);
  EXPECT_EQ(GetControlText(other), "z");
}

TEST_F(ControlTest, ListBoxClicksKeysAndScrolling) {
  ListRef list = nullptr;
  // 100 high with 20-pixel rows: five rows show.
  ASSERT_EQ(CreateListBoxControl(win, MakeRect(10, 10, 210, 110), 1, 20, true, &list), noErr);
  LAddRow(8, 0, list);
  for (int i = 0; i < 8; ++i) LSetCell("row " + std::to_string(i), Cell{int16_t(i), 0}, list);
  EXPECT_EQ(LVisibleRows(list), 5);
  PostClick(At(50, 35));  // second row
  Run();
  Cell c{0, 0};
  ASSERT_TRUE(LGetSelect(true, &c, list));
  EXPECT_EQ(c.v, 1);
  // Down arrows move the selection; past the last visible row it scrolls.
  for (int i = 0; i < 5; ++i) PostKey(kVKDownArrow, 31);
  Run();
  c = Cell{0, 0};
  ASSERT_TRUE(LGetSelect(true, &c, list));
  EXPECT_EQ(c.v, 6);
  EXPECT_EQ(list->list->topRow, 2);
  for (int i = 0; i < 3; ++i) PostKey(kVKDownArrow, 31);
  Run();
  c = Cell{0, 0};
  LGetSelect(true, &c, list);
  EXPECT_EQ(c.v, 7) << "stops at the last row";
  // Double click on a cell is reported.
  Point cell = At(50, 15);
  EXPECT_FALSE(LClick(GlobalToLocal(win, cell), 0, list));
  EXPECT_TRUE(LClick(GlobalToLocal(win, cell), 0, list));
  LDelRow(0, 0, list);
  EXPECT_EQ(LRowCount(list), 0);
  EXPECT_FALSE(LGetSelect(true, &c, list));
}

TEST_F(ControlTest, LittleArrowsAndPopupFromMenuResource) {
  ControlRef arrows = nullptr;
  CreateLittleArrowsControl(win, MakeRect(10, 10, 23, 32), 5, 0, 6, 2, &arrows);
  PostClick(At(15, 12));  // upper half: up
  Run();
  EXPECT_EQ(GetControlValue(arrows), 6) << "kept within the maximum";
  PostClick(At(15, 30));
  Run();
  EXPECT_EQ(GetControlValue(arrows), 4);

  MenuRef m = NewMenu(9301, "Formats");
  AppendMenuItemText(m, "WAV");
  AppendMenuItemText(m, "AIFF");
  AppendMenuItemText(m, "MIDI");
  InsertMenu(m, -1);
  ControlRef popup = nullptr;
  CreatePopupButtonControl(win, MakeRect(50, 10, 200, 30), "", 9301, &popup);
  EXPECT_EQ(GetControlMaximum(popup), 3);
  // Press on the pop-up, let go over the third item of the open menu.
  Point press = At(60, 20);
  PostMouseDown(press);
  PostMouseUp(Point{int16_t(press.v + 40), int16_t(press.h + 20)});
  Run();
  EXPECT_EQ(GetControlValue(popup), 3);
  ResetMenusForTesting();
}

TEST_F(ControlTest, ProgressAndValuesStayInRange) {
  ControlRef p = nullptr;
  CreateProgressBarControl(win, MakeRect(10, 10, 210, 22), 0, 0, 50, false, &p);
  SetControlValue(p, 70);
  EXPECT_EQ(GetControlValue(p), 50);
  SetControlMaximum(p, 20);
  EXPECT_EQ(GetControlValue(p), 20);
  SetControlMinimum(p, 30);
  EXPECT_EQ(GetControlValue(p), 30);
  EXPECT_EQ(GetControlMaximum(p), 30);
  DisposeControl(p);
  EXPECT_FALSE(IsValidControlHandle(p));
  SetControlValue(p, 5);  // a disposed control is ignored, not touched
}

}  // namespace
}  // namespace tb

// Dialogs built from resources and answered by synthetic input, and alerts
// with their parameter texts.
#include "platform/toolbox/dialog.h"

#include <gtest/gtest.h>

#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/script_events.h"

namespace tb {
namespace {

const char* kDialogs = R"(
DLOG 9200 "Bars" 100 100 260 420 movable-modal ditl=9200 center
end
DITL 9200
  button 120 220 140 300 "OK"
  button 120 120 140 200 "Cancel"
  static  10  10  30 300 "Number of bars:"
  edit    40  10  60 100 "4" ref=272
  check   70  10  90 200 "Insert at the end" value=1
  static 100  10 115 100 "note" disabled
end
ALRT 9129 0 0 120 400 ditl=9129 stop
end
DITL 9129
  button 80 300 100 380 "OK"
  button 80 200 100 280 "Cancel"
  static 10 60 60 380 "Could not open ^0 (^1)."
end
)";

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added again whenever another test has unloaded the resources.
    ResRawBlock present;
    if (!Res_GetBlock("DLOG", 9200, present)) {
      RegisterDialogResourceTypes();
      std::vector<std::string> errors;
      Res_LoadText(kDialogs, "dialog_test", &errors);
      ASSERT_TRUE(errors.empty()) << errors[0];
    }
    ResetEventLoopForTesting();
    DisposeAllWindowsForTesting();
  }
  void TearDown() override {
    DisposeAllWindowsForTesting();
    ResetEventLoopForTesting();
  }
  Point At(DialogRef d, int16_t item, int dh = 5, int dv = 5) {
    Rect r;
    GetDialogItem(d, item, nullptr, nullptr, &r);
    return LocalToGlobal(GetDialogWindow(d), Point{int16_t(r.top + dv), int16_t(r.left + dh)});
  }
};

TEST_F(DialogTest, ItemsFromResourceByNumber) {
  DialogRef d = GetNewDialog(9200);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(CountDITL(d), 6);
  int16_t kind = 0;
  ControlRef c = nullptr;
  Rect r;
  GetDialogItem(d, 4, &kind, &c, &r);
  EXPECT_EQ(kind, kEditTextDialogItem);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(GetControlReference(c), 272);
  EXPECT_EQ(r, MakeRect(10, 40, 100, 60));
  GetDialogItem(d, 6, &kind, &c, nullptr);
  EXPECT_EQ(kind, kStaticTextDialogItem | kItemDisableBit);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(GetDialogItemText(d, 3), "Number of bars:");
  EXPECT_EQ(GetDialogItemText(d, 4), "4");
  ControlRef check = nullptr;
  ASSERT_EQ(GetDialogItemAsControl(d, 5, &check), noErr);
  EXPECT_EQ(GetControlValue(check), 1);
  EXPECT_NE(GetDialogItemAsControl(d, 3, &check), noErr);
  // Out-of-range numbers are ignored.
  GetDialogItem(d, 7, &kind, &c, &r);
  EXPECT_EQ(kind, 0);
  SetDialogItemText(d, 0, "x");
  HideDialogItem(d, 3);
  GetDialogItem(d, 3, nullptr, nullptr, &r);
  EXPECT_GT(r.left, 8192);
  ShowDialogItem(d, 3);
  GetDialogItem(d, 3, nullptr, nullptr, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(GetNewDialog(9299), nullptr) << "no such dialog";
  DisposeDialog(d);
}

TEST_F(DialogTest, ModalDialogAnsweredByTypingAndClicks) {
  DialogRef d = GetNewDialog(9200);
  ASSERT_NE(d, nullptr);
  ShowWindow(GetDialogWindow(d));
  // The edit field has the focus with its text selected: typing replaces it.
  PostText("12");
  PostClick(At(d, 5));  // untick the check box
  PostClick(At(d, 6));  // a disabled item does not answer
  PostKey(kVKReturn, 13);
  std::vector<int16_t> hits;
  int16_t hit = 0;
  do {
    ModalDialog(nullptr, &hit);
    hits.push_back(hit);
  } while (hit != 1 && hit != 2 && hits.size() < 10);
  EXPECT_EQ(hits.back(), 1) << "Return chooses the default item";
  EXPECT_EQ(GetDialogItemText(d, 4), "12");
  ControlRef check = nullptr;
  GetDialogItemAsControl(d, 5, &check);
  EXPECT_EQ(GetControlValue(check), 0);
  for (int16_t h : hits) EXPECT_NE(h, 6);

  // Escape and Command-period answer the cancel item; a filter sees keys first.
  PostKey(kVKEscape, 27);
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 2);
  PostKey(47, '.', cmdKey);
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 2);
  PostKey(kVKReturn, 13);
  ModalDialog(
      [](DialogRef, EventRecord* e, int16_t* item) {
        if (e->what != keyDown) return false;
        *item = 5;
        return true;
      },
      &hit);
  EXPECT_EQ(hit, 5);
  // Headless with nothing more to come, the dialog is cancelled.
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 2);
  DisposeDialog(d);
}

TEST_F(DialogTest, AlertsSubstituteParametersAndTakeAnswers) {
  ParamText("song.wav", "no such file");
  static std::string shown;
  static bool posted;  // the filter is a plain function: its state lives here
  shown.clear();
  posted = false;
  QueueAlertAnswer(2);
  EXPECT_EQ(Alert(9129, nullptr), 2);
  // Answered by a click on its first button: the filter sees the text.
  PostClick(Point{0, 0});  // on the desktop: beeps, is ignored
  int16_t answer = Alert(9129, [](DialogRef d, EventRecord* e, int16_t*) {
    if (shown.empty()) shown = GetDialogItemText(d, 3);
    if (e->what == nullEvent || e->what == updateEvt) {
      Rect r;
      GetDialogItem(d, 1, nullptr, nullptr, &r);
      if (!posted) {
        posted = true;
        PostClick(LocalToGlobal(GetDialogWindow(d), Point{int16_t(r.top + 4), int16_t(r.left + 4)}));
      }
    }
    return false;
  });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(shown, "Could not open song.wav (no such file).");
  EXPECT_EQ(Alert(9999, nullptr), -1) << "a missing alert";
  EXPECT_TRUE(GetWindowList().empty()) << "alerts leave no window behind";
}

}  // namespace
}  // namespace tb

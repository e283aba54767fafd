// The modal dialogs' event filter on a small dialog of two text fields:
// keys that choose the default and cancel buttons (with the button shown
// pressed meanwhile), Tab between the fields, and the frame drawn around
// the one field of the resolution and scan-name dialogs.
#include <gtest/gtest.h>

#include <vector>

#include "platform/resources.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/port.h"
#include "runtime/dialog_items.h"
#include "runtime/managed_windows.h"
#include "shell/shell.h"

namespace {

// Items are numbered from 1 in the order listed: OK 1, Cancel 2, the fields 3, 4 and 7. The two
// static texts take 5 and 6, so the last field lands on 7, the item the filter frames for dpiDlg.
// Adding, removing or moving a line shifts these numbers and breaks the tests.
const char* kFieldsDialog = R"(
DLOG 9300 "Resolution" 100 100 260 420 movable-modal ditl=9300
end
DITL 9300
  button 120 220 140 300 "OK"
  button 120 120 140 200 "Cancel"
  edit    20  20  40 120 "300" ref=272
  edit    50  20  70 120 "600" ref=272
  static  80  20 100 300 "Dots per inch"
  static 100  20 115 300 "spare"
  edit    20 160  40 260 "72" ref=272
end
)";

class ModalFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    ResRawBlock present;
    // Resources outlive a single test, so the text is loaded just once per process; later tests
    // find the DLOG and skip this.
    if (!Res_GetBlock("DLOG", 9300, present)) {
      tb::RegisterDialogResourceTypes();
      std::vector<std::string> errors;
      Res_LoadText(kFieldsDialog, "idle_test", &errors);
      ASSERT_TRUE(errors.empty()) << errors[0];
    }
    tb::ResetEventLoopForTesting();
    ASSERT_EQ(FW_GetNewDialog(&dialog, 9300, nullptr, true), tb::noErr);
    ASSERT_NE(dialog, nullptr);
    tb::ShowWindow(tb::GetDialogWindow(dialog));
    // Each flash is heard instead of waited for, with the button's look
    // at that moment.
    tb::SetDelayObserverForTesting([this](uint32_t ticks) {
      tb::ControlRef ok = nullptr, cancel = nullptr;
      tb::GetDialogItemAsControl(dialog, 1, &ok);
      tb::GetDialogItemAsControl(dialog, 2, &cancel);
      // FlashItem calls Delay between setting the hilite to 10 and setting it back to 0, so this
      // catches the button while pressed.
      flashes.push_back({ticks, ok->hilite, cancel->hilite});
    });
  }
  void TearDown() override {
    // The observer holds this fixture's address and must be gone before the fixture is destroyed.
    tb::SetDelayObserverForTesting(nullptr);
    // These globals may point at the dialog about to be disposed, and the Tab test switches
    // usingSysX off; both would leak into the next test.
    dpiDlg = scannameDlg = nullptr;
    usingSysX = true;
    FW_DisposeDialog(dialog);
  }
  tb::EventRecord Key(char c, uint32_t modifiers = 0) {
    tb::EventRecord e;
    e.what = tb::keyDown;
    // The filter reads the character from the low byte; the cast keeps a negative char from
    // filling the higher bits.
    e.message = uint8_t(c);
    e.modifiers = uint16_t(modifiers);
    return e;
  }
  tb::ControlRef Focus() {
    tb::ControlRef focus = nullptr;
    tb::GetKeyboardFocus(tb::GetDialogWindow(dialog), &focus);
    return focus;
  }
  // The colour a pixel of the dialog shows, local coordinates.
  tb::RGBColor At(int x, int y) {
    tb::GrafPtr port = tb::GetDialogPort(dialog);
    return tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
  }
  struct Flash {
    uint32_t ticks;
    tb::ControlPartCode okLook, cancelLook;
  };
  tb::DialogRef dialog = nullptr;
  std::vector<Flash> flashes;
};

bool Same(const tb::RGBColor& a, const tb::RGBColor& b) {
  // Only the high byte of each channel counts: 0x1200 and 0x12FF are the same, 0x1300 is not.
  return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
}

TEST_F(ModalFilter, ReturnEnterEscapeAndCommandPeriodChooseTheirButtonAfterShowingItPressed) {
  struct Case {
    char key;
    uint32_t modifiers;
    bool consumed;
    int16_t item;
    const char* shows;
  } cases[] = {
      {13, 0, true, 1, "Return: the default button"}, {3, 0, true, 1, "Enter: the default button"},
      {27, 0, true, 2, "Escape: the cancel button"},  {'.', tb::cmdKey, true, 2, "Command-period: the cancel button"},
      {'.', 0, false, 0, "a period alone is typed"},  {'a', tb::cmdKey, false, 0, "other keys go to the dialog"},
  };
  for (const Case& c : cases) {
    flashes.clear();
    tb::EventRecord e = Key(c.key, c.modifiers);
    // The filter writes the item only when it consumes the key, so 0 must survive the other cases.
    int16_t hit = 0;
    EXPECT_EQ(ModalEventFilter(dialog, &e, &hit), c.consumed) << c.shows;
    EXPECT_EQ(hit, c.item) << c.shows;
    if (!c.consumed) {
      EXPECT_TRUE(flashes.empty()) << c.shows;
      continue;
    }
    ASSERT_EQ(flashes.size(), 1u) << c.shows;
    EXPECT_EQ(flashes[0].ticks, 8u) << c.shows;
    EXPECT_EQ(c.item == 1 ? flashes[0].okLook : flashes[0].cancelLook, 10) << "pressed while waiting: " << c.shows;
    tb::ControlRef button = nullptr;
    tb::GetDialogItemAsControl(dialog, c.item, &button);
    EXPECT_EQ(button->hilite, 0) << "and released afterwards: " << c.shows;
  }
}

TEST_F(ModalFilter, TabMovesBetweenTheFieldsOnlyInTheModernLayout) {
  tb::ControlRef first = GetDlgItem(dialog, 3), second = GetDlgItem(dialog, 4), third = GetDlgItem(dialog, 7);
  ASSERT_TRUE(first && second && third);
  tb::SetKeyboardFocus(tb::GetDialogWindow(dialog), first, tb::kControlFocusNextPart);
  int16_t hit = 0;
  tb::EventRecord tab = Key(9);
  EXPECT_FALSE(ModalEventFilter(dialog, &tab, &hit)) << "the dialog still sees the key";
  EXPECT_EQ(Focus(), second);
  tb::EventRecord back = Key(9, tb::shiftKey);
  // From item 4 the first Shift-Tab goes to item 3, the second wraps round to item 7.
  ModalEventFilter(dialog, &back, &hit);
  ModalEventFilter(dialog, &back, &hit);
  EXPECT_EQ(Focus(), third) << "Shift-Tab goes backwards, round from the first";
  EXPECT_EQ(hit, 0);
  usingSysX = false;
  ModalEventFilter(dialog, &tab, &hit);
  EXPECT_EQ(Focus(), third) << "the classic layout leaves Tab to the dialog";
}

TEST_F(ModalFilter, TheResolutionAndScanNameDialogsFrameTheirField) {
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  struct Case {
    // The global that is pointed at this dialog to give it that role; null leaves it without one.
    tb::DialogRef* role;
    int16_t framed;  // 0: no field framed
    const char* shows;
  } cases[] = {
      {nullptr, 0, "another dialog: no frame"},
      {&dpiDlg, 7, "the resolution dialog: item 7"},
      {&scannameDlg, 3, "the scan-name dialog: item 3"},
  };
  for (const Case& c : cases) {
    // FramedField tests dpiDlg first, so a value left from the second case would frame item 7 in
    // the third.
    dpiDlg = scannameDlg = nullptr;
    if (c.role) *c.role = dialog;
    // Drawing in an update is clipped to the invalid area; invalidating everything also paints
    // over the previous case's frame.
    tb::InvalWindowRect(window, tb::GetDialogPort(dialog)->portRect);
    tb::EventRecord update;
    update.what = tb::updateEvt;
    update.message = reinterpret_cast<uintptr_t>(window);
    int16_t hit = 0;
    EXPECT_FALSE(ModalEventFilter(dialog, &update, &hit)) << c.shows;
    EXPECT_TRUE(tb::EmptyRect(tb::GetWindowUpdateBounds(window))) << "the update is done: " << c.shows;
    // Both fields are looked at in each case, so a frame around the wrong one fails too.
    for (int16_t item : {3, 7}) {
      tb::Rect r;
      GetDialogItemRect(dialog, item, &r);
      // Samples two pixels outside the left edge at mid-height: item 7, with left 160, top 20 and
      // bottom 40, is read at (158, 30).
      const bool framed = Same(At(r.left - 2, (r.top + r.bottom) / 2), tb::theme::kEdge);
      EXPECT_EQ(framed, item == c.framed) << "item " << item << ": " << c.shows;
    }
  }
  // An update of another window is not the dialog's.
  tb::EventRecord other;
  other.what = tb::updateEvt;
  // Zero matches no window, so the filter returns before it begins an update.
  other.message = 0;
  int16_t hit = 0;
  EXPECT_FALSE(ModalEventFilter(dialog, &other, &hit));
}

}  // namespace

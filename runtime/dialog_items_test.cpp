// Dialog items by number, text through hidden static items, radio groups,
// preference panes, old dialogs given edit controls, fonts, lists and menus
// by command number.
#include "runtime/dialog_items.h"

#include <gtest/gtest.h>

#include "platform/alerts.h"
#include "platform/resources.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"

namespace {

// Items are numbered by their place in the list, from 1: the button is 1 and the user item 9. A
// line inserted in the middle shifts the numbers used by the tests below. The references 272 and
// 912 select how an edit field's text is stored.
const char* kResources = R"(
DLOG 9400 "Items" 100 100 300 500 movable-modal ditl=9400
end
DITL 9400
  button  160 300 180 380 "OK"
  check   160 200 180 280 "Keep"
  radio    10  10  30 100 "A"
  static   40  10  60 100 "no control here"
  radio    70  10  90 100 "B"
  radio   100  10 120 100 "C" value=1
  edit    130  10 150 100 "12.5" ref=272
  control 130 120 150 200 edit ref=912
  user     10 200 110 380
end
MENU 9128 "Menu"
  "One"
  "Two"
  "Three"
end
MENU 9131 "Other"
  "Only"
end
)";

// Gives each test a fresh dialog built from resource 9400, while the program's global dialog
// pointers outlive the fixture and have to be cleared again.
class DialogItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Added again whenever another test has unloaded the resources.
    ResRawBlock present;
    // Resources stay loaded from one test to the next, so the text is parsed only when the lookup
    // fails.
    if (!Res_GetBlock("DLOG", 9400, present)) {
      tb::RegisterDialogResourceTypes();
      std::vector<std::string> errors;
      ASSERT_TRUE(Res_LoadText(kResources, "dialog_items_test", &errors)) << (errors.empty() ? "" : errors[0]);
    }
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    ASSERT_EQ(FW_GetNewDialog(&dialog, 9400, nullptr, true), 0);
    // Cleared last, so a test that counts alerts sees just those it raised itself.
    Alert_ClearHistory();
  }
  void TearDown() override {
    FW_DisposeDialog(dialog);
    // The preference test ends with this global still set to its dialog, which has just been
    // disposed of.
    prefsDlg = nullptr;
    tb::DisposeAllWindowsForTesting();
  }
  DialogRef dialog = nullptr;
};

TEST_F(DialogItemsTest, RadioGroupsSkipItemsWithoutControls) {
  // Item 6 starts with value 1 and item 4 has no control, so the call must clear 6, step over 4
  // and set 5.
  CheckRadioButton(dialog, 3, 6, 5);
  EXPECT_FALSE(IsDlgButtonChecked(dialog, 3));
  EXPECT_TRUE(IsDlgButtonChecked(dialog, 5));
  EXPECT_FALSE(IsDlgButtonChecked(dialog, 6));
  EXPECT_EQ(GetDlgItem(dialog, 4), nullptr);
  ToggleCheck(dialog, 3);
  EXPECT_TRUE(IsDlgButtonChecked(dialog, 3));
  CheckButton(dialog, 3, false);
  EXPECT_FALSE(IsDlgButtonChecked(dialog, 3));
  DeactivateAllItems(dialog);
  EXPECT_FALSE(tb::IsControlActive(GetDlgItem(dialog, 1)));
  ActivateAllItems(dialog);
  EXPECT_TRUE(tb::IsControlActive(GetDlgItem(dialog, 1)));
  // A dialog that is not one of the program's is left alone.
  tb::DialogRef foreign = tb::GetNewDialog(9400);
  EXPECT_EQ(GetDlgItem(foreign, 1), nullptr);
  // Item 6 is on in the template, so false here shows the dialog was refused and not that the
  // radio was off.
  EXPECT_FALSE(IsDlgButtonChecked(foreign, 6));
  tb::DisposeDialog(foreign);
}

TEST_F(DialogItemsTest, TextOfStaticControlsEditFieldsAndIcons) {
  MakeStaticTextControl(dialog, 4, 0, 0);
  tb::Rect r;
  GetDialogItemRect(dialog, 4, &r);
  EXPECT_GT(r.left, kHiddenItemLeft) << "the item is hidden";
  std::string handle = tb::GetDialogItemText(dialog, 4);
  UniSetDlgItemText(dialog, 4, u"Tempo: 120");
  // Setting the text by item number reaches the control that replaced the item; the item's own
  // text stays as it was.
  EXPECT_EQ(tb::GetDialogItemText(dialog, 4), handle) << "the hidden item keeps the handle";
  bool found = false;
  // The new control is looked up by its reference among the window's controls, since the item
  // itself is now hidden.
  for (ControlRef c : tb::GetWindowControls(tb::GetDialogWindow(dialog)))
    if (tb::GetControlReference(c) == kRefStaticText) {
      EXPECT_EQ(tb::GetControlText(c), "Tempo: 120");
      found = true;
    }
  EXPECT_TRUE(found);
  // Edit fields: a number through the icon calls of the zoom dialog.
  char16_t buffer[8];
  UniGetDlgItemText(dialog, 7, buffer, 8);
  EXPECT_EQ(std::u16string(buffer), u"12.5");
  // The capacity counts the closing zero: 3 leaves room for two characters, so "12.5" comes back
  // as "12".
  UniGetDlgItemText(dialog, 7, buffer, 3);
  EXPECT_EQ(std::u16string(buffer), u"12") << "cut to the capacity";
  ControlRef cf = GetDlgItem(dialog, 8);
  EXPECT_EQ(TagName(cf), tb::FourCC("cfst"));
  EXPECT_EQ(PartName(cf), tb::kControlEditTextPart);
  UniSetDlgItemText(dialog, 8, u"Größe");
  UniGetDlgItemText(dialog, 8, buffer, 8);
  EXPECT_EQ(std::u16string(buffer), u"Größe");
  // The icon calls map icon numbers to items for dialogs they know, so this one poses as the zoom
  // dialog.
  zoomDlg = dialog;
  WindowRef w = tb::GetDialogWindow(dialog);
  Icon_SetInteger(w, 5, 150);  // icon 5 of the zoom dialog is item 8
  EXPECT_EQ(Icon_GetInteger(w, 5), 150);
  UniSetDlgItemText(dialog, 8, u"0.75");
  EXPECT_DOUBLE_EQ(Icon_GetDouble(w, 5), 0.75);
  Icon_SetText(reinterpret_cast<WindowRef>(9), 5, u"x");  // a placeholder: nothing
  // TearDown does not clear this pointer, so it is reset here before the dialog goes away.
  zoomDlg = nullptr;
}

TEST_F(DialogItemsTest, PreferencePanesKeepCheckValuesAndRefuseTextFields) {
  prefsDlg = dialog;
  currPrefsPane = 1;
  // With no items before the pane's own, a pane's control number equals the dialog's item number:
  // control 2 is item 2.
  origNPrefItems = 0;
  WindowRef w = tb::GetDialogWindow(dialog);
  int pane = 0, kind = 0;
  EXPECT_EQ(GetPrefsIcon(129, &pane, &kind), 5032);
  EXPECT_EQ(GetPrefsIcon(999, &pane, &kind), -1);
  EXPECT_EQ(pane, -1);
  // The pane of item 123 depends on this flag; with it off the lookup gives pane 0.
  g_TQApplicationActive = false;
  GetPrefsIcon(123, &pane, &kind);
  EXPECT_EQ(pane, 0);
  g_TQApplicationActive = true;
  // Items of kind 0 beyond the 64 places read back; other panes untouched.
  Icon_SetSelect(w, 129, 1);
  Icon_SetSelect(w, 102, 1);
  EXPECT_EQ(Icon_GetSelect(w, 129), 1);
  EXPECT_EQ(Icon_GetSelect(w, 102), 1);
  EXPECT_EQ(Icon_GetSelect(w, 27), 0);
  // Item 113 (pane 1, control 2): a shown pane's control 2 takes 2 for true.
  Icon_Select(w, 113);
  EXPECT_EQ(tb::GetControlValue(GetDlgItem(dialog, 2)), 2) << "controls 2 and 3 take 2 for true";
  Icon_Deselect(w, 113);
  // Such controls use 1 for false and 2 for true, so deselecting leaves 1, not 0.
  EXPECT_EQ(tb::GetControlValue(GetDlgItem(dialog, 2)), 1);
  Icon_Select(w, 120);  // control 4: an edit field here, value kept in the table
  EXPECT_EQ(Icon_GetSelect(w, 120), 1);
  // Item 37 is a text field: the alert, and nothing changes.
  Icon_SetSelect(w, 37, 5);
  auto history = Alert_History();
  // Stops the test here if no alert was recorded, as the next line reads the first entry.
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].resourceId, 132);
  EXPECT_EQ(Icon_GetSelect(tb::GetDialogWindow(dialog), 37), 0);
  // Outside the preferences dialog nothing is stored.
  prefsDlg = nullptr;
  Icon_SetSelect(w, 27, 1);
  // Restored before reading, so the 0 below means the write was dropped and not that the read was
  // refused.
  prefsDlg = dialog;
  EXPECT_EQ(Icon_GetSelect(w, 27), 0);
}

TEST_F(DialogItemsTest, OldDialogsGetEditControlsOnce) {
  ControlRef root = SetEditTextControls(dialog, 9400);
  ASSERT_NE(root, nullptr);
  // The count stays at the template's 9, so existing item numbers remain valid after the
  // conversion.
  EXPECT_EQ(tb::CountDITL(dialog), 9);
  ControlRef focus = nullptr;
  tb::GetKeyboardFocus(tb::GetDialogWindow(dialog), &focus);
  EXPECT_EQ(focus, GetDlgItem(dialog, 7)) << "the first edit control takes the focus";
  EXPECT_EQ(GetDlgItem(dialog, 7)->parent, root);
  // A second call returns null, so a caller must keep the root from the first.
  EXPECT_EQ(SetEditTextControls(dialog, 9400), nullptr);
  EXPECT_EQ(tb::CountDITL(dialog), 9) << "unchanged";
}

TEST_F(DialogItemsTest, FontsListsAndMenus) {
  ControlRef c = GetDlgItem(dialog, 1);
  tb::ControlFontStyleRec before = c->font;
  tb::ControlFontStyleRec rec = CreateFontStyle(0, 1);
  // Whether the font family is installed depends on the machine, so both outcomes are accepted:
  // flags of 0 must leave the control's font alone.
  if (rec.flags == 0) {
    SetControlFont(c, 0, 1);
    EXPECT_EQ(c->font.flags, before.flags) << "a family that is not installed leaves the font";
  } else {
    EXPECT_EQ(rec.flags, 0x47);
    EXPECT_EQ(rec.size, 13);
  }
  EXPECT_EQ(CreateFontStyle(99, 0).flags, 0) << "no such style";

  ListHandle list = CreateList(dialog, 9, 1, nullptr, true);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(HandleListKey(dialog, list, tb::kVKDownArrow, 0)) << "nothing selected";
  // Three rows are numbered 0 to 2, so selecting row 2 puts the selection at the end; Down is
  // refused and Up moves it to row 1.
  tb::LAddRow(3, 0, list);
  tb::LSetSelect(true, tb::Cell{2, 0}, list);
  EXPECT_FALSE(HandleListKey(dialog, list, tb::kVKDownArrow, 0)) << "already the last row";
  EXPECT_TRUE(HandleListKey(dialog, list, tb::kVKUpArrow, 0));
  // The search for the selected cell starts from the cell passed in, so it begins at the first
  // one.
  tb::Cell cell{0, 0};
  tb::LGetSelect(true, &cell, list);
  EXPECT_EQ(cell.v, 1);
  EXPECT_FALSE(HandleListKey(dialog, list, 36, 0)) << "other keys";

  tb::ResetMenusForTesting();
  tb::MenuRef m128 = tb::GetMenu(9128);
  tb::MenuRef m131 = tb::GetMenu(9131);
  // Our menus are 9128 and 9131: commands 912803 and 9131 name them.
  tb::InsertMenu(m128, 0);
  tb::InsertMenu(m131, 0);
  // 912803 is at least 12800, so it splits into menu 9128 (912803 / 100) and item 3 (912803 %
  // 100); item 2 stays enabled.
  EnableMenuItem(912803, false);
  EXPECT_FALSE(tb::IsMenuItemEnabled(m128, 3));
  EXPECT_TRUE(tb::IsMenuItemEnabled(m128, 2));
  // 9131 is below 12800 and so names the whole menu, whose own state is read as item 0.
  EnableMenuItem(9131, false);
  EXPECT_FALSE(tb::IsMenuItemEnabled(m131, 0));
  EnableMenuItem(9131, true);
  EXPECT_TRUE(tb::IsMenuItemEnabled(m131, 1));
  EnableMenuItem(1234500, false);  // no such menu: nothing
  UniAppendMenu(m131, u"", 0);
  UniAppendMenu(m131, u"Recent song", 21005);
  // One item from the resource plus the two appended make 3, which puts the new command on item 3.
  EXPECT_EQ(tb::CountMenuItems(m131), 3);
  EXPECT_EQ(tb::GetMenuItemCommandID(m131, 3), 21005u);
  // TearDown leaves menus alone, so the test removes its own.
  tb::ResetMenusForTesting();
}

}  // namespace

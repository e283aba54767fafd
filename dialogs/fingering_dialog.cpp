// The fingering dialog (see fingering_dialog.h).
#include "dialogs/fingering_dialog.h"

#include <string>

#include "dialogs/object_dialog_fields.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "score/doc/score_records.h"
#include "score/editor/keypad_objects.h"
#include "score/editor/record_edits.h"
#include "score/editor/selection.h"

// Edits the fingering stored in the note record at editBlock. Opening the dialog sends its events
// through HandleObjectDialog to Build, Key, Click and Cancel; Build reads each finger into a
// pop-up, and OK writes the pop-ups back and has the editor take over the changed record. OK and
// Cancel both end in Close, which disposes of the dialog and its menus.
DialogRef fingeringDlg = nullptr;

namespace {

// The pop-ups are consecutive items, so finger i is item 3 + i.
constexpr int16_t kFirstPopup = 3;
constexpr int kMaxFinger = 10;
constexpr int16_t kFirstMenuId = 1760;  // the pop-ups' menus, one each

ControlRef rootControl = nullptr;
ControlRef notefingerbox[kFingers] = {};
tb::MenuRef fingerMenus[kFingers] = {};

// The fingers follow the record's header, which is one byte longer from score version 3 on.
int HeaderBytes() { return CurrentScoreVersion >= 3 ? 3 : 2; }

// The pop-up of finger i: "1" to "10", after a blank entry for none
// except for the first finger.
void BuildPopup(int i) {
  ControlRef popup = GetDlgItem(fingeringDlg, kFirstPopup + i);
  notefingerbox[i] = popup;
  if (!popup) return;
  tb::MenuRef menu = tb::NewMenu(static_cast<int16_t>(kFirstMenuId + i), "");
  fingerMenus[i] = menu;
  if (i > 0) tb::AppendMenuItemText(menu, " ");
  for (int k = 1; k <= kMaxFinger; ++k) tb::AppendMenuItemText(menu, std::to_string(k));
  tb::SetControlData(popup, 0, tb::kControlPopupButtonMenuRefTag, sizeof menu, &menu);
  // The blank entry moves the others down by one. Finger 3 is entry 3 in the first pop-up but
  // entry 4 in the rest, where entry 1 means none.
  tb::SetControl32BitMaximum(popup, i == 0 ? kMaxFinger : kMaxFinger + 1);
  const int finger = editBlock ? getFingerForNote(editBlock, i) : 0;
  tb::SetControl32BitValue(popup, i == 0 ? finger : finger + 1);
}

void Build() {
  rootControl = SetEditTextControls(fingeringDlg, kFingeringItemList);
  MouseDialog(fingeringDlg);
  for (int i = 0; i < kFingers; ++i) BuildPopup(i);
  FW_ShowWindow(tb::GetDialogWindow(fingeringDlg));
}

void OK() { FingeringDlgOK(rootControl, notefingerbox, kFingers); }
void Cancel() { FingeringDlgCancel(rootControl); }

void Click(int16_t item) {
  if (item == kDialogOKItem) OK();
  else if (item == kDialogCancelItem) Cancel();
  // A pop-up keeps the entry chosen in it.
}

tb::OSStatus Key(tb::EventRef event) { return DialogStandardKey(fingeringDlg, event, {OK, Cancel, {}}); }

// The menus are disposed of only after the dialog, whose pop-ups refer to them until then.
void Close(ControlRef root) {
  rootControl = root;
  CloseDialog(&fingeringDlg, &rootControl);
  for (int i = 0; i < kFingers; ++i) {
    notefingerbox[i] = nullptr;
    if (fingerMenus[i]) tb::DisposeMenu(fingerMenus[i]);
    fingerMenus[i] = nullptr;
  }
}

}  // namespace

// Two fingers share a byte, the even one in the low half. With a three-byte header, fingers 2 and
// 3 are in byte 4, and 0xA4 there reads as 4 and 10.
int getFingerForNote(const char* record, int i) {
  const auto byte = static_cast<uint8_t>(record[HeaderBytes() + i / 2]);
  return i % 2 == 0 ? byte & 15 : byte >> 4;
}

// Changes one half and keeps the other: 0x34 with finger 1 set to 10 becomes 0xA4. Only the low
// four bits of the value are stored.
void setFingerForNote(char* record, int i, int value) {
  auto& byte = reinterpret_cast<uint8_t&>(record[HeaderBytes() + i / 2]);
  byte = static_cast<uint8_t>(i % 2 == 0 ? (byte & 0xF0) | (value & 15) : (byte & 0x0F) | ((value & 15) << 4));
}

void OpenFingeringDlg() { OpenObjectDialog(&fingeringDlg, kFingeringDialogId, FingeringDlgProc); }

void FingeringDlgOK(ControlRef root, ControlRef* popups, int count) {
  if (editBlock) {
    for (int i = 0; i < count; ++i) {
      const int value = tb::GetControl32BitValue(popups[i]);
      // Undoes the shift of the blank entry, so entry 1 is stored as 0.
      setFingerForNote(editBlock, i, i == 0 ? value : value - 1);
    }
    // An undo step is stored only for a note already in the score, not while an object is being
    // placed. The size is read afterwards, from the record as the update left it.
    updateEditor({.amend = true, .storeUndo = !placeobject, .recalcAttached = true});
    OrigBytes = getnumbytes(editBlock);
    if (WindowExists(outputWin)) Window_ForceWholeRedraw(outputWin);
  }
  Close(root);
}

void FingeringDlgCancel(ControlRef root) { Close(root); }

tb::OSStatus FingeringDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  return HandleObjectDialog(fingeringDlg, event, {}, {Build, Key, Click, Cancel, nullptr});
}

// The zoom dialog (see zoom_dialog.h). The percentage itself belongs to the
// shell, which sets the field for the presets and applies it.
#include "dialogs/zoom_dialog.h"

#include <algorithm>
#include <string>

#include "dialogs/dialog_calls.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"

namespace {

// Edits a zoom percentage and keeps the text field and the little arrows in step. Presets and OK
// are sent to the shell as action numbers through ZoomAction; after a preset the dialog reselects
// the field and moves the arrows to what it now reads. A click on the arrows goes the other way,
// from control to field. Typed keys pass through Key, which keeps some for the field and leaves
// the rest to the framework.
constexpr int16_t kPreset50 = 3, kPresetFit = 4, kPresetOther = 5, kPreset25 = 6, kPreset100 = 7, kField = 8,
                  kArrows = 10;
// The shell's actions: the field to 50, to the fitting zoom, to 100, to 25;
// apply; and one it does not know.
constexpr int kAction50 = 1, kActionFit = 6, kAction100 = 8, kAction25 = 11, kActionApply = 10, kActionOther = 7;
constexpr int kMinZoom = 1, kMaxZoom = 999;  // percent, the arrows' range
// Higher than the control's own range: the arrow keys can take the field past 999, where the
// control stops following.
constexpr int kMaxStepped = 1023;            // percent the arrow characters reach
constexpr char kUpChar = 30, kDownChar = 31, kBackspace = 8;

ControlRef rootControl = nullptr, updownControl = nullptr;

// Answers -1 for an empty field or one holding anything but digits, a value no accepted text can
// give.
int FieldValue() {
  char16_t text[32] = {};
  UniGetDlgItemText(zoomDlg, kField, text, 32);
  const std::string s = Uni_ToUTF8(text);
  // Six digits at most, so the largest number is 999999 and stoi cannot overflow or throw.
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(s);
}

void SetField(int value) {
  UniSetDlgItemText(zoomDlg, kField, Uni_FromUTF8(std::to_string(value)).c_str());
  SelectEditText(zoomDlg, kField, 0, 32767);
}

// The arrows follow the field while it reads 1 to 999.
void ArrowsFollowField() {
  const int value = FieldValue();
  if (value >= kMinZoom && value <= kMaxZoom) tb::SetControl32BitValue(updownControl, value);
}

void Preset(int action) {
  Dialog_Calls().ZoomAction(action);
  // Selected again after the shell has set the field, so the next digit typed replaces the preset.
  SelectEditText(zoomDlg, kField, 0, 32767);
  ArrowsFollowField();
}

void Build() {
  rootControl = SetEditTextControls(zoomDlg, kZoomItemList);
  MouseDialog(zoomDlg);
  SetField(Dialog_Calls().ScannedZoom());
  updownControl = GetDlgItem(zoomDlg, kArrows);
  // The range is set before the value, because a control limits its value to the range it has at
  // that moment.
  tb::SetControl32BitMinimum(updownControl, kMinZoom);
  tb::SetControl32BitMaximum(updownControl, kMaxZoom);
  tb::SetControl32BitValue(updownControl, Dialog_Calls().ScannedZoom());
  SetControlFont(zoomDlg, kField, kSmallDialogFont, 1);
  tb::SetKeyboardFocus(tb::GetDialogWindow(zoomDlg), GetDlgItem(zoomDlg, kField), 1);
  FW_ShowWindow(tb::GetDialogWindow(zoomDlg));
}

tb::OSStatus Key(tb::EventRef event) {
  char c = 0;
  uint32_t code = 0, modifiers = 0;
  tb::GetParam(event, tb::kEventParamKeyMacCharCodes, tb::typeChar, c);
  tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
  tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
  // Caught before the field sees them, so these keys step the number instead of moving the caret.
  if (c == kUpChar || c == kDownChar) {
    // An unreadable field counts as 1, so up gives 2 and down stays at 1.
    const int value = FieldValue() < 0 ? kMinZoom : FieldValue();
    // From 999, up writes 1000 and the control stays at 999; from 1, down stays at 1.
    SetField(std::clamp(value + (c == kUpChar ? 1 : -1), kMinZoom, kMaxStepped));
    ArrowsFollowField();
    return tb::noErr;
  }
  ControlRef field = GetDlgItem(zoomDlg, kField), focus = nullptr;
  tb::GetKeyboardFocus(tb::GetDialogWindow(zoomDlg), &focus);
  // Return (13), Enter (3), Escape (27), Tab (9) and Command keys skip the field and reach the
  // standard handling below.
  if (focus == field && c != 13 && c != 3 && c != 27 && c != 9 && !(modifiers & tb::cmdKey)) {
    // A character that is not accepted is dropped, but the event still counts as handled, so
    // nothing else acts on it.
    if (NumericFieldAccepts(c)) tb::HandleControlKey(field, int16_t(code), int16_t(c), modifiers);
    ArrowsFollowField();
    return tb::noErr;
  }
  return DialogStandardKey(zoomDlg, event, {ZoomDlgOK, [] { ZoomDlgCancel(rootControl); }, {kField}});
}

}  // namespace

void OpenZoomDlg() {
  if (zoomDlg) {
    BringDialogForward(zoomDlg);
    return;
  }
  MakeDialog(&zoomDlg, kZoomDialogId, false, ZoomDlgProc,
             kModelessDialogKinds,
             kDialogCancelItem);
}

// Sends only the action and not the percentage; the field is neither read nor checked here.
void ZoomDlgOK() { Dialog_Calls().ZoomAction(kActionApply); }

// The argument is ignored in favour of this file's own rootControl. updownControl is cleared
// because the control goes away with the dialog.
void ZoomDlgCancel(ControlRef) {
  updownControl = nullptr;
  CloseDialog(&zoomDlg, &rootControl);
}

tb::OSStatus ZoomDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  // Turns away events that arrive while no dialog is open, since everything below works through
  // zoomDlg.
  if (!zoomDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassKeyboard) return Key(event);
  if (cls == tb::kEventClassMouse) {
    bool consumed = false;
    const int16_t item = DialogClickedItem(zoomDlg, event, &consumed);
    switch (item) {
      case kDialogOKItem: ZoomDlgOK(); break;
      // This closes the dialog in the middle of the switch; after it only the local consumed is
      // used.
      case kDialogCancelItem: ZoomDlgCancel(rootControl); break;
      case kPreset50: Preset(kAction50); break;
      case kPresetFit: Preset(kActionFit); break;
      case kPresetOther: Preset(kActionOther); break;
      case kPreset25: Preset(kAction25); break;
      case kPreset100: Preset(kAction100); break;
      case kArrows: SetField(tb::GetControl32BitValue(updownControl)); break;
      default: break;
    }
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowClose: ZoomDlgCancel(rootControl); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged:
      CheckWindowSizeAndPosition(event, tb::GetDialogWindow(zoomDlg));
      return tb::noErr;
    case tb::kEventWindowUpdate: {
      tb::WindowRef window = tb::GetDialogWindow(zoomDlg);
      tb::BeginUpdate(window);
      {
        tb::PortSaver port(tb::GetDialogPort(zoomDlg));
        tb::UpdateDialog(zoomDlg);
        DrawDefaultBorder(zoomDlg, kDialogOKItem);
        DrawTextBorder(zoomDlg, GetDlgItem(zoomDlg, kField), 1);
        DrawDialogBorder(zoomDlg);
      }
      tb::EndUpdate(window);
      return tb::noErr;
    }
    default: return tb::eventNotHandledErr;
  }
}

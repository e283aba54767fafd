// The shared pieces of the score's and the song's object dialogs (see
// object_dialog_fields.h).
#include "dialogs/object_dialog_fields.h"

#include <string>

#include "platform/toolbox/control.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/text.h"
#include "runtime/windows.h"

namespace {
// Gives the modeless object dialogs one event handler, one drawing routine and common access to
// number fields. HandleObjectDialog sends keys, clicks, set-up and closing to the dialog's own
// routines and leaves the remaining events to ObjectDialogWindowEvent, which draws through
// DrawObjectDialog. Both take the lists of fields and frames from the dialog, so no state is kept
// here between calls.
constexpr int kMaxFieldUnits = 64;
}  // namespace

void OpenObjectDialog(DialogRef* pointer, short id, tb::EventHandlerProcPtr handler) {
  // A non-null pointer counts as an open dialog, so it must be null again once the dialog has
  // closed.
  if (*pointer) {
    BringDialogForward(*pointer);
    return;
  }
  MakeDialog(pointer, id, false, handler, kModelessDialogKinds, kDialogCancelItem);
}

// Counts halvings down to 1: 8 takes three. Other numbers round down, so 6 gives 2, and anything
// below 2 gives 0.
int DenominatorPower(int den) {
  int power = 0;
  while (den > 1) den >>= 1, ++power;
  return power;
}

int DialogFieldNumber(DialogRef dialog, int item, int units) {
  char16_t text[kMaxFieldUnits] = {};
  UniGetDlgItemText(dialog, item, text, units < kMaxFieldUnits ? units : kMaxFieldUnits);
  const std::string s = Uni_ToUTF8(text);
  // Nine digits always fit in an int, so std::stoi cannot throw here.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(s);
}

void SetDialogFieldNumber(DialogRef dialog, int item, int value, bool select) {
  UniSetDlgItemText(dialog, item, Uni_FromUTF8(std::to_string(value)).c_str());
  if (select) SelectEditText(dialog, item, 0, 32767);
}

void EnableDialogItem(DialogRef dialog, int item, bool on) { EnableControlYesNo(GetDlgItem(dialog, item), on); }

bool DialogFieldFocused(DialogRef dialog, int item) {
  ControlRef focus = nullptr;
  tb::GetKeyboardFocus(tb::GetDialogWindow(dialog), &focus);
  // Without any focus the answer is false, even if the item has no control either.
  return focus && focus == GetDlgItem(dialog, item);
}

void DrawObjectDialog(DialogRef dialog, std::initializer_list<int> fields, std::initializer_list<int> frames) {
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  tb::BeginUpdate(window);
  {
    tb::PortSaver port(tb::GetDialogPort(dialog));
    tb::UpdateDialog(dialog);
    DrawDefaultBorder(dialog, kDialogOKItem);
    for (int field : fields) DrawTextBorder(dialog, GetDlgItem(dialog, field), DialogFieldFocused(dialog, field));
    for (int frame : frames) DrawFrame(dialog, frame);
    DrawDialogBorder(dialog);
  }
  tb::EndUpdate(window);
}

bool ObjectDialogWindowEvent(DialogRef dialog, tb::EventRef event, std::initializer_list<int> fields,
                             std::initializer_list<int> frames, tb::OSStatus* status) {
  if (tb::GetEventClass(event) != tb::kEventClassWindow) return false;
  switch (tb::GetEventKind(event)) {
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged:
      CheckWindowSizeAndPosition(event, tb::GetDialogWindow(dialog));
      *status = tb::noErr;
      return true;
    case tb::kEventWindowUpdate:
      DrawObjectDialog(dialog, fields, frames);
      *status = tb::noErr;
      return true;
    // Answers true because the event was recognised, but the status stays not handled so that
    // standard activation handling still runs.
    case tb::kEventWindowActivated:
    case tb::kEventWindowDeactivated: {
      tb::PortSaver port(tb::GetDialogPort(dialog));
      for (int field : fields) DrawTextBorder(dialog, GetDlgItem(dialog, field), DialogFieldFocused(dialog, field));
      *status = tb::eventNotHandledErr;
      return true;
    }
    default: return false;
  }
}

tb::OSStatus HandleObjectDialog(DialogRef dialog, tb::EventRef event, std::initializer_list<int> fields,
                                const ObjectDialogRoutines& r, std::initializer_list<int> frames) {
  if (!dialog) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassKeyboard) return r.key(event);
  if (cls == tb::kEventClassMouse) {
    if (kind != tb::kEventMouseDown) return tb::eventNotHandledErr;
    bool consumed = false;
    const int16_t item = DialogClickedItem(dialog, event, &consumed);
    // The click is passed on whenever an item was hit; the returned status depends only on whether
    // tracking consumed the event.
    if (item > 0) r.click(item);
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  if (kind == kDialogInitEventKind) {
    r.build();
    return tb::noErr;
  }
  if (kind == tb::kEventWindowClose) {
    r.close();
    return tb::noErr;
  }
  // The dialog's own activation work runs before the field borders are redrawn, so a focus it
  // changes is shown correctly.
  if (kind == tb::kEventWindowActivated && r.activated) r.activated();
  tb::OSStatus status = tb::eventNotHandledErr;
  // The result can be ignored, because status keeps its starting value, not handled, for events
  // that are not recognised.
  ObjectDialogWindowEvent(dialog, event, fields, frames, &status);
  return status;
}

// The dialog framework (see dialog_framework.h): placement, opening and
// closing, and the keyboard and mouse rules every dialog handler shares.
// Everything here runs on the main thread.
#include "dialogs/dialog_framework.h"

#include <algorithm>

#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"

// ListBoxClick pairs these pointers with the list handles below; the preferences dialog's own
// pointer, prefsDlg, is not defined here although its list is.
DialogRef listDlg = nullptr, clefDlg = nullptr, symbolDlg = nullptr, rescoreDlg = nullptr, instDlg = nullptr,
          instsetupDlg = nullptr;
ListHandle listList = nullptr, clefList = nullptr, symbolList = nullptr, prefsList = nullptr, rescoreList = nullptr,
           groupList = nullptr, instList = nullptr, instsetupList = nullptr;

namespace {

constexpr char kReturn = 13, kEnter = 3, kEscape = 27, kTab = 9, kBackspace = 8;
constexpr uint32_t kFlashTicks = 8;             // a key's button shows pressed, 60ths of a second
constexpr tb::ControlPartCode kButtonPart = 10;  // the push button's part
constexpr int kEdgeMargin = 2;                  // pixels a dialog keeps inside the screen
constexpr int kFrameAllowance = 6;              // pixels of frame the centring allows for
constexpr int kWheelOptionFactor = 10;          // rows per wheel step with Option held
// The systems from 10.7 on open every dialog centred; so does this one.
constexpr bool kDialogsOpenCentred = true;

// The bounds of the content region, without title bar or frame, in global coordinates, so that
// they compare directly with screen positions and suit MoveWindow.
tb::Rect ContentBounds(tb::WindowRef window) {
  tb::Rect r;
  tb::GetWindowBounds(window, tb::kWindowContentRgn, &r);
  return r;
}

}  // namespace

int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// Halving the free width but taking a third of the free height sets the dialog above the middle.
// In an area 1000 wide and 700 high starting at 0, a dialog 394 by 394 lands at x = (1000 - 394 -
// 6) / 2 = 300 and y = (700 - 394 - 6) / 3 = 100.
void CentreDialog(DialogRef dialog) {
  if (!tb::IsValidDialog(dialog)) return;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  RECT area;
  GetClientRect(nullptr, &area);
  const tb::Rect r = ContentBounds(window);
  const int32_t w = tb::Width(r), h = tb::Height(r);
  const int32_t x = area.left + (area.right - area.left - w - kFrameAllowance) / 2;
  const int32_t y = area.top + (area.bottom - area.top - h - kFrameAllowance) / 3;
  tb::MoveWindow(window, x, y, false);
}

void PlaceDialogAt(DialogRef dialog, tb::Point pointer, const tb::Rect& bounds) {
  if (!tb::IsValidDialog(dialog)) return;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  const tb::Rect r = ContentBounds(window);
  const int32_t w = tb::Width(r), h = tb::Height(r);
  // The left and top limits are applied first and the right and bottom ones last, so the latter
  // win when the dialog is larger than bounds. With bounds from 0 to 1000 and a width of 200, a
  // pointer at 950 gives 850, pulled back to 798; a pointer at 50 gives -50, raised to 2.
  int32_t x = Max(pointer.h - w / 2, bounds.left + kEdgeMargin);
  x = Min(x, bounds.right - w - kEdgeMargin);
  int32_t y = Max(pointer.v - h / 2, bounds.top + kEdgeMargin);
  y = Min(y, bounds.bottom - h - kEdgeMargin);
  tb::MoveWindow(window, x, y, false);
  tb::ActivateWindow(window, true);
}

void MouseDialog(DialogRef dialog) {
  if (kDialogsOpenCentred) {
    CentreDialog(dialog);
    return;
  }
  PlaceDialogAt(dialog, tb::GetGlobalMouse(), tb::GetAvailableWindowPositioningBounds());
}

bool ListBoxClick(int16_t* item, DialogRef dialog, tb::Point point) {
  // A closed dialog's entry holds a null pointer, so a null dialog must be refused here or it
  // would match such entries. On a false answer *item is left as it was.
  if (!dialog || !item) return false;
  struct Entry {
    DialogRef dialog;
    ListHandle list;
    int16_t item;
  };
  // Built anew on each call, because the globals change as dialogs open and close. The instrument
  // dialog has two lists and so two entries; the search must go on after a miss in the first.
  const Entry entries[] = {{listDlg, listList, 9},     {clefDlg, clefList, 4},         {rescoreDlg, rescoreList, 12},
                           {symbolDlg, symbolList, 4}, {prefsDlg, prefsList, 3},       {instDlg, groupList, 5},
                           {instDlg, instList, 6},     {instsetupDlg, instsetupList, 11}};
  for (const Entry& e : entries) {
    if (e.dialog != dialog || !e.list || !tb::IsValidControlHandle(e.list)) continue;
    // The list box control's bounds hold its view and its scroll bar.
    tb::Rect r;
    tb::GetControlBounds(e.list, &r);
    if (tb::PtInRect(point, r)) {
      *item = e.item;
      return true;
    }
  }
  return false;
}

void DialogTab(tb::DialogRef dialog, bool backwards) {
  if (!tb::IsValidDialog(dialog)) return;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  if (backwards)
    tb::ReverseKeyboardFocus(window);
  else
    tb::AdvanceKeyboardFocus(window);
}

// ---- Opening and closing ----

void SendDialogEvent(DialogRef dialog, tb::EventHandlerProcPtr handler, uint32_t kind) {
  // Calls the handler directly, so its work is finished on return. The call reference and user
  // data it gets are null and its status is dropped, so a handler must not rely on either for
  // kinds sent this way.
  tb::EventRef event = tb::CreateEvent(tb::kEventClassWindow, kind);
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  tb::SetParam(event, tb::kEventParamDirectObject, tb::typeWindowRef, window);
  handler(nullptr, event, nullptr);
  tb::ReleaseEvent(event);
}

bool MakeDialog(DialogRef* pointer, int16_t id, bool modal, tb::EventHandlerProcPtr handler,
                std::span<const tb::EventTypeSpec> kinds, int16_t cancelItem) {
  *pointer = nullptr;
  if (FW_GetNewDialog(pointer, id, nullptr, modal) != tb::noErr || !*pointer) {
    *pointer = nullptr;
    Msgs_Report(0, kMsgDialogNotMade, static_cast<int>(id));
    return false;
  }
  tb::WindowRef window = tb::GetDialogWindow(*pointer);
  // The handler and the default and cancel items are in place before the initialisation event, so
  // the handler builds its controls on a dialog that is already set up.
  tb::InstallWindowEventHandler(window, handler, kinds.size(), kinds.data(), nullptr, nullptr);
  tb::SetDialogDefaultItem(*pointer, kDialogOKItem);
  tb::SetDialogCancelItem(*pointer, cancelItem);
  SendDialogEvent(*pointer, handler, kDialogInitEventKind);
  // A handler gives up by closing its dialog, which clears the same variable that pointer refers
  // to. The window may then be gone, so nothing below may touch it; no message is reported here.
  if (!*pointer) return false;  // the initialisation gave up
  tb::SetPort(tb::GetDialogPort(*pointer));
  tb::Rect port;
  tb::GetWindowPortBounds(window, &port);
  tb::InvalWindowRect(window, port);
  FW_SelectWindow(window);
  return true;
}

void BringDialogForward(DialogRef dialog) {
  if (!tb::IsValidDialog(dialog)) return;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  FW_ShowWindow(window);
  FW_SelectWindow(window);
}

void RunDialogModally(DialogRef dialog, const int* status) {
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  // The handler's actions set *status. The modal loop can also return while it is still 0, so it
  // is entered again until there is an answer.
  while (*status == 0) {
    tb::SetPort(tb::GetDialogPort(dialog));
    tb::RunAppModalLoopForWindow(window);
    // Without this test a quitting program would spin here. *status stays 0 on this way out, so a
    // caller that finds 0 knows no item was chosen.
    if (*status == 0 && (tb::ApplicationLoopQuitting() || !tb::EventLoopCanProgress())) break;
  }
}

void CloseDialog(DialogRef* pointer, ControlRef* root) {
  // The root goes first, while the window that holds it still exists.
  if (root && *root) {
    if (tb::IsValidControlHandle(*root)) tb::DisposeControl(*root);
    *root = nullptr;
  }
  if (pointer && *pointer) {
    // The caller's pointer is cleared before the disposal, so code that runs during it already
    // sees the dialog as closed, and a second call does nothing.
    DialogRef dialog = *pointer;
    *pointer = nullptr;
    FW_DisposeDialog(dialog);
  }
}

// ---- Events ----

void FlashDialogItem(DialogRef dialog, int16_t item) {
  tb::ControlRef control = nullptr;
  if (tb::GetDialogItemAsControl(dialog, item, &control) != tb::noErr || !control) return;
  tb::HiliteControl(control, kButtonPart);
  // Blocks the main thread for about 0.13 seconds; a dialog without the item returns above without
  // the wait.
  tb::Delay(kFlashTicks);
  tb::HiliteControl(control, 0);
}

// Backspace passes so that typed digits can be deleted; a minus sign or a decimal point is
// refused.
bool NumericFieldAccepts(char c) { return (c >= '0' && c <= '9') || c == kBackspace; }

// The status decides where the key goes next: noErr ends it here, eventNotHandledErr passes it on
// to the standard handler.
tb::OSStatus DialogStandardKey(DialogRef dialog, tb::EventRef event, const DialogKeyActions& actions) {
  uint32_t modifiers = 0;
  char c = 0;
  tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
  tb::GetParam(event, tb::kEventParamKeyMacCharCodes, tb::typeChar, c);
  if (c == kReturn || c == kEnter) {
    ControlRef button = GetDlgItem(dialog, kDialogOKItem);
    if (!button) return tb::eventNotHandledErr;
    FlashDialogItem(dialog, kDialogOKItem);
    // The action may close the dialog, so nothing after it uses dialog; the same holds for cancel
    // below.
    if (actions.ok) actions.ok();
    return tb::noErr;
  }
  if (c == kEscape || (c == '.' && (modifiers & tb::cmdKey))) {
    // The item MakeDialog declared; with 0, Escape and Command-period are passed on instead.
    const int16_t cancel = dialog->cancelItem;
    if (cancel == 0 || !GetDlgItem(dialog, cancel)) return tb::eventNotHandledErr;
    FlashDialogItem(dialog, cancel);
    if (actions.cancel) actions.cancel();
    return tb::noErr;
  }
  if (c == kTab) {
    DialogTab(dialog, (modifiers & tb::shiftKey) != 0);
    return tb::noErr;
  }
  ControlRef focus = nullptr;
  tb::GetKeyboardFocus(tb::GetDialogWindow(dialog), &focus);
  if (!focus) return tb::eventNotHandledErr;
  // Answering noErr without doing anything is what swallows the character before it reaches the
  // field.
  for (int item : actions.numericFields)
    if (GetDlgItem(dialog, item) == focus && !NumericFieldAccepts(c)) return tb::noErr;
  return tb::eventNotHandledErr;
}

int16_t DialogClickedItem(DialogRef dialog, tb::EventRef event, bool* consumed, tb::Point* localOut) {
  *consumed = false;
  tb::Point where;
  uint32_t modifiers = 0;
  tb::GetParam(event, tb::kEventParamMouseLocation, tb::typeQDPoint, where);
  tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  tb::SetPort(tb::GetDialogPort(dialog));
  const tb::Point local = tb::GlobalToLocal(window, where);
  if (localOut) *localOut = local;
  int16_t item = 0;
  // List boxes come before the general item search. Such a press is not tracked here; the caller
  // gets the item at once, with the local point to act on.
  if (ListBoxClick(&item, dialog, local)) {
    *consumed = true;
    return item;
  }
  const int16_t index = tb::FindDialogItem(dialog, local);
  if (index < 0) return 0;
  ControlRef control = nullptr;
  tb::FindControl(local, window, &control);
  // An inactive control counts as no hit, and *consumed stays false.
  if (!control || !tb::IsControlActive(control)) return 0;
  *consumed = true;
  // Tracks the mouse until release; part 0 means it was released outside. *consumed is already
  // set, so the press is not handled a second time.
  if (tb::HandleControlClick(control, local, modifiers, nullptr) == 0) return 0;
  // FindDialogItem counts from 0 and item numbers from 1: index 0 becomes kDialogOKItem.
  return int16_t(index + 1);
}

// Any mouse event but the wheel is treated as a press, so the handler should be installed for no
// mouse kinds beyond those two, as in kListDialogKinds.
bool DialogListMouse(DialogRef dialog, ControlRef list, tb::EventRef event, DialogItemClick click,
                     tb::OSStatus* status) {
  if (tb::GetEventClass(event) != tb::kEventClassMouse) return false;
  if (tb::GetEventKind(event) == tb::kEventMouseWheelMoved) {
    if (list) tb::LScroll(DialogWheelRows(event), list);
    *status = tb::noErr;
    return true;
  }
  *status = DialogItemPress(dialog, event, click);
  return true;
}

tb::OSStatus DialogItemPress(DialogRef dialog, tb::EventRef event, DialogItemClick click) {
  bool consumed = false;
  tb::Point local;
  uint32_t modifiers = 0;
  tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
  const int16_t item = DialogClickedItem(dialog, event, &consumed, &local);
  // click may close the dialog; only the local consumed is read afterwards.
  if (item > 0) click(item, local, modifiers);
  return consumed ? tb::noErr : tb::eventNotHandledErr;
}

int DialogWheelRows(tb::EventRef event) {
  uint32_t modifiers = 0;
  uint16_t axis = 1;
  int32_t delta = 0;
  tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
  tb::GetParam(event, tb::kEventParamMouseWheelAxis, tb::typeUInt16, axis);
  tb::GetParam(event, tb::kEventParamMouseWheelDelta, tb::typeSInt32, delta);
  // Axis 1 is the vertical one and also the default when the event carries none. A delta of -2
  // gives 2 rows, or 20 with Option held.
  if (axis != 1) return 0;
  if (modifiers & tb::optionKey) delta *= kWheelOptionFactor;
  return -delta;
}

// The idle timer (idle handlers of the window under the pointer, pending
// drags, the held toolbar button), the modal dialogs' event filter and the
// activation procedure that keeps the floating windows above the score.
#include <algorithm>

#include "dialogs/dialog_framework.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/text.h"
#include "runtime/dialog_items.h"
#include "runtime/events.h"
#include "runtime/managed_windows.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "shell/routing.h"
#include "shell/shell.h"
#include "shell/toolbar.h"

bool BeforeAutoRepeat = false;
int AutoRepeat = 0;
int repeatStart = 0;
int TBover = -1;
tb::WindowRef TBwin = nullptr;

void AutoRepeatStep(tb::WindowRef window, int now) {
  if (BeforeAutoRepeat && now > repeatStart + 20) {
    BeforeAutoRepeat = false;
    AutoRepeat = 1;
  }
  if (AutoRepeat != 0 && window == outputBar && WindowExists(outputBar)) {
    int interval = std::max(1, 10 - AutoRepeat / 4);
    if (now > repeatStart + interval) {
      repeatStart = now;
      PressButton(window, -1, -1);
      ++AutoRepeat;
    }
  }
}

void EventLoopTimer(tb::EventLoopTimerRef, void*) {
  tb::WindowRef window = UpdateGCursorPos(tb::GetGlobalMouse());
  if (TBover != -1 && TBwin && window != TBwin) LeaveToolbars(TBwin);
  if (!window) return;
  if ((window == outputWin || window == waveviewWin) && WindowExists(window)) {
    TryDragging(window);
    tb::SetPort(tb::GetWindowPort(window));
    if (!tb::IsWindowCollapsed(window)) Dispatch_Null(window, -1);
  } else if (window == scannedWin && WindowExists(window)) {
    TryDragging(window);
    if (!tb::IsWindowCollapsed(window)) Dispatch_Null(window, -1);
  } else if (window == outimageWin || window == detailWin || window == rhythmerrorWin) {
    Dispatch_Null(window, -1);
  } else if (window == mainWin || window == outputBar || window == scannedBar || window == paletteWin ||
             window == viewpagesPane || window == waveviewBar) {
    Dispatch_Null(window, -1);
    AutoRepeatStep(window, int(Time_Monotonic()));
    if (tb::IsValidWindowPtr(window)) tb::SetPort(tb::GetWindowPort(window));
  }
}

namespace {

constexpr char kReturn = 13, kEnter = 3, kEscape = 27, kTab = 9;
constexpr uint32_t kFlashTicks = 8;  // how long a key's button shows pressed, 60ths of a second
constexpr tb::ControlPartCode kButtonPart = 10;
constexpr int kFramedFieldFont = 2;  // the font those dialogs draw in

// Shows item's button pressed for a moment, as a click would.
void FlashItem(tb::DialogRef dialog, int16_t item) {
  tb::ControlRef control = nullptr;
  if (tb::GetDialogItemAsControl(dialog, item, &control) != tb::noErr || !control) return;
  tb::HiliteControl(control, kButtonPart);
  tb::Delay(kFlashTicks);
  tb::HiliteControl(control, 0);
}

// The one text field that gets the program's frame, 0 for dialogs without.
int16_t FramedField(tb::DialogRef dialog) {
  if (!dialog) return 0;
  if (dialog == dpiDlg) return 7;
  if (dialog == scannameDlg || dialog == pdfpasswordDlg || dialog == pdfpagerangeDlg) return 3;
  return 0;
}

void FrameField(tb::DialogRef dialog, int16_t item) {
  if (item != 0) DrawTextBorder(dialog, GetDlgItem(dialog, item), 1);
}

}  // namespace

namespace {

// Whether item `item` of the dialog is a push button.
bool isButton(tb::DialogRef dialog, int16_t item) {
  int16_t kind = 0;
  ControlRef handle = nullptr;
  tb::Rect box{};
  tb::GetDialogItem(dialog, item, &kind, &handle, &box);
  return (kind & ~tb::kItemDisableBit) == tb::kButtonDialogItem;
}

}  // namespace

bool ModalEventFilter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit) {
  if (!dialog || !event || !tb::IsValidDialog(dialog)) return false;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  if ((event->what == tb::updateEvt || event->what == tb::activateEvt) &&
      reinterpret_cast<tb::WindowRef>(event->message) != window)
    return false;
  switch (event->what) {
    case tb::keyDown:
    case tb::autoKey: {
      const char c = char(event->message & 0xFF);
      int16_t item = 0;
      if (c == kReturn || c == kEnter)
        item = 1;
      else if ((c == kEscape || (c == '.' && (event->modifiers & tb::cmdKey))) && isButton(dialog, 2))
        item = 2;  // the cancel button; a one-button dialog's item 2 (a box) ignores the key
      if (item != 0) {
        FlashItem(dialog, item);
        if (itemHit) *itemHit = item;
        return true;
      }
      if (c == kTab && usingSysX) DialogTab(dialog, (event->modifiers & tb::shiftKey) != 0);
      return false;
    }
    case tb::updateEvt: {
      // The items are drawn first here, because the toolbox's item drawing
      // paints the dialog's face: the ring and the frame go on top.
      tb::BeginUpdate(window);
      tb::PortSaver port(tb::GetDialogPort(dialog));
      const int16_t field = FramedField(dialog);
      if (field != 0) tb::TextFont(kFramedFieldFont);
      tb::UpdateDialog(dialog);
      DrawDefaultBorder(dialog, 1);
      FrameField(dialog, field);
      tb::EndUpdate(window);
      return false;
    }
    case tb::activateEvt: {
      tb::PortSaver port(tb::GetDialogPort(dialog));
      FrameField(dialog, FramedField(dialog));
      return false;
    }
    default: return false;
  }
}

void ActivateHandlerProc(tb::WindowRef window, bool) {
  if (window == outputWin && WindowExists(outputWin))
    for (tb::WindowRef w : {paletteWin, detailWin, rhythmerrorWin})
      if (WindowExists(w)) FW_SelectWindow(w);
}

int DoActivate(tb::WindowRef, bool) { return 1; }

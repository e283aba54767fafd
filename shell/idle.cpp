// The idle timer (idle handlers of the window under the pointer, pending
// drags, the held toolbar button), the modal dialogs' event filter and the
// activation procedure that keeps the floating windows above the score.
#include <algorithm>

#include "platform/toolbox/control.h"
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

namespace {
bool Real(tb::WindowRef w) { return reinterpret_cast<uintptr_t>(w) > 10 && tb::IsValidWindowPtr(w); }
}  // namespace

void AutoRepeatStep(tb::WindowRef window, int now)
{
    if (BeforeAutoRepeat && now > repeatStart + 20) {
        BeforeAutoRepeat = false;
        AutoRepeat = 1;
    }
    if (AutoRepeat != 0 && window == outputBar && Real(outputBar)) {
        int interval = std::max(1, 10 - AutoRepeat / 4);
        if (now > repeatStart + interval) {
            repeatStart = now;
            PressButton(window, -1, -1);
            ++AutoRepeat;
        }
    }
}

void EventLoopTimer(tb::EventLoopTimerRef, void*)
{
    tb::WindowRef window = UpdateGCursorPos(tb::GetGlobalMouse());
    if (TBover != -1 && TBwin && window != TBwin)
        LeaveToolbars(TBwin);
    if (!window)
        return;
    if ((window == outputWin || window == waveviewWin) && Real(window)) {
        DragStarting(window, CurrCursorPos.x, CurrCursorPos.y);
        if (!tb::IsWindowCollapsed(window))
            Dispatch_Null(window, -1);
    } else if (window == scannedWin && Real(window)) {
        DragStarting(window, CurrCursorPos.x, CurrCursorPos.y);
        if (!tb::IsWindowCollapsed(window))
            Dispatch_Null(window, -1);
    } else if (window == outimageWin || window == detailWin || window == rhythmerrorWin) {
        Dispatch_Null(window, -1);
    } else if (window == mainWin || window == outputBar || window == scannedBar || window == paletteWin ||
               window == viewpagesPane || window == waveviewBar) {
        Dispatch_Null(window, -1);
        AutoRepeatStep(window, int(Time_Monotonic()));
    }
}

bool ModalEventFilter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit)
{
    if (!dialog || !event)
        return false;
    tb::WindowRef window = tb::GetDialogWindow(dialog);
    switch (event->what) {
    case tb::keyDown:
    case tb::autoKey: {
        char c = char(event->message & 0xFF);
        int item = 0;
        if (c == 13 || c == 3)
            item = 1;
        else if (c == 27 || (c == '.' && (event->modifiers & tb::cmdKey)))
            item = 2;
        else
            return false;
        tb::ControlRef control = nullptr;
        if (tb::GetDialogItemAsControl(dialog, int16_t(item), &control) == tb::noErr && control) {
            tb::HiliteControl(control, 10);
            tb::HiliteControl(control, 0);
        }
        *itemHit = int16_t(item);
        return true;
    }
    case tb::updateEvt:
        if (reinterpret_cast<tb::WindowRef>(event->message) != window)
            return false;
        DrawDefaultBorder(dialog, 1);
        return false;
    default: return false;
    }
}

void ActivateHandlerProc(tb::WindowRef window, bool)
{
    if (window == outputWin && Real(outputWin))
        for (tb::WindowRef w : {paletteWin, detailWin, rhythmerrorWin})
            if (Real(w))
                FW_SelectWindow(w);
}

int DoActivate(tb::WindowRef, bool) { return 1; }

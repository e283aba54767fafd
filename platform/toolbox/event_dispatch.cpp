// Where events go and what happens when no handler uses them. Queued
// events find their window (mouse events the window under the pointer,
// keys and text the active window, window events their direct object);
// the window's handlers, then the application's, then the standard
// handling below see them. While a modal loop runs, clicks outside its
// window only beep and keys go to it.
//
// Standard handling: a click in the menu bar tracks the menus and sends
// the chosen command; a click in a window's title bar drags it, in its
// grow box resizes it, in its close box sends the close event (which, if
// unused, disposes of the window); a click in the content selects the
// window and tracks the control under it; Command-keys choose menu items;
// other keys go to the focused control (Tab moves the focus); the update
// event draws the window's controls (and a dialog's items); the quit
// command, the application-quit event and the quit Apple event end the
// loop.
#include "platform/toolbox/control.h"
#include "platform/toolbox/control_theme.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/window.h"

namespace tb {

void DrawDialogContent(Dialog* dialog);  // dialog.cpp

namespace {

WindowRef DirectWindow(EventRef e) {
  WindowRef w = nullptr;
  GetParam(e, kEventParamDirectObject, typeWindowRef, w);
  return IsValidWindowPtr(w) ? w : nullptr;
}

// The window a mouse event is for, and whether a modal loop blocks it.
WindowRef MouseTarget(EventRef e, bool* blocked) {
  *blocked = false;
  Point p;
  if (!GetParam(e, kEventParamMouseLocation, typeQDPoint, p)) return nullptr;
  WindowRef w = nullptr;
  FindWindow(p, &w);
  WindowRef modal = ModalLoopWindow();
  if (modal && IsValidWindowPtr(modal) && e->kind == kEventMouseDown && w != modal) {
    // Windows in front of the modal one (its own pop-ups) stay usable.
    bool inFront = false;
    for (WindowRef x : GetWindowList()) {
      if (x == modal) break;
      if (x == w) inFront = true;
    }
    if (!inFront) *blocked = true;
  }
  return w;
}

WindowRef KeyTarget() {
  WindowRef modal = ModalLoopWindow();
  if (modal && IsValidWindowPtr(modal)) return modal;
  WindowRef w = ActiveNonFloatingWindow();
  return w ? w : FrontWindow();
}

void DrawStandardContent(WindowRef w) {
  if (w->dialog) {
    DrawDialogContent(w->dialog);
    return;
  }
  {
    PortSaver saver(w->port);
    theme::FillColor(w->update.right > w->update.left ? w->update : w->port->portRect, theme::kFace);
  }
  DrawControls(w);
}

OSStatus StandardMouseDown(EventRef e, WindowRef window) {
  Point p;
  GetParam(e, kEventParamMouseLocation, typeQDPoint, p);
  uint32_t mods = 0;
  GetParam(e, kEventParamKeyModifiers, typeUInt32, mods);
  WindowRef w = nullptr;
  WindowPartCode part = FindWindow(p, &w);
  if (part == inMenuBar) {
    int32_t chosen = MenuSelect(p);
    if (chosen) ChooseMenuItem(GetMenuHandle(int16_t(chosen >> 16)), int16_t(chosen & 0xFFFF));
    return noErr;
  }
  if (!w || (window && w != window)) return eventNotHandledErr;
  switch (part) {
    case inDrag:
      if (!(mods & cmdKey)) SelectWindow(w);
      DragWindow(w, p, nullptr);
      return noErr;
    case inGrow: ResizeWindow(w, p, nullptr, nullptr); return noErr;
    case inGoAway: {
      EventRef close = CreateEvent(kEventClassWindow, kEventWindowClose);
      SetParam(close, kEventParamDirectObject, typeWindowRef, w);
      SendEventToWindow(close, w);
      ReleaseEvent(close);
      return noErr;
    }
    case inContent: {
      if (w != FrontNonFloatingWindow() && GetWindowGroup(w) != GetWindowGroupOfClass(kFloatingWindowClass))
        SelectWindow(w);
      Point local = GlobalToLocal(w, p);
      ControlRef c = nullptr;
      ControlPartCode cpart = FindControl(local, w, &c);
      if (!c || cpart == kControlNoPart || cpart == kControlInactivePart) return noErr;
      cpart = HandleControlClick(c, local, mods, nullptr);
      if (cpart == kControlNoPart || !IsValidControlHandle(c)) return noErr;
      EventRef hit = CreateEvent(kEventClassControl, 1);  // control hit
      SetParam(hit, kEventParamDirectObject, FourCC("ctrl"), c);
      SetParam(hit, FourCC("cprt"), typeUInt16, cpart);
      SendEventToWindow(hit, w);
      ReleaseEvent(hit);
      if (IsValidControlHandle(c) && c->commandID) {
        HICommand cmd;
        cmd.commandID = c->commandID;
        ProcessHICommand(cmd);
      }
      return noErr;
    }
    default: return eventNotHandledErr;
  }
}

OSStatus StandardKey(EventRef e, WindowRef window) {
  uint32_t code = 0, mods = 0;
  char ch = 0;
  GetParam(e, kEventParamKeyCode, typeUInt32, code);
  GetParam(e, kEventParamKeyModifiers, typeUInt32, mods);
  GetParam(e, kEventParamKeyMacCharCodes, typeChar, ch);
  WindowRef w = window ? window : KeyTarget();
  if (!w) return eventNotHandledErr;
  if (code == uint32_t(kVKTab) && !(mods & cmdKey)) {
    if (mods & shiftKey)
      ReverseKeyboardFocus(w);
    else
      AdvanceKeyboardFocus(w);
    return noErr;
  }
  ControlRef focus = nullptr;
  GetKeyboardFocus(w, &focus);
  if (focus && HandleControlKey(focus, int16_t(code), int16_t(static_cast<unsigned char>(ch)), mods) != kControlNoPart)
    return noErr;
  return eventNotHandledErr;
}

}  // namespace

OSStatus StandardEventHandler(EventRef event, WindowRef window) {
  if (!event) return paramErr;
  switch (event->eventClass) {
    case kEventClassCommand:
      if (event->kind == kEventCommandProcess) {
        HICommand cmd;
        if (GetParam(event, kEventParamDirectObject, typeHICommand, cmd) && cmd.commandID == kHICommandQuit) {
          QuitApplicationEventLoop();
          return noErr;
        }
      }
      return eventNotHandledErr;
    case kEventClassApplication:
      if (event->kind == kEventAppQuit) {
        QuitApplicationEventLoop();
        return noErr;
      }
      return eventNotHandledErr;
    case kEventClassAppleEvent: {
      FourCharCode id = 0;
      if (GetParam(event, kEventParamAEEventID, typeType, id) && id == FourCC("quit")) {
        QuitApplicationEventLoop();
        return noErr;
      }
      return eventNotHandledErr;
    }
    case kEventClassMouse:
      if (event->kind == kEventMouseDown) return StandardMouseDown(event, window);
      return eventNotHandledErr;
    case kEventClassKeyboard:
      if (event->kind == kEventRawKeyDown || event->kind == kEventRawKeyRepeat) return StandardKey(event, window);
      return eventNotHandledErr;
    case kEventClassTextInput: {
      WindowRef w = window ? window : KeyTarget();
      ControlRef focus = nullptr;
      if (w) GetKeyboardFocus(w, &focus);
      if (focus && HandleControlTextInput(focus, GetEventText(event, kEventParamTextInputSendText))) return noErr;
      return eventNotHandledErr;
    }
    case kEventClassWindow: {
      WindowRef w = window ? window : DirectWindow(event);
      if (!IsValidWindowPtr(w)) return eventNotHandledErr;
      if (event->kind == kEventWindowUpdate) {
        BeginUpdate(w);
        DrawStandardContent(w);
        EndUpdate(w);
        return noErr;
      }
      if (event->kind == kEventWindowDrawContent) {
        DrawStandardContent(w);
        return noErr;
      }
      if (event->kind == kEventWindowClose) {
        DisposeWindow(w);
        return noErr;
      }
      return eventNotHandledErr;
    }
    default: return eventNotHandledErr;
  }
}

OSStatus DispatchQueuedEvent(EventRef event, WindowRef target) {
  if (!event) return paramErr;
  if (target && IsValidWindowPtr(target)) return SendEventToWindow(event, target);
  switch (event->eventClass) {
    case kEventClassMouse: {
      Point p;
      if (GetParam(event, kEventParamMouseLocation, typeQDPoint, p))
        SetGlobalMouse(p, event->kind == kEventMouseDown || event->kind == kEventMouseDragged);
      uint32_t mods = 0;
      if (GetParam(event, kEventParamKeyModifiers, typeUInt32, mods)) SetCurrentKeyModifiers(mods);
      bool blocked = false;
      WindowRef w = MouseTarget(event, &blocked);
      if (blocked) {
        SysBeep(1);
        return noErr;
      }
      if (event->kind == kEventMouseDown && !w) {
        if (ModalLoopWindow() && p.v < GetMBarHeight()) {
          SysBeep(1);  // the menus wait until the modal window closes
          return noErr;
        }
        return SendEventToApplication(event);
      }
      if (w) {
        Point local = GlobalToLocal(w, p);
        SetParam(event, kEventParamWindowMouseLocation, typeQDPoint, local);
        SetParam(event, kEventParamWindowRef, typeWindowRef, w);
        return SendEventToWindow(event, w);
      }
      return SendEventToApplication(event);
    }
    case kEventClassKeyboard: {
      uint32_t mods = 0, code = 0;
      char ch = 0;
      GetParam(event, kEventParamKeyModifiers, typeUInt32, mods);
      GetParam(event, kEventParamKeyCode, typeUInt32, code);
      GetParam(event, kEventParamKeyMacCharCodes, typeChar, ch);
      SetCurrentKeyModifiers(mods);
      if (event->kind == kEventRawKeyDown && (mods & cmdKey) && !ModalLoopWindow()) {
        int32_t chosen = MenuKey(ch, mods);
        if (chosen) {
          ChooseMenuItem(GetMenuHandle(int16_t(chosen >> 16)), int16_t(chosen & 0xFFFF));
          return noErr;
        }
      }
      WindowRef w = KeyTarget();
      return w ? SendEventToWindow(event, w) : SendEventToApplication(event);
    }
    case kEventClassTextInput: {
      WindowRef w = KeyTarget();
      return w ? SendEventToWindow(event, w) : SendEventToApplication(event);
    }
    case kEventClassWindow: {
      WindowRef w = DirectWindow(event);
      return w ? SendEventToWindow(event, w) : eventNotHandledErr;
    }
    case kEventClassCommand: {
      WindowRef w = ActiveNonFloatingWindow();
      return w ? SendEventToWindow(event, w) : SendEventToApplication(event);
    }
    default: return SendEventToApplication(event);
  }
}

OSStatus ProcessHICommand(const HICommand& command) {
  EventRef e = CreateEvent(kEventClassCommand, kEventCommandProcess);
  SetParam(e, kEventParamDirectObject, typeHICommand, command);
  WindowRef w = ActiveNonFloatingWindow();
  OSStatus s = w ? SendEventToWindow(e, w) : SendEventToApplication(e);
  ReleaseEvent(e);
  return s;
}

}  // namespace tb

// The window event handlers of the shell's windows: the score and
// scanned-page document windows, the toolbars and the keypad palette, the
// page-image strip, the detail and rhythm-error tool windows and the loading
// screen, and the live scroll action of the document windows' scroll bars.
// The creators (window_creation.cpp) install them; the program also calls
// them directly with events it makes itself, so every handler accepts a
// null call reference. Each answers 0 when it used the event and the
// not-handled status otherwise.
#pragma once

#include "platform/toolbox/control.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/picture.h"
#include "platform/toolbox/window.h"
#include "runtime/events.h"
#include "runtime/windows.h"

tb::OSStatus Event_Dispatcher_Output(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_Scanned(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_Toolbar(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_OutImage(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_Detail(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_RhythmErrors(tb::EventHandlerCallRef, tb::EventRef, void*);
tb::OSStatus Event_Dispatcher_Loader(tb::EventHandlerCallRef, tb::EventRef, void*);

// The live action of a tracked scroll bar: scrolls its window and redraws
// it at once through the window's handler.
void ScrollUPP(ControlRef control, tb::ControlPartCode part);

// Installs the shell's answers to the wave view's window
// (waveview/shell_calls.h).
void ShellInstallWaveviewCalls();

// Handler answer after a scroll-bar click that HandleScroll carried out.
constexpr tb::OSStatus kScrollHandled = 1;

// The window event of a kind, with the window as its direct object (none
// for a null window), as the program makes them for its own handlers.
tb::EventRef MakeWindowEvent(uint32_t kind, tb::WindowRef window);

// The handlers' shared state: whether the program is the front process
// (the desktop's answer, isFrontProcess2) and the loading picture.
extern tb::PicHandle loadingpict;
// The sunken area behind the score toolbar's page counter.
extern tb::Rect outputBarDentRect;

// What a mouse event tells the handlers: the window under the pointer, the
// toolbox part there, the pointer local to that window, the button pressed
// (1 primary, 2 secondary, 3 third) and the modifier keys.
struct MouseEventInfo {
  tb::WindowRef window = nullptr;
  tb::WindowPartCode part = 0;
  tb::Point global{}, local{};
  int button = 1;
  uint32_t modifiers = 0;
};
MouseEventInfo ReadMouseEvent(tb::EventRef event);
// Whether w is the front window not counting the floating strips, toolbars
// and tool windows that float above the documents.
bool IsFrontDocument(tb::WindowRef w);
// The window a window event is about (its direct object), or null.
tb::WindowRef EventWindow(tb::EventRef event);
// The drawing lock of every window update, held for a scope (nothing when
// the drawing layer is not set up).
class WindowDrawLock {
 public:
  WindowDrawLock();
  ~WindowDrawLock();
  WindowDrawLock(const WindowDrawLock&) = delete;
  WindowDrawLock& operator=(const WindowDrawLock&) = delete;
};
// One window update: the drawing lock held, the update begun, the window's
// port current and the drawing port (GlobalDC); all given back at the end
// of the scope.
class WindowUpdate {
 public:
  explicit WindowUpdate(tb::WindowRef window);
  ~WindowUpdate();
  WindowUpdate(const WindowUpdate&) = delete;
  WindowUpdate& operator=(const WindowUpdate&) = delete;

 private:
  WindowDrawLock lock_;
  tb::WindowRef window_;
  tb::GrafPtr savedDC_;
  tb::PortSaver port_;
};
// Records the pointer after a movement over a window and sends the enter
// and leave notices (GMousePosX, GMousePosY, GMouseWin follow it).
void TrackPointer(const MouseEventInfo& mouse);

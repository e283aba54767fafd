// Toolbox events: an event has a class and a kind (four-character class
// codes, numeric kinds) and typed parameters keyed by four-character names.
// Handlers are installed per window or on the application; an event is sent
// to a window's handlers first and then to the application's, each handler
// answering noErr (used) or eventNotHandledErr (pass on). The program may
// build an event and hand it straight to one of its own handlers, which is
// why every handler takes a possibly null call reference.
//
// The event loop that delivers them is event_loop.h; the standard handling
// that runs when no handler used an event (clicks on window parts, menu
// tracking, control tracking, keys to the focused control) is in
// event_dispatch.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/toolbox/geometry.h"

namespace tb {

using OSStatus = int32_t;
using FourCharCode = uint32_t;

constexpr OSStatus noErr = 0;
constexpr OSStatus paramErr = -50;
constexpr OSStatus userCanceledErr = -128;
constexpr OSStatus eventNotHandledErr = -9874;
constexpr OSStatus eventParameterNotFoundErr = -9870;

constexpr FourCharCode FourCC(const char (&s)[5]) {
  return (FourCharCode(uint8_t(s[0])) << 24) | (FourCharCode(uint8_t(s[1])) << 16) |
         (FourCharCode(uint8_t(s[2])) << 8) | FourCharCode(uint8_t(s[3]));
}

// Event classes.
constexpr FourCharCode kEventClassWindow = FourCC("wind");
constexpr FourCharCode kEventClassMouse = FourCC("mous");
constexpr FourCharCode kEventClassKeyboard = FourCC("keyb");
constexpr FourCharCode kEventClassTextInput = FourCC("text");
constexpr FourCharCode kEventClassCommand = FourCC("cmds");
constexpr FourCharCode kEventClassApplication = FourCC("appl");
constexpr FourCharCode kEventClassMenu = FourCC("menu");
constexpr FourCharCode kEventClassControl = FourCC("cntl");
constexpr FourCharCode kEventClassAppleEvent = FourCC("eppc");

// Window kinds.
constexpr uint32_t kEventWindowUpdate = 1;
constexpr uint32_t kEventWindowDrawContent = 2;
constexpr uint32_t kEventWindowActivated = 5;
constexpr uint32_t kEventWindowDeactivated = 6;
constexpr uint32_t kEventWindowShown = 24;
constexpr uint32_t kEventWindowHidden = 25;
constexpr uint32_t kEventWindowBoundsChanging = 26;
constexpr uint32_t kEventWindowBoundsChanged = 27;
constexpr uint32_t kEventWindowResizeStarted = 28;
constexpr uint32_t kEventWindowResizeCompleted = 29;
constexpr uint32_t kEventWindowDragStarted = 30;
constexpr uint32_t kEventWindowDragCompleted = 31;
constexpr uint32_t kEventWindowCollapsed = 67;
constexpr uint32_t kEventWindowExpanded = 70;
constexpr uint32_t kEventWindowClose = 72;
constexpr uint32_t kEventWindowInit = 1004;
// Mouse kinds.
constexpr uint32_t kEventMouseDown = 1;
constexpr uint32_t kEventMouseUp = 2;
constexpr uint32_t kEventMouseMoved = 5;
constexpr uint32_t kEventMouseDragged = 6;
constexpr uint32_t kEventMouseWheelMoved = 10;
// Keyboard kinds.
constexpr uint32_t kEventRawKeyDown = 1;
constexpr uint32_t kEventRawKeyRepeat = 2;
constexpr uint32_t kEventRawKeyUp = 3;
constexpr uint32_t kEventRawKeyModifiersChanged = 4;
// Text input kind: typed text as UTF-8.
constexpr uint32_t kEventTextInputUnicodeForKeyEvent = 2;
// Command, application, menu and Apple-event kinds.
constexpr uint32_t kEventCommandProcess = 1;
constexpr uint32_t kEventAppActivated = 1;
constexpr uint32_t kEventAppDeactivated = 2;
constexpr uint32_t kEventAppQuit = 3;
constexpr uint32_t kEventMenuOpening = 4;
constexpr uint32_t kEventMenuClosed = 5;
constexpr uint32_t kEventMenuEnableItems = 9;
constexpr uint32_t kEventAppleEvent = 1;

// Parameter names.
constexpr FourCharCode kEventParamDirectObject = FourCC("----");
constexpr FourCharCode kEventParamWindowRef = FourCC("wind");
constexpr FourCharCode kEventParamMouseLocation = FourCC("mloc");  // global Point
constexpr FourCharCode kEventParamWindowMouseLocation = FourCC("wmou");
constexpr FourCharCode kEventParamMouseButton = FourCC("mbtn");        // uint16: 1, 2, 3
constexpr FourCharCode kEventParamClickCount = FourCC("ccnt");         // uint32
constexpr FourCharCode kEventParamKeyModifiers = FourCC("kmod");       // uint32
constexpr FourCharCode kEventParamKeyCode = FourCC("kcod");            // uint32, Mac virtual code
constexpr FourCharCode kEventParamKeyMacCharCodes = FourCC("kchr");    // char
constexpr FourCharCode kEventParamTextInputSendText = FourCC("tstx");  // UTF-8 string
constexpr FourCharCode kEventParamMouseWheelAxis = FourCC("mwax");     // uint16: 0 x, 1 y
constexpr FourCharCode kEventParamMouseWheelDelta = FourCC("mwdl");    // int32
constexpr FourCharCode kEventParamHICommand = FourCC("hcmd");          // HICommand
constexpr FourCharCode kEventParamAttributes = FourCC("attr");         // uint32
constexpr FourCharCode kEventParamCurrentBounds = FourCC("crct");      // Rect
constexpr FourCharCode kEventParamPreviousBounds = FourCC("prct");
constexpr FourCharCode kEventParamOriginalBounds = FourCC("orct");
constexpr FourCharCode kEventParamMenuRef = FourCC("menu");
constexpr FourCharCode kEventParamAEEventID = FourCC("evti");  // FourCharCode
constexpr FourCharCode kEventParamFileList = FourCC("flst");   // std::vector<std::string>

// Bounds-change attributes.
constexpr uint32_t kWindowBoundsChangeUserDrag = 1u << 0;
constexpr uint32_t kWindowBoundsChangeUserResize = 1u << 1;
constexpr uint32_t kWindowBoundsChangeSizeChanged = 1u << 2;
constexpr uint32_t kWindowBoundsChangeOriginChanged = 1u << 3;

// Key modifiers as the toolbox reports them. On Linux: Command = Ctrl,
// Option = Alt, Control = Super.
constexpr uint32_t cmdKey = 1u << 8;
constexpr uint32_t shiftKey = 1u << 9;
constexpr uint32_t alphaLock = 1u << 10;
constexpr uint32_t optionKey = 1u << 11;
constexpr uint32_t controlKey = 1u << 12;

struct Window;
using WindowRef = Window*;
struct Menu;
using MenuRef = Menu*;

// A command from a menu item, a control or the program.
struct HICommand {
  uint32_t attributes = 0;
  uint32_t commandID = 0;
  MenuRef menu = nullptr;
  uint16_t menuItem = 0;
};
constexpr uint32_t kHICommandFromMenu = 1;
constexpr uint32_t kHICommandQuit = FourCC("quit");
constexpr uint32_t kHICommandPreferences = FourCC("pref");

struct Event;
using EventRef = Event*;
struct EventHandlerCall;
using EventHandlerCallRef = EventHandlerCall*;
using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef, EventRef, void* userData);

struct EventTypeSpec {
  FourCharCode eventClass;
  uint32_t eventKind;
};

// One typed parameter: its type code and its bytes.
struct EventParam {
  FourCharCode name = 0;
  FourCharCode type = 0;
  std::vector<uint8_t> bytes;
  std::vector<std::string> strings;  // for file lists
};

struct Event {
  FourCharCode eventClass = 0;
  uint32_t kind = 0;
  double time = 0;  // seconds of the event clock
  std::vector<EventParam> params;
  int refCount = 1;
};

// Type codes of parameters.
constexpr FourCharCode typeWildCard = FourCC("****");
constexpr FourCharCode typeUInt32 = FourCC("magn");
constexpr FourCharCode typeSInt32 = FourCC("long");
constexpr FourCharCode typeUInt16 = FourCC("ushr");
constexpr FourCharCode typeChar = FourCC("TEXT");
constexpr FourCharCode typeQDPoint = FourCC("QDpt");
constexpr FourCharCode typeQDRectangle = FourCC("qdrt");
constexpr FourCharCode typeWindowRef = FourCC("wind");
constexpr FourCharCode typeMenuRef = FourCC("menu");
constexpr FourCharCode typeHICommand = FourCC("hcmd");
constexpr FourCharCode typeUTF8Text = FourCC("utf8");
constexpr FourCharCode typeFileList = FourCC("flst");
constexpr FourCharCode typeType = FourCC("type");

EventRef CreateEvent(FourCharCode eventClass, uint32_t kind);
void RetainEvent(EventRef event);
void ReleaseEvent(EventRef event);
uint32_t GetEventClass(EventRef event);
uint32_t GetEventKind(EventRef event);

// Stores size bytes of data under name with the given type (replacing any).
OSStatus SetEventParameter(EventRef event, FourCharCode name, FourCharCode type, size_t size, const void* data);
// Copies the parameter into data when it is there and fits (size bytes);
// typeWildCard accepts any type. actualSize may be null.
OSStatus GetEventParameter(EventRef event, FourCharCode name, FourCharCode type, size_t size, size_t* actualSize,
                           void* data);

template <typename T>
OSStatus SetParam(EventRef event, FourCharCode name, FourCharCode type, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return SetEventParameter(event, name, type, sizeof(T), &value);
}
template <typename T>
bool GetParam(EventRef event, FourCharCode name, FourCharCode type, T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return GetEventParameter(event, name, type, sizeof(T), nullptr, &value) == noErr;
}
OSStatus SetEventText(EventRef event, FourCharCode name, const std::string& text);
std::string GetEventText(EventRef event, FourCharCode name);
OSStatus SetEventFileList(EventRef event, const std::vector<std::string>& paths);
std::vector<std::string> GetEventFileList(EventRef event);

// Handlers. The out reference may be null.
struct EventHandler;
using EventHandlerRef = EventHandler*;
OSStatus InstallWindowEventHandler(WindowRef window, EventHandlerProcPtr proc, size_t count, const EventTypeSpec* types,
                                   void* userData, EventHandlerRef* outRef);
OSStatus InstallApplicationEventHandler(EventHandlerProcPtr proc, size_t count, const EventTypeSpec* types,
                                        void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handler);
// Removes every handler of a window (called when it is disposed of).
void RemoveWindowEventHandlers(WindowRef window);

// Sends an event to the window's handlers, then the application's, then the
// standard handling. Answers the status of the handler that used it.
OSStatus SendEventToWindow(EventRef event, WindowRef window);
OSStatus SendEventToApplication(EventRef event);
// From inside a handler: passes the event on to the next handler in the
// chain (the application's, then the standard handling).
OSStatus CallNextEventHandler(EventHandlerCallRef call, EventRef event);

// Builds and sends the command event of a command id (class 'cmds',
// kind 1) to the active window and then the application.
OSStatus ProcessHICommand(const HICommand& command);

// The current key modifiers (from the presenter or the script).
uint32_t GetCurrentKeyModifiers();
void SetCurrentKeyModifiers(uint32_t modifiers);
// The pointer in global coordinates, and whether the primary button is down.
Point GetGlobalMouse();
bool IsMouseButtonDown();
void SetGlobalMouse(Point where, bool buttonDown);

}  // namespace tb

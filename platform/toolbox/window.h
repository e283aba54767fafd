// Windows of the virtual screen: classes, attributes, structure and content
// bounds in global coordinates, window groups (layers) and their z-order,
// activation, visibility, titles, hit-testing of window parts, properties,
// update regions and the user's drags and resizes. Each window owns a
// drawing port (port.h) the size of its content.
//
// Ordering: windows are kept front to back in one list; a window's group
// decides its layer (modal and alert windows above floating ones, floating
// ones above documents), and within a layer the newest or most recently
// selected is in front. The active window is the front visible window of
// the document layer or above that is not floating; floating windows stay
// highlighted while the application is active.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolbox/events.h"
#include "platform/toolbox/geometry.h"
#include "platform/toolbox/port.h"

namespace tb {

struct Control;
using ControlRef = Control*;
struct Dialog;

using WindowClass = uint32_t;
constexpr WindowClass kAlertWindowClass = 1;
constexpr WindowClass kMovableAlertWindowClass = 2;
constexpr WindowClass kModalWindowClass = 3;
constexpr WindowClass kMovableModalWindowClass = 4;
constexpr WindowClass kFloatingWindowClass = 5;
constexpr WindowClass kDocumentWindowClass = 6;
constexpr WindowClass kUtilityWindowClass = 8;
constexpr WindowClass kToolbarWindowClass = 12;
constexpr WindowClass kPlainWindowClass = 13;

using WindowAttributes = uint32_t;
constexpr WindowAttributes kWindowCloseBoxAttribute = 1u << 0;
constexpr WindowAttributes kWindowFullZoomAttribute = 3u << 1;
constexpr WindowAttributes kWindowCollapseBoxAttribute = 1u << 3;
constexpr WindowAttributes kWindowResizableAttribute = 1u << 4;
constexpr WindowAttributes kWindowNoShadowAttribute = 1u << 21;  // 0x200000
constexpr WindowAttributes kWindowStandardHandlerAttribute = 1u << 25;
constexpr WindowAttributes kWindowStandardDocumentAttributes =
    kWindowCloseBoxAttribute | kWindowFullZoomAttribute | kWindowCollapseBoxAttribute | kWindowResizableAttribute;

// Window regions, for bounds queries.
using WindowRegionCode = uint16_t;
constexpr WindowRegionCode kWindowTitleBarRgn = 0;
constexpr WindowRegionCode kWindowCloseBoxRgn = 2;
constexpr WindowRegionCode kWindowDragRgn = 5;
constexpr WindowRegionCode kWindowGrowRgn = 6;
constexpr WindowRegionCode kWindowStructureRgn = 32;
constexpr WindowRegionCode kWindowContentRgn = 33;
constexpr WindowRegionCode kWindowUpdateRgn = 34;

// Parts of the screen that FindWindow names.
using WindowPartCode = int16_t;
constexpr WindowPartCode inDesk = 0;
constexpr WindowPartCode inMenuBar = 1;
constexpr WindowPartCode inContent = 3;
constexpr WindowPartCode inDrag = 4;
constexpr WindowPartCode inGrow = 5;
constexpr WindowPartCode inGoAway = 6;
constexpr WindowPartCode inZoomIn = 7;
constexpr WindowPartCode inCollapseBox = 11;

// Frame metrics of the plain theme, in pixels.
constexpr int kTitleBarHeight = 22;         // document and movable dialogs
constexpr int kUtilityTitleBarHeight = 16;  // floating windows
constexpr int kFrameWidth = 1;              // border around every framed window
constexpr int kGrowBoxSize = 15;            // bottom-right corner of the content

// Window groups: one per layer.
struct WindowGroup {
  int level;  // higher is in front
};
using WindowGroupRef = WindowGroup*;
WindowGroupRef GetWindowGroupOfClass(WindowClass windowClass);
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
WindowGroupRef GetWindowGroup(WindowRef window);

// Activation scope: a window with the independent scope (floating windows)
// is highlighted whenever it is visible and not affected by the others.
enum WindowActivationScope { kWindowActivationScopeNone, kWindowActivationScopeIndependent, kWindowActivationScopeAll };

struct Window {
  WindowClass windowClass = kDocumentWindowClass;
  WindowAttributes attributes = 0;
  WindowGroupRef group = nullptr;
  WindowActivationScope scope = kWindowActivationScopeAll;
  Rect content;  // global
  std::string title;
  bool visible = false;
  bool hilited = false;
  bool collapsed = false;
  GrafPtr port = nullptr;
  Rect update;  // bounds of the update region, local; empty when valid
  intptr_t refCon = 0;
  struct Property {
    uint32_t creator, tag;
    void* value;
  };
  std::vector<Property> properties;
  std::vector<ControlRef> controls;  // top level, in creation order
  ControlRef rootControl = nullptr;
  ControlRef focus = nullptr;  // the keyboard focus control
  Dialog* dialog = nullptr;    // set when the window is a dialog's
};

// Makes an invisible window in front of its layer. contentBounds is global.
OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect& contentBounds,
                         WindowRef* outWindow);
void DisposeWindow(WindowRef window);
// True while window names a window that exists.
bool IsValidWindowPtr(WindowRef window);

void ShowWindow(WindowRef window);
void HideWindow(WindowRef window);
void ShowHide(WindowRef window, bool show);
bool IsWindowVisible(WindowRef window);

// Brings the window to the front of its layer and activates it.
void SelectWindow(WindowRef window);
void BringToFront(WindowRef window);
// Puts window directly behind behindWindow (to the back of its layer when
// behindWindow is null or in another layer).
void SendBehind(WindowRef window, WindowRef behindWindow);
// All windows, visible or not, front to back.
std::vector<WindowRef> GetWindowList();
WindowRef GetNextWindow(WindowRef window);  // the next in the list, or null
WindowRef FrontWindow();                    // front visible window
WindowRef FrontNonFloatingWindow();         // front visible window of no floating class
WindowRef ActiveNonFloatingWindow();        // the active window, or null
bool IsWindowActive(WindowRef window);
bool IsWindowHilited(WindowRef window);
// Highlights or unhighlights and sends the activated or deactivated event.
void ActivateWindow(WindowRef window, bool activate);
void SetWindowActivationScope(WindowRef window, WindowActivationScope scope);
// Whether the application is in front (deactivation hides floating windows'
// highlight); the presenter reports focus changes.
void SetApplicationActive(bool active);
bool IsApplicationActive();

// Bounds.
OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds);
OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect& bounds);
void MoveWindow(WindowRef window, int h, int v, bool front);
void SizeWindow(WindowRef window, int width, int height, bool update);
// The port's bounds in local coordinates (0, 0 at the content's top left).
Rect* GetWindowPortBounds(WindowRef window, Rect* bounds);
GrafPtr GetWindowPort(WindowRef window);
// The window whose port this is, or null.
WindowRef GetWindowFromPort(GrafPtr port);
// Structure outsets of a class: how far the frame reaches beyond the content.
Rect GetWindowStructureWidths(WindowRef window);  // top, left, bottom, right widths

// Keeps the window on the available screen area. Options: may resize, move
// regardless of fit, allow a partial fit.
constexpr uint32_t kWindowConstrainMayResize = 1u << 0;
constexpr uint32_t kWindowConstrainMoveRegardlessOfFit = 1u << 1;
constexpr uint32_t kWindowConstrainAllowPartial = 1u << 2;
constexpr uint32_t kWindowConstrainStandardOptions = kWindowConstrainMoveRegardlessOfFit;
OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode region, uint32_t options);

WindowClass GetWindowClass(WindowRef window);
WindowAttributes GetWindowAttributes(WindowRef window);
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes set, WindowAttributes clear);

void SetWindowTitle(WindowRef window, const std::string& utf8);
std::string GetWindowTitle(WindowRef window);
void SetWRefCon(WindowRef window, intptr_t refCon);
intptr_t GetWRefCon(WindowRef window);

// Properties: a value stored under a creator code and a tag.
OSStatus SetWindowProperty(WindowRef window, uint32_t creator, uint32_t tag, void* value);
OSStatus GetWindowProperty(WindowRef window, uint32_t creator, uint32_t tag, void** value);
OSStatus RemoveWindowProperty(WindowRef window, uint32_t creator, uint32_t tag);

// Collapsing to the title bar.
OSStatus CollapseWindow(WindowRef window, bool collapse);
bool IsWindowCollapsed(WindowRef window);

// Update regions, in local coordinates (kept as their bounds).
void InvalWindowRect(WindowRef window, const Rect& bounds);
void ValidWindowRect(WindowRef window, const Rect& bounds);
Rect GetWindowUpdateBounds(WindowRef window);  // empty when nothing to redraw
// Between these the port is current, drawing is clipped to the update
// region and the region is cleared at the end.
void BeginUpdate(WindowRef window);
void EndUpdate(WindowRef window);
// Sends an update event to every visible window that needs one.
void SendPendingUpdates();

// Which window and which part of it lies at a global point.
WindowPartCode FindWindow(Point where, WindowRef* window);
// The pointer in the local coordinates of the current port's window
// (global when the port is no window's), and whether the button is down.
void GetMouse(Point* local);
bool Button();

// Global <-> local for the window's port.
Point GlobalToLocal(WindowRef window, Point global);
Point LocalToGlobal(WindowRef window, Point local);

// The user drags the window by its title bar (from a mouse-down at start),
// or resizes it by its grow box: follows the mouse until the button is up,
// sending the bounds-changing and -changed events as the window moves.
void DragWindow(WindowRef window, Point start, const Rect* limit);
bool ResizeWindow(WindowRef window, Point start, const Rect* sizeConstraints, Rect* newContent);

// Disposes of every window; for tests.
void DisposeAllWindowsForTesting();

}  // namespace tb

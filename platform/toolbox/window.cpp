// Windows of the virtual screen (see window.h): the window list, layers,
// activation, bounds, properties, update regions and window-part hits.
#include "platform/toolbox/window.h"

#include <algorithm>
#include <functional>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/screen.h"

namespace tb {

// Keeps one front-to-back list of windows and answers ordering, activation and hit questions from
// it. Changes of order or visibility end in UpdateActivation, which moves the highlight and sends
// the events; changes of bounds set the content first and then report old and new bounds. Areas to
// redraw gather in each window's update rectangle until SendPendingUpdates, run by a turn
// observer, sends update events. Handlers run inside many of these calls and may dispose of
// windows, so a window is looked up in the list again before it is used.
void DisposeControlsOfWindow(WindowRef window);  // controls.cpp

namespace {

// The number is the layer's level, a higher one standing in front. Groups are told apart by
// address, so these three objects are the layers' identities.
WindowGroup g_documentGroup{1};
WindowGroup g_floatingGroup{2};
WindowGroup g_modalGroup{3};

// State shared by all the functions here. An updateObserver of 0 means that the turn observer has
// not been added yet.
struct WindowState {
  std::vector<WindowRef> list;  // front to back
  WindowRef active = nullptr;   // the highlighted non-floating window
  bool appActive = true;
  int updateObserver = 0;
};

WindowState& W() {
  static WindowState w;
  return w;
}

// A window without a group counts as being in the document layer.
int Level(WindowRef w) { return w->group ? w->group->level : 1; }
// Goes by the group and not the class, so SetWindowGroup can make a window floating or stop it
// being so.
bool IsFloatingWindow(WindowRef w) { return w->group == &g_floatingGroup; }

bool IsFloatingClass(WindowClass c) { return c == kFloatingWindowClass || c == kUtilityWindowClass; }

// Classes without a title bar get 0, which also leaves them without a close box.
int TitleHeight(WindowRef w) {
  switch (w->windowClass) {
    case kDocumentWindowClass:
    case kMovableModalWindowClass:
    case kMovableAlertWindowClass: return kTitleBarHeight;
    case kFloatingWindowClass:
    case kUtilityWindowClass: return kUtilityTitleBarHeight;
    default: return 0;
  }
}

int FrameWidth(WindowRef w) {
  return (w->windowClass == kPlainWindowClass || w->windowClass == kToolbarWindowClass) ? 0 : kFrameWidth;
}

// The event is created and released here. A handler may dispose of w, so check it with
// IsValidWindowPtr before using it after this call.
void SendWindowEvent(WindowRef w, uint32_t kind) {
  EventRef e = CreateEvent(kEventClassWindow, kind);
  SetParam(e, kEventParamDirectObject, typeWindowRef, w);
  SendEventToWindow(e, w);
  ReleaseEvent(e);
}

// Puts w at the front of its layer (or, with back, at the back of it).
void PlaceInLayer(WindowRef w, bool back) {
  auto& list = W().list;
  // Removing first makes the same code serve for a new window and for one being moved, and
  // prevents duplicates.
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
  int level = Level(w);
  // The list stays sorted by falling level. Into levels 3, 2, 1, 1 a window of level 1 goes after
  // the 2 when brought to the front, and at the very end when sent to the back.
  auto it = list.begin();
  if (back) {
    while (it != list.end() && Level(*it) >= level) ++it;
  } else {
    while (it != list.end() && Level(*it) > level) ++it;
  }
  list.insert(it, w);
}

// Finds the window that should be active and moves the highlight to it: the
// front visible window that is neither floating nor activated on its own
// (the strips glued to a document window stay in front of it without
// taking its activation).
void UpdateActivation() {
  WindowRef want = nullptr;
  for (WindowRef w : W().list)
    if (w->visible && !IsFloatingWindow(w) && w->scope != kWindowActivationScopeIndependent) {
      want = w;
      break;
    }
  // These windows do not compete for activation: they are highlighted whenever they are visible
  // and the application is active, and no event is sent for it.
  for (WindowRef w : W().list)
    if (w->scope == kWindowActivationScopeIndependent || IsFloatingWindow(w)) w->hilited = w->visible && W().appActive;
  WindowRef old = W().active;
  if (old == want) return;
  // Set before any event goes out, so a handler that asks for the active window, or causes another
  // activation, works from the new state.
  W().active = want;
  // Controls draw differently in an inactive window: both are redrawn.
  if (old && IsValidWindowPtr(old)) {
    old->hilited = false;
    InvalWindowRect(old, old->port->portRect);
    SendWindowEvent(old, kEventWindowDeactivated);
  }
  // The deactivate handler may have activated another window or disposed of this one. Either
  // changes W().active, so this comparison catches both.
  if (want && W().active == want) {
    want->hilited = true;
    InvalWindowRect(want, want->port->portRect);
    SendWindowEvent(want, kEventWindowActivated);
  }
  NoteScreenChanged();
}

void SendBoundsChanged(WindowRef w, const Rect& previous, uint32_t extra) {
  // The caller's flags say how the change came about; size and origin flags are worked out by
  // comparing the bounds.
  uint32_t attrs = extra;
  if (Width(previous) != Width(w->content) || Height(previous) != Height(w->content))
    attrs |= kWindowBoundsChangeSizeChanged;
  if (previous.top != w->content.top || previous.left != w->content.left) attrs |= kWindowBoundsChangeOriginChanged;
  // The caller's flags alone do not cause an event: a drag step that leaves the window where it
  // was reports nothing.
  if (!(attrs & (kWindowBoundsChangeSizeChanged | kWindowBoundsChangeOriginChanged))) return;
  EventRef e = CreateEvent(kEventClassWindow, kEventWindowBoundsChanged);
  SetParam(e, kEventParamDirectObject, typeWindowRef, w);
  SetParam(e, kEventParamAttributes, typeUInt32, attrs);
  SetParam(e, kEventParamPreviousBounds, typeQDRectangle, previous);
  SetParam(e, kEventParamCurrentBounds, typeQDRectangle, w->content);
  SendEventToWindow(e, w);
  ReleaseEvent(e);
}

// Sets the content bounds, resizing the port when the size changes.
void ApplyContent(WindowRef w, const Rect& content) {
  bool resized = Width(content) != Width(w->content) || Height(content) != Height(w->content);
  w->content = content;
  // A pure move keeps the port and its pixels. A new size gives a resized port, at least 1 by 1
  // even for empty content, and all of it is marked for redrawing.
  if (resized && w->port) {
    ResizePort(w->port, std::max(1, Width(content)), std::max(1, Height(content)));
    InvalWindowRect(w, *GetWindowPortBounds(w, nullptr));
  }
  NoteScreenChanged();
}

// The outer bounds in global coordinates: content plus frame on all sides, with the title bar
// above. With content top 100, title height t and frame f, the top is 100 - t - f.
Rect Structure(WindowRef w) {
  Rect s = w->content;
  int f = FrameWidth(w), t = TitleHeight(w);
  s.top = int16_t(s.top - t - f);
  s.left = int16_t(s.left - f);
  s.right = int16_t(s.right + f);
  s.bottom = int16_t(w->collapsed ? w->content.top + f : s.bottom + f);
  // Collapsed, the window ends where its content would begin, so the title bar is all that remains
  // to see or hit.
  if (w->collapsed) s.bottom = int16_t(w->content.top);
  return s;
}

// Reaches from the structure's top down to the content's top, including the upper frame.
Rect TitleBar(WindowRef w) {
  Rect s = Structure(w);
  int t = TitleHeight(w);
  return Rect{s.top, s.left, int16_t(s.top + t + FrameWidth(w)), s.right};
}

Rect CloseBox(WindowRef w) {
  Rect t = TitleBar(w);
  // The box is a square 8 pixels smaller than the title bar, which centres it with 4 above and
  // below: a title height of 22 gives a box of 14. Title bars lower than 14 get none, and the
  // empty rectangle returned then stands for no box.
  int size = TitleHeight(w) - 8;
  if (size < 6 || !(w->attributes & kWindowCloseBoxAttribute)) return Rect{};
  int top = t.top + (TitleHeight(w) - size) / 2 + FrameWidth(w);
  return MakeRect(t.left + 8, top, t.left + 8 + size, top + size);
}

// Lies inside the content's lower right corner, so hit tests must try it before the content.
Rect GrowBox(WindowRef w) {
  if (!(w->attributes & kWindowResizableAttribute) || w->collapsed) return Rect{};
  return MakeRect(w->content.right - kGrowBoxSize, w->content.bottom - kGrowBoxSize, w->content.right,
                  w->content.bottom);
}

// Follows the pointer until the button comes up, calling step with each
// new global position. Works from the event queue (presenter or script).
void TrackMouse(const std::function<void(Point)>& step) {
  for (;;) {
    // The timeout keeps a drag from hanging when the button's release never arrives.
    EventRef e = ReceiveNextEvent(5.0);
    if (!e) return;  // nothing more arrives: end where we are
    if (e->eventClass == kEventClassMouse) {
      Point p;
      // The position of the mouse-up is passed on as well, so the last step uses the point where
      // the button was let go.
      if (GetParam(e, kEventParamMouseLocation, typeQDPoint, p)) step(p);
      if (e->kind == kEventMouseUp) {
        ReleaseEvent(e);
        return;
      }
      ReleaseEvent(e);
      continue;
    }
    // Since handlers run in the middle of tracking, the window being tracked may disappear between
    // steps; the step functions check for that.
    DispatchEvent(e);  // timers' and other events go on
    ReleaseEvent(e);
  }
}

}  // namespace

// Everything that is neither floating nor modal, plain and toolbar windows included, belongs to
// the document layer.
WindowGroupRef GetWindowGroupOfClass(WindowClass c) {
  if (IsFloatingClass(c)) return &g_floatingGroup;
  if (c == kModalWindowClass || c == kMovableModalWindowClass || c == kAlertWindowClass ||
      c == kMovableAlertWindowClass)
    return &g_modalGroup;
  return &g_documentGroup;
}

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group) {
  if (!IsValidWindowPtr(window) || !group) return paramErr;
  window->group = group;
  // The new group may have another level, so the window is placed afresh, at the front of that
  // layer.
  PlaceInLayer(window, false);
  UpdateActivation();
  return noErr;
}

WindowGroupRef GetWindowGroup(WindowRef window) { return IsValidWindowPtr(window) ? window->group : nullptr; }

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect& contentBounds,
                         WindowRef* outWindow) {
  if (!outWindow) return paramErr;
  *outWindow = nullptr;
  auto* w = new Window;
  w->windowClass = windowClass;
  w->attributes = attributes;
  w->group = GetWindowGroupOfClass(windowClass);
  if (IsFloatingClass(windowClass)) w->scope = kWindowActivationScopeIndependent;
  w->content = contentBounds;
  // A port needs at least one pixel each way, even where the content bounds are empty.
  w->port = NewPort(std::max(1, Width(contentBounds)), std::max(1, Height(contentBounds)));
  if (!w->port) {
    // The window is not in the list yet, so deleting it is all the undoing needed.
    delete w;
    return paramErr;
  }
  w->port->refCon = w;
  PlaceInLayer(w, false);
  // Added once, with the first window, and shared by all later ones.
  if (!W().updateObserver) W().updateObserver = AddTurnObserver([] { SendPendingUpdates(); });
  *outWindow = w;
  return noErr;
}

// Compares addresses without following the pointer, so it can be asked about a window already
// disposed of.
bool IsValidWindowPtr(WindowRef window) {
  if (!window) return false;
  auto& l = W().list;
  return std::find(l.begin(), l.end(), window) != l.end();
}

void DisposeWindow(WindowRef window) {
  if (!IsValidWindowPtr(window)) return;
  bool wasVisible = window->visible;
  window->visible = false;
  auto& l = W().list;
  // Leaving the list comes first: from here on the window counts as invalid, so calls made by its
  // controls or handlers during the teardown do nothing to it.
  l.erase(std::remove(l.begin(), l.end(), window), l.end());
  // Keeps UpdateActivation from working with a pointer to a deleted window.
  if (W().active == window) W().active = nullptr;
  DisposeControlsOfWindow(window);
  RemoveWindowEventHandlers(window);
  // The port goes after the controls and handlers of the window, and the window itself last.
  DisposePort(window->port);
  delete window;
  // A hidden window could not have been the front visible one, so its going does not move the
  // activation.
  if (wasVisible) UpdateActivation();
  NoteScreenChanged();
}

void ShowWindow(WindowRef window) { ShowHide(window, true); }
void HideWindow(WindowRef window) { ShowHide(window, false); }

void ShowHide(WindowRef window, bool show) {
  if (!IsValidWindowPtr(window) || window->visible == show) return;
  window->visible = show;
  // What was drawn before may be out of date, so a window being shown is redrawn whole.
  if (show) InvalWindowRect(window, *GetWindowPortBounds(window, nullptr));
  SendWindowEvent(window, show ? kEventWindowShown : kEventWindowHidden);
  UpdateActivation();
  NoteScreenChanged();
}

bool IsWindowVisible(WindowRef window) { return IsValidWindowPtr(window) && window->visible; }

void SelectWindow(WindowRef window) {
  if (!IsValidWindowPtr(window)) return;
  // Brings the window to the front of its own layer: a document window stays behind floating and
  // modal ones.
  PlaceInLayer(window, false);
  UpdateActivation();
  NoteScreenChanged();
}

void BringToFront(WindowRef window) {
  if (!IsValidWindowPtr(window)) return;
  PlaceInLayer(window, false);
  UpdateActivation();
  NoteScreenChanged();
}

void SendBehind(WindowRef window, WindowRef behindWindow) {
  if (!IsValidWindowPtr(window) || window == behindWindow) return;
  // With no valid window to go behind, or one in another layer, the window goes to the back of its
  // own layer, so the order of levels is kept.
  if (!IsValidWindowPtr(behindWindow) || Level(behindWindow) != Level(window)) {
    PlaceInLayer(window, true);
  } else {
    auto& l = W().list;
    l.erase(std::remove(l.begin(), l.end(), window), l.end());
    // Looked up after the removal, which shifts positions. Sending A behind B in A, B, C leaves B,
    // C and then gives B, A, C.
    l.insert(std::find(l.begin(), l.end(), behindWindow) + 1, window);
  }
  UpdateActivation();
  NoteScreenChanged();
}

// Returns a copy, so a caller can loop over it while windows are created, moved or disposed of.
std::vector<WindowRef> GetWindowList() { return W().list; }

WindowRef GetNextWindow(WindowRef window) {
  auto& l = W().list;
  auto it = std::find(l.begin(), l.end(), window);
  // A window not in the list has no next one; neither has the last.
  if (it == l.end() || ++it == l.end()) return nullptr;
  return *it;
}

// Counts floating windows too, unlike FrontNonFloatingWindow.
WindowRef FrontWindow() {
  for (WindowRef w : W().list)
    if (w->visible) return w;
  return nullptr;
}

WindowRef FrontNonFloatingWindow() {
  for (WindowRef w : W().list)
    if (w->visible && !IsFloatingWindow(w)) return w;
  return nullptr;
}

WindowRef ActiveNonFloatingWindow() { return W().active; }
bool IsWindowActive(WindowRef window) { return IsValidWindowPtr(window) && window->hilited; }
bool IsWindowHilited(WindowRef window) { return IsWindowActive(window); }

// Changes this window's highlight and tells it so, leaving the list and the recorded active window
// as they are.
void ActivateWindow(WindowRef window, bool activate) {
  if (!IsValidWindowPtr(window) || window->hilited == activate) return;
  window->hilited = activate;
  SendWindowEvent(window, activate ? kEventWindowActivated : kEventWindowDeactivated);
  NoteScreenChanged();
}

void SetWindowActivationScope(WindowRef window, WindowActivationScope scope) {
  if (IsValidWindowPtr(window)) window->scope = scope;
}

void SetApplicationActive(bool active) {
  W().appActive = active;
  UpdateActivation();
}
bool IsApplicationActive() { return W().appActive; }

// Four thicknesses packed in a Rect, not a position: top is title bar plus frame, the other sides
// the frame alone.
Rect GetWindowStructureWidths(WindowRef window) {
  if (!IsValidWindowPtr(window)) return Rect{};
  int f = FrameWidth(window);
  return Rect{int16_t(TitleHeight(window) + f), int16_t(f), int16_t(f), int16_t(f)};
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode region, Rect* bounds) {
  if (!IsValidWindowPtr(window) || !bounds) return paramErr;
  switch (region) {
    case kWindowStructureRgn: *bounds = Structure(window); break;
    case kWindowContentRgn: *bounds = window->content; break;
    case kWindowTitleBarRgn:
    case kWindowDragRgn: *bounds = TitleBar(window); break;
    case kWindowCloseBoxRgn: *bounds = CloseBox(window); break;
    case kWindowGrowRgn: *bounds = GrowBox(window); break;
    case kWindowUpdateRgn: {
      // The update area is kept in the port's coordinates and shifted to global ones here: left 10
      // in a window whose content starts at 100 gives 110.
      Rect u = window->update;
      OffsetRect(u, window->content.left, window->content.top);
      *bounds = EmptyRect(window->update) ? Rect{} : u;
      break;
    }
    default: return paramErr;
  }
  return noErr;
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode region, const Rect& bounds) {
  if (!IsValidWindowPtr(window)) return paramErr;
  Rect content = bounds;
  if (region == kWindowStructureRgn) {
    Rect widths = GetWindowStructureWidths(window);
    // The reverse of Structure: the frame and title bar are taken off to find the content. Other
    // regions cannot be set.
    content = Rect{int16_t(bounds.top + widths.top), int16_t(bounds.left + widths.left),
                   int16_t(bounds.bottom - widths.bottom), int16_t(bounds.right - widths.right)};
  } else if (region != kWindowContentRgn) {
    return paramErr;
  }
  // Copied before ApplyContent overwrites it, since the event reports both old and new bounds.
  Rect previous = window->content;
  ApplyContent(window, content);
  SendBoundsChanged(window, previous, 0);
  return noErr;
}

// The point (h, v) is where the content's top left corner goes, not the frame's. The size is
// unchanged.
void MoveWindow(WindowRef window, int h, int v, bool front) {
  if (!IsValidWindowPtr(window)) return;
  Rect r = window->content;
  OffsetRect(r, h - r.left, v - r.top);
  SetWindowBounds(window, kWindowContentRgn, r);
  if (front) SelectWindow(window);
}

void SizeWindow(WindowRef window, int width, int height, bool /*update*/) {
  if (!IsValidWindowPtr(window)) return;
  Rect r = window->content;
  // Negative sizes become 0, so the right edge cannot pass the left.
  r.right = int16_t(r.left + std::max(0, width));
  r.bottom = int16_t(r.top + std::max(0, height));
  SetWindowBounds(window, kWindowContentRgn, r);
}

Rect* GetWindowPortBounds(WindowRef window, Rect* bounds) {
  // Used when the caller gives no rectangle. It is shared, so such a result must be read before
  // the next call of this kind.
  static Rect scratch;
  Rect* out = bounds ? bounds : &scratch;
  *out = IsValidWindowPtr(window) && window->port ? window->port->portRect : Rect{};
  return out;
}

GrafPtr GetWindowPort(WindowRef window) { return IsValidWindowPtr(window) ? window->port : nullptr; }

WindowRef GetWindowFromPort(GrafPtr port) {
  for (WindowRef w : W().list)
    if (w->port == port) return w;
  return nullptr;
}

OSStatus ConstrainWindowToScreen(WindowRef window, WindowRegionCode /*region*/, uint32_t options) {
  if (!IsValidWindowPtr(window)) return paramErr;
  Rect area = GetAvailableWindowPositioningBounds();
  Rect s = Structure(window);
  Rect widths = GetWindowStructureWidths(window);
  int dh = 0, dv = 0;
  // A window too large for the area stays where it is unless the options allow partial showing,
  // moving regardless of fit, or resizing.
  bool fits = Width(s) <= Width(area) && Height(s) <= Height(area);
  if (options & kWindowConstrainAllowPartial) {
    // Keep the title bar reachable: top inside the area, some of it on screen.
    if (s.top < area.top) dv = area.top - s.top;
    if (s.top + dv > area.bottom - widths.top) dv = area.bottom - widths.top - s.top;
    // At least 40 pixels of the window's width stay inside the area, enough to take hold of it.
    if (s.right < area.left + 40) dh = area.left + 40 - s.right;
    if (s.left > area.right - 40) dh = area.right - 40 - s.left;
  } else if (fits || (options & (kWindowConstrainMoveRegardlessOfFit | kWindowConstrainMayResize))) {
    // The bottom is checked first and the top last, so that the top wins when both cannot fit. In
    // an area from 22 to 600, a window from 100 to 700 is first moved by -100, then corrected to
    // -78 so that its top stands at 22. Left and right work alike.
    if (s.bottom > area.bottom) dv = area.bottom - s.bottom;
    if (s.top + dv < area.top) dv = area.top - s.top;
    if (s.right > area.right) dh = area.right - s.right;
    if (s.left + dh < area.left) dh = area.left - s.left;
  }
  Rect c = window->content;
  OffsetRect(c, dh, dv);
  if (options & kWindowConstrainMayResize) {
    // Applied to the bounds already moved, so only what still sticks out is trimmed, leaving room
    // for the frame.
    c.bottom = std::min<int16_t>(c.bottom, int16_t(area.bottom - widths.bottom));
    c.right = std::min<int16_t>(c.right, int16_t(area.right - widths.right));
  }
  if (!(c == window->content)) SetWindowBounds(window, kWindowContentRgn, c);
  return noErr;
}

WindowClass GetWindowClass(WindowRef window) { return IsValidWindowPtr(window) ? window->windowClass : 0; }
WindowAttributes GetWindowAttributes(WindowRef window) { return IsValidWindowPtr(window) ? window->attributes : 0; }
OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes set, WindowAttributes clear) {
  if (!IsValidWindowPtr(window)) return paramErr;
  // A bit named in both set and clear ends up cleared.
  window->attributes = (window->attributes | set) & ~clear;
  NoteScreenChanged();
  return noErr;
}

void SetWindowTitle(WindowRef window, const std::string& utf8) {
  if (!IsValidWindowPtr(window)) return;
  window->title = utf8;
  NoteScreenChanged();
}
std::string GetWindowTitle(WindowRef window) { return IsValidWindowPtr(window) ? window->title : std::string(); }
void SetWRefCon(WindowRef window, intptr_t refCon) {
  if (IsValidWindowPtr(window)) window->refCon = refCon;
}
intptr_t GetWRefCon(WindowRef window) { return IsValidWindowPtr(window) ? window->refCon : 0; }

OSStatus SetWindowProperty(WindowRef window, uint32_t creator, uint32_t tag, void* value) {
  if (!IsValidWindowPtr(window)) return paramErr;
  // A property is known by creator and tag together; setting it again replaces the value. The
  // pointer is stored as it is and not freed here, so what it points to remains the caller's.
  for (auto& p : window->properties)
    if (p.creator == creator && p.tag == tag) {
      p.value = value;
      return noErr;
    }
  window->properties.push_back({creator, tag, value});
  return noErr;
}
OSStatus GetWindowProperty(WindowRef window, uint32_t creator, uint32_t tag, void** value) {
  if (!IsValidWindowPtr(window) || !value) return paramErr;
  for (auto& p : window->properties)
    if (p.creator == creator && p.tag == tag) {
      *value = p.value;
      return noErr;
    }
  return -5604;  // errWindowPropertyNotFound
}
OSStatus RemoveWindowProperty(WindowRef window, uint32_t creator, uint32_t tag) {
  if (!IsValidWindowPtr(window)) return paramErr;
  auto& ps = window->properties;
  // remove_if moves the entries to keep to the front; if it returns the end, nothing matched and
  // the property was not there.
  auto it = std::remove_if(ps.begin(), ps.end(), [&](auto& p) { return p.creator == creator && p.tag == tag; });
  if (it == ps.end()) return -5604;
  ps.erase(it, ps.end());
  return noErr;
}

OSStatus CollapseWindow(WindowRef window, bool collapse) {
  if (!IsValidWindowPtr(window)) return paramErr;
  if (window->collapsed == collapse) return noErr;
  // The content bounds are left alone, so expanding brings back the old size. Structure, GrowBox
  // and FindWindow take account of the flag.
  window->collapsed = collapse;
  SendWindowEvent(window, collapse ? kEventWindowCollapsed : kEventWindowExpanded);
  NoteScreenChanged();
  return noErr;
}
bool IsWindowCollapsed(WindowRef window) { return IsValidWindowPtr(window) && window->collapsed; }

void InvalWindowRect(WindowRef window, const Rect& bounds) {
  if (!IsValidWindowPtr(window)) return;
  // Bounds are in the port's coordinates; whatever lies outside the port is dropped.
  Rect r = SectRect(bounds, window->port->portRect);
  if (EmptyRect(r)) return;
  // One rectangle is kept, not a true region: marking (0,0)-(10,10) and (50,50)-(60,60) makes
  // everything from (0,0) to (60,60) due for redrawing.
  window->update = UnionRect(window->update, r);
  NoteScreenChanged();
}

void ValidWindowRect(WindowRef window, const Rect& bounds) {
  if (!IsValidWindowPtr(window) || EmptyRect(window->update)) return;
  Rect& u = window->update;
  // A region kept as its bounds shrinks only when a whole side is covered.
  if (bounds.left <= u.left && bounds.right >= u.right) {
    // Example: with an update area from 0 to 100 down, validating its full width from 0 to 40
    // moves its top to 40. A band from 30 to 60 touches neither end and changes nothing.
    if (bounds.top <= u.top && bounds.bottom >= u.bottom)
      u = Rect{};
    else if (bounds.top <= u.top && bounds.bottom > u.top)
      u.top = bounds.bottom;
    else if (bounds.bottom >= u.bottom && bounds.top < u.bottom)
      u.bottom = bounds.top;
  } else if (bounds.top <= u.top && bounds.bottom >= u.bottom) {
    // The same with the axes exchanged, for a bounds rectangle that covers the full height.
    if (bounds.left <= u.left && bounds.right > u.left)
      u.left = bounds.right;
    else if (bounds.right >= u.right && bounds.left < u.right)
      u.right = bounds.left;
  }
  if (EmptyRect(u)) u = Rect{};
}

Rect GetWindowUpdateBounds(WindowRef window) { return IsValidWindowPtr(window) ? window->update : Rect{}; }

void BeginUpdate(WindowRef window) {
  if (!IsValidWindowPtr(window)) return;
  // The window's port stays the current one after this call, ready for drawing.
  SetPort(window->port);
  // Drawing is held to the area due for redrawing. The area itself is kept until EndUpdate clears
  // it.
  if (!EmptyRect(window->update)) ClipRect(window->update);
}

void EndUpdate(WindowRef window) {
  if (!IsValidWindowPtr(window)) return;
  window->update = Rect{};
  GrafPtr saved = GetPort();
  SetPort(window->port);
  // Undoes the clipping of BeginUpdate by opening the whole port. The port current on entry to
  // EndUpdate is put back afterwards.
  ClipRect(window->port->portRect);
  SetPort(saved);
  NoteScreenChanged();
}

void SendPendingUpdates() {
  if (!OnMainThread()) return;
  for (WindowRef w : GetWindowList()) {
    // Handlers of earlier windows may have disposed of this one while the loop runs over its copy
    // of the list. A hidden window keeps its update area until it is shown.
    if (!IsValidWindowPtr(w) || !w->visible || EmptyRect(w->update)) continue;
    SendWindowEvent(w, kEventWindowUpdate);
    // A handler that drew without ending the update leaves it valid.
    if (IsValidWindowPtr(w)) w->update = Rect{};
  }
}

WindowPartCode FindWindow(Point where, WindowRef* window) {
  if (window) *window = nullptr;
  // The menu bar lies above all windows, so it is tested first; window stays null there and on the
  // desktop.
  if (where.v >= 0 && where.v < GetMBarHeight()) return inMenuBar;
  for (WindowRef w : W().list) {
    if (!w->visible) continue;
    Rect s = Structure(w);
    if (!PtInRect(where, s)) continue;
    if (window) *window = w;
    // The order matters: close box and grow box lie inside larger parts and must be tried before
    // them. What remains of the structure, title bar and frame, counts as a place to drag by.
    if (PtInRect(where, CloseBox(w))) return inGoAway;
    if (PtInRect(where, GrowBox(w))) return inGrow;
    if (!w->collapsed && PtInRect(where, w->content)) return inContent;
    return inDrag;
  }
  return inDesk;
}

void GetMouse(Point* local) {
  if (!local) return;
  Point g = GetGlobalMouse();
  // Where the current port is no window's, the global position is returned unchanged.
  WindowRef w = GetWindowFromPort(GetPort());
  *local = w ? GlobalToLocal(w, g) : g;
}

bool Button() { return IsMouseButtonDown(); }

Point GlobalToLocal(WindowRef window, Point global) {
  if (!IsValidWindowPtr(window)) return global;
  // The port's origin counts as well: with content left 100 and portRect.left 20, global 130 is
  // local 50. LocalToGlobal is the exact reverse.
  return Point{int16_t(global.v - window->content.top + window->port->portRect.top),
               int16_t(global.h - window->content.left + window->port->portRect.left)};
}

Point LocalToGlobal(WindowRef window, Point local) {
  if (!IsValidWindowPtr(window)) return local;
  return Point{int16_t(local.v + window->content.top - window->port->portRect.top),
               int16_t(local.h + window->content.left - window->port->portRect.left)};
}

void DragWindow(WindowRef window, Point start, const Rect* limit) {
  if (!IsValidWindowPtr(window)) return;
  SendWindowEvent(window, kEventWindowDragStarted);
  // Each step is reckoned from the starting bounds and the starting point, not from the step
  // before, so a handler's corrections do not add up. From left 100, a press at 110 and a pointer
  // at 150 propose 140.
  Rect origin = window->content;
  Rect area = limit ? *limit : GetAvailableWindowPositioningBounds();
  TrackMouse([&](Point p) {
    if (!IsValidWindowPtr(window)) return;
    // While the pointer is outside the area the window rests at its last position.
    if (!PtInRect(p, area)) return;
    Rect proposed = origin;
    OffsetRect(proposed, p.h - start.h, p.v - start.v);
    EventRef e = CreateEvent(kEventClassWindow, kEventWindowBoundsChanging);
    SetParam(e, kEventParamDirectObject, typeWindowRef, window);
    uint32_t attrs = kWindowBoundsChangeUserDrag | kWindowBoundsChangeOriginChanged;
    SetParam(e, kEventParamAttributes, typeUInt32, attrs);
    SetParam(e, kEventParamOriginalBounds, typeQDRectangle, origin);
    SetParam(e, kEventParamPreviousBounds, typeQDRectangle, window->content);
    SetParam(e, kEventParamCurrentBounds, typeQDRectangle, proposed);
    SendEventToWindow(e, window);
    GetParam(e, kEventParamCurrentBounds, typeQDRectangle, proposed);  // handlers may correct it
    ReleaseEvent(e);
    Rect previous = window->content;
    ApplyContent(window, proposed);
    SendBoundsChanged(window, previous, kWindowBoundsChangeUserDrag);
  });
  if (IsValidWindowPtr(window)) SendWindowEvent(window, kEventWindowDragCompleted);
}

bool ResizeWindow(WindowRef window, Point start, const Rect* sizeConstraints, Rect* newContent) {
  if (!IsValidWindowPtr(window)) return false;
  SendWindowEvent(window, kEventWindowResizeStarted);
  Rect origin = window->content;
  // The constraints rectangle holds limits, not a place: left and top are the least width and
  // height, right and bottom the greatest.
  int minW = sizeConstraints ? sizeConstraints->left : 64;
  int minH = sizeConstraints ? sizeConstraints->top : 64;
  int maxW = sizeConstraints ? sizeConstraints->right : 32000;
  int maxH = sizeConstraints ? sizeConstraints->bottom : 32000;
  TrackMouse([&](Point p) {
    if (!IsValidWindowPtr(window)) return;
    Rect proposed = origin;
    // The top left corner stays put. From a width of 200, dragging 200 to the left proposes 0,
    // which the default limits raise to 64.
    proposed.right = int16_t(origin.left + std::clamp(Width(origin) + p.h - start.h, minW, maxW));
    proposed.bottom = int16_t(origin.top + std::clamp(Height(origin) + p.v - start.v, minH, maxH));
    EventRef e = CreateEvent(kEventClassWindow, kEventWindowBoundsChanging);
    SetParam(e, kEventParamDirectObject, typeWindowRef, window);
    uint32_t attrs = kWindowBoundsChangeUserResize | kWindowBoundsChangeSizeChanged;
    SetParam(e, kEventParamAttributes, typeUInt32, attrs);
    SetParam(e, kEventParamOriginalBounds, typeQDRectangle, origin);
    SetParam(e, kEventParamCurrentBounds, typeQDRectangle, proposed);
    SendEventToWindow(e, window);
    // A handler may have changed the proposed bounds, and its answer is taken without clamping it
    // again.
    GetParam(e, kEventParamCurrentBounds, typeQDRectangle, proposed);
    ReleaseEvent(e);
    Rect previous = window->content;
    ApplyContent(window, proposed);
    SendBoundsChanged(window, previous, kWindowBoundsChangeUserResize);
  });
  if (!IsValidWindowPtr(window)) return false;
  SendWindowEvent(window, kEventWindowResizeCompleted);
  if (newContent) *newContent = window->content;
  // True when the final content bounds differ from those at the start; a drag that returns to the
  // first size gives false.
  return !(window->content == origin);
}

void DisposeAllWindowsForTesting() {
  // Loops over the copy from GetWindowList, since DisposeWindow takes entries out of the real
  // list.
  for (WindowRef w : GetWindowList()) DisposeWindow(w);
  W().active = nullptr;
  W().appActive = true;
}

}  // namespace tb

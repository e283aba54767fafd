// Controls (see control.h): making and disposing of them, their values,
// data, focus, hit-testing and click tracking.
#include "platform/toolbox/control.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "platform/toolbox/control_list.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/screen.h"

namespace tb {

void DrawControlNow(ControlRef c);                                                                 // control_draw.cpp
ControlPartCode EditTextKey(ControlRef c, int16_t keyCode, int16_t charCode, uint32_t modifiers);  // control_edit.cpp
bool EditTextInsert(ControlRef c, const std::string& utf8);                                        // control_edit.cpp
void EditTextClick(ControlRef c, Point local, uint32_t modifiers);                                 // control_edit.cpp
size_t Utf8Length(const std::string& s);                                                           // control_edit.cpp

namespace {

// The registry of live controls: Make adds a control and Destroy removes it, and
// IsValidControlHandle looks a pointer up here before anyone follows it. The vector is a local
// static, so it exists from the first call on.
std::vector<ControlRef>& All() {
  static std::vector<ControlRef> all;
  return all;
}

// Walks the tree depth first and puts a container ahead of what is embedded in it. Drawing in this
// order paints children over their container, and hit-testing runs through it backwards to meet
// the topmost control first.
void Collect(ControlRef c, std::vector<ControlRef>& out) {
  out.push_back(c);
  for (ControlRef k : c->children) Collect(k, out);
}

// Marks the control's area of the window for updating and draws nothing itself. Callers that
// change the bounds need it twice, before and after, because it reads the bounds as they are at
// the moment of the call.
void Redraw(ControlRef c) {
  if (!IsValidControlHandle(c) || !IsValidWindowPtr(c->window)) return;
  Rect r = c->bounds;
  InsetRect(r, -4, -4);  // focus rings and default rings reach outside
  InvalWindowRect(c->window, r);
}

// The shared first half of the creation functions. It clears *out before checking the window, so a
// failed call leaves a null handle, and callers may follow *out only after noErr. The
// kind-specific fields are filled in afterwards by the caller.
OSStatus Make(WindowRef w, const Rect& r, ControlKind kind, ControlRef* out) {
  if (!out) return paramErr;
  *out = nullptr;
  if (!IsValidWindowPtr(w)) return paramErr;
  auto* c = new Control;
  c->kind = kind;
  c->window = w;
  c->bounds = r;
  // Registration has to come before the Redraw below, which ignores a control that is not yet in
  // the registry.
  All().push_back(c);
  // Once the window has a root, new controls go under it and window->controls holds just the root.
  // Without one they sit side by side at the top level. Appending puts the newest control last,
  // and so on top.
  if (w->rootControl && kind != ControlKind::Root) {
    c->parent = w->rootControl;
    w->rootControl->children.push_back(c);
  } else {
    w->controls.push_back(c);
  }
  Redraw(c);
  *out = c;
  return noErr;
}

// Unlinks a control from whichever list holds it, its parent's children or the window's top level.
// The control keeps its own children and stays registered, so it can be embedded elsewhere or
// handed to Destroy.
void Detach(ControlRef c) {
  auto& siblings = c->parent ? c->parent->children : c->window->controls;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), c), siblings.end());
  c->parent = nullptr;
}

// Frees a control and everything embedded in it, children first. It clears the window's focus and
// root pointers if they name this control, but does not take it out of its parent's or window's
// list. The caller must do that, with Detach before the call or by clearing the list after it, and
// the window must still exist.
void Destroy(ControlRef c) {
  for (ControlRef k : std::vector<ControlRef>(c->children)) Destroy(k);
  if (c->window->focus == c) c->window->focus = nullptr;
  if (c->window->rootControl == c) c->window->rootControl = nullptr;
  if (c->list) {
    delete c->list;
    c->list = nullptr;
  }
  All().erase(std::remove(All().begin(), All().end(), c), All().end());
  delete c;
}

// Looks at the control's own flags and not at its containers, so MoveFocus checks those
// separately. A user pane qualifies only once a key-down proc has been installed through
// SetControlData.
bool Takesfocus(ControlRef c) {
  return c->visible && c->active &&
         (c->kind == ControlKind::EditText || c->kind == ControlKind::ListBox ||
          (c->kind == ControlKind::UserPane && c->keyDownProc));
}

// Splits a scroll bar along its longer side into arrow, page area, thumb, page area, arrow. A bar
// 16 wide and 116 high with range 0 to 100, value 50 and no view size has 16-pixel arrows and a
// track of 84. The thumb is 16 long and starts at 16 + 68 * 50 / 100 = 50, so 16 to 49 pages up,
// 50 to 65 is the thumb and 66 to 99 pages down.
ControlPartCode ScrollPart(ControlRef c, Point p) {
  Rect b = c->bounds;
  bool vertical = Height(b) >= Width(b);
  int len = vertical ? Height(b) : Width(b);
  int thick = vertical ? Width(b) : Height(b);
  int pos = vertical ? p.v - b.top : p.h - b.left;
  // An arrow is as long as the bar is thick, but no more than half the length, so that on a very
  // short bar the two arrows share the space and do not overlap.
  int arrow = std::min(thick, len / 2);
  if (pos < arrow) return kControlUpButtonPart;
  if (pos >= len - arrow) return kControlDownButtonPart;
  // With an empty range there is no thumb and no paging. Leaving here also keeps the division by
  // span below from dividing by zero.
  if (c->maximum <= c->minimum) return kControlNoPart;
  // The thumb: proportional to the view size, at least 16 pixels.
  int track = len - 2 * arrow;
  int span = c->maximum - c->minimum;
  // The thumb takes the share of the track that the view takes of the whole content. With a track
  // of 84, a span of 100 and a view size of 100 that is 84 * 100 / 200 = 42 pixels. The product is
  // formed in 64 bits so that large view sizes do not overflow it.
  int thumb = c->viewSize > 0 ? std::max(16, int(int64_t(track) * c->viewSize / (span + c->viewSize))) : 16;
  thumb = std::min(thumb, track);
  int thumbPos = arrow + int(int64_t(track - thumb) * (c->value - c->minimum) / span);
  if (pos < thumbPos) return kControlPageUpPart;
  if (pos >= thumbPos + thumb) return kControlPageDownPart;
  return kControlIndicatorPart;
}

// The value a thumb dragged by delta pixels from startValue stands for.
int32_t ThumbValue(ControlRef c, int32_t startValue, int delta) {
  Rect b = c->bounds;
  bool vertical = Height(b) >= Width(b);
  int len = vertical ? Height(b) : Width(b);
  int thick = vertical ? Width(b) : Height(b);
  int arrow = std::min(thick, len / 2);
  int track = len - 2 * arrow;
  int span = c->maximum - c->minimum;
  int thumb = c->viewSize > 0 ? std::max(16, int(int64_t(track) * c->viewSize / (span + c->viewSize))) : 16;
  // The pixels the thumb can travel. This must follow the same geometry as ScrollPart, or the
  // thumb would drift from the pointer. The lower limit of 1 avoids a division by zero when the
  // thumb fills the track.
  int room = std::max(1, track - std::min(thumb, track));
  // Scales pixels to values: with 68 pixels of travel and a span of 100, dragging 17 pixels from
  // 50 adds 17 * 100 / 68 = 25 and gives 75. Dragging past either end is held to the range by the
  // clamp.
  int64_t v = startValue + int64_t(delta) * span / room;
  return int32_t(std::clamp<int64_t>(v, c->minimum, c->maximum));
}

// What a click does to the value when there is no action proc. SetControlValue holds the result to
// the range, so stepping at an end changes nothing. A page is the view size, or 10 when none is
// set.
void StepDefault(ControlRef c, ControlPartCode part) {
  int32_t page = c->viewSize > 0 ? c->viewSize : 10;
  int32_t step = c->kind == ControlKind::LittleArrows ? c->increment : 1;
  switch (part) {
    case kControlUpButtonPart:
      // The two kinds run in opposite directions: the up part of a scroll bar lowers the value by
      // 1, while the up arrow of little arrows raises it by the increment. Negating step turns the
      // subtraction into an addition.
      SetControlValue(c, c->value - (c->kind == ControlKind::LittleArrows ? -step : step));
      break;
    case kControlDownButtonPart:
      SetControlValue(c, c->value + (c->kind == ControlKind::LittleArrows ? -step : step));
      break;
    case kControlPageUpPart: SetControlValue(c, c->value - page); break;
    case kControlPageDownPart: SetControlValue(c, c->value + page); break;
    default: break;
  }
}

// Takes mouse events until the button comes up. Each position goes to
// move; while the button is held with no event, held() runs every 50 ms.
// Answers the last position.
Point Follow(WindowRef w, Point start, const std::function<void(Point)>& move, const std::function<void()>& held) {
  Point last = start;
  for (;;) {
    EventRef e = ReceiveNextEvent(0.05);
    if (!e) {
      // Held with nothing new: repeat, as long as a mouse-up can still come.
      if (IsMouseButtonDown() && EventLoopCanProgress()) {
        if (held) held();
        continue;
      }
      // The button is up, or its release can no longer arrive, so tracking ends here instead of
      // waiting for an event that may not come.
      return last;
    }
    if (e->eventClass == kEventClassMouse &&
        (e->kind == kEventMouseDragged || e->kind == kEventMouseMoved || e->kind == kEventMouseUp)) {
      Point g;
      if (GetParam(e, kEventParamMouseLocation, typeQDPoint, g)) {
        last = GlobalToLocal(w, g);
        if (move) move(last);
      }
      bool up = e->kind == kEventMouseUp;
      ReleaseEvent(e);
      if (up) return last;
      continue;
    }
    // Other events are dispatched as usual while the button is held. Their handlers can run
    // arbitrary code and may dispose of the tracked control, so callers check the handle again
    // after Follow returns and inside their callbacks.
    DispatchEvent(e);
    ReleaseEvent(e);
  }
}

}  // namespace

// Destroys the top-level controls, each taking its children with it, without invalidating
// anything. Destroy leaves window->controls full of dead pointers, so the list is cleared right
// after the loop.
void DisposeControlsOfWindow(WindowRef window) {
  for (ControlRef c : std::vector<ControlRef>(window->controls)) Destroy(c);
  window->controls.clear();
  window->rootControl = nullptr;
  window->focus = nullptr;
}

OSStatus CreatePushButtonControl(WindowRef w, const Rect& r, const std::string& title, ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::PushButton, out);
  if (s == noErr) (*out)->title = title;
  return s;
}

OSStatus CreateCheckBoxControl(WindowRef w, const Rect& r, const std::string& title, int32_t value, bool autoToggle,
                               ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::CheckBox, out);
  if (s == noErr) {
    (*out)->title = title;
    (*out)->maximum = 2;  // 2 is the mixed state
    (*out)->value = std::clamp(value, 0, 2);
    (*out)->autoToggle = autoToggle;
  }
  return s;
}

OSStatus CreateRadioButtonControl(WindowRef w, const Rect& r, const std::string& title, int32_t value, bool autoToggle,
                                  ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::RadioButton, out);
  if (s == noErr) {
    (*out)->title = title;
    (*out)->maximum = 2;
    (*out)->value = std::clamp(value, 0, 2);
    (*out)->autoToggle = autoToggle;
  }
  return s;
}

OSStatus CreateScrollBarControl(WindowRef w, const Rect& r, int32_t value, int32_t min, int32_t max, int32_t viewSize,
                                bool liveTracking, ControlActionProcPtr action, ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::ScrollBar, out);
  if (s == noErr) {
    ControlRef c = *out;
    c->minimum = min;
    // Raising the maximum to the minimum keeps the range in order, which std::clamp requires. A
    // minimum of 5 with a maximum of 3 becomes the range 5 to 5, and the value becomes 5.
    c->maximum = std::max(min, max);
    c->value = std::clamp(value, c->minimum, c->maximum);
    c->viewSize = viewSize;
    c->liveTracking = liveTracking;
    c->action = action;
  }
  return s;
}

OSStatus CreatePopupButtonControl(WindowRef w, const Rect& r, const std::string& title, int16_t menuID,
                                  ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::PopupButton, out);
  if (s == noErr) {
    ControlRef c = *out;
    c->title = title;
    c->menuID = menuID;
    // A menu already in the menu list is preferred, and only if there is none is it fetched by its
    // ID. The menu may still be null afterwards, in which case a click on the button does nothing.
    c->menu = GetMenuHandle(menuID);
    if (!c->menu) c->menu = GetMenu(menuID);
    // The value is the number of the chosen item, counting from 1. The maximum is kept at 1 or
    // more so that an empty or absent menu still gives a valid range.
    c->minimum = 1;
    c->maximum = c->menu ? std::max<int>(1, CountMenuItems(c->menu)) : 1;
    c->value = 1;
  }
  return s;
}

OSStatus CreateStaticTextControl(WindowRef w, const Rect& r, const std::string& text, const ControlFontStyleRec* style,
                                 ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::StaticText, out);
  if (s == noErr) {
    (*out)->text = text;
    if (style) (*out)->font = *style;
  }
  return s;
}

OSStatus CreateEditTextControl(WindowRef w, const Rect& r, const std::string& text, bool isPassword,
                               const ControlFontStyleRec* style, ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::EditText, out);
  if (s == noErr) {
    ControlRef c = *out;
    c->text = text;
    c->password = isPassword;
    // The insertion point starts behind the text. Selection offsets count in the units of
    // Utf8Length and not in bytes, so text.size() would be the wrong measure for them.
    c->selStart = c->selEnd = int(Utf8Length(text));
    if (style) c->font = *style;
  }
  return s;
}

OSStatus CreateLittleArrowsControl(WindowRef w, const Rect& r, int32_t value, int32_t min, int32_t max,
                                   int32_t increment, ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::LittleArrows, out);
  if (s == noErr) {
    ControlRef c = *out;
    c->minimum = min;
    c->maximum = std::max(min, max);
    c->value = std::clamp(value, c->minimum, c->maximum);
    c->increment = increment;
  }
  return s;
}

OSStatus CreateProgressBarControl(WindowRef w, const Rect& r, int32_t value, int32_t min, int32_t max,
                                  bool indeterminate, ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::ProgressBar, out);
  if (s == noErr) {
    ControlRef c = *out;
    c->minimum = min;
    c->maximum = std::max(min, max);
    c->value = std::clamp(value, c->minimum, c->maximum);
    c->indeterminate = indeterminate;
  }
  return s;
}

// The uint32_t argument is ignored. What a pane draws and how it answers clicks and keys comes
// from the procs installed later with SetControlData; until then a hit test gives no part and a
// key is not handled.
OSStatus CreateUserPaneControl(WindowRef w, const Rect& r, uint32_t, ControlRef* out) {
  return Make(w, r, ControlKind::UserPane, out);
}

OSStatus CreateGroupBoxControl(WindowRef w, const Rect& r, const std::string& title, bool primary, ControlRef* out) {
  OSStatus s = Make(w, r, ControlKind::GroupBox, out);
  if (s == noErr) {
    (*out)->title = title;
    (*out)->groupPrimary = primary;
  }
  return s;
}

OSStatus CreateSeparatorControl(WindowRef w, const Rect& r, ControlRef* out) {
  return Make(w, r, ControlKind::Separator, out);
}

// Makes a control covering the window's port and moves the existing top-level controls into it,
// keeping their order. A window can have one root; a second request fails and leaves the first in
// place.
OSStatus CreateRootControl(WindowRef w, ControlRef* out) {
  if (!IsValidWindowPtr(w)) return paramErr;
  if (w->rootControl) return -30590;  // errRootAlreadyExists
  ControlRef root = nullptr;
  Rect r = *GetWindowPortBounds(w, nullptr);
  // The window has no root yet, so Make puts this control in the window's top-level list, where it
  // stays as the sole entry once the others have moved.
  OSStatus s = Make(w, r, ControlKind::Root, &root);
  if (s != noErr) return s;
  // Controls made before the root are embedded in it.
  for (ControlRef c : std::vector<ControlRef>(w->controls))
    if (c != root) {
      // Detach erases from w->controls, which is why the loop runs over a copy of that list.
      Detach(c);
      c->parent = root;
      root->children.push_back(c);
    }
  w->rootControl = root;
  if (out) *out = root;
  return noErr;
}

OSStatus GetRootControl(WindowRef w, ControlRef* out) {
  if (!out) return paramErr;
  *out = IsValidWindowPtr(w) ? w->rootControl : nullptr;
  return *out ? noErr : -30599;  // errNoRootControl
}

// Moves a control, with whatever is embedded in it, to the end of the container's children, which
// puts it on top of its new siblings. Both must belong to the same window. The bounds are left
// alone, since they are in window coordinates and not relative to the container.
OSStatus EmbedControl(ControlRef control, ControlRef container) {
  if (!IsValidControlHandle(control) || !IsValidControlHandle(container) || control == container ||
      control->window != container->window)
    return paramErr;
  Detach(control);
  control->parent = container;
  container->children.push_back(control);
  return noErr;
}

void DisposeControl(ControlRef control) {
  if (!IsValidControlHandle(control)) return;
  // The area is invalidated while the control still exists, and Detach must come before Destroy,
  // which frees the control without unlinking it.
  Redraw(control);
  Detach(control);
  Destroy(control);
}

void KillControls(WindowRef window) {
  if (!IsValidWindowPtr(window)) return;
  DisposeControlsOfWindow(window);
  // The controls were destroyed without invalidating their own areas, so the whole window is
  // marked instead.
  InvalWindowRect(window, *GetWindowPortBounds(window, nullptr));
}

// Compares the pointer with the registry and never follows it, so it can be asked about a control
// that has already been disposed of. The other functions rely on this at their entry and again
// after calling out to procs or event handlers.
bool IsValidControlHandle(ControlRef control) {
  return control && std::find(All().begin(), All().end(), control) != All().end();
}

WindowRef GetControlOwner(ControlRef control) { return IsValidControlHandle(control) ? control->window : nullptr; }

std::vector<ControlRef> GetWindowControls(WindowRef window) {
  std::vector<ControlRef> out;
  if (!IsValidWindowPtr(window)) return out;
  for (ControlRef c : window->controls) Collect(c, out);
  return out;
}

int32_t GetControlValue(ControlRef c) { return IsValidControlHandle(c) ? c->value : 0; }
// Holds the value to the range and redraws only if it really changed. It does not call the action
// proc, so an action proc may set the value without being called again.
void SetControlValue(ControlRef c, int32_t value) {
  if (!IsValidControlHandle(c)) return;
  int32_t v = std::clamp(value, c->minimum, std::max(c->minimum, c->maximum));
  if (v == c->value) return;
  c->value = v;
  Redraw(c);
}
int32_t GetControlMinimum(ControlRef c) { return IsValidControlHandle(c) ? c->minimum : 0; }
// A minimum above the maximum pulls the maximum up with it: setting 20 on the range 0 to 10 gives
// 20 to 20 and a value of 20. SetControlMaximum does not push the other way; asking it for -5 on 0
// to 10 gives 0 to 0.
void SetControlMinimum(ControlRef c, int32_t v) {
  if (!IsValidControlHandle(c)) return;
  c->minimum = v;
  if (c->maximum < v) c->maximum = v;
  c->value = std::clamp(c->value, c->minimum, c->maximum);
  Redraw(c);
}
int32_t GetControlMaximum(ControlRef c) { return IsValidControlHandle(c) ? c->maximum : 0; }
void SetControlMaximum(ControlRef c, int32_t v) {
  if (!IsValidControlHandle(c)) return;
  c->maximum = std::max(v, c->minimum);
  c->value = std::clamp(c->value, c->minimum, c->maximum);
  Redraw(c);
}
int32_t GetControlViewSize(ControlRef c) { return IsValidControlHandle(c) ? c->viewSize : 0; }
void SetControlViewSize(ControlRef c, int32_t v) {
  if (!IsValidControlHandle(c)) return;
  c->viewSize = v;
  Redraw(c);
}

intptr_t GetControlReference(ControlRef c) { return IsValidControlHandle(c) ? c->reference : 0; }
void SetControlReference(ControlRef c, intptr_t reference) {
  if (IsValidControlHandle(c)) c->reference = reference;
}
void SetControlCommandID(ControlRef c, uint32_t command) {
  if (IsValidControlHandle(c)) c->commandID = command;
}
uint32_t GetControlCommandID(ControlRef c) { return IsValidControlHandle(c) ? c->commandID : 0; }
void SetControlTitle(ControlRef c, const std::string& title) {
  if (!IsValidControlHandle(c)) return;
  c->title = title;
  Redraw(c);
}
std::string GetControlTitle(ControlRef c) { return IsValidControlHandle(c) ? c->title : std::string(); }
ControlKind GetControlKind(ControlRef c) { return IsValidControlHandle(c) ? c->kind : ControlKind::UserPane; }

OSStatus ActivateControl(ControlRef c) {
  if (!IsValidControlHandle(c)) return paramErr;
  if (!c->active) {
    c->active = true;
    Redraw(c);
  }
  return noErr;
}
OSStatus DeactivateControl(ControlRef c) {
  if (!IsValidControlHandle(c)) return paramErr;
  if (c->active) {
    c->active = false;
    // An inactive control gives up the focus. ActivateControl does not hand it back, so the focus
    // has to be set again.
    if (c->window->focus == c) c->window->focus = nullptr;
    Redraw(c);
  }
  return noErr;
}
// A control counts as active only if all its containers are too. Deactivating a container
// therefore disables its contents without touching their own flags, and they come back as they
// were. IsControlVisible works the same way.
bool IsControlActive(ControlRef c) {
  if (!IsValidControlHandle(c)) return false;
  for (ControlRef p = c; p; p = p->parent)
    if (!p->active) return false;
  return true;
}
void ShowControl(ControlRef c) {
  if (!IsValidControlHandle(c) || c->visible) return;
  c->visible = true;
  Redraw(c);
}
void HideControl(ControlRef c) {
  if (!IsValidControlHandle(c) || !c->visible) return;
  Redraw(c);
  c->visible = false;
  if (c->window->focus == c) c->window->focus = nullptr;
}
bool IsControlVisible(ControlRef c) {
  if (!IsValidControlHandle(c)) return false;
  for (ControlRef p = c; p; p = p->parent)
    if (!p->visible) return false;
  return true;
}
// Records which part is shown pressed. Click tracking passes the part while the pointer is over it
// and 0 to show none.
void HiliteControl(ControlRef c, ControlPartCode part) {
  if (!IsValidControlHandle(c)) return;
  c->hilite = part;
  Redraw(c);
}
void MoveControl(ControlRef c, int h, int v) {
  if (!IsValidControlHandle(c)) return;
  Redraw(c);
  int dh = h - c->bounds.left, dv = v - c->bounds.top;
  std::vector<ControlRef> all;
  // Bounds are in window coordinates, so everything embedded has to be shifted by the same amount.
  // Moving a container from left 10 to 30 gives dh = 20 and takes a child at 15 to 35. SizeControl
  // and SetControlBounds leave the children where they are.
  Collect(c, all);
  for (ControlRef k : all) OffsetRect(k->bounds, dh, dv);
  Redraw(c);
}
void SizeControl(ControlRef c, int width, int height) {
  if (!IsValidControlHandle(c)) return;
  Redraw(c);
  c->bounds.right = int16_t(c->bounds.left + width);
  c->bounds.bottom = int16_t(c->bounds.top + height);
  Redraw(c);
}
Rect* GetControlBounds(ControlRef c, Rect* bounds) {
  // Serves callers that pass no rectangle. The buffer is shared, so the next such call overwrites
  // what an earlier one returned. An invalid control gives an empty rectangle.
  static Rect scratch;
  Rect* out = bounds ? bounds : &scratch;
  *out = IsValidControlHandle(c) ? c->bounds : Rect{};
  return out;
}
void SetControlBounds(ControlRef c, const Rect& bounds) {
  if (!IsValidControlHandle(c)) return;
  Redraw(c);
  c->bounds = bounds;
  Redraw(c);
}
void SetControlAction(ControlRef c, ControlActionProcPtr action) {
  if (IsValidControlHandle(c)) c->action = action;
}
OSStatus SetControlFontStyle(ControlRef c, const ControlFontStyleRec& style) {
  if (!IsValidControlHandle(c)) return paramErr;
  c->font = style;
  Redraw(c);
  return noErr;
}

// Sets one property chosen by tag from raw bytes; the part is ignored. Values are copied with
// memcpy because data need not be aligned for their type. Data too short for its tag falls through
// to the last branch and is answered like an unknown tag.
OSStatus SetControlData(ControlRef c, ControlPartCode, uint32_t tag, size_t size, const void* data) {
  if (!IsValidControlHandle(c) || (size && !data)) return paramErr;
  auto bytes = static_cast<const char*>(data);
  auto need = [&](size_t n) { return size >= n; };
  if (tag == kControlEditTextTextTag || tag == kControlEditTextCFStringTag) {
    // Both text tags take plain UTF-8 bytes whose length is given by size, with no terminator
    // needed. SetControlText decides whether they become the title or the text.
    SetControlText(c, std::string(bytes, bytes + size));
  } else if (tag == kControlEditTextSelectionTag && need(sizeof(ControlEditTextSelectionRec))) {
    ControlEditTextSelectionRec sel;
    std::memcpy(&sel, data, sizeof sel);
    int len = int(Utf8Length(c->text));
    // The start is held to the text first and the end is then held between the start and the
    // length. For a length of 5, a request of 2 to 99 becomes 2 to 5, and 3 to 1 becomes an empty
    // selection at 3.
    c->selStart = std::clamp<int>(sel.selStart, 0, len);
    c->selEnd = std::clamp<int>(sel.selEnd, c->selStart, len);
    Redraw(c);
  } else if (tag == kControlEditTextPasswordTag && need(1)) {
    c->password = bytes[0] != 0;
  } else if (tag == kControlKeyFilterTag && need(sizeof(ControlKeyFilterProcPtr))) {
    std::memcpy(&c->keyFilter, data, sizeof c->keyFilter);
  } else if (tag == kControlFontStyleTag && need(sizeof(ControlFontStyleRec))) {
    std::memcpy(&c->font, data, sizeof c->font);
  } else if (tag == kControlPushButtonDefaultTag && need(1)) {
    c->isDefault = bytes[0] != 0;
    Redraw(c);
  } else if (tag == kControlPushButtonCancelTag && need(1)) {
    c->isCancel = bytes[0] != 0;
  } else if (tag == kControlPopupButtonMenuRefTag && need(sizeof(MenuRef))) {
    std::memcpy(&c->menu, data, sizeof c->menu);
    // The range follows the new menu, so that SetControlValue admits its item numbers.
    c->maximum = c->menu ? std::max<int>(1, CountMenuItems(c->menu)) : 1;
  } else if (tag == kControlProgressBarIndeterminateTag && need(1)) {
    c->indeterminate = bytes[0] != 0;
  } else if (tag == kControlUserPaneDrawProcTag && need(sizeof(ControlUserPaneDrawProcPtr))) {
    std::memcpy(&c->drawProc, data, sizeof c->drawProc);
  } else if (tag == kControlUserPaneHitTestProcTag && need(sizeof(ControlUserPaneHitTestProcPtr))) {
    std::memcpy(&c->hitTestProc, data, sizeof c->hitTestProc);
  } else if (tag == kControlUserPaneKeyDownProcTag && need(sizeof(ControlUserPaneKeyDownProcPtr))) {
    std::memcpy(&c->keyDownProc, data, sizeof c->keyDownProc);
  } else {
    return -30584;  // errDataNotSupported
  }
  return noErr;
}

OSStatus GetControlDataSize(ControlRef c, ControlPartCode part, uint32_t tag, size_t* size) {
  return GetControlData(c, part, tag, 0, nullptr, size);
}

OSStatus GetControlData(ControlRef c, ControlPartCode, uint32_t tag, size_t bufferSize, void* data,
                        size_t* actualSize) {
  if (!IsValidControlHandle(c)) return paramErr;
  std::string bytes;
  if (tag == kControlEditTextTextTag || tag == kControlEditTextCFStringTag) {
    bytes = c->kind == ControlKind::PushButton || c->kind == ControlKind::CheckBox ||
                    c->kind == ControlKind::RadioButton || c->kind == ControlKind::GroupBox
                ? c->title
                : c->text;
  } else if (tag == kControlEditTextSelectionTag) {
    ControlEditTextSelectionRec sel{int16_t(c->selStart), int16_t(c->selEnd)};
    bytes.assign(reinterpret_cast<char*>(&sel), sizeof sel);
  } else if (tag == kControlPopupButtonMenuRefTag) {
    bytes.assign(reinterpret_cast<char*>(&c->menu), sizeof c->menu);
  } else if (tag == kControlFontStyleTag) {
    bytes.assign(reinterpret_cast<char*>(&c->font), sizeof c->font);
  } else {
    return -30584;
  }
  // The full size is reported even when less is copied: a 10-byte text read into a 4-byte buffer
  // copies 4 bytes and reports 10. GetControlDataSize relies on this by passing no buffer at all.
  // No terminating zero is added to text.
  if (actualSize) *actualSize = bytes.size();
  if (data) std::memcpy(data, bytes.data(), std::min(bufferSize, bytes.size()));
  return noErr;
}

// Buttons, check boxes, radio buttons and group boxes keep their words in title and other kinds in
// text; GetControlText makes the same choice. New text drops the old selection and puts the
// insertion point at its end, so old offsets cannot point past it.
void SetControlText(ControlRef c, const std::string& utf8) {
  if (!IsValidControlHandle(c)) return;
  if (c->kind == ControlKind::PushButton || c->kind == ControlKind::CheckBox || c->kind == ControlKind::RadioButton ||
      c->kind == ControlKind::GroupBox) {
    c->title = utf8;
  } else {
    c->text = utf8;
    c->selStart = c->selEnd = int(Utf8Length(utf8));
  }
  Redraw(c);
}

std::string GetControlText(ControlRef c) {
  if (!IsValidControlHandle(c)) return {};
  if (c->kind == ControlKind::PushButton || c->kind == ControlKind::CheckBox || c->kind == ControlKind::RadioButton ||
      c->kind == ControlKind::GroupBox)
    return c->title;
  return c->text;
}

void Draw1Control(ControlRef c) {
  if (!IsValidControlHandle(c) || !IsControlVisible(c)) return;
  DrawControlNow(c);
  NoteScreenChanged();
}

void DrawControls(WindowRef window) {
  for (ControlRef c : GetWindowControls(window))
    if (IsControlVisible(c)) DrawControlNow(c);
  NoteScreenChanged();
}

// Tells what a point in window coordinates hits. A hidden control or a point outside gives no
// part, while an inactive control under the point gives its own code, so a caller can tell a dead
// click from a miss.
ControlPartCode TestControl(ControlRef c, Point p) {
  if (!IsValidControlHandle(c) || !IsControlVisible(c) || !PtInRect(p, c->bounds)) return kControlNoPart;
  if (!IsControlActive(c)) return kControlInactivePart;
  switch (c->kind) {
    case ControlKind::PushButton: return kControlButtonPart;
    case ControlKind::CheckBox: return kControlCheckBoxPart;
    case ControlKind::RadioButton: return kControlRadioButtonPart;
    case ControlKind::PopupButton: return kControlMenuPart;
    case ControlKind::EditText: return kControlEditTextPart;
    case ControlKind::ListBox: return kControlListBoxPart;
    case ControlKind::ScrollBar: return ScrollPart(c, p);
    case ControlKind::LittleArrows:
      // The upper half is up and the middle line belongs to down: with top 10 and bottom 31 the
      // middle is 20, so 19 is up and 20 is down.
      return p.v < (c->bounds.top + c->bounds.bottom) / 2 ? kControlUpButtonPart : kControlDownButtonPart;
    case ControlKind::UserPane: return c->hitTestProc ? c->hitTestProc(c, p) : kControlNoPart;
    default: return kControlNoPart;
  }
}

ControlPartCode FindControl(Point local, WindowRef window, ControlRef* control) {
  if (control) *control = nullptr;
  if (!IsValidWindowPtr(window)) return kControlNoPart;
  auto all = GetWindowControls(window);
  // Later (and embedded) controls lie on top.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    ControlRef c = *it;
    if (c->kind == ControlKind::Root || !IsControlVisible(c) || !PtInRect(local, c->bounds)) continue;
    if (c->kind == ControlKind::GroupBox || c->kind == ControlKind::Separator || c->kind == ControlKind::StaticText ||
        c->kind == ControlKind::ProgressBar)
      continue;  // these take no clicks
    ControlPartCode part = TestControl(c, local);
    // The search ends at the topmost control that takes clicks, whatever part it reports. An
    // inactive button is thus returned with kControlInactivePart and shields what lies under it.
    if (control) *control = c;
    return part;
  }
  return kControlNoPart;
}

// Tracks a click from mouse-down to release and answers the part it ended on, or no part if it
// came to nothing. An action given here takes the place of the control's own for scroll bars and
// little arrows. Actions and dispatched events may dispose of the control, hence the repeated
// handle checks.
ControlPartCode HandleControlClick(ControlRef c, Point local, uint32_t modifiers, ControlActionProcPtr action) {
  if (!IsValidControlHandle(c)) return kControlNoPart;
  ControlPartCode part = TestControl(c, local);
  if (part == kControlNoPart || part == kControlInactivePart) return kControlNoPart;
  WindowRef w = c->window;
  ControlActionProcPtr act = action ? action : c->action;
  switch (c->kind) {
    case ControlKind::ScrollBar:
    case ControlKind::LittleArrows: {
      if (part == kControlIndicatorPart) {
        int32_t startValue = c->value;
        bool vertical = Height(c->bounds) >= Width(c->bounds);
        HiliteControl(c, part);
        Follow(
            w, local,
            [&](Point p) {
              if (!IsValidControlHandle(c)) return;
              int delta = vertical ? p.v - local.v : p.h - local.h;
              // The value is worked out from the start value and the whole distance dragged, not
              // step by step, so rounding does not build up and returning to the start restores
              // the value.
              int32_t v = ThumbValue(c, startValue, delta);
              if (v != c->value) {
                SetControlValue(c, v);
                // Without live tracking the value still follows the drag, but the action is not
                // called; the caller learns of the change from the returned part.
                if (c->liveTracking && act) act(c, kControlIndicatorPart);
              }
            },
            nullptr);
        if (!IsValidControlHandle(c)) return kControlNoPart;
        HiliteControl(c, 0);
        return kControlIndicatorPart;
      }
      bool inside = true;
      // One step of an arrow or page area. An action proc replaces the default step entirely, so
      // it has to change the value itself. The step runs once at once and then repeats from Follow
      // while the pointer is on the part first pressed.
      auto step = [&] {
        if (!IsValidControlHandle(c) || !inside) return;
        if (act)
          act(c, part);
        else
          StepDefault(c, part);
      };
      HiliteControl(c, part);
      step();
      Follow(
          w, local, [&](Point p) { inside = IsValidControlHandle(c) && TestControl(c, p) == part; }, step);
      if (!IsValidControlHandle(c)) return kControlNoPart;
      HiliteControl(c, 0);
      // Releasing outside answers no part, although the steps already made stay in effect.
      return inside ? part : kControlNoPart;
    }
    case ControlKind::PopupButton: {
      if (!c->menu) return kControlNoPart;
      Point g = LocalToGlobal(w, Point{c->bounds.top, c->bounds.left});
      int32_t chosen = PopUpMenuSelect(c->menu, g.v, g.h, int16_t(c->value));
      if (!IsValidControlHandle(c)) return kControlNoPart;
      // The item number is the low 16 bits of the result, with the menu ID above it: 0x00800003 is
      // item 3 of menu 128. Zero means nothing was chosen, and the value is then left alone.
      int16_t item = int16_t(chosen & 0xFFFF);
      if (item <= 0) return kControlNoPart;
      SetControlValue(c, item);
      return kControlMenuPart;
    }
    case ControlKind::EditText:
      SetKeyboardFocus(w, c, kControlEditTextPart);
      EditTextClick(c, local, modifiers);
      // With no callbacks this merely uses up the mouse events until the release, so that they do
      // not reach other handlers.
      Follow(w, local, nullptr, nullptr);
      return kControlEditTextPart;
    case ControlKind::ListBox: {
      if (Takesfocus(c)) SetKeyboardFocus(w, c, kControlListBoxPart);
      bool dbl = LClick(local, modifiers, c);
      Follow(w, local, nullptr, nullptr);
      return dbl ? kControlListBoxDoubleClickPart : kControlListBoxPart;
    }
    // Push buttons, check boxes, radio buttons and user panes: the highlight goes off and on as
    // the pointer leaves and re-enters the part, and the click counts only if the button is
    // released on it.
    default: {
      bool inside = true;
      HiliteControl(c, part);
      Point end = Follow(
          w, local,
          [&](Point p) {
            if (!IsValidControlHandle(c)) return;
            bool now = TestControl(c, p) == part;
            if (now != inside) HiliteControl(c, now ? part : 0);
            inside = now;
          },
          nullptr);
      (void)end;
      if (!IsValidControlHandle(c)) return kControlNoPart;
      HiliteControl(c, 0);
      if (!inside) return kControlNoPart;
      // A mixed check box (2) turns off like a checked one, and only 0 turns on. A radio button
      // can only be turned on by a click; the others of its group are not turned off here.
      if (c->autoToggle && c->kind == ControlKind::CheckBox) SetControlValue(c, c->value == 0 ? 1 : 0);
      if (c->autoToggle && c->kind == ControlKind::RadioButton) SetControlValue(c, 1);
      return part;
    }
  }
}

// Moves or clears the window's focus. The part matters only in being kControlFocusNoPart or not. A
// control that cannot take focus is refused and the old focus stays. Both the old and the new
// holder are redrawn, and only when the focus really moves.
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part) {
  if (!IsValidWindowPtr(window)) return paramErr;
  if (control && (!IsValidControlHandle(control) || control->window != window)) return paramErr;
  ControlRef old = window->focus;
  if (part == kControlFocusNoPart || !control) {
    window->focus = nullptr;
  } else {
    if (!Takesfocus(control)) return -30580;  // errCouldntSetFocus
    window->focus = control;
  }
  if (old != window->focus) {
    if (old) Redraw(old);
    if (window->focus) Redraw(window->focus);
  }
  return noErr;
}

OSStatus GetKeyboardFocus(WindowRef window, ControlRef* control) {
  if (!IsValidWindowPtr(window) || !control) return paramErr;
  *control = window->focus;
  return noErr;
}

OSStatus ClearKeyboardFocus(WindowRef window) { return SetKeyboardFocus(window, nullptr, 0); }

// Goes through the controls that can take focus, in the order of GetWindowControls, and wraps at
// the ends. With none of them the call succeeds and changes nothing.
static OSStatus MoveFocus(WindowRef window, int direction) {
  if (!IsValidWindowPtr(window)) return paramErr;
  std::vector<ControlRef> takers;
  for (ControlRef c : GetWindowControls(window))
    if (Takesfocus(c) && IsControlVisible(c) && IsControlActive(c)) takers.push_back(c);
  if (takers.empty()) return noErr;
  auto it = std::find(takers.begin(), takers.end(), window->focus);
  int n = int(takers.size());
  // Adding n keeps the remainder from going negative: with three takers, going back from index 0
  // gives (0 - 1 + 3) % 3 = 2. If the focus is not among them, forward starts at the first and
  // backward at the last.
  int i = it == takers.end() ? (direction > 0 ? 0 : n - 1) : (int(it - takers.begin()) + direction + n) % n;
  ControlRef next = takers[i];
  SetKeyboardFocus(window, next, kControlFocusNextPart);
  if (next->kind == ControlKind::EditText) {
    // Arriving by keyboard selects the whole text, so that typing replaces it.
    next->selStart = 0;
    next->selEnd = int(Utf8Length(next->text));
  }
  return noErr;
}
OSStatus AdvanceKeyboardFocus(WindowRef window) { return MoveFocus(window, 1); }
OSStatus ReverseKeyboardFocus(WindowRef window) { return MoveFocus(window, -1); }

ControlPartCode HandleControlKey(ControlRef c, int16_t keyCode, int16_t charCode, uint32_t modifiers) {
  if (!IsValidControlHandle(c) || !IsControlActive(c) || !IsControlVisible(c)) return kControlNoPart;
  switch (c->kind) {
    case ControlKind::EditText: return EditTextKey(c, keyCode, charCode, modifiers);
    case ControlKind::ListBox: {
      // The search begins at the first cell, so with several rows selected the arrow keys move on
      // from the first of them. With nothing selected the key is not handled.
      Cell cell{0, 0};
      if (!LGetSelect(true, &cell, c)) return kControlNoPart;
      int rows = LRowCount(c);
      int to = cell.v;
      if (keyCode == kVKDownArrow)
        to = std::min(rows - 1, cell.v + 1);
      else if (keyCode == kVKUpArrow)
        to = std::max(0, cell.v - 1);
      else
        return kControlNoPart;
      // At the first or last row the clamped target equals the current row, so the selection
      // stays, yet the key still counts as handled.
      if (to != cell.v) {
        LSetSelect(false, cell, c);
        LSetSelect(true, Cell{int16_t(to), cell.h}, c);
        LAutoScroll(c);
      }
      return kControlListBoxPart;
    }
    case ControlKind::LittleArrows:
      if (keyCode == kVKUpArrow) {
        SetControlValue(c, c->value + c->increment);
        return kControlUpButtonPart;
      }
      if (keyCode == kVKDownArrow) {
        SetControlValue(c, c->value - c->increment);
        return kControlDownButtonPart;
      }
      return kControlNoPart;
    case ControlKind::UserPane:
      return c->keyDownProc ? c->keyDownProc(c, keyCode, charCode, modifiers) : kControlNoPart;
    default: return kControlNoPart;
  }
}

// Inserts typed text into an active edit field. For other controls it answers false and changes
// nothing.
bool HandleControlTextInput(ControlRef c, const std::string& utf8) {
  if (!IsValidControlHandle(c) || c->kind != ControlKind::EditText || !IsControlActive(c)) return false;
  return EditTextInsert(c, utf8);
}

}  // namespace tb

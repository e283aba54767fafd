// Controls: push buttons, check boxes, radio buttons, scroll bars with live
// tracking, pop-up menu buttons, static and edit text, little arrows,
// progress bars, list boxes, user panes, group boxes and separators, each
// a rectangle of a window (local coordinates) with a value, a minimum and a
// maximum, a title, activity and visibility, a reference value of the
// program's own and tagged data. They are drawn in the plain theme of
// control_theme.h; clicks are tracked from the event queue; the control
// with the keyboard focus takes the keys.
//
// List boxes, their rows and cells are in control_list.h; drawing in
// control_draw.cpp; edit text keys in control_edit.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolbox/events.h"
#include "platform/toolbox/geometry.h"
#include "platform/toolbox/window.h"

namespace tb {

enum class ControlKind {
  Root,
  PushButton,
  CheckBox,
  RadioButton,
  ScrollBar,
  PopupButton,
  StaticText,
  EditText,
  LittleArrows,
  ProgressBar,
  ListBox,
  UserPane,
  GroupBox,
  Separator
};

using ControlPartCode = int16_t;
constexpr ControlPartCode kControlNoPart = 0;
constexpr ControlPartCode kControlMenuPart = 2;
constexpr ControlPartCode kControlEditTextPart = 5;
constexpr ControlPartCode kControlButtonPart = 10;
constexpr ControlPartCode kControlCheckBoxPart = 11;
constexpr ControlPartCode kControlRadioButtonPart = 12;
constexpr ControlPartCode kControlUpButtonPart = 20;
constexpr ControlPartCode kControlDownButtonPart = 21;
constexpr ControlPartCode kControlPageUpPart = 22;
constexpr ControlPartCode kControlPageDownPart = 23;
constexpr ControlPartCode kControlListBoxPart = 24;
constexpr ControlPartCode kControlListBoxDoubleClickPart = 25;
constexpr ControlPartCode kControlIndicatorPart = 129;
constexpr ControlPartCode kControlInactivePart = 255;
constexpr ControlPartCode kControlFocusNoPart = 0;
constexpr ControlPartCode kControlFocusNextPart = -1;

// Data tags.
constexpr uint32_t kControlEditTextTextTag = FourCC("text");  // 8-bit text
constexpr uint32_t kControlStaticTextTextTag = FourCC("text");
constexpr uint32_t kControlEditTextCFStringTag = FourCC("cfst");   // UTF-8 in our stand-in
constexpr uint32_t kControlEditTextSelectionTag = FourCC("sele");  // ControlEditTextSelectionRec
constexpr uint32_t kControlEditTextPasswordTag = FourCC("pass");
constexpr uint32_t kControlKeyFilterTag = FourCC("fltr");
constexpr uint32_t kControlFontStyleTag = FourCC("font");
constexpr uint32_t kControlPushButtonDefaultTag = FourCC("dflt");
constexpr uint32_t kControlPushButtonCancelTag = FourCC("cncl");
constexpr uint32_t kControlPopupButtonMenuRefTag = FourCC("mhan");
constexpr uint32_t kControlProgressBarIndeterminateTag = FourCC("inde");
constexpr uint32_t kControlUserPaneDrawProcTag = FourCC("draw");
constexpr uint32_t kControlUserPaneHitTestProcTag = FourCC("hitt");
constexpr uint32_t kControlUserPaneKeyDownProcTag = FourCC("keyd");

struct ControlEditTextSelectionRec {
  int16_t selStart;
  int16_t selEnd;
};

// Font style of a control's text.
constexpr uint16_t kControlUseFontMask = 0x0001;
constexpr uint16_t kControlUseFaceMask = 0x0002;
constexpr uint16_t kControlUseSizeMask = 0x0004;
constexpr uint16_t kControlUseJustMask = 0x0040;
struct ControlFontStyleRec {
  uint16_t flags = 0;
  int16_t font = 0;
  int16_t size = 0;
  int16_t style = 0;
  int16_t just = 0;  // 0 left, 1 centre, -1 right
};

using ControlActionProcPtr = void (*)(ControlRef control, ControlPartCode part);
using ControlKeyFilterProcPtr = int (*)(ControlRef control, int16_t* keyCode, int16_t* charCode, uint32_t* modifiers);
constexpr int kControlKeyFilterBlockKey = 0;
constexpr int kControlKeyFilterPassKey = 1;
using ControlUserPaneDrawProcPtr = void (*)(ControlRef control, ControlPartCode part);
using ControlUserPaneHitTestProcPtr = ControlPartCode (*)(ControlRef control, Point where);
using ControlUserPaneKeyDownProcPtr = ControlPartCode (*)(ControlRef control, int16_t keyCode, int16_t charCode,
                                                          uint32_t modifiers);

struct ListData;  // control_list.h

struct Control {
  ControlKind kind = ControlKind::UserPane;
  WindowRef window = nullptr;
  ControlRef parent = nullptr;
  std::vector<ControlRef> children;
  Rect bounds;  // local to the window
  std::string title;
  int32_t value = 0, minimum = 0, maximum = 0, viewSize = 0;
  bool active = true;
  bool visible = true;
  ControlPartCode hilite = 0;
  intptr_t reference = 0;
  uint32_t commandID = 0;
  bool autoToggle = true;
  // Text controls.
  std::string text;              // UTF-8
  int selStart = 0, selEnd = 0;  // in characters
  bool password = false;
  ControlKeyFilterProcPtr keyFilter = nullptr;
  ControlFontStyleRec font;
  // Push buttons.
  bool isDefault = false, isCancel = false;
  // Scroll bars and little arrows.
  bool liveTracking = true;
  ControlActionProcPtr action = nullptr;
  int32_t increment = 1;
  // Pop-up buttons.
  MenuRef menu = nullptr;
  int16_t menuID = 0;
  // Progress bars.
  bool indeterminate = false;
  // List boxes.
  ListData* list = nullptr;
  // User panes.
  ControlUserPaneDrawProcPtr drawProc = nullptr;
  ControlUserPaneHitTestProcPtr hitTestProc = nullptr;
  ControlUserPaneKeyDownProcPtr keyDownProc = nullptr;
  bool groupPrimary = true;
};

// Making controls. Each answers noErr and the new control, or paramErr
// (no window, no out pointer). A new control is visible and active and
// sits in the window's root control when it has one.
OSStatus CreatePushButtonControl(WindowRef w, const Rect& r, const std::string& title, ControlRef* out);
OSStatus CreateCheckBoxControl(WindowRef w, const Rect& r, const std::string& title, int32_t value, bool autoToggle,
                               ControlRef* out);
OSStatus CreateRadioButtonControl(WindowRef w, const Rect& r, const std::string& title, int32_t value, bool autoToggle,
                                  ControlRef* out);
OSStatus CreateScrollBarControl(WindowRef w, const Rect& r, int32_t value, int32_t min, int32_t max, int32_t viewSize,
                                bool liveTracking, ControlActionProcPtr action, ControlRef* out);
// The pop-up's menu is the menu menuID (menus.h); its value is the item.
OSStatus CreatePopupButtonControl(WindowRef w, const Rect& r, const std::string& title, int16_t menuID,
                                  ControlRef* out);
OSStatus CreateStaticTextControl(WindowRef w, const Rect& r, const std::string& text, const ControlFontStyleRec* style,
                                 ControlRef* out);
OSStatus CreateEditTextControl(WindowRef w, const Rect& r, const std::string& text, bool isPassword,
                               const ControlFontStyleRec* style, ControlRef* out);
OSStatus CreateLittleArrowsControl(WindowRef w, const Rect& r, int32_t value, int32_t min, int32_t max,
                                   int32_t increment, ControlRef* out);
OSStatus CreateProgressBarControl(WindowRef w, const Rect& r, int32_t value, int32_t min, int32_t max,
                                  bool indeterminate, ControlRef* out);
OSStatus CreateUserPaneControl(WindowRef w, const Rect& r, uint32_t features, ControlRef* out);
OSStatus CreateGroupBoxControl(WindowRef w, const Rect& r, const std::string& title, bool primary, ControlRef* out);
OSStatus CreateSeparatorControl(WindowRef w, const Rect& r, ControlRef* out);
OSStatus CreateRootControl(WindowRef w, ControlRef* out);
OSStatus GetRootControl(WindowRef w, ControlRef* out);
OSStatus EmbedControl(ControlRef control, ControlRef container);

void DisposeControl(ControlRef control);
void KillControls(WindowRef window);
bool IsValidControlHandle(ControlRef control);
WindowRef GetControlOwner(ControlRef control);
// Every control of the window, depth first, in creation order.
std::vector<ControlRef> GetWindowControls(WindowRef window);

int32_t GetControlValue(ControlRef c);
void SetControlValue(ControlRef c, int32_t value);  // kept within minimum..maximum
int32_t GetControlMinimum(ControlRef c);
void SetControlMinimum(ControlRef c, int32_t v);
int32_t GetControlMaximum(ControlRef c);
void SetControlMaximum(ControlRef c, int32_t v);
int32_t GetControlViewSize(ControlRef c);
void SetControlViewSize(ControlRef c, int32_t v);
inline int32_t GetControl32BitValue(ControlRef c) { return GetControlValue(c); }
inline void SetControl32BitValue(ControlRef c, int32_t v) { SetControlValue(c, v); }
inline int32_t GetControl32BitMaximum(ControlRef c) { return GetControlMaximum(c); }
inline void SetControl32BitMaximum(ControlRef c, int32_t v) { SetControlMaximum(c, v); }
inline int32_t GetControl32BitMinimum(ControlRef c) { return GetControlMinimum(c); }
inline void SetControl32BitMinimum(ControlRef c, int32_t v) { SetControlMinimum(c, v); }

intptr_t GetControlReference(ControlRef c);
void SetControlReference(ControlRef c, intptr_t reference);
void SetControlCommandID(ControlRef c, uint32_t command);
uint32_t GetControlCommandID(ControlRef c);
void SetControlTitle(ControlRef c, const std::string& title);
std::string GetControlTitle(ControlRef c);
ControlKind GetControlKind(ControlRef c);

OSStatus ActivateControl(ControlRef c);
OSStatus DeactivateControl(ControlRef c);
bool IsControlActive(ControlRef c);
void ShowControl(ControlRef c);
void HideControl(ControlRef c);
bool IsControlVisible(ControlRef c);
void HiliteControl(ControlRef c, ControlPartCode part);
void MoveControl(ControlRef c, int h, int v);
void SizeControl(ControlRef c, int width, int height);
Rect* GetControlBounds(ControlRef c, Rect* bounds);
void SetControlBounds(ControlRef c, const Rect& bounds);
void SetControlAction(ControlRef c, ControlActionProcPtr action);
OSStatus SetControlFontStyle(ControlRef c, const ControlFontStyleRec& style);

// Tagged data. Text tags take and give the text's bytes (no terminator).
OSStatus SetControlData(ControlRef c, ControlPartCode part, uint32_t tag, size_t size, const void* data);
OSStatus GetControlData(ControlRef c, ControlPartCode part, uint32_t tag, size_t bufferSize, void* data,
                        size_t* actualSize);
OSStatus GetControlDataSize(ControlRef c, ControlPartCode part, uint32_t tag, size_t* size);
// Text helpers over the same data.
void SetControlText(ControlRef c, const std::string& utf8);
std::string GetControlText(ControlRef c);

// Drawing into the window's port.
void Draw1Control(ControlRef c);
inline void DrawOneControl(ControlRef c) { Draw1Control(c); }
void DrawControls(WindowRef window);

// Hit testing: the part of a control at a local point, and the front
// visible control of a window there.
ControlPartCode TestControl(ControlRef c, Point local);
ControlPartCode FindControl(Point local, WindowRef window, ControlRef* control);
// Tracks a click from a mouse-down at local until the button comes up and
// answers the part released in (0 when the pointer left it). Scroll bars
// call the action (the control's own when action is null) at the press and
// while held; with live tracking the thumb changes the value as it moves
// and calls the action with the indicator part. Check boxes and radio
// buttons toggle themselves when they auto-toggle; pop-ups show their menu.
ControlPartCode HandleControlClick(ControlRef c, Point local, uint32_t modifiers, ControlActionProcPtr action);
inline ControlPartCode TrackControl(ControlRef c, Point local, ControlActionProcPtr action) {
  return HandleControlClick(c, local, 0, action);
}

// Keyboard focus (edit text, list boxes, user panes that take keys).
OSStatus SetKeyboardFocus(WindowRef window, ControlRef control, ControlPartCode part);
OSStatus GetKeyboardFocus(WindowRef window, ControlRef* control);
OSStatus ClearKeyboardFocus(WindowRef window);
OSStatus AdvanceKeyboardFocus(WindowRef window);
OSStatus ReverseKeyboardFocus(WindowRef window);
// A key for the control: edit text edits (after its key filter), list boxes
// move the selection, little arrows step. Answers the part that took it.
ControlPartCode HandleControlKey(ControlRef c, int16_t keyCode, int16_t charCode, uint32_t modifiers);
// Typed text (possibly several characters) for an edit text control.
bool HandleControlTextInput(ControlRef c, const std::string& utf8);

// Mac virtual key codes used by the controls.
constexpr int16_t kVKReturn = 36, kVKTab = 48, kVKDelete = 51, kVKEscape = 53, kVKForwardDelete = 117, kVKHome = 115,
                  kVKEnd = 119, kVKLeftArrow = 123, kVKRightArrow = 124, kVKDownArrow = 125, kVKUpArrow = 126,
                  kVKEnter = 76, kVKPageUp = 116, kVKPageDown = 121;

}  // namespace tb

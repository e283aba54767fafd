// Dialogs and alerts built from resources. A dialog is a window with a
// numbered list of items (from 1), each with a kind, a rectangle (local),
// a text and, for buttons, check boxes, radio buttons, edit texts and
// control items, a control. Resources:
//
//   DLOG 200 "Title" 60 80 260 420 movable-modal ditl=200 visible center
//   end
//   DITL 200
//     button  160 300 180 380 "OK"
//     button  160 200 180 280 "Cancel"
//     static   10  10  30 380 "Text ^0"
//     edit     40  10  60 200 "initial" ref=272
//     check    70  10  90 200 "Option" value=1
//     radio    ...            "Choice"
//     control 100  10 120 200 popup menu=300 "Label:"
//     control 130  10 150 200 scroll min=0 max=100
//     control ...  list | arrows | progress | group | separator | userpane | static | edit
//     user    ...   icon ... id=N   picture ... id=N
//   end
//   ALRT 129 80 100 200 460 ditl=129 stop|caution|note
//   end
//
// Rectangles are top left bottom right (local to the dialog for items,
// global for DLOG and ALRT; "center" centres a dialog on the screen, and
// alerts are always centred). Words after an item: "disabled" (clicks do
// not end ModalDialog), ref=N (the control's reference value), value=,
// min=, max=. Static texts may hold ^0 to ^3, replaced by ParamText.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"

namespace tb {

// Item kinds as the toolbox numbers them.
constexpr int16_t kUserDialogItem = 0;
constexpr int16_t kButtonDialogItem = 4;
constexpr int16_t kCheckBoxDialogItem = 5;
constexpr int16_t kRadioButtonDialogItem = 6;
constexpr int16_t kResourceControlDialogItem = 7;
constexpr int16_t kStaticTextDialogItem = 8;
constexpr int16_t kEditTextDialogItem = 16;
constexpr int16_t kIconDialogItem = 32;
constexpr int16_t kPictureDialogItem = 64;
constexpr int16_t kItemDisableBit = 128;

// Old-style event records handed to modal filters.
constexpr uint16_t nullEvent = 0, mouseDown = 1, mouseUp = 2, keyDown = 3, keyUp = 4, autoKey = 5, updateEvt = 6,
                   activateEvt = 8;
struct EventRecord {
  uint16_t what = nullEvent;
  uintptr_t message = 0;   // keys: char code | key code << 8; update, activate: the window
  uint32_t when = 0;       // ticks (60ths of a second)
  Point where;             // global
  uint16_t modifiers = 0;  // the toolbox's modifier bits (activeFlag 1 for activate)
};

// Runs the event loop for up to sleepTicks (60ths of a second) and answers
// false: events reach their handlers instead of the caller.
bool WaitNextEvent(uint16_t mask, EventRecord* event, uint32_t sleepTicks, void* mouseRegion);

struct Dialog;
using DialogRef = Dialog*;
using DialogPtr = Dialog*;
using ModalFilterProcPtr = bool (*)(DialogRef dialog, EventRecord* event, int16_t* itemHit);
using UserItemProcPtr = void (*)(DialogRef dialog, int16_t item);

struct DialogItem {
  int16_t kind = kUserDialogItem;  // with kItemDisableBit when disabled
  Rect rect;
  std::string text;
  ControlRef control = nullptr;
  int16_t resourceId = 0;  // icon or picture
  UserItemProcPtr userProc = nullptr;
};

struct Dialog {
  WindowRef window = nullptr;
  std::vector<DialogItem> items;
  int16_t defaultItem = 1;
  int16_t cancelItem = 0;
  int16_t ditlId = 0;
  bool isAlert = false;
};

// Registers the DLOG, DITL and ALRT block checks with the resource loader
// (done on first use; call it first to have damaged blocks reported at load).
void RegisterDialogResourceTypes();

// A dialog from a DLOG resource (and its DITL); null when missing or damaged.
DialogRef GetNewDialog(int16_t resourceId, WindowRef behind = nullptr);
// A dialog window at global bounds with the items of a DITL resource (0 for none).
DialogRef NewDialogFromItems(WindowClass windowClass, const Rect& bounds, const std::string& title, int16_t ditlId,
                             bool visible);
// A plain window from a WIND resource, written like a DLOG without items:
//   WIND 300 "Score" 60 40 700 900 document
// Made invisible; null when missing or damaged.
WindowRef GetNewCWindow(int16_t resourceId);
void DisposeDialog(DialogRef dialog);
bool IsValidDialog(DialogRef dialog);
WindowRef GetDialogWindow(DialogRef dialog);
DialogRef GetDialogFromWindow(WindowRef window);
GrafPtr GetDialogPort(DialogRef dialog);

int16_t CountDITL(DialogRef dialog);
// handle receives the item's control (null for items without one).
void GetDialogItem(DialogRef dialog, int16_t item, int16_t* kind, ControlRef* handle, Rect* box);
void SetDialogItem(DialogRef dialog, int16_t item, int16_t kind, ControlRef handle, const Rect& box);
OSStatus GetDialogItemAsControl(DialogRef dialog, int16_t item, ControlRef* control);
std::string GetDialogItemText(DialogRef dialog, int16_t item);
void SetDialogItemText(DialogRef dialog, int16_t item, const std::string& utf8);
void SelectDialogItemText(DialogRef dialog, int16_t item, int start, int end);
// Hiding moves the item's left edge beyond 16384; showing moves it back.
void HideDialogItem(DialogRef dialog, int16_t item);
void ShowDialogItem(DialogRef dialog, int16_t item);
int16_t FindDialogItem(DialogRef dialog, Point local);  // 0-based, -1 when none
// Appends the items of DITL ditlId; removes items from first on.
OSStatus AppendDITL(DialogRef dialog, int16_t ditlId);
void RemoveDialogItems(DialogRef dialog, int16_t firstItem, int16_t count);
void SetDialogDefaultItem(DialogRef dialog, int16_t item);
void SetDialogCancelItem(DialogRef dialog, int16_t item);
void SetDialogUserItemProc(DialogRef dialog, int16_t item, UserItemProcPtr proc);

void DrawDialog(DialogRef dialog);
void UpdateDialog(DialogRef dialog);

// Runs the front dialog modally until an enabled item is hit; the filter
// sees every event first. When nothing more can happen (headless without
// input), the answer is the cancel item, or the default item.
void ModalDialog(ModalFilterProcPtr filter, int16_t* itemHit);

// Texts for ^0 to ^3 of the next alerts.
void ParamText(const std::string& p0, const std::string& p1 = "", const std::string& p2 = "",
               const std::string& p3 = "");
// Shows alert resourceId and answers the item chosen (1-based), -1 when the
// resource is missing. Answers queued with the alert service
// (Alert_QueueAnswer, or QueueAlertAnswer here) are taken first.
int16_t Alert(int16_t resourceId, ModalFilterProcPtr filter);
int16_t StopAlert(int16_t resourceId, ModalFilterProcPtr filter);
int16_t CautionAlert(int16_t resourceId, ModalFilterProcPtr filter);
int16_t NoteAlert(int16_t resourceId, ModalFilterProcPtr filter);
void QueueAlertAnswer(int16_t item);
// What alert resourceId says - its static texts with ^0 to ^3 from params -
// and the titles of its buttons by item (item n at n - 1, an empty title
// for an item that is not a button); false when the alert or its item list
// is missing. Safe off the main thread.
bool AlertContents(int16_t resourceId, const std::array<std::string, 4>& params, std::string* text,
                   std::vector<std::string>* buttons);
// The front dialog window's dialog, if the front window is one.
DialogRef FrontDialog();

}  // namespace tb

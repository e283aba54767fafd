// The dialog framework: what every dialog of the program shares. Each dialog
// is built from its dialog resource (DLOG and DITL of the same number), has
// one global pointer that is null while it is closed, and is driven by an
// event handler on its window. This file places dialogs on the screen,
// opens them (modeless or application-modal), and gives the handlers the
// common keyboard and mouse rules: Return and Enter on item 1 and Escape and
// Command-period on item 2 after an 8-tick flash, Tab between fields,
// digit-only fields, list boxes and the wheel. The shell's modal filter
// hands it the Tab key.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/events.h"
#include "runtime/dialog_items.h"

// The program's own initialisation kind of the window class, which the
// system never sends: the handler builds its dialog on it.
constexpr uint32_t kDialogInitEventKind = 1004;
constexpr int16_t kDialogOKItem = 1;
constexpr int16_t kDialogCancelItem = 2;
constexpr int kSmallDialogFont = 3;  // the 10-point system font
// Shown when a dialog cannot be made from its resource.
constexpr short kMsgDialogNotMade = 4640;

// The list dialogs' pointers and list handles, null while closed. The
// page list, clef and symbol dialogs are made here; the instrument,
// instrument set-up and rescore dialogs come with the score's dialogs.
extern DialogRef listDlg, clefDlg, symbolDlg, rescoreDlg, instDlg, instsetupDlg;
extern ListHandle listList, clefList, symbolList, prefsList, rescoreList, groupList, instList, instsetupList;

int32_t Max(int32_t a, int32_t b);
int32_t Min(int32_t a, int32_t b);

// Centres the dialog's window horizontally in the program's client area
// (below the toolbar, beside the page pane) with its top at a third of the
// free height; moved only, not resized, reordered or activated.
void CentreDialog(DialogRef dialog);
// Opens the dialog under the pointer on old systems; on this system, as on
// every system from 10.7 on, it is centred instead.
void MouseDialog(DialogRef dialog);
// The under-the-pointer placement: centred on pointer (global), then kept 2
// pixels inside bounds; the window is moved and activated.
void PlaceDialogAt(DialogRef dialog, tb::Point pointer, const tb::Rect& bounds);

// When point (dialog-local) lies in one of the dialog's list boxes (its
// view widened by 15 pixels over the scroll bar), *item becomes the list's
// item number and the answer is true.
bool ListBoxClick(int16_t* item, DialogRef dialog, tb::Point point);
// Moves the keyboard focus to the dialog's next focusable control, or the
// previous one when backwards.
void DialogTab(tb::DialogRef dialog, bool backwards);

// ---- Opening and closing ----

// Makes the dialog of id into *pointer and its handler for kinds, declares
// item 1 the default and cancelItem the cancel item (0 for none), builds it
// through the initialisation kind, invalidates it and brings it in front.
// When the resource cannot be made, reports so and answers false with the
// pointer null.
bool MakeDialog(DialogRef* pointer, int16_t id, bool modal, tb::EventHandlerProcPtr handler,
                std::span<const tb::EventTypeSpec> kinds, int16_t cancelItem);

// The (class, kind) pairs each family of handlers is installed for: the
// standard modeless dialog, the one with a scrolling list (adds the wheel),
// the one that reads a field on key-up, and the application-modal dialog.
inline constexpr tb::EventTypeSpec kModelessDialogKinds[] = {
    {tb::kEventClassWindow, kDialogInitEventKind},         {tb::kEventClassWindow, tb::kEventWindowActivated},
    {tb::kEventClassWindow, tb::kEventWindowDeactivated},  {tb::kEventClassWindow, tb::kEventWindowClose},
    {tb::kEventClassWindow, tb::kEventWindowUpdate},       {tb::kEventClassWindow, tb::kEventWindowBoundsChanging},
    {tb::kEventClassWindow, tb::kEventWindowBoundsChanged}, {tb::kEventClassMouse, tb::kEventMouseDown},
    {tb::kEventClassKeyboard, tb::kEventRawKeyDown},       {tb::kEventClassKeyboard, tb::kEventRawKeyRepeat}};
inline constexpr tb::EventTypeSpec kListDialogKinds[] = {
    {tb::kEventClassWindow, kDialogInitEventKind},         {tb::kEventClassWindow, tb::kEventWindowActivated},
    {tb::kEventClassWindow, tb::kEventWindowDeactivated},  {tb::kEventClassWindow, tb::kEventWindowClose},
    {tb::kEventClassWindow, tb::kEventWindowUpdate},       {tb::kEventClassWindow, tb::kEventWindowBoundsChanging},
    {tb::kEventClassWindow, tb::kEventWindowBoundsChanged}, {tb::kEventClassMouse, tb::kEventMouseDown},
    {tb::kEventClassMouse, tb::kEventMouseWheelMoved},     {tb::kEventClassKeyboard, tb::kEventRawKeyDown},
    {tb::kEventClassKeyboard, tb::kEventRawKeyRepeat}};
inline constexpr tb::EventTypeSpec kTextDialogKinds[] = {
    {tb::kEventClassWindow, kDialogInitEventKind},         {tb::kEventClassWindow, tb::kEventWindowActivated},
    {tb::kEventClassWindow, tb::kEventWindowDeactivated},  {tb::kEventClassWindow, tb::kEventWindowClose},
    {tb::kEventClassWindow, tb::kEventWindowUpdate},       {tb::kEventClassWindow, tb::kEventWindowBoundsChanging},
    {tb::kEventClassWindow, tb::kEventWindowBoundsChanged}, {tb::kEventClassMouse, tb::kEventMouseDown},
    {tb::kEventClassKeyboard, tb::kEventRawKeyDown},       {tb::kEventClassKeyboard, tb::kEventRawKeyUp},
    {tb::kEventClassKeyboard, tb::kEventRawKeyRepeat}};
inline constexpr tb::EventTypeSpec kAppModalDialogKinds[] = {
    {tb::kEventClassWindow, kDialogInitEventKind},        {tb::kEventClassWindow, tb::kEventWindowActivated},
    {tb::kEventClassWindow, tb::kEventWindowDeactivated}, {tb::kEventClassWindow, tb::kEventWindowClose},
    {tb::kEventClassWindow, tb::kEventWindowUpdate},      {tb::kEventClassMouse, tb::kEventMouseDown},
    {tb::kEventClassMouse, tb::kEventMouseWheelMoved},    {tb::kEventClassKeyboard, tb::kEventRawKeyDown},
    {tb::kEventClassKeyboard, tb::kEventRawKeyRepeat}};
// Hands a window event of kind straight to the handler.
void SendDialogEvent(DialogRef dialog, tb::EventHandlerProcPtr handler, uint32_t kind);
// Shows an open dialog again, in front and active.
void BringDialogForward(DialogRef dialog);
// Runs the application-modal loop on the dialog until *status is not 0
// (or nothing more can happen, which counts as Cancel, -1).
void RunDialogModally(DialogRef dialog, const int* status);
// Disposes of root (when set) and of the dialog, and clears both.
void CloseDialog(DialogRef* pointer, ControlRef* root);

// ---- Events ----

// Shows item's button pressed for 8 ticks.
void FlashDialogItem(DialogRef dialog, int16_t item);

// What the standard key handling asks of a dialog.
struct DialogKeyActions {
  std::function<void()> ok;
  std::function<void()> cancel;
  std::vector<int> numericFields;  // items typed with digits only
};
// Return and Enter flash item 1 and run ok; Escape and Command-period flash
// the cancel item and run cancel; Tab moves the focus; a non-digit for a
// numeric field with the focus is swallowed. Other keys are left to the
// standard handler, which gives them to the focused control.
tb::OSStatus DialogStandardKey(DialogRef dialog, tb::EventRef event, const DialogKeyActions& actions);

// The item a mouse-down hits, after the click was tracked: a list box's
// item, or an active control's item released inside. 0 with *consumed set
// when the release was outside, 0 with it clear when nothing was hit.
int16_t DialogClickedItem(DialogRef dialog, tb::EventRef event, bool* consumed, tb::Point* local = nullptr);

// The rows a wheel event scrolls a list: minus the delta, ten times it
// with Option held; 0 for the horizontal axis.
int DialogWheelRows(tb::EventRef event);

// The mouse events of a dialog holding a list box: the wheel scrolls the
// list; a press goes to click with the item hit, where it was (local) and
// the modifier keys. Returns true with *status set for a mouse event, false
// for any other event.
using DialogItemClick = void (*)(int16_t item, tb::Point local, uint32_t modifiers);
// A press in a dialog: click gets the item hit (if any); gives the status
// the handler returns.
tb::OSStatus DialogItemPress(DialogRef dialog, tb::EventRef event, DialogItemClick click);
bool DialogListMouse(DialogRef dialog, ControlRef list, tb::EventRef event, DialogItemClick click,
                     tb::OSStatus* status);

// Whether a character may be typed into a digit-only field.
bool NumericFieldAccepts(char c);

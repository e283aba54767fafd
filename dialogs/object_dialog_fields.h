// What the score's and the song's small object dialogs (time and key
// signature, tuplet, fingering, added bars, multi-bar rest) share: their
// number fields, the drawing of an update, and the window events every one
// of them answers the same way.
#pragma once

#include <initializer_list>

#include "dialogs/dialog_framework.h"

// Opens a modeless object dialog of resource id with its handler, or
// brings the open one to the front.
void OpenObjectDialog(DialogRef* pointer, short id, tb::EventHandlerProcPtr handler);

// The seven time signature presets of the time signature and new-song
// dialogs, in the order of their radio buttons: 2/2, 2/4, 3/4, 4/4, 6/8,
// common time and cut time.
struct TimeSignaturePreset {
  int num, den;
  bool alt;  // drawn as the common-time or cut-time symbol
};
inline constexpr TimeSignaturePreset kTimeSignaturePresets[] = {{2, 2, false}, {2, 4, false}, {3, 4, false},
                                                                {4, 4, false}, {6, 8, false}, {4, 4, true},
                                                                {2, 2, true}};

// The power of two of a time signature's denominator (1 for 2, 2 for 4,
// 3 for 8); the score's note-value code of the beat is 7 minus it.
int DenominatorPower(int den);
// The denominators a typed time signature may have: 2, 4 and 8.
inline bool TypedDenominator(int den) { return den == 2 || den == 4 || den == 8; }

// The field's text as a decimal number, read into a buffer of `units` units
// (so at most units - 1 characters); -1 when it is empty or not a number.
int DialogFieldNumber(DialogRef dialog, int item, int units);
// Writes "%d" of value into the field; with select its whole text is
// selected.
void SetDialogFieldNumber(DialogRef dialog, int item, int value, bool select);
void EnableDialogItem(DialogRef dialog, int item, bool on);
// The field that has the keyboard focus is `item`.
bool DialogFieldFocused(DialogRef dialog, int item);

// An update: the default button's ring, the borders of fields (the
// focused one highlighted), the frames of frame items, the items and the
// dialog's border.
void DrawObjectDialog(DialogRef dialog, std::initializer_list<int> fields, std::initializer_list<int> frames = {});

// The window events the dialogs answer alike: bounds changing and changed
// keep the window on screen; activation and deactivation redraw the field
// borders. kEventWindowUpdate draws through DrawObjectDialog. Answers
// whether the event was one of these (with *status set).
bool ObjectDialogWindowEvent(DialogRef dialog, tb::EventRef event, std::initializer_list<int> fields,
                             std::initializer_list<int> frames, tb::OSStatus* status);

// The routines of one dialog that HandleObjectDialog calls: its set-up (the
// initialisation kind), keys, clicks on items, close box, and what it does
// on activation (may be null).
struct ObjectDialogRoutines {
  void (*build)();
  tb::OSStatus (*key)(tb::EventRef event);
  void (*click)(int16_t item);
  void (*close)();
  void (*activated)();
};
// The whole handler of a standard modeless object dialog: keys, clicks
// (after the control tracked them), set-up, close box, then the window
// events of ObjectDialogWindowEvent with the given fields and frames.
tb::OSStatus HandleObjectDialog(DialogRef dialog, tb::EventRef event, std::initializer_list<int> fields,
                                const ObjectDialogRoutines& routines, std::initializer_list<int> frames = {});

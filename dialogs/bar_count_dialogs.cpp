// The add-bars and multi-bar rest dialogs (see bar_count_dialogs.h).
#include "dialogs/bar_count_dialogs.h"

#include <algorithm>

#include "dialogs/object_dialog_fields.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/sprites.h"
#include "runtime/managed_windows.h"
#include "score/doc/score_records.h"
#include "score/editor/drawn_records.h"
#include "score/editor/object_builders.h"
#include "score/editor/selection.h"
#include "song/bar_insertion.h"
#include "song/note_queries.h"

// Runs two modeless dialogs that ask for a number of bars and pass it on to the song or the score.
// Each dialog procedure gives its events to HandleObjectDialog with a table of local Build, Key,
// Click and Cancel functions, and both keep their controls and remembered count in a
// BarCountDialog. The OK path reads the field, remembers the count, does the work and closes last,
// since the track choices are read from the open dialog. A refused count ends that path before
// anything changes.
DialogRef addbarsDlg = nullptr, mrestDlg = nullptr;

namespace {

constexpr int16_t kField = 4, kArrows = 5;
constexpr int kOKUnits = 6, kKeyUnits = 5;  // the field read by OK and by the key handler
constexpr char kUpChar = 30, kDownChar = 31;
constexpr int kMultirestFlag = 8;  // bit 3 of a rest's first byte

bool InRange(int count) { return count >= kMinBarCount && count <= kMaxBarCount; }

// What the two dialogs share: the field with its arrows.
struct BarCountDialog {
  // The address of the global, not its value: the two objects below exist before any dialog opens,
  // and CloseDialog needs the address too.
  DialogRef* dialog;
  // Outlives the dialog, so the next opening offers the last accepted count.
  int defaultNumBars = 2;
  ControlRef updownControl = nullptr, rootControl = nullptr;

  void SetUpArrows() {
    updownControl = GetDlgItem(*dialog, kArrows);
    tb::SetControl32BitMinimum(updownControl, kMinBarCount);
    tb::SetControl32BitMaximum(updownControl, kMaxBarCount);
    tb::SetControl32BitValue(updownControl, 2);
  }
  // The arrows take the field's number while it reads 1 to 1023.
  void ArrowsFollowField(int units) {
    const int n = DialogFieldNumber(*dialog, kField, units);
    if (InRange(n)) tb::SetControl32BitValue(updownControl, n);
  }
  void ShowArrows() { SetDialogFieldNumber(*dialog, kField, tb::GetControl32BitValue(updownControl), true); }
  // The count OK reads; a beep for one outside 1 to 1023.
  int OKCount() {
    const int n = DialogFieldNumber(*dialog, kField, kOKUnits);
    if (InRange(n)) return n;
    Sound_SysBeep();
    return -1;
  }
  // The up and down keys step the number in the field itself; the control's value serves only when
  // the field gives a negative result. The clamp follows the step, so 1023 stays 1023 on up, and a
  // typed 5000 becomes 1023 on either key. The control is then brought to the new number.
  tb::OSStatus Key(tb::EventRef event, void (*ok)(), void (*cancel)()) {
    ArrowsFollowField(kKeyUnits);
    char c = 0;
    tb::GetParam(event, tb::kEventParamKeyMacCharCodes, tb::typeChar, c);
    if (c == kUpChar || c == kDownChar) {
      int n = DialogFieldNumber(*dialog, kField, kKeyUnits);
      if (n < 0) n = tb::GetControl32BitValue(updownControl);
      SetDialogFieldNumber(*dialog, kField, std::clamp(n + (c == kUpChar ? 1 : -1), kMinBarCount, kMaxBarCount),
                           true);
      ArrowsFollowField(kKeyUnits);
      return tb::noErr;
    }
    return DialogStandardKey(*dialog, event, {ok, cancel, {kField}});
  }
};

BarCountDialog addBars{&addbarsDlg}, multirest{&mrestDlg};

// ---- Add bars ----

namespace add {

// CheckRadioButton gets just the first and last item of the track group, so items 6 to 8 must stay
// consecutive.
constexpr int16_t kCurrentTrack = 6, kSelectedTracks = 7, kAllTracks = 8, kFill = 9, kFrame = 11;
bool trackSelAvail = false;

void Build() {
  DialogRef d = addbarsDlg;
  MouseDialog(d);
  CentreDialog(d);
  addBars.rootControl = SetEditTextControls(d, kAddBarsItemList);
  MakeStaticTextControls(d);
  addBars.SetUpArrows();
  for (int16_t item : {kCurrentTrack, kAllTracks, kSelectedTracks, kFill, kField})
    SetControlFont(d, item, kSmallDialogFont, 0);
  SetDialogFieldNumber(d, kField, addBars.defaultNumBars, false);
  // Asked once, while the dialog is built. Without a selected track that choice is disabled; the
  // current track is ticked at the start either way.
  trackSelAvail = TQFirstSelectedTrack() >= 0;
  EnableDialogItem(d, kSelectedTracks, trackSelAvail);
  CheckRadioButton(d, kCurrentTrack, kAllTracks, kCurrentTrack);
  CheckButton(d, kFill, true);
  tb::SetKeyboardFocus(tb::GetDialogWindow(d), GetDlgItem(d, kField), 1);
  FW_ShowWindow(tb::GetDialogWindow(d));
  // Selects the whole text, so the first digit typed replaces the default.
  SelectEditText(d, kField, 0, 32767);
}

void OK() {
  int count = 0;
  if (AddBarsDlgOK(&count)) AddBarsDlgCancel(addBars.rootControl);
}
void Cancel() { AddBarsDlgCancel(addBars.rootControl); }

void Click(int16_t item) {
  switch (item) {
    case kDialogOKItem: OK(); return;
    case kDialogCancelItem: Cancel(); return;
    case kArrows: addBars.ShowArrows(); return;
    case kCurrentTrack:
    case kSelectedTracks:
    case kAllTracks: CheckRadioButton(addbarsDlg, kCurrentTrack, kAllTracks, item); return;
    default: return;  // the fill box toggled itself
  }
}

tb::OSStatus Key(tb::EventRef event) { return addBars.Key(event, OK, Cancel); }

}  // namespace add

// ---- Multi-bar rest ----

namespace rest {

void Build() {
  DialogRef d = mrestDlg;
  multirest.rootControl = SetEditTextControls(d, kMultirestItemList);
  MouseDialog(d);
  // A selected multi-bar rest gives its own count.
  const uint8_t* r = drawn_records::recordAt(editrectn);
  // The length test must come before MultirestBarCount, which also reads the second byte. The low
  // three bits give the record's kind and the flag marks the multi-bar form. The count found here
  // replaces the remembered default, so it is still offered later even if this dialog is
  // cancelled.
  if (editrectn >= 0 && r && drawn_records::lengthAt(editrectn) >= 2 && (r[0] & 7) == kBlockRest &&
      (r[0] & kMultirestFlag))
    multirest.defaultNumBars = MultirestBarCount(r);
  multirest.SetUpArrows();
  SetDialogFieldNumber(d, kField, multirest.defaultNumBars, false);
  SetControlFont(d, kField, kSmallDialogFont, 0);
  tb::SetKeyboardFocus(tb::GetDialogWindow(d), GetDlgItem(d, kField), 1);
  FW_ShowWindow(tb::GetDialogWindow(d));
  SelectEditText(d, kField, 0, 32767);
}

void OK() {
  int count = 0;
  if (MultirestDlgOK(&count)) MultirestDlgCancel(multirest.rootControl);
}
void Cancel() { MultirestDlgCancel(multirest.rootControl); }

void Click(int16_t item) {
  switch (item) {
    case kDialogOKItem: OK(); return;
    case kDialogCancelItem: Cancel(); return;
    case kArrows: multirest.ShowArrows(); return;
    default: return;
  }
}

tb::OSStatus Key(tb::EventRef event) { return multirest.Key(event, OK, Cancel); }

}  // namespace rest

// The root goes back into the object because CloseDialog takes its address; the arrows pointer is
// dropped because the control does not outlive the dialog.
void Close(BarCountDialog& b, ControlRef root) {
  b.rootControl = root;
  CloseDialog(b.dialog, &b.rootControl);
  b.updownControl = nullptr;
}

}  // namespace

// A high nibble of 5 in the first byte and a second byte of 0x02 give 5 | (2 << 4) = 37. All ten
// bits set give 1023, the largest count the dialogs accept. The second byte's top two bits are
// masked off.
int MultirestBarCount(const uint8_t* record) { return (record[0] >> 4) | ((record[1] & 0x3F) << 4); }

// ---- Add bars ----

void OpenAddBarsDlg() { OpenObjectDialog(&addbarsDlg, kAddBarsDialogId, AddBarsDlgProc); }

bool AddBarsDlgOK(int* count) {
  using namespace add;
  const int n = addBars.OKCount();
  if (n < 0) return false;
  *count = n;
  addBars.defaultNumBars = n;
  // The current track, 0, is the fallback when neither of the other two buttons is ticked.
  const int which = IsDlgButtonChecked(addbarsDlg, kAllTracks)        ? 2
                    : IsDlgButtonChecked(addbarsDlg, kSelectedTracks) ? 1
                                                                      : 0;
  // The count is at most 1023 here, so the cast loses nothing.
  TQInsertBars(static_cast<uint16_t>(n), which, IsDlgButtonChecked(addbarsDlg, kFill));
  return true;
}

void AddBarsDlgCancel(ControlRef root) { Close(addBars, root); }

// Click merely copies the arrows' value into the field, so the control has to hold the typed
// number before the click is tracked. With 12 typed, it is set to 12 first and steps from there.
tb::OSStatus AddBarsDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  // A click on the arrows steps from the typed number.
  if (addbarsDlg && tb::GetEventClass(event) == tb::kEventClassMouse) addBars.ArrowsFollowField(kKeyUnits);
  return HandleObjectDialog(addbarsDlg, event, {kField},
                            {add::Build, add::Key, add::Click, add::Cancel, nullptr}, {add::kFrame});
}

// ---- Multi-bar rest ----

void OpenMultirestDlg() { OpenObjectDialog(&mrestDlg, kMultirestDialogId, MultirestDlgProc); }

// On a refused count neither the output nor the remembered default is touched.
bool MultirestDlgOK(int* count) {
  const int n = multirest.OKCount();
  if (n < 0) return false;
  *count = n;
  multirest.defaultNumBars = n;
  CreateRest(n);
  return true;
}

void MultirestDlgCancel(ControlRef root) { Close(multirest, root); }

tb::OSStatus MultirestDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  return HandleObjectDialog(mrestDlg, event, {kField}, {rest::Build, rest::Key, rest::Click, rest::Cancel, nullptr});
}

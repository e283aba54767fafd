// The time and key signature dialogs (see signature_dialogs.h).
#include "dialogs/signature_dialogs.h"

#include <algorithm>

#include "dialogs/object_dialog_fields.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/sprites.h"
#include "runtime/managed_windows.h"
#include "score/editor/object_builders.h"
#include "song/bars.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"

// Runs two modeless dialogs along the same path: the open function hands a dialog procedure to
// OpenObjectDialog, and that procedure passes Build, Key, Click and Cancel to HandleObjectDialog.
// TryOK applies the choice through TimesigDlgOK or KeysigDlgOK and, when that returns true, closes
// with the matching cancel function, so OK and Cancel share one clean-up. The caller code must be
// set before opening, because the time signature's Build and both OK functions branch on it: the
// song is changed through ChangeSong, the score through CreateTimesig or CreateKeysig.
DialogRef timesigDlg = nullptr, keysigDlg = nullptr;
int timesigDlgCaller = 0, keysigDlgCaller = 0;

namespace {

constexpr int kCallerSong = 1;
constexpr int kFieldUnits = 5;  // the number fields are read into 5 units

// Stores the song's undo step for a dialog's change, makes it, and shows
// it: the wave view redrawn and the project unsaved.
template <typename Change>
void ChangeSong(Change change) {
  // The undo step has to be stored before change runs; afterwards it would hold the new signature
  // and undo would bring nothing back.
  Waveview_Calls().updateTQUndoBuffer(nullptr);
  change();
  currTQUndoStored = false;
  Waveview_Calls().redrawAndUpdateWaveviewWin();
  setWaveviewSaved(false);
}

// ---- Time signature ----

namespace timesig {

// The radio items run without a gap from kSig22 to kOther: CheckRadioButton takes the two as its
// range, and item - kSig22 indexes kTimeSignaturePresets, so 3/4 (item 5) reads entry 2. Items and
// table entries must stay in the same order.
constexpr int16_t kSig22 = 3, kSig24 = 4, kSig34 = 5, kSig44 = 6, kSig68 = 7, kSigC = 8, kSigCut = 9, kOther = 10,
                  kNumArrows = 18, kDenArrows = 19, kNumField = 20, kDenField = 21, kInvisible = 22;

int defaultSelection = kSig44;
// Ticks the invisible box at the next opening. Click writes it as soon as the box is toggled, so
// the change outlives a Cancel too.
bool defaultInvisible = false;
ControlRef timesigtop = nullptr, timesigbot = nullptr, focusControl = nullptr, rootControl = nullptr;

bool TypedNumerator(int n) { return n >= 2 && n <= 4; }
// The numerator arrows step 2, 3, 4, 6, 9.
int NumeratorOfStep(int v) { return v == 4 ? 6 : v == 5 ? 9 : v + 1; }
// The inverse of NumeratorOfStep for the five numerators it gives: 9 is step 5, 6 is step 4, and 2
// to 4 are one above their step.
int StepOfNumerator(int n) { return n == 9 ? 5 : n == 6 ? 4 : n - 1; }

void EnableTyped(bool on) {
  for (int16_t item : {kNumArrows, kDenArrows, kNumField, kDenField}) EnableDialogItem(timesigDlg, item, on);
}

// Records the field as well as focusing it, because a click on kOther later reads focusControl to
// choose which field to select.
void Focus(int16_t item) {
  focusControl = GetDlgItem(timesigDlg, item);
  tb::SetKeyboardFocus(tb::GetDialogWindow(timesigDlg), focusControl, 1);
  for (int16_t field : {kNumField, kDenField})
    DrawTextBorder(timesigDlg, GetDlgItem(timesigDlg, field), field == item);
}

void Build() {
  DialogRef d = timesigDlg;
  rootControl = SetEditTextControls(d, kTimesigItemList);
  focusControl = GetDlgItem(d, kNumField);
  tb::SetKeyboardFocus(tb::GetDialogWindow(d), focusControl, 1);
  SetControlFont(d, kInvisible, kSmallDialogFont, 0);
  SetControlFont(d, kOther, kSmallDialogFont, 0);
  const TunewrightTrack& track = TQCurrentTrack();
  const int num = track.timeSigNumerator, den = track.timeSigDenominator;
  // 2/2 and 4/4 have two radio items each, so the numbers alone cannot decide: with the track's
  // symbol set, 4/4 checks kSigC instead of kSig44 and 2/2 checks kSigCut instead of kSig22. A
  // signature without a preset, such as 5/4, stays on kOther.
  const bool alt = track.commonTimeSymbol != 0;
  int16_t chosen = kOther;
  if (num == 2 && den == 2) chosen = alt ? kSigCut : kSig22;
  else if (num == 2 && den == 4) chosen = kSig24;
  else if (num == 3 && den == 4) chosen = kSig34;
  else if (num == 4 && den == 4) chosen = alt ? kSigC : kSig44;
  else if (num == 6 && den == 8) chosen = kSig68;
  defaultSelection = chosen;
  CheckRadioButton(d, kSig22, kOther, chosen);
  SetDialogFieldNumber(d, kNumField, num, false);
  SetDialogFieldNumber(d, kDenField, den, false);
  timesigtop = GetDlgItem(d, kNumArrows);
  timesigbot = GetDlgItem(d, kDenArrows);
  tb::SetControl32BitValue(timesigtop, StepOfNumerator(num));
  // These arrows hold a power of two, not the denominator itself: 2 stands for 4 and 3 for 8.
  // Click turns the value back with 1 << value.
  tb::SetControl32BitValue(timesigbot, DenominatorPower(den));
  CheckButton(d, kInvisible, defaultInvisible);
  // The song path of TimesigDlgOK neither reads nor stores the invisible choice, so the box is
  // disabled there.
  EnableDialogItem(d, kInvisible, timesigDlgCaller != kCallerSong);
  MouseDialog(d);
  SetControlFont(d, kNumField, kSmallDialogFont, 0);
  SetControlFont(d, kDenField, kSmallDialogFont, 0);
  FW_ShowWindow(tb::GetDialogWindow(d));
  if (chosen != kOther) EnableTyped(false);
}

// OK by the button or a key: refused without a word while the typed
// signature is not one of 2, 3 or 4 over 2, 4 or 8.
void TryOK() {
  // Only typed numbers are tested, since a preset such as 6/8 has a numerator that TypedNumerator
  // turns down. TimesigDlgOK does not repeat the test, so it has to come first.
  if (IsDlgButtonChecked(timesigDlg, kOther) &&
      (!TypedNumerator(DialogFieldNumber(timesigDlg, kNumField, kFieldUnits)) ||
       !TypedDenominator(DialogFieldNumber(timesigDlg, kDenField, kFieldUnits))))
    return;
  if (TimesigDlgOK(&defaultSelection, &defaultInvisible)) TimesigDlgCancel(rootControl);
}

void Cancel() { TimesigDlgCancel(rootControl); }

void Click(int16_t item) {
  DialogRef d = timesigDlg;
  switch (item) {
    case kDialogOKItem: TryOK(); return;
    case kDialogCancelItem: Cancel(); return;
    case kOther:
      defaultSelection = kOther;
      CheckRadioButton(d, kSig22, kOther, kOther);
      EnableTyped(true);
      // Goes back to the denominator if that was the field last focused, otherwise to the
      // numerator, and selects the whole text so that typing replaces it.
      SelectEditText(d, focusControl == GetDlgItem(d, kDenField) ? kDenField : kNumField, 0, 32767);
      return;
    case kNumArrows:
      SetDialogFieldNumber(d, kNumField, NumeratorOfStep(tb::GetControl32BitValue(timesigtop)), false);
      return;
    case kDenArrows: SetDialogFieldNumber(d, kDenField, 1 << tb::GetControl32BitValue(timesigbot), false); return;
    case kNumField:
    case kDenField: Focus(item); return;
    case kInvisible: defaultInvisible = IsDlgButtonChecked(d, kInvisible); return;  // the box toggled itself
    default: break;
  }
  if (item >= kSig22 && item <= kSigCut) {
    const TimeSignaturePreset& p = kTimeSignaturePresets[item - kSig22];
    defaultSelection = item;
    CheckRadioButton(d, kSig22, kOther, item);
    EnableTyped(false);
    SetDialogFieldNumber(d, kNumField, p.num, false);
    SetDialogFieldNumber(d, kDenField, p.den, false);
  }
}

tb::OSStatus Key(tb::EventRef event) {
  // The arrows follow the typed texts before every key.
  const int num = DialogFieldNumber(timesigDlg, kNumField, kFieldUnits);
  const int den = DialogFieldNumber(timesigDlg, kDenField, kFieldUnits);
  tb::SetControl32BitValue(timesigtop, TypedNumerator(num) ? num - 1 : 0);
  tb::SetControl32BitValue(timesigbot, TypedDenominator(den) ? DenominatorPower(den) : 0);
  return DialogStandardKey(timesigDlg, event, {TryOK, Cancel, {kNumField, kDenField}});
}

}  // namespace timesig

// ---- Key signature ----

namespace keysig {

constexpr int16_t kFlats = 3, kSharps = 4, kArrows = 8, kField = 9;
constexpr int kMaxCount = 7, kNoAccidentals = 7;

// Unlike the time signature, the key is not read from the track: Build shows the kind and count
// last applied by OK, at first one flat.
int defaultSelection = kFlats;
int defaultNumFlatsSharps = 1;
ControlRef keysignum = nullptr, rootControl = nullptr;

void Build() {
  DialogRef d = keysigDlg;
  rootControl = SetEditTextControls(d, kKeysigItemList);
  MouseDialog(d);
  CheckRadioButton(d, kFlats, kSharps, defaultSelection);
  SetDialogFieldNumber(d, kField, defaultNumFlatsSharps, false);
  keysignum = GetDlgItem(d, kArrows);
  // The arrows' value is one above the count, 1 to 8 for 0 to 7, and Click takes the one off
  // again. Key uses the spare value 0 for a typed count out of range.
  tb::SetControl32BitValue(keysignum, std::clamp(defaultNumFlatsSharps, 0, kMaxCount) + 1);
  SetControlFont(d, kField, kSmallDialogFont, 0);
  tb::SetKeyboardFocus(tb::GetDialogWindow(d), GetDlgItem(d, kField), 1);
  FW_ShowWindow(tb::GetDialogWindow(d));
  SelectEditText(d, kField, 0, 32767);
}

void TryOK() {
  int count = 0, selection = 0;
  // The results go into locals first, so a refused count leaves the defaults as they were and the
  // dialog open.
  if (!KeysigDlgOK(&count, &selection)) return;
  defaultNumFlatsSharps = count;
  defaultSelection = selection;
  KeysigDlgCancel(rootControl);
}

void Cancel() { KeysigDlgCancel(rootControl); }

void Click(int16_t item) {
  switch (item) {
    case kDialogOKItem: TryOK(); return;
    case kDialogCancelItem: Cancel(); return;
    case kFlats:
    case kSharps: CheckRadioButton(keysigDlg, kFlats, kSharps, item); return;
    case kArrows: SetDialogFieldNumber(keysigDlg, kField, tb::GetControl32BitValue(keysignum) - 1, true); return;
    default: return;
  }
}

tb::OSStatus Key(tb::EventRef event) {
  const int count = DialogFieldNumber(keysigDlg, kField, kFieldUnits);
  tb::SetControl32BitValue(keysignum, count >= 0 && count <= kMaxCount ? count + 1 : 0);
  return DialogStandardKey(keysigDlg, event, {TryOK, Cancel, {kField}});
}

}  // namespace keysig

}  // namespace

// ---- Time signature ----

void OpenTimesigDlg() { OpenObjectDialog(&timesigDlg, kTimesigDialogId, TimesigDlgProc); }

// Applies the choice but leaves closing to TryOK. If no radio item is checked, plain 4/4 is
// applied and *selection keeps its old value.
bool TimesigDlgOK(int* selection, bool* invisible) {
  using namespace timesig;
  int num = 4, den = 4;
  bool alt = false;
  if (IsDlgButtonChecked(timesigDlg, kOther)) {
    num = DialogFieldNumber(timesigDlg, kNumField, kFieldUnits);
    den = DialogFieldNumber(timesigDlg, kDenField, kFieldUnits);
    *selection = kOther;
  } else {
    for (int16_t item = kSig22; item <= kSigCut; ++item)
      if (IsDlgButtonChecked(timesigDlg, item)) {
        const TimeSignaturePreset& p = kTimeSignaturePresets[item - kSig22];
        num = p.num, den = p.den, alt = p.alt;
        *selection = item;
      }
  }
  if (timesigDlgCaller == kCallerSong) {
    ChangeSong([&] { setTQTimeSignature(num, den, alt ? 1 : 0); });
    timesigDlgCaller = 0;
  } else {
    *invisible = IsDlgButtonChecked(timesigDlg, kInvisible);
    // The denominator is passed counting down from 7: 2 gives 6, 4 gives 5 and 8 gives 4.
    CreateTimesig(num, 7 - DenominatorPower(den), alt, *invisible);
  }
  return true;
}

void TimesigDlgCancel(ControlRef root) {
  // CloseDialog gets the address of the namespace's own reference, so root is stored there first.
  // The other control references belong to the dialog being closed and are cleared; Build fetches
  // new ones.
  timesig::rootControl = root;
  CloseDialog(&timesigDlg, &timesig::rootControl);
  timesig::timesigtop = timesig::timesigbot = timesig::focusControl = nullptr;
  timesigDlgCaller = 0;
}

tb::OSStatus TimesigDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  using namespace timesig;
  // The last callback disables the number fields again while a preset is checked, as Build does at
  // opening.
  return HandleObjectDialog(timesigDlg, event, {kNumField, kDenField},
                {Build, Key, Click, Cancel, [] {
                   if (!IsDlgButtonChecked(timesigDlg, kOther)) EnableTyped(false);
                 }});
}

// ---- Key signature ----

void OpenKeysigDlg() { OpenObjectDialog(&keysigDlg, kKeysigDialogId, KeysigDlgProc); }

bool KeysigDlgOK(int* count, int* selection) {
  using namespace keysig;
  const int n = DialogFieldNumber(keysigDlg, kField, kFieldUnits);
  // Tested before either output is written, so a false return leaves *count and *selection
  // untouched.
  if (n < 0 || n > kMaxCount) {
    Sound_SysBeep();
    return false;
  }
  *count = n;
  const bool flats = IsDlgButtonChecked(keysigDlg, kFlats);
  *selection = flats ? kFlats : kSharps;
  // Flats count down from 7 and sharps up, giving 0 to 14: three flats are 4, two sharps are 9,
  // and a count of 0 is 7 either way. The song takes the signed form instead, here -3 and 2, so
  // kNoAccidentals is subtracted again for it.
  const int index = flats ? kNoAccidentals - n : kNoAccidentals + n;
  if (keysigDlgCaller == kCallerSong) {
    ChangeSong([&] { setTQKeySignature(g_TQCurrentTrack, index - kNoAccidentals); });
    keysigDlgCaller = 0;
  } else {
    CreateKeysig(index);
  }
  return true;
}

void KeysigDlgCancel(ControlRef root) {
  keysig::rootControl = root;
  CloseDialog(&keysigDlg, &keysig::rootControl);
  keysig::keysignum = nullptr;
  keysigDlgCaller = 0;
}

tb::OSStatus KeysigDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  using namespace keysig;
  return HandleObjectDialog(keysigDlg, event, {kField}, {Build, Key, Click, Cancel, nullptr});
}

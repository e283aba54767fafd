// The new-song dialog (see new_song_dialog.h). The dialog runs in an
// application-modal loop; its handler keeps the working tempo and time
// signature and writes them into the track and the metronome only on OK.
#include "dialogs/new_song_dialog.h"

#include <cstdlib>
#include <string>

#include "audio_io/playback.h"
#include "dialogs/object_dialog_fields.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "song/bars.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/track_edits.h"

// Collects a tempo and a time signature in file-level variables and reports the outcome as 2 or 0.
// OpenTQNewSongDlg creates the dialog and waits in a modal loop, and TQNewSongDlgProc answers the
// set-up event with Build, which fills variables and controls from the current track and the
// metronome globals. Click then keeps tempoChoice, tempo, beats, type and alt in step with the
// buttons, with 0 in tempo or beats marking an invalid choice. OK reads typed fields again, checks
// the result, stores it and calls End.
DialogRef TQNewSongDlg = nullptr;
int tqNewsongDlgStatus = 0;
bool g_TQOfferAutoTempoOption = true;

namespace {

// Items of dialog 1026.
constexpr int16_t kTempo60 = 3, kTempo100 = 4, kTempo120 = 5, kTempoTyped = 6, kTempoField = 7, kTempoLabel = 8,
                  kAutoTempo = 9, kTapBox = 10, kInfo = 11, kSig22 = 12, kSig24 = 13, kSig34 = 14, kSig44 = 15,
                  kSig68 = 16, kSigC = 17, kSigCutC = 18, kSigTyped = 19, kNumArrows = 27, kDenArrows = 28,
                  kNumField = 29, kDenField = 30, kPreview = 31, kTempoFrame = 34, kSigFrame = 35;
constexpr short kMsgOKNewTrack = 375, kMsgOKRecord = 4004, kMsgOKLoad = 4005;
constexpr int kCallerRecording = 2, kCallerNewTrack = 3, kCallerLoadWave = 4;
constexpr int kStatusOK = 2, kStatusCancel = -1;
constexpr uint8_t kMetronomeFixed = 2;  // g_TQMetronomeState with a fixed tempo
constexpr int kMaxArrowValue = 30;

// The working state of one run, set afresh by each initialisation.
int beats = 0;  // numerator, 0 when no valid signature is chosen
// The starting value 5 stands for denominator 4, since 7 - 2 = 5.
int type = 5;   // 7 - log2(denominator)
bool alt = false;
int tempo = 0;  // beats a minute, 0 when no valid tempo is chosen
// Item number of the chosen signature button. OK reads the typed fields only when it is kSigTyped.
int defaultSelection = kSig44;
// Item number of the chosen tempo button. With kAutoTempo the value in tempo is not checked or
// stored.
int tempoChoice = kTempo60;
// The field last clicked, or the one Build picked; not necessarily the one with the keyboard
// focus. It decides which signature field is selected when the typed button is clicked.
ControlRef focusControl = nullptr;
ControlRef timesigtop = nullptr, timesigbot = nullptr, hOkControl = nullptr, rootControl = nullptr;

// Turns a denominator into its code: 2 gives 6, 4 gives 5 and 8 gives 4. DenominatorOf reverses
// this for powers of two, so code 4 gives 1 << 3 = 8.
int TypeOf(int den) { return 7 - DenominatorPower(den); }
int DenominatorOf(int t) { return 1 << (7 - t); }
bool ValidNumerator(int n) { return n == 2 || n == 3 || n == 4 || n == 6 || n == 9; }

std::u16string Message(short id) {
  char16_t buffer[256] = {};
  UniLoadString(hInst, id, buffer, 256);
  return buffer;
}

void SetNumber(int16_t item, int value) {
  UniSetDlgItemText(TQNewSongDlg, item, Uni_FromUTF8(std::to_string(value)).c_str());
}

// The field's text as a decimal number; -1 when it is not one.
int ReadNumber(int16_t item) {
  char16_t text[64] = {};
  UniGetDlgItemText(TQNewSongDlg, item, text, 64);
  const std::string s = Uni_ToUTF8(text);
  // Signs, spaces and empty text all give -1, and the limit of six digits keeps the conversion
  // within int.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 6) return -1;
  return std::atoi(s.c_str());
}

// Only the tempo message is used as a format for value; the others are shown as they are, so a
// percent sign in them is not interpreted.
void ShowInfo(short id, int value = 0) {
  std::u16string text = Message(id);
  if (id == kMsgNewSongTempoInfo) {
    char16_t formatted[256] = {};
    _Uni_sprintf(formatted, 256, text.c_str(), value);
    text = formatted;
  }
  UniSetDlgItemText(TQNewSongDlg, kInfo, text.c_str());
}

void ShowTempoInfo() { ShowInfo(kMsgNewSongTempoInfo, SmallestNoteValueAllowed(double(tempo))); }

void Enable(int16_t item, bool on) { EnableControlYesNo(GetDlgItem(TQNewSongDlg, item), on); }

void EnableTypedSignature(bool on) {
  for (int16_t item : {kNumArrows, kDenArrows, kNumField, kDenField}) Enable(item, on);
}

// The tap box and the preview button exclude each other: the first needs the automatic tempo, the
// second a fixed one.
void AfterTempoChoice() {
  Enable(kTapBox, tempoChoice == kAutoTempo);
  Enable(kPreview, tempoChoice != kAutoTempo);
}

// The typed tempo read as a click on button 6 reads it.
void ReadTypedTempo() {
  const int typed = ReadNumber(kTempoField);
  if (typed >= kNewSongMinTempo && typed <= kNewSongMaxTempo) {
    tempo = typed;
    ShowTempoInfo();
  } else {
    // 0 lies outside 30 to 240, so OK refuses the tempo later without a separate flag.
    tempo = 0;
    ShowInfo(kMsgNewSongTempoRange);
  }
}

// Moves the button mark and defaultSelection together; beats, type and alt are left to the calling
// code. The radio group relies on items 12 to 19 being consecutive.
void ChooseSignature(int16_t item) {
  defaultSelection = item;
  CheckRadioButton(TQNewSongDlg, kSig22, kSigTyped, item);
}

void Build() {
  DialogRef d = TQNewSongDlg;
  rootControl = SetEditTextControls(d, kNewSongDialogId);
  CentreDialog(d);
  MakeStaticTextControl(d, kInfo, kSmallDialogFont, 0);
  MakeStaticTextControl(d, kTempoLabel, kSmallDialogFont, 0);
  TunewrightTrack& track = TQCurrentTrack();
  // Numerators divisible by three, other than 3 itself, are replaced with 4/4. This comes before
  // num and den are read from the track, so 6/8 is not among the cases matched below.
  if (track.timeSigNumerator % 3 == 0 && track.timeSigNumerator != 3) setTQGlobalTimeSignature(4, 4);
  int num = track.timeSigNumerator, den = track.timeSigDenominator;
  const bool symbol = track.commonTimeSymbol != 0;
  int16_t chosen = kSigTyped;
  if (num == 2 && den == 2)
    chosen = symbol ? kSigCutC : kSig22;
  else if (num == 2 && den == 4)
    chosen = kSig24;
  else if (num == 3 && den == 4)
    chosen = kSig34;
  else if (num == 4 && den == 4)
    chosen = symbol ? kSigC : kSig44;
  // A signature without a button of its own is shown under the typed one, with each unusable part
  // replaced by 2. For example, 5/4 becomes 2/4 but stays under the typed button, while 3/8 is
  // kept as it is.
  if (chosen == kSigTyped) {
    const int oldNum = num, oldDen = den;
    if (!ValidNumerator(num)) num = 2;
    if (!TypedDenominator(den)) den = 2;
    if (num != oldNum || den != oldDen) setTQGlobalTimeSignature(num, den);
  }
  for (int16_t item : {kTempo60, kTempo100, kTempo120, kTempoTyped, kAutoTempo, kTapBox, kInfo, kSigTyped, kNumField,
                       kDenField})
    SetControlFont(d, item, kSmallDialogFont, 0);
  ChooseSignature(chosen);
  SetNumber(kNumField, num);
  SetNumber(kDenField, den);
  timesigtop = GetDlgItem(d, kNumArrows);
  timesigbot = GetDlgItem(d, kDenArrows);
  hOkControl = GetDlgItem(d, kDialogOKItem);
  tb::SetControl32BitValue(timesigtop, num == 6 ? 4 : num == 9 ? 5 : num - 1);
  // 7 minus the code is the power of two again, so denominator 8 sets the arrows to 3. Click turns
  // this back with 1 << 3.
  tb::SetControl32BitValue(timesigbot, 7 - TypeOf(den));

  tempo = int(g_TQMetronomeTempo);
  // Loading a wave allows only the automatic tempo. The tap box is checked and then disabled, so
  // OK reads it as set and stores state 1.
  if (instDlgCaller == kCallerLoadWave) {
    g_TQMetronomeState = 1;
    tempoChoice = kAutoTempo;
    CheckRadioButton(d, kTempo60, kAutoTempo, kAutoTempo);
    CheckButton(d, kTapBox, true);
    for (int16_t item : {kPreview, kTempoField, kTempo60, kTempo100, kTempo120, kTapBox, kTempoLabel, kTempoTyped})
      Enable(item, false);
    tb::HideDialogItem(d, kPreview);
    UniSetDlgItemText(d, kInfo, u"");
    Enable(kInfo, false);
  } else {
    // A fixed metronome, or a caller that does not offer the automatic tempo, selects a tempo
    // button by value: 100 picks its preset, while 90 picks the typed button.
    if (g_TQMetronomeState == kMetronomeFixed || !g_TQOfferAutoTempoOption) {
      tempoChoice = tempo == 60 ? kTempo60 : tempo == 100 ? kTempo100 : tempo == 120 ? kTempo120 : kTempoTyped;
    } else {
      tempoChoice = kAutoTempo;
      CheckButton(d, kTapBox, g_TQMetronomeState == 1);
    }
    CheckRadioButton(d, kTempo60, kAutoTempo, tempoChoice);
    Enable(kAutoTempo, g_TQOfferAutoTempoOption);
    AfterTempoChoice();
    tb::ShowDialogItem(d, kPreview);
    SetNumber(kTempoField, tempo);
    Enable(kTempoField, tempoChoice == kTempoTyped);
    if (tempoChoice == kAutoTempo)
      ShowInfo(kMsgNewSongAutoTempo);
    else
      ShowTempoInfo();
  }
  beats = num;
  type = TypeOf(den);
  alt = symbol && (chosen == kSigC || chosen == kSigCutC);
  focusControl = GetDlgItem(d, kNumField);
  if (chosen != kSigTyped) EnableTypedSignature(false);
  // With a typed tempo the keyboard starts in the tempo field and its whole text is selected, so
  // typing replaces the number.
  if (tempoChoice == kTempoTyped) {
    focusControl = GetDlgItem(d, kTempoField);
    tb::SetKeyboardFocus(tb::GetDialogWindow(d), focusControl, 1);
    SelectEditText(d, kTempoField, 0, 32767);
  }
  short title = kMsgOKNewTrack;
  if (instDlgCaller == kCallerRecording) title = kMsgOKRecord;
  if (instDlgCaller == kCallerLoadWave) title = kMsgOKLoad;
  UniSetDlgItemText(d, kDialogOKItem, Message(title).c_str());
  FW_ShowWindow(tb::GetDialogWindow(d));
}

void End(int status) {
  tqNewsongDlgStatus = status;
  // The root control is disposed of here and cleared at once, so that CloseDialog, which is handed
  // the same variable, does not receive a stale handle.
  if (rootControl && tb::IsValidControlHandle(rootControl)) tb::DisposeControl(rootControl);
  rootControl = nullptr;
  tb::QuitAppModalLoopForWindow(tb::GetDialogWindow(TQNewSongDlg));
}

void OK(bool byKey) {
  // A typed tempo may have been edited since its button was clicked, so it is read again before
  // the check.
  if (tempoChoice == kTempoTyped) ReadTypedTempo();
  if (defaultSelection == kSigTyped) {
    const int num = ReadNumber(kNumField), den = ReadNumber(kDenField);
    // The fields decide here, not the values left by the arrows. A numerator outside 2 to 4, or a
    // denominator other than 2, 4 or 8, sets beats to 0.
    beats = num >= 2 && num <= 4 ? num : 0;
    if (TypedDenominator(den))
      type = TypeOf(den);
    else
      beats = 0;
    alt = false;
    // From the keyboard an invalid typed signature is ignored without a message; a click on the
    // button goes on to the report below.
    if (byKey && beats == 0) return;
  }
  const bool tempoOK = tempo >= kNewSongMinTempo && tempo <= kNewSongMaxTempo;
  // The automatic tempo needs no valid number, but beats must be set in either case.
  if (beats != 0 && (tempoOK || tempoChoice == kAutoTempo)) {
    setTQGlobalTimeSignature(beats, DenominatorOf(type));
    TQCurrentTrack().commonTimeSymbol = alt ? 1 : 0;
    if (tempoChoice == kAutoTempo) {
      // Stores 1 with the tap box checked and 0 without it. g_TQMetronomeTempo keeps its earlier
      // value on this path.
      g_TQMetronomeState = IsDlgButtonChecked(TQNewSongDlg, kTapBox) ? 1 : 0;
    } else {
      g_TQMetronomeTempo = uint32_t(tempo);
      g_TQMetronomeState = kMetronomeFixed;
    }
    if (TQPlaying(false)) StopTQMIDI();
    End(kStatusOK);
    return;
  }
  // End has not been called on this path, so the dialog stays open for another try.
  Msgs_Report(0, kMsgNewSongInvalid);
}

void Cancel(bool closeBox) {
  if (!closeBox && TQPlaying(false)) StopTQMIDI();
  End(kStatusCancel);
}

// The metronome preview plays the song's click at the chosen tempo; the
// track and the metronome get their values back afterwards.
void Preview() {
  if (beats == 0 || tempo < kNewSongMinTempo || tempo > kNewSongMaxTempo) {
    Msgs_Report(0, kMsgNewSongInvalid);
    return;
  }
  TunewrightTrack& track = TQCurrentTrack();
  const int16_t num = track.timeSigNumerator, den = track.timeSigDenominator;
  const uint8_t symbol = track.commonTimeSymbol;
  const uint32_t metronome = g_TQMetronomeTempo;
  track.timeSigNumerator = int16_t(beats);
  track.timeSigDenominator = int16_t(DenominatorOf(type));
  track.commonTimeSymbol = alt ? 1 : 0;
  g_TQMetronomeTempo = uint32_t(tempo);
  Hourglass_On();
  StopTQMIDI();
  Hourglass_Off();
  track.timeSigNumerator = num;
  track.timeSigDenominator = den;
  track.commonTimeSymbol = symbol;
  g_TQMetronomeTempo = metronome;
}

void Click(int16_t item) {
  DialogRef d = TQNewSongDlg;
  switch (item) {
    case kDialogOKItem: OK(false); return;
    case kDialogCancelItem: Cancel(false); return;
    case kTempo60:
    case kTempo100:
    case kTempo120:
      // A preset also writes its number into the disabled tempo field, so switching to the typed
      // button starts from that tempo.
      tempoChoice = item;
      CheckRadioButton(d, kTempo60, kAutoTempo, item);
      Enable(kTempoField, false);
      tempo = item == kTempo60 ? 60 : item == kTempo100 ? 100 : 120;
      SetNumber(kTempoField, tempo);
      ShowTempoInfo();
      AfterTempoChoice();
      return;
    case kTempoTyped:
      tempoChoice = item;
      CheckRadioButton(d, kTempo60, kAutoTempo, item);
      Enable(kTempoField, true);
      // The field is read at once, so tempo and the information line match the number already
      // shown there.
      ReadTypedTempo();
      AfterTempoChoice();
      return;
    case kAutoTempo:
      // Build leaves this button enabled when a wave is loaded, but it is already chosen, so a
      // click changes nothing.
      if (instDlgCaller == kCallerLoadWave) return;
      tempoChoice = item;
      CheckRadioButton(d, kTempo60, kAutoTempo, item);
      ShowInfo(kMsgNewSongAutoTempo);
      Enable(kTempoField, false);
      AfterTempoChoice();
      return;
    case kTapBox: return;  // the box toggled itself
    case kNumArrows: {
      const int v = tb::GetControl32BitValue(timesigtop);
      // Values 1 to 3 stand for 2 to 4, then 5 for 6 and 6 for 9. Any other value fails
      // ValidNumerator and sets beats to 0.
      const int num = v == 5 ? 6 : v == 6 ? 9 : v + 1;
      SetNumber(kNumField, num);
      beats = ValidNumerator(num) && v <= kMaxArrowValue ? num : 0;
      alt = false;
      ChooseSignature(kSigTyped);
      return;
    }
    case kDenArrows: {
      const int den = 1 << tb::GetControl32BitValue(timesigbot);
      SetNumber(kDenField, den);
      if (TypedDenominator(den))
        type = TypeOf(den);
      else
        beats = 0;
      alt = false;
      ChooseSignature(kSigTyped);
      return;
    }
    case kSigTyped:
      ChooseSignature(kSigTyped);
      EnableTypedSignature(true);
      // Returns to the denominator if it was the last field clicked, otherwise to the numerator.
      SelectEditText(d, focusControl == GetDlgItem(d, kDenField) ? kDenField : kNumField, 0, 32767);
      return;
    case kTempoField:
    case kNumField:
    case kDenField: focusControl = GetDlgItem(d, item); return;
    case kPreview: Preview(); return;
    default: break;
  }
  // The preset buttons are consecutive and in table order, so the item gives the index: 17 - 12 =
  // 5 is 4/4 with the symbol, setting beats to 4, type to 5 and alt to true.
  if (item >= kSig22 && item <= kSigCutC) {
    const TimeSignaturePreset& p = kTimeSignaturePresets[item - kSig22];
    ChooseSignature(item);
    EnableTypedSignature(false);
    beats = p.num;
    type = TypeOf(p.den);
    alt = p.alt;
    SetNumber(kNumField, p.num);
    SetNumber(kDenField, p.den);
  }
}

void Update() {
  tb::WindowRef window = tb::GetDialogWindow(TQNewSongDlg);
  tb::BeginUpdate(window);
  {
    // The inner block ends the port saver before EndUpdate is called. The borders and frames are
    // drawn after UpdateDialog, so the items do not cover them.
    tb::PortSaver port(tb::GetDialogPort(TQNewSongDlg));
    tb::UpdateDialog(TQNewSongDlg);
    DrawDefaultBorder(TQNewSongDlg, kDialogOKItem);
    ControlRef focus = nullptr;
    tb::GetKeyboardFocus(window, &focus);
    for (int16_t field : {kNumField, kDenField, kTempoField}) {
      ControlRef c = GetDlgItem(TQNewSongDlg, field);
      DrawTextBorder(TQNewSongDlg, c, c == focus);
    }
    for (int16_t frame : {kTempoFrame, kSigFrame}) {
      tb::Rect r;
      GetDialogItemRect(TQNewSongDlg, frame, &r);
      DrawFrame2(r.left, r.top, r.right, r.bottom);
    }
    DrawDialogBorder(TQNewSongDlg);
  }
  tb::EndUpdate(window);
}

}  // namespace

int OpenTQNewSongDlg() {
  if (TQNewSongDlg) return 0;
  tqNewsongDlgStatus = 0;
  if (!MakeDialog(&TQNewSongDlg, kNewSongDialogId, true, TQNewSongDlgProc,
                  kAppModalDialogKinds,
                  kDialogCancelItem))
    return 0;
  RunDialogModally(TQNewSongDlg, &tqNewsongDlgStatus);
  CloseDialog(&TQNewSongDlg, &rootControl);
  // Cancel, the close box, a failed creation and a second call while the dialog is open all give
  // the caller 0.
  return tqNewsongDlgStatus == kStatusOK ? kStatusOK : 0;
}

tb::OSStatus TQNewSongDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!TQNewSongDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  // OK is told that a key started it, which silences the message for an invalid typed signature.
  if (cls == tb::kEventClassKeyboard)
    return DialogStandardKey(TQNewSongDlg, event,
                             {[] { OK(true); }, [] { Cancel(false); }, {kTempoField, kNumField, kDenField}});
  if (cls == tb::kEventClassMouse) {
    if (kind != tb::kEventMouseDown) return tb::eventNotHandledErr;
    bool consumed = false;
    const int16_t item = DialogClickedItem(TQNewSongDlg, event, &consumed);
    if (item > 0) Click(item);
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowActivated:
      // Activation may leave the arrows and signature fields enabled, so they are disabled again
      // while a preset is chosen.
      if (defaultSelection != kSigTyped) EnableTypedSignature(false);
      return tb::eventNotHandledErr;
    case tb::kEventWindowDeactivated: return tb::eventNotHandledErr;
    // The close box ends the dialog without stopping playback, unlike the Cancel button.
    case tb::kEventWindowClose: Cancel(true); return tb::noErr;
    case tb::kEventWindowUpdate: Update(); return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

bool InternalBufferFilter(tb::DialogRef, tb::EventRecord* event, int16_t* itemHit) {
  if (!event || (event->what != tb::keyDown && event->what != tb::autoKey)) return false;
  // The low byte of the message is the character code. Return, code 13, is not claimed here.
  const char c = char(event->message & 0xFF);
  if (c != 3 && c != 10) return false;
  if (itemHit) *itemHit = kDialogOKItem;
  return true;
}

// The transpose dialog (see transpose_dialog.h).
#include "dialogs/transpose_dialog.h"

#include <algorithm>
#include <string>

#include "dialogs/instrument_dialog.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/graphics/sprites.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/editor/core/pitch_spelling.h"
#include "score/editor/selection.h"
#include "score/editor/undo.h"
#include "score/render/drawn_objects.h"
#include "song/note_edits.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/waveview_calls.h"

// Turns a choice of stave or track, interval and direction into one transposition.
// TransposeDlgProc takes the events: the init event runs Build, clicks go to Click, and OK or its
// key ends in TransposeDlgOK, which reads the controls and hands over to TransposeStaves or
// TransposeTracks. The dialog closes only when these answer true. Pop-up values count from one,
// while the indices behind them count from zero, so each crossing shifts by one, or by two where
// the first entry stands for all. A null transposeDlg means that no dialog is open.
DialogRef transposeDlg = nullptr;
bool transposingWave = false;
// OK writes these through pointers, Cancel leaves them alone. Size and quality are one less than
// their pop-up values: size 7 is entry 8, that is 0 steps and 1 octave.
int32_t defaultDirection = 6, defaultDiatonic = 7, defaultChromatic = 1, defaultTransposeKeySigs = 1;

namespace {

// kUp and kDown must stay neighbours, since they are passed to CheckRadioButton as the two ends of
// one group.
constexpr int16_t kWhat = 3, kQuality = 4, kSize = 5, kUp = 6, kDown = 7, kKeySigs = 8;
constexpr int16_t kWhatMenuId = 1707;  // the pop-up of staves or tracks, made afresh at each opening

ControlRef rootControl = nullptr;
// Null while the dialog is closed; Value then answers 1 instead of touching a control.
ControlRef staffbox = nullptr, diatonicbox = nullptr, chromaticbox = nullptr;
tb::MenuRef whatMenu = nullptr;

std::u16string Message(short id) {
  char16_t text[256] = {};
  UniLoadString(hInst, id, text, 256);
  return text;
}

// Staves count from one, so numStaves is one above the last: 5 gives staves 1 to 4. The clamp
// turns a score without staves into 0, not -1.
int StaveTotal() { return std::clamp<int>(openScan.numStaves - 1, 0, kUsedChannels - 1); }

std::string StaveEntry(int stave) {
  if (StaveInstrument[stave][0]) return Uni_ToUTF8(StaveInstrument[stave]);
  char16_t text[160] = {};
  _Uni_sprintf(text, 160, u"%s %d", Message(kMsgStaveWord).c_str(), stave);
  return Uni_ToUTF8(text);
}

// The copy ends at a zero or at the field's full length, so a name that fills the field needs no
// closing zero.
std::string TrackEntry(uint32_t track) {
  std::u16string name;
  for (uint32_t i = 0; i < kTQInstrumentNameLength && tunewrightTracks.track[track].instrumentName[i]; ++i)
    name.push_back(static_cast<char16_t>(tunewrightTracks.track[track].instrumentName[i]));
  return Uni_ToUTF8(name);
}

// Bounded by the track count and by the array size, whichever is smaller.
bool AnyTrackSelected() {
  for (uint32_t t = 0; t < tunewrightTracks.nTracks && t < kTQMaxTracks; ++t)
    if (g_TQSelectedTrack[t]) return true;
  return false;
}

// The first entry stands for all staves (or tracks, or the selected ones);
// entry k + 1 for the k-th.
void FillWhatMenu() {
  // The menu handle is kept between openings, so it is tested before its old items are removed.
  if (!whatMenu || !tb::IsValidMenu(whatMenu)) whatMenu = tb::NewMenu(kWhatMenuId, "");
  while (tb::CountMenuItems(whatMenu) > 0) tb::DeleteMenuItem(whatMenu, 1);
  int value = 1;
  if (transposingWave) {
    const bool selected = AnyTrackSelected();
    tb::AppendMenuItemText(whatMenu, Uni_ToUTF8(Message(selected ? kMsgTransposeSelectedTracks : kMsgTransposeAllTracks)));
    for (uint32_t t = 0; t < tunewrightTracks.nTracks && t < kTQMaxTracks; ++t)
      tb::AppendMenuItemText(whatMenu, TrackEntry(t));
    // Track 0 is entry 2, behind the entry for all; a selection takes entry 1, which acts on the
    // selected tracks.
    value = selected ? 1 : static_cast<int>(g_TQCurrentTrack) + 2;
  } else {
    tb::AppendMenuItemText(whatMenu, Uni_ToUTF8(Message(kMsgTransposeAllStaves)));
    for (int s = 1; s <= StaveTotal(); ++s) tb::AppendMenuItemText(whatMenu, StaveEntry(s));
    const bool chosen = editrectn >= 0 && editrectn < ndrawndata;
    // The channel counts from one: a chosen object in channel 3 gives entry 4, which
    // TransposeStaves turns into index 2. With no object chosen, entry 2 is the first stave.
    value = chosen ? drawndata[editrectn].channel + 1 : 2;
  }
  const int entries = tb::CountMenuItems(whatMenu);
  // The menu and the maximum go in before the value, because a control limits its value to its
  // range.
  tb::SetControlData(staffbox, 0, tb::kControlPopupButtonMenuRefTag, sizeof whatMenu, &whatMenu);
  tb::SetControl32BitMaximum(staffbox, entries);
  // With no staves there is one entry, so the preset 2 comes down to 1. The inner max keeps the
  // clamp's upper bound from falling below its lower one.
  tb::SetControl32BitValue(staffbox, std::clamp(value, 1, std::max(1, entries)));
}

void Build() {
  DialogRef d = transposeDlg;
  // Read before the dialog is shown, while the window the user worked in is still in front. The
  // null test keeps a missing front window from matching a null waveviewWin.
  const tb::WindowRef front = tb::FrontNonFloatingWindow();
  transposingWave = front && front == waveviewWin;
  rootControl = SetEditTextControls(d, kTransposeDialogId);
  staffbox = GetDlgItem(d, kWhat);
  diatonicbox = GetDlgItem(d, kSize);
  chromaticbox = GetDlgItem(d, kQuality);
  for (int16_t item : {kUp, kDown, kKeySigs, kWhat, kSize, kQuality}) SetControlFont(d, item, kSmallDialogFont, 0);
  if (staffbox) FillWhatMenu();
  // Tracks are moved by semitones alone, and TransposeTracks takes no key signature choice.
  if (transposingWave) EnableControlYesNo(GetDlgItem(d, kKeySigs), false);
  if (diatonicbox) tb::SetControl32BitValue(diatonicbox, defaultDiatonic + 1);
  if (chromaticbox) tb::SetControl32BitValue(chromaticbox, defaultChromatic + 1);
  // Any stored direction other than kDown counts as up.
  CheckRadioButton(d, kUp, kDown, defaultDirection == kDown ? kDown : kUp);
  CheckButton(d, kKeySigs, defaultTransposeKeySigs != 0);
  MakeStaticTextControls(d);
  FW_ShowWindow(tb::GetDialogWindow(d));
  CentreDialog(d);
}

void OK() {
  if (TransposeDlgOK(&defaultDirection, &defaultDiatonic, &defaultChromatic, &defaultTransposeKeySigs,
                     transposingWave))
    TransposeDlgCancel(rootControl);
}

void Click(int16_t item) {
  switch (item) {
    case kDialogOKItem: OK(); return;
    case kDialogCancelItem: TransposeDlgCancel(rootControl); return;
    case kUp:
    case kDown: CheckRadioButton(transposeDlg, kUp, kDown, item); return;
    case kKeySigs: return;  // the box toggled itself
    default: return;  // the pop-ups keep their own values
  }
}

void Update() {
  tb::WindowRef window = tb::GetDialogWindow(transposeDlg);
  // The toolbox clears the update region in this pair of calls; without it the same update event
  // would keep coming. The inner block ends the PortSaver before EndUpdate.
  tb::BeginUpdate(window);
  {
    tb::PortSaver port(tb::GetDialogPort(transposeDlg));
    tb::UpdateDialog(transposeDlg);
    DrawDefaultBorder(transposeDlg, kDialogOKItem);
    DrawDialogBorder(transposeDlg);
  }
  tb::EndUpdate(window);
}

int Value(ControlRef control) { return control ? tb::GetControl32BitValue(control) : 1; }

// Here i counts from zero, while TabStave and StaveTotal count from one, hence the i + 1. Entry 1
// covers 0 to staves - 1; entry 2 is index 0, stave 1. With no staves, entry 1 gives an empty loop
// and true, so the dialog closes.
bool TransposeStaves(int chosen, bool down, bool keySigs, int size, int quality) {
  const int staves = StaveTotal();
  int first = 0, last = staves - 1;
  if (chosen != 1) first = last = chosen - 2;
  // Called once ahead of the loop, so that one undo brings back all the staves.
  updateUndoBuffer();
  // A transposed stave leaves the score different from its file: quitting
  // or closing asks to save it.
  bool changed = false;
  for (int i = first; i <= last; ++i) {
    // The pop-up was filled at opening and the score may have shrunk since. Entry 6 is index 4;
    // with 3 staves left, 5 is above 3, so it beeps and the dialog stays open.
    if (i < 0 || i + 1 > StaveTotal()) {
      Sound_SysBeep();
      if (changed) setSaved(false);
      return false;
    }
    if (TabStave[i + 1] != 0) continue;  // tablature keeps its frets
    DoQLTranspose(down, keySigs, i, size, quality);
    changed = true;
  }
  currUndoStored = false;
  if (changed) setSaved(false);
  return true;
}

bool TransposeTracks(int chosen, bool down, int size, int quality) {
  std::vector<uint32_t> tracks;
  const uint32_t n = std::min<uint32_t>(tunewrightTracks.nTracks, kTQMaxTracks);
  if (chosen == 1) {
    // With nothing selected, entry 1 takes every track.
    const bool selectedOnly = AnyTrackSelected();
    for (uint32_t t = 0; t < n; ++t)
      if (!selectedOnly || g_TQSelectedTrack[t]) tracks.push_back(t);
  } else if (chosen >= 2 && static_cast<uint32_t>(chosen - 2) < n) {
    tracks.push_back(static_cast<uint32_t>(chosen - 2));
  }
  // The undo list covers all chosen tracks and is handed over before the first note changes.
  // Without tracks it starts at track 0 and nothing is added.
  TQundonoteslist* list = Waveview_Calls().initNotesList(tracks.empty() ? 0 : tracks.front(), -1, -1);
  for (uint32_t t : tracks) Waveview_Calls().addToNotesList(list, t, -1);
  Waveview_Calls().updateTQUndoBuffer(list);
  const float semitones = static_cast<float>(calcSemitoneShiftForTransposition(down, size, quality));
  // Waits without a time limit, and before any track's notes are changed.
  WaitForSingleObject(TQNotesGroupsNoiseMutex, kNTWaitForever);
  for (uint32_t t : tracks) DoTQTranspose(false, t, semitones);
  TQFinishOffMultiNoteEdit(false);
  return true;
}

}  // namespace

void OpenTransposeDlg() {
  // A second opening only brings the dialog forward; Build does not run again, so transposingWave
  // and the pop-up stay as they were.
  if (transposeDlg) {
    BringDialogForward(transposeDlg);
    return;
  }
  // Build works through transposeDlg, and the handler declines events while it is null, so the
  // pointer must be set before the init event arrives.
  MakeDialog(&transposeDlg, kTransposeDialogId, false, TransposeDlgProc, kModelessDialogKinds, kDialogCancelItem);
}

tb::OSStatus TransposeDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!transposeDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassKeyboard)
    return DialogStandardKey(transposeDlg, event, {OK, [] { TransposeDlgCancel(rootControl); }, {}});
  if (cls == tb::kEventClassMouse) {
    if (kind != tb::kEventMouseDown) return tb::eventNotHandledErr;
    bool consumed = false;
    const int16_t item = DialogClickedItem(transposeDlg, event, &consumed);
    if (item > 0) Click(item);
    // consumed is a local, so the answer holds even when Click has just closed the dialog.
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowActivated:
    case tb::kEventWindowDeactivated: return tb::eventNotHandledErr;
    case tb::kEventWindowClose: TransposeDlgCancel(rootControl); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged:
      CheckWindowSizeAndPosition(event, tb::GetDialogWindow(transposeDlg));
      return tb::noErr;
    case tb::kEventWindowUpdate: Update(); return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

bool TransposeDlgOK(int32_t* direction, int32_t* size, int32_t* quality, int32_t* keySigs, bool wave) {
  if (!transposeDlg) return false;
  // All four out-values are written before anything is transposed, so the choice is kept even when
  // the stave is refused.
  const int chosen = Value(staffbox);
  *size = Value(diatonicbox) - 1;
  *quality = Value(chromaticbox) - 1;
  const bool down = IsDlgButtonChecked(transposeDlg, kDown);
  *direction = down ? kDown : kUp;
  *keySigs = IsDlgButtonChecked(transposeDlg, kKeySigs) ? 1 : 0;
  if (wave) return TransposeTracks(chosen, down, *size, *quality);
  return TransposeStaves(chosen, down, *keySigs != 0, *size, *quality);
}

void TransposeDlgCancel(ControlRef root) {
  rootControl = root;
  // The controls go away with the window, so the pointers are dropped before it closes.
  staffbox = diatonicbox = chromaticbox = nullptr;
  CloseDialog(&transposeDlg, &rootControl);
}

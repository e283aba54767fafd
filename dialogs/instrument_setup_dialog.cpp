// The audio instrument-setup dialog (see instrument_setup_dialog.h). Its
// lists are filled by the instrument dialog's builders and follow the same
// section (instGroup) and language.
#include "dialogs/instrument_setup_dialog.h"

#include <string>

#include "dialogs/instrument_dialog.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_edits.h"
#include "song/waveview_calls.h"

// Runs a modal question whose answer comes back through globals. OpenTQInstSetupDlg creates the
// dialog and waits in RunDialogModally while TQInstSetupDlgProc passes set-up to Build, clicks to
// Click and keys to Key. These lead to TQInstDlgOK or TQInstDlgCancel, whose call to End stores
// the status and quits the loop, and OpenTQInstSetupDlg turns status 1 into true. instDlgCaller
// must be set beforehand, since it picks the button titles and decides whether OK stores the name.
DialogRef TQInstSetupDlg = nullptr;
int tqInstdlgStatus = 0;
ListHandle tqgroupList = nullptr, tqinstList = nullptr;

namespace {

constexpr int16_t kSections = 5, kInstruments = 6, kEnglish = 7, kGerman = 8, kItalian = 9, kName = 11,
                  kSameForAll = 12;
constexpr short kMsgOKNewTrack = 375, kMsgOKRecord = 4004, kMsgOKLoad = 4005;
constexpr int kCallerRecording = 2, kCallerNewTrack = 3, kCallerLoadWave = 4;
constexpr int kNameUnits = 128;

ControlRef rootControl = nullptr;
InstrumentChooser chooser;

// The caller codes that lead to a new track. TQInstDlgOK sets instDlgCaller back to 0 at its end,
// so the answer has to be taken before that.
bool CallerMakesTrack() {
  return instDlgCaller == kCallerRecording || instDlgCaller == kCallerNewTrack || instDlgCaller == kCallerLoadWave;
}
bool FirstTrack() { return tunewrightTracks.nTracks == 0 && CallerMakesTrack(); }

// The buffer starts zeroed, so the result is an empty string if the load writes nothing into it.
std::u16string Message(short id) {
  char16_t text[256] = {};
  UniLoadString(hInst, id, text, 256);
  return text;
}

void Invalidate() {
  tb::WindowRef window = tb::GetDialogWindow(TQInstSetupDlg);
  tb::Rect port;
  tb::GetWindowPortBounds(window, &port);
  tb::InvalWindowRect(window, port);
}

// Stores the answer, then asks the modal loop to end. The loop returns only after the running
// handler has finished, so TQInstDlgOK can go on working after this call.
void End(int status) {
  tqInstdlgStatus = status;
  tb::QuitAppModalLoopForWindow(tb::GetDialogWindow(TQInstSetupDlg));
}

void Build() {
  DialogRef d = TQInstSetupDlg;
  tb::WindowRef window = tb::GetDialogWindow(d);
  rootControl = SetEditTextControls(d, kAudioInstrumentSetupDialogId);
  CentreDialog(d);
  MakeStaticTextControls(d);
  chooser.Make(d, &tqgroupList, &tqinstList);
  UniSetDlgItemText(d, kName, reinterpret_cast<const char16_t*>(g_TQDefaultInstrumentName));
  SelectEditText(d, kName, 0, 32767);
  // The new-track title is the default; recording and loading a wave replace it with their own.
  short okTitle = kMsgOKNewTrack;
  if (instDlgCaller == kCallerRecording) okTitle = kMsgOKRecord;
  if (instDlgCaller == kCallerLoadWave) okTitle = kMsgOKLoad;
  UniSetDlgItemText(d, kDialogOKItem, Message(okTitle).c_str());
  UniSetDlgItemText(d, kDialogCancelItem, Message(FirstTrack() ? kMsgInstSetupCancelFirst : kMsgInstSetupCancel).c_str());
  // The box can be changed only while the song's first track is being made. Otherwise it is
  // disabled and not given the stored setting.
  EnableControlYesNo(GetDlgItem(d, kSameForAll), FirstTrack());
  if (FirstTrack()) CheckButton(d, kSameForAll, g_TQSameInstrumentAllTracks);
  for (int16_t item : {kEnglish, kGerman, kItalian, kName, kSameForAll}) SetControlFont(d, item, kSmallDialogFont, 0);
  FW_ShowWindow(window);
}

void Click(int16_t item, tb::Point local, uint32_t modifiers) {
  switch (item) {
    case kDialogOKItem: TQInstDlgOK(rootControl); return;
    case kDialogCancelItem: TQInstDlgCancel(rootControl); return;
    case kSameForAll: return;  // the box toggled itself
    default: chooser.Click(item, local, modifiers); return;  // a double click is a single one here
  }
}

tb::OSStatus Key(tb::EventRef event) {
  // The chooser sees each key first; one it takes never reaches the OK and Cancel keys below.
  if (chooser.ListKey(event)) return tb::noErr;
  return DialogStandardKey(TQInstSetupDlg, event,
                           {[] { TQInstDlgOK(rootControl); }, [] { TQInstDlgCancel(rootControl); }, {}});
}


}  // namespace

// Tests the lists' bounds with a point in window coordinates. A handle that is null or no longer
// valid is skipped, and *item is written only on a hit.
bool TQListBoxClicked(int16_t* item, DialogRef dialog, tb::Point point) {
  if (!dialog || !item || dialog != TQInstSetupDlg) return false;
  const std::pair<ListHandle, int16_t> lists[] = {{tqgroupList, kSections}, {tqinstList, kInstruments}};
  for (const auto& [list, number] : lists) {
    if (!list || !tb::IsValidControlHandle(list)) continue;
    tb::Rect r;
    tb::GetControlBounds(list, &r);
    if (tb::PtInRect(point, r)) {
      *item = number;
      return true;
    }
  }
  return false;
}

bool OpenTQInstSetupDlg() {
  if (TQInstSetupDlg) return false;
  // Cleared before the handler can run, so no click is tested against the lists of an earlier run
  // before Build has made new ones.
  tqgroupList = tqinstList = nullptr;
  tqInstdlgStatus = 0;
  if (!MakeDialog(&TQInstSetupDlg, kAudioInstrumentSetupDialogId, true, TQInstSetupDlgProc, kAppModalDialogKinds,
                  kDialogCancelItem))
    return false;
  RunDialogModally(TQInstSetupDlg, &tqInstdlgStatus);
  // The chooser lets go of the lists before the dialog they were made for is closed.
  chooser.Forget();
  CloseDialog(&TQInstSetupDlg, &rootControl);
  return tqInstdlgStatus == 1;
}

tb::OSStatus TQInstSetupDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!TQInstSetupDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassKeyboard) return Key(event);
  if (cls == tb::kEventClassMouse) {
    if (kind == tb::kEventMouseWheelMoved) {
      chooser.Wheel(event);
      return tb::noErr;
    }
    if (kind != tb::kEventMouseDown) return tb::eventNotHandledErr;
    bool consumed = false;
    tb::Point where, local;
    uint32_t modifiers = 0;
    tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
    tb::GetParam(event, tb::kEventParamMouseLocation, tb::typeQDPoint, where);
    local = tb::GlobalToLocal(tb::GetDialogWindow(TQInstSetupDlg), where);
    int16_t item = 0;
    // The lists are tested before the other items, so a click in one goes to the chooser with its
    // position and modifiers and skips DialogClickedItem.
    if (TQListBoxClicked(&item, TQInstSetupDlg, local)) {
      Click(item, local, modifiers);
      return tb::noErr;
    }
    item = DialogClickedItem(TQInstSetupDlg, event, &consumed, &local);
    if (item > 0) Click(item, local, modifiers);
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowActivated:
    case tb::kEventWindowDeactivated:
      chooser.Activate(kind == tb::kEventWindowActivated);
      Invalidate();
      // Not handled is returned so that the standard activation handling still runs.
      return tb::eventNotHandledErr;
    case tb::kEventWindowClose: TQInstDlgCancel(rootControl); return tb::noErr;
    case tb::kEventWindowUpdate: chooser.Update(0); return tb::noErr;
    default: return tb::eventNotHandledErr;
  }
}

void TQInstDlgOK(ControlRef) {
  char16_t name[kNameUnits] = {};
  UniGetDlgItemText(TQInstSetupDlg, kName, name, kNameUnits);
  // Ends the name even when the text fills all 128 units.
  name[kNameUnits - 1] = 0;
  StripControlCharacters(name);
  const bool makesTrack = CallerMakesTrack();
  if (tunewrightTracks.nTracks == 0) g_TQSameInstrumentAllTracks = IsDlgButtonChecked(TQInstSetupDlg, kSameForAll);
  End(1);
  if (makesTrack) {
    // The undo buffer is updated while the global still holds the old name; the redraw follows
    // once the new one is in place.
    Waveview_Calls().updateTQUndoBuffer(nullptr);
    int i = 0;
    // Copies at most 127 units and then the closing 0, so the global needs room for 128.
    for (; name[i] && i < kNameUnits - 1; ++i) g_TQDefaultInstrumentName[i] = name[i];
    g_TQDefaultInstrumentName[i] = 0;
    currTQUndoStored = false;
    setWaveviewSaved(false);
    Waveview_Calls().redrawAndUpdateWaveviewWin();
  }
  instDlgCaller = 0;
}

// Leaves the name, the shared-instrument setting and instDlgCaller as they were.
void TQInstDlgCancel(ControlRef) { End(-1); }

// The preferences dialog (see preferences_dialog.h). The dialog's own items
// are OK (1), Cancel (2) and the pane list (3); the shown pane's items
// follow from origNPrefItems + 1 and are replaced when the pane changes.
#include "dialogs/preferences_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "audio_io/wave_loader.h"
#include "dialogs/audio_prefs_pane.h"
#include "dialogs/dialog_calls.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/song_model.h"

// Runs the preferences dialog, either whole with its pane list or as a quick form fixed on one
// pane. Open creates it, Build prepares it on the init event, and PreferencesDlgProc then routes
// keys, list clicks and pane items. Check values sit in the runtime's icon table and texts in
// prefString, so both outlast the items of a pane that is switched away. QuickPrefsStage picks the
// pane and the button title, while g_bIsPrefsDlgShowModal decides who disposes of the dialog: its
// handlers when modeless, Open when modal.
int QuickPrefsStage = 0;
bool QuickPrefsThreaded = false;
bool g_bIsPrefsDlgShowModal = false;
int prefDlgModalStatus = 0;
int NumTabs = 0;

namespace {

constexpr int16_t kPaneList = 3;
constexpr short kFirstPaneName = 4025;  // + the row
constexpr short kMsgContinue = 708, kMsgDone = 1180, kMsgRecord = 3395, kMsgLoad = 3396;
constexpr int kLastQuickStage = 9;       // stages up to this are the scanning side's
constexpr int kRecordingStage = 10;      // the recording commands' quick form
// The item is counted within the pane: after the dialog's own three items, place 4 is dialog item
// 7.
constexpr int kAutoSavePane = 2, kAutoSaveItem = 4;
// The preference items whose check values the panes show: the drag-mode
// pair, the opening picture, the engine's drawing and meter boxes.
constexpr int kCheckIcons[] = {27, 28, 31, 113, 120, 121, 122, 123};
constexpr int kTextIcons[] = {37};

ControlRef rootControl = nullptr;
// Indexed by pane and then by place, the item's number within the pane. Entries are kept
// zero-terminated.
char16_t prefString[kPrefsPanes][kPrefsPlaces][kPrefsTextUnits] = {};

std::u16string Message(short id) {
  char16_t buffer[256] = {};
  UniLoadString(hInst, id, buffer, 256);
  return buffer;
}

// The pane and place of a table item, false when it has none.
bool PlaceOf(int icon, int* pane, int* place) {
  int kind = 0;
  *place = GetPrefsIcon(icon, pane, &kind);
  // Makes the pair fit to index prefString. On false the outputs have been written all the same
  // and must not be used.
  return *pane >= 0 && *pane < kPrefsPanes && *place >= 0 && *place < kPrefsPlaces;
}

// The table item of a place of a pane, 0 when none.
int IconAt(int pane, int place, bool text) {
  // The runtime's table is asked only from icon to place, so the reverse search tries each listed
  // icon. One that is missing from kCheckIcons or kTextIcons is not found, and its item is then
  // treated as having no table entry.
  auto match = [&](int icon) {
    int p = 0, c = 0;
    return PlaceOf(icon, &p, &c) && p == pane && c == place;
  };
  if (text) {
    for (int icon : kTextIcons)
      if (match(icon)) return icon;
  } else {
    for (int icon : kCheckIcons)
      if (match(icon)) return icon;
  }
  return 0;
}

tb::WindowRef PrefsWindow() { return prefsDlg ? tb::GetDialogWindow(prefsDlg) : nullptr; }

bool Modal() { return g_bIsPrefsDlgShowModal; }

// Gives the first selected row, or -1 when nothing is selected or there is no list.
int SelectedRow() {
  tb::Cell cell{0, 0};
  return prefsList && tb::LGetSelect(true, &cell, prefsList) ? cell.v : -1;
}

// Sets every row, so exactly one stays selected; a row outside the list clears the selection.
void SelectRow(int row) {
  if (!prefsList) return;
  for (int r = 0; r < tb::LRowCount(prefsList); ++r) tb::LSetSelect(r == row, tb::Cell{int16_t(r), 0}, prefsList);
}

// Appends the items of the current pane and shows the table in them; the
// program fills the table once, when the dialog is built.
void ShowPane(bool fillTable) {
  // Appending comes first because the later steps address the new items. Pane 2 takes item list
  // 1022.
  tb::AppendDITL(prefsDlg, int16_t(kFirstPrefsPaneItems + currPrefsPane));
  EmbedEditTextControls(prefsDlg, rootControl);
  if (fillTable) Dialog_Calls().setupChoices();
  ShowPrefsChecks(prefsDlg);
  SetPrefsText(prefsDlg);
  SetStaticSize(prefsDlg);
}

void SwitchPane(int pane) {
  // A quick form stays on its pane, and a row of -1 from SelectedRow ends here too.
  if (QuickPrefsStage > 0 || pane == currPrefsPane || pane < 0 || pane >= NumTabs) return;
  // Must change before ShowPane, which takes the item list, checks and texts from it.
  currPrefsPane = pane;
  // Removes all that follows the dialog's own items: with 3 of them and 12 in all, 9 items from
  // item 4 on.
  tb::RemoveDialogItems(prefsDlg, int16_t(origNPrefItems + 1), int16_t(tb::CountDITL(prefsDlg) - origNPrefItems));
  SelectRow(pane);
  ShowPane(false);
  setupPrefsPane();
}

// The auto-save field's text into the table, as typed.
void CopyAutoSaveField() {
  // Runs on key up and on OK, so the typed text is already in the table when a pane switch removes
  // the field. The pane test matters because the same item number belongs to another item
  // elsewhere.
  if (currPrefsPane != kAutoSavePane || !prefsDlg) return;
  char16_t text[kPrefsTextUnits] = {};
  UniGetDlgItemText(prefsDlg, origNPrefItems + kAutoSaveItem, text, kPrefsTextUnits);
  std::memcpy(prefString[kAutoSavePane][kAutoSaveItem], text, sizeof text);
}

void Dispose() {
  prefsList = nullptr;
  CloseDialog(&prefsDlg, &rootControl);
}

// Only records the answer and ends the loop. The dialog stays alive until Open, back from
// RunDialogModally, disposes of it.
void EndModal(int status) {
  prefDlgModalStatus = status;
  if (prefsDlg) tb::QuitAppModalLoopForWindow(PrefsWindow());
}

void CloseBox() {
  rootControl = nullptr;
  if (Modal()) {
    EndModal(-1);
    return;
  }
  // OpenQuickPrefs refuses to start while a stage is set, so closing has to clear it.
  if (QuickPrefsStage > 0) QuickPrefsStage = 0;
  Dispose();
}

void Build() {
  rootControl = SetEditTextControls(prefsDlg, kPreferencesDialogId);
  CentreDialog(prefsDlg);
  if (QuickPrefsStage >= 1) {
    short title = kMsgDone;
    if (QuickPrefsStage == 1 || QuickPrefsStage == 2) title = kMsgContinue;
    if (QuickPrefsStage == 5) title = kMsgRecord;
    if (QuickPrefsStage == 6) title = kMsgLoad;
    UniSetDlgItemText(prefsDlg, kDialogOKItem, Message(title).c_str());
    NumTabs = 1;
  } else {
    NumTabs = g_TQApplicationActive ? 3 : 2;
  }
  prefsList = CreateList(prefsDlg, kPaneList, 1, nullptr, false);
  if (prefsList) {
    tb::LSetDrawingMode(false, prefsList);
    tb::LAddRow(NumTabs, 0, prefsList);
    for (int row = 0; row < NumTabs; ++row) {
      short id = short(kFirstPaneName + row);
      // The single row of a quick form bears the name of the pane it shows: pane 1 up to stage 9,
      // pane 0 above that. The choice of currPrefsPane below must split the stages the same way.
      if (QuickPrefsStage >= 1) id = QuickPrefsStage <= kLastQuickStage ? kFirstPaneName + 1 : kFirstPaneName;
      tb::LSetCell(Uni_ToUTF8(Message(id)), tb::Cell{int16_t(row), 0}, prefsList);
    }
    tb::LSetDrawingMode(true, prefsList);
    tb::SetKeyboardFocus(PrefsWindow(), prefsList, 1);
  }
  if (QuickPrefsStage >= 1 && QuickPrefsStage <= kLastQuickStage)
    currPrefsPane = 1;
  else if (QuickPrefsStage >= kRecordingStage)
    currPrefsPane = 0;
  else
    currPrefsPane = g_TQApplicationActive ? 0 : (g_TQVSTPluginMode ? 1 : 0);
  // Has to come before ShowPane(true), whose setupChoices call fills the table; afterwards it
  // would wipe the new texts.
  ResetPrefsChecks();
  // Counted before a pane is appended, since every pane item is addressed as an offset from this
  // number.
  origNPrefItems = tb::CountDITL(prefsDlg);
  // A quick form has only row 0, even when it shows pane 1.
  SelectRow(QuickPrefsStage >= 1 ? 0 : currPrefsPane);
  ShowPane(true);
  setupPrefsPane();
  FW_ShowWindow(PrefsWindow());
}

void ListClicked(tb::Point local, uint32_t modifiers) {
  tb::LClick(local, modifiers, prefsList);
  // LClick has already moved the selection, so it is put back on the only row.
  if (QuickPrefsStage > 0) {
    SelectRow(0);
    return;
  }
  const int row = SelectedRow();
  // A click that leaves no row selected, or hits the current one, restores the highlight without
  // rebuilding the pane.
  if (row < 0 || row == currPrefsPane) {
    SelectRow(currPrefsPane);
    tb::Draw1Control(prefsList);
    return;
  }
  SwitchPane(row);
}

tb::OSStatus Key(tb::EventRef event, uint32_t kind) {
  // By key up the field holds the typed character, so this is where its text is copied.
  if (kind == tb::kEventRawKeyUp) {
    CopyAutoSaveField();
    return tb::eventNotHandledErr;
  }
  uint32_t code = 0;
  tb::GetParam(event, tb::kEventParamKeyCode, tb::typeUInt32, code);
  // Up and down move through the panes, except in a quick form, where they go to the standard
  // handling. The key counts as handled even if the row did not change.
  if (QuickPrefsStage == 0 && (code == uint32_t(tb::kVKUpArrow) || code == uint32_t(tb::kVKDownArrow))) {
    if (HandleListKey(prefsDlg, prefsList, int(code), kSmallDialogFont)) SwitchPane(SelectedRow());
    return tb::noErr;
  }
  DialogKeyActions actions;
  // OK and Cancel are attached to the first key down only, so a key held down cannot run them
  // again.
  if (kind == tb::kEventRawKeyDown) {
    actions.ok = [] { PreferencesDlgOK(rootControl); };
    actions.cancel = [] { PreferencesDlgCancel(rootControl); };
  }
  if (currPrefsPane == kAutoSavePane) actions.numericFields = {origNPrefItems + kAutoSaveItem};
  char c = 0;
  tb::GetParam(event, tb::kEventParamKeyMacCharCodes, tb::typeChar, c);
  // On other key events these three characters are swallowed instead of reaching the standard
  // handling.
  if (kind != tb::kEventRawKeyDown && (c == 13 || c == 3 || c == 27)) return tb::noErr;
  return DialogStandardKey(prefsDlg, event, actions);
}

void Open(bool modal) {
  // A modeless call reuses the open dialog, while a modal one discards it and builds a new one.
  if (prefsDlg) {
    if (!modal) {
      BringDialogForward(prefsDlg);
      return;
    }
    Dispose();
  }
  // Set before MakeDialog, since the dialog's handlers consult it through Modal; a failed creation
  // takes it back.
  g_bIsPrefsDlgShowModal = modal;
  prefsList = nullptr;
  if (!MakeDialog(&prefsDlg, kPreferencesDialogId, modal, PreferencesDlgProc,
                  kTextDialogKinds,
                  kDialogCancelItem)) {
    g_bIsPrefsDlgShowModal = false;
    return;
  }
  if (!modal) return;
  prefDlgModalStatus = 0;
  FW_SelectWindow(PrefsWindow());
  RunDialogModally(prefsDlg, &prefDlgModalStatus);
  if (prefDlgModalStatus == 0) {
    // Nothing more could answer: taken as Cancel.
    PreferencesDlgCancel(rootControl);
  }
  Dispose();
  // Cancel and the close box both end with -1 and clear any stage.
  if (prefDlgModalStatus == -1 && QuickPrefsStage > 0) QuickPrefsStage = 0;
  // OK clears stages from 10 up here and leaves lower ones as they are, which OpenQuickPrefs reads
  // for its result.
  if (prefDlgModalStatus == 1 && QuickPrefsStage >= kRecordingStage) QuickPrefsStage = 0;
  // Cleared last: while it is set, PreferencesDlgCancel above only records the status and leaves
  // the disposal to this function.
  g_bIsPrefsDlgShowModal = false;
}

}  // namespace

void Prefs_SetText(int icon, const char16_t* text) {
  int pane = 0, place = 0;
  if (!PlaceOf(icon, &pane, &place)) return;
  char16_t* entry = prefString[pane][place];
  int n = 0;
  // Keeps at most 63 code units and the terminator; longer text is cut, and a null text empties
  // the entry.
  for (; text && text[n] && n < kPrefsTextUnits - 1; ++n) entry[n] = text[n];
  entry[n] = 0;
  if (prefsDlg && pane == currPrefsPane) UniSetDlgItemText(prefsDlg, origNPrefItems + place, entry);
}

void Prefs_GetText(int icon, char16_t* buffer, int capacity) {
  if (!buffer || capacity <= 0) return;
  // Emptied before the lookup, so an unknown icon reads as empty. The capacity includes the
  // terminator: 4 units of "12345" give "123".
  buffer[0] = 0;
  int pane = 0, place = 0;
  if (!PlaceOf(icon, &pane, &place)) return;
  const char16_t* entry = prefString[pane][place];
  int n = 0;
  for (; entry[n] && n < capacity - 1; ++n) buffer[n] = entry[n];
  buffer[n] = 0;
}

// Clears the texts only; check values are in the runtime's icon table and stay.
void ResetPrefsChecks() { std::memset(prefString, 0, sizeof prefString); }

void ShowPrefsChecks(DialogRef dialog) {
  if (!dialog) return;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  for (int place = 0; place < kPrefsPlaces; ++place) {
    // Only switches items on, so it expects freshly appended ones, as ShowPane provides.
    if (int icon = IconAt(currPrefsPane, place, false); icon && Icon_GetSelect(window, icon))
      CheckButton(dialog, origNPrefItems + place, true);
    // An empty entry is not written, which leaves the item with the text it already has.
    if (prefString[currPrefsPane][place][0]) UniSetDlgItemText(dialog, origNPrefItems + place, prefString[currPrefsPane][place]);
  }
}

void SetPrefsText(DialogRef dialog) {
  if (!dialog) return;
  for (int item = origNPrefItems + 1; item <= tb::CountDITL(dialog); ++item) {
    int16_t kind = 0;
    tb::GetDialogItem(dialog, int16_t(item), &kind, nullptr, nullptr);
    // The disable bit shares this value with the kind, so a disabled item would match none of the
    // kinds below if it stayed.
    kind = int16_t(kind & ~tb::kItemDisableBit);
    if (kind == tb::kCheckBoxDialogItem || kind == tb::kRadioButtonDialogItem || kind == tb::kEditTextDialogItem)
      SetControlFont(dialog, item, kSmallDialogFont, 0);
  }
}

// Runs after building, after a pane switch and on each activation, so it must bear being repeated
// on the same pane.
void setupPrefsPane() {
  if (!prefsDlg) return;
  if (currPrefsPane == 2) _EnableControl(GetDlgItem(prefsDlg, origNPrefItems + 6));
  SetupTQPrefsControls();
}

void OpenPreferencesDlg() { Open(g_bIsPrefsDlgShowModal); }

bool OpenQuickPrefs(int stage, bool threaded) {
  if (QuickPrefsStage != 0) return false;
  if (stage <= kLastQuickStage && !Dialog_Calls().QuickPrefs()) return false;
  QuickPrefsStage = stage;
  QuickPrefsThreaded = threaded;
  if (stage != 20 && !threaded) g_bIsPrefsDlgShowModal = true;
  Open(g_bIsPrefsDlgShowModal);
  // A modal form has been answered by now; a modeless one stays open with
  // the pane it was built with.
  const bool ok = QuickPrefsStage == 0;
  // Cleared whatever the outcome, or the next quick form would be refused; the result has to be
  // taken before this.
  QuickPrefsStage = 0;
  return ok;
}

void OpenQuickPrefsThread() {}

void PreferencesDlgOK(ControlRef) {
  // The field must reach the table before updateChoices is called.
  CopyAutoSaveField();
  Dialog_Calls().updateChoices();
  CloseTQPrefsControls(true);
  if (Modal()) {
    EndModal(1);
    return;
  }
  if (QuickPrefsStage > kLastQuickStage && (g_TQMIDIDriverMode || g_TQCapturingWave || g_TQCapturingMIDI))
    QuickPrefsStage = 0;
  Dispose();
}

void PreferencesDlgCancel(ControlRef) {
  Dialog_Calls().cancelChoices();
  CloseTQPrefsControls(false);
  if (Modal()) {
    EndModal(-1);
    return;
  }
  // Modeless case only; for a modal run Open clears the stage after the loop.
  QuickPrefsStage = 0;
  Dispose();
}

tb::OSStatus PreferencesDlgProc(tb::EventHandlerCallRef, tb::EventRef event, void*) {
  if (!prefsDlg) return tb::eventNotHandledErr;
  const uint32_t cls = tb::GetEventClass(event), kind = tb::GetEventKind(event);
  if (cls == tb::kEventClassKeyboard) return Key(event, kind);
  if (cls == tb::kEventClassMouse) {
    bool consumed = false;
    tb::Point local;
    const int16_t item = DialogClickedItem(prefsDlg, event, &consumed, &local);
    if (item == kPaneList) {
      uint32_t modifiers = 0;
      tb::GetParam(event, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
      ListClicked(local, modifiers);
    } else if (item == kDialogOKItem) {
      PreferencesDlgOK(rootControl);
    } else if (item == kDialogCancelItem) {
      PreferencesDlgCancel(rootControl);
    } else if (item > origNPrefItems) {
      // Pane items are passed on by their number within the pane, so dialog item 8 becomes 5 after
      // three own items.
      TQPrefTabDlgProc(item - origNPrefItems);
    }
    // Uses only a local, because OK or Cancel may have disposed of the dialog by now.
    return consumed ? tb::noErr : tb::eventNotHandledErr;
  }
  switch (kind) {
    case kDialogInitEventKind: Build(); return tb::noErr;
    case tb::kEventWindowActivated:
      tb::SetPort(tb::GetDialogPort(prefsDlg));
      setupPrefsPane();
      return tb::eventNotHandledErr;
    case tb::kEventWindowDeactivated: tb::SetPort(tb::GetDialogPort(prefsDlg)); return tb::eventNotHandledErr;
    case tb::kEventWindowClose: CloseBox(); return tb::noErr;
    case tb::kEventWindowBoundsChanging:
    case tb::kEventWindowBoundsChanged: CheckWindowSizeAndPosition(event, PrefsWindow()); return tb::noErr;
    case tb::kEventWindowUpdate: {
      tb::WindowRef window = PrefsWindow();
      tb::BeginUpdate(window);
      {
        tb::PortSaver port(tb::GetDialogPort(prefsDlg));
        tb::UpdateDialog(prefsDlg);
        DrawDefaultBorder(prefsDlg, kDialogOKItem);
        if (currPrefsPane == kAutoSavePane) {
          ControlRef field = GetDlgItem(prefsDlg, origNPrefItems + kAutoSaveItem);
          ControlRef focus = nullptr;
          // The field's border is drawn according to whether it has the keyboard focus at this
          // moment.
          tb::GetKeyboardFocus(window, &focus);
          DrawTextBorder(prefsDlg, field, focus == field);
        }
        if (prefsList) DrawListBorder(prefsList, false, 1);
        DrawDialogBorder(prefsDlg);
      }
      tb::EndUpdate(window);
      return tb::noErr;
    }
    default: return tb::eventNotHandledErr;
  }
}

// The pane's check boxes and radio pair (the table items the shell reads).
int TQPrefTabDlgProc(int item) {
  if (!prefsDlg) return 0;
  tb::WindowRef window = PrefsWindow();
  const int pane = currPrefsPane;
  // With a table entry, the stored value decides the new state and is updated along with the
  // button. Without one, the button's own state is flipped.
  auto toggle = [&](int n) {
    const int icon = IconAt(pane, n, false);
    const bool on = icon ? Icon_GetSelect(window, icon) == 0 : !IsDlgButtonChecked(prefsDlg, origNPrefItems + n);
    CheckButton(prefsDlg, origNPrefItems + n, on);
    if (icon) Icon_SetSelect(window, icon, on);
  };
  if (pane == 0 && item == kRecordingDeviceItem) {
    // The control counts from 1 and the device from 0, so value 1 selects device 0.
    setRecordingDevice(tb::GetControlValue(GetDlgItem(prefsDlg, origNPrefItems + item)) - 1);
  } else if (pane == 1 && item >= 4 && item <= 6) {
    toggle(item);
  } else if (pane == 1 && (item == 7 || item == 8)) {
    CheckRadioButton(prefsDlg, origNPrefItems + 7, origNPrefItems + 8, origNPrefItems + item);
    // Both entries are written, so choosing item 8 also switches off the stored value of item 7.
    for (int n : {7, 8})
      if (int icon = IconAt(pane, n, false)) Icon_SetSelect(window, icon, n == item);
  } else if (pane == 2 && (item == 6 || item == 7)) {
    toggle(item);
  }
  return 0;
}

// The warning dialogs (see warning_dialogs.h): created modal, run by the
// toolbox's ModalDialog with the shell's filter (Return, Enter, Escape,
// Command-period, Tab and updates), disposed of when an ending item is hit.
#include "dialogs/warning_dialogs.h"

#include "dialogs/dialog_calls.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/window.h"
#include "platform/toolbox/menu.h"
#include "runtime/errors.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "song/engine_settings.h"

// Shows modal warnings, all through RunWarningDialog, which makes the dialog a WarningSpec
// describes, loops until an ending item is hit and answers that item. The Show functions differ in
// their spec and in what they do after OK, which is item 1. FlagOf fetches the flag that the check
// box turns. As they share warningDlg, only one warning can be open at a time.
DialogRef warningDlg = nullptr;
char16_t btwarning_str[256] = {};

namespace {

constexpr int16_t kScannedPageWarning = 161;
constexpr int16_t kBTWarning = 164;
constexpr int16_t kBTWarningText = 8;  // the caller's text
constexpr int16_t kAccuracyWarning = 169, kBadStavesWarning = 178;
constexpr int16_t kBWWarning = 148, kTWAINWarning = 168, kProStavesWarning = 173, kPercussionStavesWarning = 180,
                  kVuzivScanWarning = 181, kTQSpeedWarning = 1014;
constexpr const char16_t* kScanTipsPage = u"ScanTipsL.htm";
constexpr int32_t kBoostedInputQuality = 9;  // the input format the boosted speed records in
constexpr short kMsgSpeedBoosted = 3407;

bool Filter(tb::DialogRef dialog, tb::EventRecord* event, int16_t* itemHit) {
  return Dialog_Calls().ModalEventFilter(dialog, event, itemHit);
}

// Takes the box's clicks for a dialog the shell has no flag for, so RunWarningDialog can write
// through its pointer without a null test.
bool g_unusedFlag = true;

bool* FlagOf(int16_t dialogId) {
  bool* flag = Dialog_Calls().WarningFlag(dialogId);
  return flag ? flag : &g_unusedFlag;
}

}  // namespace

// The flag must not be null. An answer of 0 means no dialog was run, either because one is already
// open or because it could not be made; callers that compare with 1 treat it like Cancel.
int16_t RunWarningDialog(const WarningSpec& spec, bool* flag) {
  if (warningDlg) return 0;
  if (FW_GetNewDialog(&warningDlg, spec.dialogId, nullptr, true) != tb::noErr || !warningDlg) {
    warningDlg = nullptr;
    Msgs_Report(0, kMsgDialogNotMade, static_cast<int>(spec.dialogId));
    return 0;
  }
  // A one-button warning names item 1 as both default and cancel item, so either way of ending it
  // answers 1.
  tb::SetDialogDefaultItem(warningDlg, spec.defaultItem);
  tb::SetDialogCancelItem(warningDlg, spec.cancelItem);
  CentreDialog(warningDlg);
  CheckButton(warningDlg, spec.boxItem, *flag);
  // Item 0 means the dialog has no caller's text; a null text empties the item.
  if (spec.textItem) UniSetDlgItemText(warningDlg, spec.textItem, spec.text ? spec.text : u"");
  MakeStaticTextControls(warningDlg);
  SetControlFont(warningDlg, spec.boxItem, kSmallDialogFont, 0);
  tb::WindowRef window = tb::GetDialogWindow(warningDlg);
  FW_ShowWindow(window);
  FW_SelectWindow(window);
  int16_t ended = 0;
  while (ended == 0) {
    tb::SetPort(tb::GetDialogPort(warningDlg));
    int16_t item = 0;
    tb::ModalDialog(Filter, &item);
    // Tested first, so the box must have an item number of its own; a click on it keeps the loop
    // running.
    if (item == spec.boxItem) {
      // The box's own state may have turned already (a click on it does);
      // the flag is what turns.
      *flag = !*flag;
      CheckButton(warningDlg, spec.boxItem, *flag);
    } else if (item == spec.defaultItem || item == spec.cancelItem || item <= 0) {
      // An item of 0 or less counts as Cancel. Stored as it is, a 0 would leave ended at 0 and the
      // loop would go on.
      ended = item <= 0 ? spec.cancelItem : item;
    }
  }
  CloseDialog(&warningDlg, nullptr);
  // The modal loop disabled the application menu's Preferences and Quit.
  for (uint32_t command : {tb::kHICommandPreferences, tb::kHICommandQuit}) {
    tb::MenuRef menu = nullptr;
    int16_t index = 0;
    if (tb::GetIndMenuItemWithCommandID(command, &menu, &index)) tb::EnableMenuItem(menu, index);
  }
  return ended;
}

void ShowScannedPageWarningModalDlg() {
  RunWarningDialog({kScannedPageWarning, 1, 1, 2}, FlagOf(kScannedPageWarning));
}

bool ShowBTWarningModalDlg() {
  if (warningDlg) return false;
  // Item 1 is OK, 2 Cancel, 3 the box and 8 the text. Cancel and a dialog that could not be made
  // both give false.
  return RunWarningDialog({kBTWarning, 1, 2, 3, kBTWarningText, btwarning_str}, FlagOf(kBTWarning)) == 1;
}

namespace {

// The one-button warnings: OK, and the show-again box as item 2.
void ShowOneButtonWarning(int16_t dialogId) { RunWarningDialog({dialogId, 1, 1, 2}, FlagOf(dialogId)); }

}  // namespace

void ShowBWWarningModalDlg() { ShowOneButtonWarning(kBWWarning); }
void ShowTWAINWarningModalDlg() { ShowOneButtonWarning(kTWAINWarning); }
void ShowProStavesWarningModalDlg() { ShowOneButtonWarning(kProStavesWarning); }
void do_ShowProStavesWarningModalDlg() { ShowProStavesWarningModalDlg(); }
void ShowPercussionStavesWarningModalDlg() { ShowOneButtonWarning(kPercussionStavesWarning); }
void ShowVuzivScanWarningModalDlg() { ShowOneButtonWarning(kVuzivScanWarning); }
void ShowDottedStavesWarningModalDlg() {}

bool ShowTQSpeedWarningModalDlg() {
  // Without OK the speed and quality settings stay untouched, though the box may already have
  // turned its flag.
  if (RunWarningDialog({kTQSpeedWarning, 1, 2, 3}, FlagOf(kTQSpeedWarning)) != 1) return false;
  g_TQPrefs_BoostSpeed = true;
  g_TQInputWaveQuality = kBoostedInputQuality;
  Msgs_Report(0, kMsgSpeedBoosted);
  return true;
}

bool ShowAccuracyWarningModalDlg() {
  const bool ok = RunWarningDialog({kAccuracyWarning, 1, 2, 3}, FlagOf(kAccuracyWarning)) == 1;
  // The warning is closed by now, so the help page does not open behind a modal dialog.
  if (ok) Dialog_Calls().OpenHelpPage(kScanTipsPage);
  return ok;
}

bool ShowBadStavesWarningModalDlg() {
  const bool ok = RunWarningDialog({kBadStavesWarning, 1, 2, 3}, FlagOf(kBadStavesWarning)) == 1;
  if (ok) Dialog_Calls().OpenHelpPage(kScanTipsPage);
  return ok;
}

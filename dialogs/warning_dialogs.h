// The warning dialogs: small modal warnings, each with a check box that
// stops it from appearing again. The caller tests the warning's flag first;
// the box writes the flag at once. The flags are the shell's settings and
// reach the dialogs through IDialogCalls::WarningFlag.
#pragma once

#include <cstdint>

#include "dialogs/dialog_framework.h"

// The one pointer all modal warnings share.
extern DialogRef warningDlg;

// What a warning is: its dialog, its default and cancel items, its
// show-again box; runs it until an ending item and answers that item
// (0 when the dialog could not be made). Each box click copies the box into
// *flag at once.
struct WarningSpec {
  int16_t dialogId;
  int16_t defaultItem;
  int16_t cancelItem;
  int16_t boxItem;
  int16_t textItem = 0;            // an item that shows the caller's text
  const char16_t* text = nullptr;  // that text
};
int16_t RunWarningDialog(const WarningSpec& spec, bool* flag);

// The warning shown when the scanned-page window closes
// (ShowScannedPageWarning).
void ShowScannedPageWarningModalDlg();
// The warning before a scan whose staves look dotted or broken (ShowBTWarning),
// with the text the caller put in btwarning_str; true when OK ended it.
bool ShowBTWarningModalDlg();
extern char16_t btwarning_str[256];
// The warnings before reading a page that will read poorly: OK opens the
// scanning tips (help page "ScanTipsL.htm"); true when OK ended it.
bool ShowAccuracyWarningModalDlg();
bool ShowBadStavesWarningModalDlg();

// One-button warnings of the scanning side, each with its show-again flag:
// black-and-white scans (ShowBWWarning), the scanner's own window
// (ShowTWAINWarning), too many staves in a system (ShowProStavesWarning),
// percussion staves (ShowPercussionStavesWarning), a failed scan
// (ShowVuzivScanWarning).
void ShowBWWarningModalDlg();
void ShowTWAINWarningModalDlg();
void ShowProStavesWarningModalDlg();
void do_ShowProStavesWarningModalDlg();
void ShowPercussionStavesWarningModalDlg();
void ShowVuzivScanWarningModalDlg();
// The dotted-staves warning has no dialog: it does nothing.
void ShowDottedStavesWarningModalDlg();
// The warning that the analysis falls behind a recording
// (ShowTQSpeedWarning): OK switches the speed boost on and sets the input
// quality it records at; true when OK ended it.
bool ShowTQSpeedWarningModalDlg();

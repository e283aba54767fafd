// The preferences dialog of both halves (dialog 1019): a list of panes on
// the left and the items of the shown pane (item lists 1020 to 1022)
// appended after the dialog's own three items. The shell fills and reads
// the panes through an item table (setupChoices and updateChoices): check
// values in the runtime's table (Icon_SetSelect, Icon_GetSelect) and texts
// in prefString here. Opened modeless by the Preferences command, or as a
// quick form on one pane by the recording commands and toolbars.
#pragma once

#include <cstdint>

#include "dialogs/dialog_framework.h"

constexpr short kPreferencesDialogId = 1019;
constexpr short kFirstPrefsPaneItems = 1020;  // + the pane
constexpr int kPrefsPanes = 3;
constexpr int kPrefsPlaces = 64;     // entries per pane
constexpr int kPrefsTextUnits = 64;  // code units of an entry's text

// The quick form in use (0 none), whether it was asked for from a
// recording thread's command, whether the dialog runs modally, its status
// (1 OK, -1 Cancel) and the count of pane rows.
extern int QuickPrefsStage;
extern bool QuickPrefsThreaded;
extern bool g_bIsPrefsDlgShowModal;
extern int prefDlgModalStatus;
extern int NumTabs;

// Opens the whole dialog (or brings the open one forward).
void OpenPreferencesDlg();
// The quick form on one stage: refused (false) while another quick form is
// running, or for stages up to 9 without the Quick Prefs setting. Stages 20
// and threaded calls keep the dialog modeless; the others run it modally.
// True when the stage was cleared by the time the opening returned.
bool OpenQuickPrefs(int stage, bool threaded);
void OpenQuickPrefsThread();

tb::OSStatus PreferencesDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
void PreferencesDlgOK(ControlRef root);
void PreferencesDlgCancel(ControlRef root);

// Pane helpers: apply the table to the shown pane's items, set the pane's
// fonts, prepare the pane's own controls.
void ShowPrefsChecks(DialogRef dialog);
void ResetPrefsChecks();
void SetPrefsText(DialogRef dialog);
void setupPrefsPane();

// The text entries of the table, by the preference item number (icon) of
// the runtime's table; items outside the table, or beyond its 64 entries
// of a pane, are ignored (and read as empty).
void Prefs_SetText(int icon, const char16_t* text);
void Prefs_GetText(int icon, char16_t* buffer, int capacity);

// Dialog items, controls and menus: the program's dialogs and panes address
// their items by number in the style of another platform's dialog calls
// (GetDlgItem, CheckRadioButton, IsDlgButtonChecked) and of another desktop
// system's icon calls (Icon_SetText, Icon_GetInteger, Icon_SetShade); this
// file reads and writes item text as 16-bit text, turns old-style items into
// controls, draws frames, focus rings and list borders in the plain theme,
// chooses fonts by a small style number, maps the preference panes' item
// numbers, enables menu items by command number and shows the wait cursor.
//
// Built on the toolbox's dialogs, controls, lists and menus; every call is
// for the main thread.
#pragma once

#include <cstdint>

#include "platform/toolbox/control.h"
#include "platform/toolbox/control_list.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"

using DialogRef = tb::DialogRef;
using ControlRef = tb::ControlRef;
using ListHandle = tb::ListRef;

// Control references of the program's own controls.
constexpr intptr_t kRefEditText = 272;          // 8-bit text under 'text'
constexpr intptr_t kRefEditTextCFString = 912;  // system string under 'cfst'
constexpr intptr_t kRefStaticText = 288;        // made by MakeStaticTextControl
// A hidden item's left edge lies beyond this.
constexpr int kHiddenItemLeft = 8192;

// The text tag and part of a control by its reference.
uint32_t TagName(ControlRef control);
int16_t PartName(ControlRef control);

// The dialogs these calls know by name (the preferences and zoom dialogs)
// and the score toolbar's page fields; set by their creators.
extern DialogRef prefsDlg;
extern DialogRef zoomDlg;
// The modal dialogs whose one text field the modal filter frames: the
// resolution, scan name, PDF password and PDF page range dialogs.
extern DialogRef dpiDlg, scannameDlg, pdfpasswordDlg, pdfpagerangeDlg;
extern ControlRef currpageIcon;
extern ControlRef numpagesIcon;
// Preference panes: the pane shown, the dialog's item count before the
// pane's items, and whether the audio side is active (item 123's pane).
extern int currPrefsPane;
extern int origNPrefItems;
extern bool g_TQApplicationActive;
extern bool usingSysX;  // the modern appearance: true

// ---- Items and check boxes ----
ControlRef GetDlgItem(DialogRef dialog, int item);
void GetDialogItemRect(DialogRef dialog, int item, tb::Rect* rect);
void CheckRadioButton(DialogRef dialog, int first, int last, int selected);
void CheckButton(DialogRef dialog, int item, bool on);
void ToggleCheck(DialogRef dialog, int item);
bool IsDlgButtonChecked(DialogRef dialog, int item);
void _EnableControl(ControlRef control);
void _DisableControl(ControlRef control);
void EnableControlYesNo(ControlRef control, bool yes);
void ActivateAllItems(DialogRef dialog);
void DeactivateAllItems(DialogRef dialog);

// ---- Text ----
void UniSetDlgItemText(DialogRef dialog, int item, const char16_t* text);
void UniGetDlgItemText(DialogRef dialog, int item, char16_t* buffer, int capacity);
void SetControlText(ControlRef control, const char16_t* text);
void SetControlText(ControlRef control, const unsigned char* counted8bitText);
void GetControlText(ControlRef control, char16_t* buffer, int capacity);
ControlRef IconToChild(tb::WindowRef window, int icon);
void Icon_SetText(tb::WindowRef window, int icon, const char16_t* text);
void Icon_GetText(tb::WindowRef window, int icon, char16_t* buffer);
void Icon_SetInteger(tb::WindowRef window, int icon, int n);
int Icon_GetInteger(tb::WindowRef window, int icon);
double Icon_GetDouble(tb::WindowRef window, int icon);
void SelectEditText(DialogRef dialog, int item, int start, int end);

// ---- Preference panes ----
// The control number of a preference item (-1, pane and kind -1, when not
// in the table).
int GetPrefsIcon(int item, int* pane, int* kind);
int Icon_GetSelect(tb::WindowRef window, int item);
void Icon_SetSelect(tb::WindowRef window, int item, int value);
void Icon_Select(tb::WindowRef window, int item);
void Icon_Deselect(tb::WindowRef window, int item);
void Icon_SetShade(tb::WindowRef window, int key, bool shaded);
// The toolbars are the shell's: it registers how a toolbar button of a key
// is shaded (SetTBStatus), and Icon_SetShade hands it the toolbar windows.
using ToolbarShadeFn = void (*)(tb::WindowRef toolbar, int key, bool shaded);
void SetToolbarShadeHandler(ToolbarShadeFn handler);
void Icon_Shade(tb::WindowRef window, int key);
void Icon_Unshade(tb::WindowRef window, int key);

// ---- Building controls ----
void MakeStaticTextControl(DialogRef dialog, int item, int style, int justification);
void MakeStaticTextControls(DialogRef dialog);
ControlRef SetEditTextControls(DialogRef dialog, int itemListId);
void EmbedEditTextControls(DialogRef dialog, ControlRef root);
void SetStaticSize(DialogRef dialog);
tb::ControlFontStyleRec CreateFontStyle(int style, int justification);
void SetControlFont(DialogRef dialog, int item, int style, int justification);
void SetControlFont(ControlRef control, int style, int justification);
void SetFont(int style);
ListHandle CreateList(DialogRef dialog, int item, int columns, tb::ListDrawProcPtr listDefinition, bool verticalScroll);
bool HandleListKey(DialogRef dialog, ListHandle list, int keyCode, int style);

// ---- Drawing ----
void DrawDefaultBorder(DialogRef dialog, int item);
void DrawFrame(int left, int top, int right, int bottom);
void DrawFrame(DialogRef dialog, int item);
void DrawFrame2(int left, int top, int right, int bottom);
void DrawSepLine(DialogRef dialog, int item);
void DrawDialogBorder(DialogRef dialog);
void DrawTextBorder(DialogRef dialog, ControlRef control, int focus);
void drawTextFocusOutline(ControlRef control, bool on);
// Draws the focus ring around a list (and its header row when it has one).
void drawFocusOutline(ListHandle list, bool hasHeader);
void DrawListBorder(ListHandle list, bool hasHeader, int focus);
void DrawListBack(ListHandle list);
void DrawListHeader(ListHandle list);
void DrawOwnStaticControl(ControlRef control);
void DarkDialogColor();

// ---- Menus and the wait cursor ----
// command below 12800: a whole menu by id; from 12800: menu command / 100,
// item command % 100.
void EnableMenuItem(int command, bool enable);
void UniAppendMenu(tb::MenuRef menu, const char16_t* text, int command);
void UniInsertMenu(tb::MenuRef menu, const char16_t* text, int afterItem, int command);
tb::MenuRef UniNewMenu(int id, const char16_t* title);
void SetMenuText(tb::MenuRef menu, int item, const char16_t* text);
void SetMenuText(tb::MenuRef menu, int item, int stringId);
bool IsWow64();
void Hourglass_On();
void Hourglass_Off();
void Hourglass_Smash();

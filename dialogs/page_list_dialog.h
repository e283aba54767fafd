// The page list (dialog 136): the stored page images of the scanning side in
// a three-column list (name, kind, mark), to show a page, reorder, mark,
// unmark and delete pages. Nothing opens it in this program; the stored
// pages refresh it through MakeListDlg while it is open.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kPageListDialogId = 136;

void OpenListDlg();
tb::OSStatus ListDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Fills the list from the stored pages (after emptying it with clearFirst),
// selecting the page shown with selectCurrent.
void MakeListDlg(DialogRef dialog, ListHandle list, bool clearFirst, bool selectCurrent);
// Enables the items that the selection allows.
void updateListGrey();
// Moves page from to insertion position to (0 to the page count).
void MoveScan(DialogRef dialog, ListHandle list, int from, int to);

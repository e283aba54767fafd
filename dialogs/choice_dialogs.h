// The clef and symbol choices of the score editor: two modeless dialogs
// (147 and 183) whose one list draws each row as a picture, a clef image of
// the program's clef list or a music-font symbol. OK (or a double-click in
// the symbol list) inserts the chosen row at the selection.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kClefDialogId = 147;
constexpr short kSymbolDialogId = 183;
constexpr int kClefRows = 15;
constexpr int kSymbolRows = 9;

void OpenClefDlg();
tb::OSStatus ClefDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Nothing without a selected row; otherwise keeps box 5, closes, inserts.
void ClefDlgOK(ControlRef root, int* defaultSelection);
void ClefDlgCancel(ControlRef root);

void OpenSymbolDlg();
tb::OSStatus SymbolDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
void SymbolDlgOK(ControlRef root);
void SymbolDlgOK_wrap();
void SymbolDlgCancel(ControlRef root);

// The rows' drawing: one picture centred (clef) or at (32, 45) (symbol),
// inverted when selected.
void clefListDraw(ListHandle list, tb::Cell cell, const tb::Rect& cellRect, bool selected);
void symbolListDraw(ListHandle list, tb::Cell cell, const tb::Rect& cellRect, bool selected);
// The score symbol code of a row of the symbol list, -1 outside it.
int SymbolCodeOfRow(int row);

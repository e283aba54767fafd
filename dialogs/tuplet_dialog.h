// The tuplet dialog (160) of the score: a tuplet number, "n" or "n:m" (n
// notes in the time of m), and whether tuplets carry a bracket. OK hands
// the numbers to the score editor, which turns the selected note into a
// tuplet or lets the user place the tuplet; the apply button gives every
// tuplet of the score the bracket choice. Modeless; main thread only.
#pragma once

#include <string>

#include "dialogs/dialog_framework.h"

constexpr short kTupletDialogId = 160, kTupletItemList = 145;

extern DialogRef tupletDlg;

void OpenTupletDlg();
tb::OSStatus TupletDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Always true; *number gets n.
bool TupletDlgOK(int* number);
void TupletDlgCancel(ControlRef root);
// The numbers of a tuplet text: n before the first colon (the whole text
// without one) and m after it (0 without one), each read as a decimal
// number as far as its digits go.
void ReadTupletNumbers(const std::u16string& text, int* n, int* m);

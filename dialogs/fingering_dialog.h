// The fingering dialog (176): the finger numbers of the score editor's
// current fingering record (editBlock), one pop-up per note of a chord: the
// first finger 1 to 10, the other four none or 1 to 10. OK writes them
// into the record and applies it to the score. Modeless; main thread only.
#pragma once

#include <cstdint>

#include "dialogs/dialog_framework.h"

constexpr short kFingeringDialogId = 176, kFingeringItemList = 176;
constexpr int kFingers = 5;

extern DialogRef fingeringDlg;

void OpenFingeringDlg();
tb::OSStatus FingeringDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Writes the count fingers of the pop-ups into the edit block, applies it
// and closes the dialog.
void FingeringDlgOK(ControlRef root, ControlRef* popups, int count);
void FingeringDlgCancel(ControlRef root);

// Finger i (0 to 4) of a fingering record: a nibble after the record's
// header (two bytes up to score version 2, three from version 3), the low
// one of byte header + i / 2 for even i, the high one for odd i; 0 is none.
int getFingerForNote(const char* record, int i);
// Writes the low four bits of value into nibble i, the byte's other nibble
// kept.
void setFingerForNote(char* record, int i, int value);

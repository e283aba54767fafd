// The time signature dialog (1024) and the key signature dialog (154). Both
// serve the score and the song: the caller code set before opening says
// which. The time signature comes from seven presets or a typed numerator
// (2 to 4) and denominator (2, 4 or 8); the key signature is a count of
// flats or sharps, 0 to 7. On the score OK builds the record through the
// editor (replacing a selected one or placing a new one); on the song it
// sets every track's time signature, or the current track's key, as one
// undo step. Both are modeless; main thread only.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kTimesigDialogId = 1024, kTimesigItemList = 1025;
constexpr short kKeysigDialogId = 154, kKeysigItemList = 144;

extern DialogRef timesigDlg, keysigDlg;
// 0 the score, 1 the song; back to 0 when the dialog closes and after an
// OK on the song.
extern int timesigDlgCaller, keysigDlgCaller;

void OpenTimesigDlg();
tb::OSStatus TimesigDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Applies the checked choice; *selection gets its radio item (3 to 10),
// *invisible the invisible box (score only). True: the dialog may close.
bool TimesigDlgOK(int* selection, bool* invisible);
void TimesigDlgCancel(ControlRef root);

void OpenKeysigDlg();
tb::OSStatus KeysigDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
// Validates the count (0 to 7: else a beep and false) and applies it;
// *count and *selection (3 flats, 4 sharps) get what was applied.
bool KeysigDlgOK(int* count, int* selection);
void KeysigDlgCancel(ControlRef root);

// The add-bars dialog (1012) of the song and the multi-bar rest dialog (155)
// of the score: both ask for a number of bars from 1 to 1023 in a field with
// little arrows. Add bars inserts that many bars into the current, the
// selected or all tracks (optionally filled with default notes); the
// multi-bar rest dialog builds a rest of that many bars through the score
// editor. A count outside 1 to 1023 beeps and keeps the dialog open. Both
// are modeless; main thread only.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kAddBarsDialogId = 1012, kAddBarsItemList = 1012;
constexpr short kMultirestDialogId = 155, kMultirestItemList = 142;
constexpr int kMinBarCount = 1, kMaxBarCount = 1023;

extern DialogRef addbarsDlg, mrestDlg;

void OpenAddBarsDlg();
tb::OSStatus AddBarsDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
bool AddBarsDlgOK(int* count);
void AddBarsDlgCancel(ControlRef root);

void OpenMultirestDlg();
tb::OSStatus MultirestDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
bool MultirestDlgOK(int* count);
void MultirestDlgCancel(ControlRef root);

// The bar count of a multi-bar rest record: ten bits, the low four in the
// first byte's high nibble and the high six in the second byte's low six.
int MultirestBarCount(const uint8_t* record);

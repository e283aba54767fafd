// The audio instrument-setup dialog (dialog 1011): asks, application-
// modally, for the instrument of a new track when the song's tracks do not
// share one, with the instrument dialog's section and instrument lists in
// three languages and a name field; OK stores the name in
// g_TQDefaultInstrumentName for the caller to give the new track.
#pragma once

#include <cstdint>

#include "dialogs/dialog_framework.h"

constexpr short kAudioInstrumentSetupDialogId = 1011;
constexpr short kMsgInstSetupCancelFirst = 4006;  // Cancel's title before the song's first track
constexpr short kMsgInstSetupCancel = 4007;

extern DialogRef TQInstSetupDlg;
extern int tqInstdlgStatus;  // 0 running, 1 OK, -1 Cancel
extern ListHandle tqgroupList, tqinstList;

// Runs the dialog; true after OK.
bool OpenTQInstSetupDlg();
tb::OSStatus TQInstSetupDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
void TQInstDlgOK(ControlRef root);
void TQInstDlgCancel(ControlRef root);
// The dialog's twin of ListBoxClick: a point in the section list is item
// 5, in the instrument list item 6.
bool TQListBoxClicked(int16_t* item, DialogRef dialog, tb::Point point);

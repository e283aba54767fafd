// The About box (dialog 128): the program's picture with the version line
// and the maker's notice drawn over it; any click closes it. Opened by the
// application menu's About command.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kAboutDialogId = 128;

extern DialogRef aboutDlg;

void OpenAboutDlg();
tb::OSStatus AboutDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);

// The progress dialog: one small window (dialog 138) with two lines and a
// bar that every long operation on the main thread drives through the
// runtime's OpenProgressDialog, UpdateProgressDialog and CloseProgressDialog
// (runtime/progress.h). It takes no input and cancels nothing. Calls from
// any thread but the main one do nothing.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kProgressDialogId = 138;

extern DialogRef progressDlg;
extern ControlRef progressControl;  // item 2, 0 to 100

#include "runtime/progress.h"

// Installs this dialog behind the runtime's progress calls (at start-up).
void InstallProgressDialog();
// The dialog's answer to the runtime's progress calls (what is installed).
IProgressDialog& TheProgressDialog();

// The opener and the handler, used by the progress calls.
void OpenProgressDlg();
tb::OSStatus ProgressDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);

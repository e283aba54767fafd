// The zoom dialog (dialog 152) of the scanned-page window: a percentage
// field with little arrows and preset buttons; Apply asks the shell to zoom
// the page and the dialog stays open. Nothing opens it in this program, but
// the shell closes it through its handler when the page window closes.
#pragma once

#include "dialogs/dialog_framework.h"

constexpr short kZoomDialogId = 152;
constexpr short kZoomItemList = 139;

void OpenZoomDlg();
tb::OSStatus ZoomDlgProc(tb::EventHandlerCallRef call, tb::EventRef event, void* userData);
void ZoomDlgOK();
void ZoomDlgCancel(ControlRef root);

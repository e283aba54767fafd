// Stub of the dialog framework (see dialogs/dialog_framework.h). Of the
// framework only Tab is asked for so far, and the toolbox's focus order is
// the whole of what it does, so it works already. The issue that builds the
// dialog framework deletes this file.
#include "dialogs/dialog_framework.h"

#include "platform/toolbox/control.h"

void DialogTab(tb::DialogRef dialog, bool backwards) {
  if (!tb::IsValidDialog(dialog)) return;
  tb::WindowRef window = tb::GetDialogWindow(dialog);
  if (backwards)
    tb::ReverseKeyboardFocus(window);
  else
    tb::AdvanceKeyboardFocus(window);
}

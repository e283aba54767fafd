// The dialog framework: what every dialog of the program shares. The
// shell's modal filter hands it the Tab key.
#pragma once

#include "platform/toolbox/dialog.h"

// Moves the keyboard focus to the dialog's next focusable control, or the
// previous one when backwards.
void DialogTab(tb::DialogRef dialog, bool backwards);

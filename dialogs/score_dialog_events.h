// The window events that the score window's modeless editing dialogs (the
// chord diagram, text and find-and-replace dialogs) handle alike: their
// initialisation builds them, the close box closes them, a moved window is
// kept on screen, and an update draws the items, the default button's
// ring, whatever the dialog draws itself (fields' borders, the fretboard)
// and the dialog's border. Main thread only.
#pragma once

#include "dialogs/dialog_framework.h"

// Handles a window-class event of dialog; extras (may be null) draws the
// dialog's own parts in its port. Other events are not handled.
tb::OSStatus ScoreDialogWindowEvent(DialogRef dialog, tb::EventRef event, void (*build)(), void (*close)(),
                                    void (*extras)());

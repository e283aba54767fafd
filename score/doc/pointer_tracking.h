// Pointer tracking in the score window: the object and stave under the
// pointer, the hover highlight, and the page-image strip that follows the
// stave under the pointer. The shell's pointer routing and the score
// window's handlers call it.
#pragma once

#include "runtime/events.h"

// Works out for the shown page whether its image is there and whether it
// can be edited (with reload, first loading the page's data again), then
// updates the hover state under the pointer (with track).
void updateOutImage(bool reload, bool track);
// The pointer entered or left the score window.
void enterOutput();
void leaveOutput();
// The score window's pointer-movement hook; true when the pointer is over
// the window's sub-toolbar.
bool OutputHandler(event_pollblock* block, void*);

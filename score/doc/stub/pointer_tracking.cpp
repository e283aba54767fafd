// Stub of pointer tracking in the score window (see
// score/doc/pointer_tracking.h). Tracking is not built yet: nothing under
// the pointer is tracked or highlighted, and the strip does not follow it.
// The issue that builds pointer tracking deletes this file.
#include "score/doc/pointer_tracking.h"

void updateOutImage(bool, bool) {}
void enterOutput() {}
void leaveOutput() {}
bool OutputHandler(event_pollblock*, void*) { return false; }

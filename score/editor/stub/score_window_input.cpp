// Stub of mouse and keyboard in the score window (see
// score/editor/score_window_input.h). The editor is not built yet: no click
// or key is used, so the shell's own handling goes on, and nothing is ever
// dragged.
// The issue that builds the editor's clicks, drags and keyboard entry
// deletes this file.
#include "score/editor/score_window_input.h"

bool outputClicked(event_pollblock*) { return false; }
bool outputKey(int) { return false; }
bool rhythmErrorClicked(event_pollblock*) { return false; }
void Objectdragend() {}
bool scoreIsBeingDragged() { return false; }

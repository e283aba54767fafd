// Stub of the keyboard, the drags and the rhythm-error list in the score
// window (see score/editor/score_window_input.h; presses are
// score_window_clicks.cpp). Not built yet: no key is used, so the shell's
// own handling goes on, and nothing is ever dragged.
// The issue that builds the editor's drags and keyboard entry deletes this
// file.
#include "score/editor/score_window_input.h"

bool outputKey(int) { return false; }
bool rhythmErrorClicked(event_pollblock*) { return false; }
void Objectdragend() {}
bool scoreIsBeingDragged() { return false; }

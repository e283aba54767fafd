// Stub of the drags and the rhythm-error list in the score window (see
// score/editor/score_window_input.h; presses are score_window_clicks.cpp,
// keys keyboard_entry.cpp). Not built yet: nothing is ever dragged.
// The issue that builds the editor's drags deletes this file.
#include "score/editor/score_window_input.h"

bool rhythmErrorClicked(event_pollblock*) { return false; }
void Objectdragend() {}
bool scoreIsBeingDragged() { return false; }
bool cancelObjectDrag() { return false; }

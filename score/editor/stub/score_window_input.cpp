// Stub of the keyboard and the rhythm-error list in the score window (see
// score/editor/score_window_input.h; presses are score_window_clicks.cpp,
// drags score_window_drags.cpp). Not built yet: no key is used, so the
// shell's own handling goes on.
// The issue that builds the editor's keyboard entry deletes this file.
#include "score/editor/score_window_input.h"

bool outputKey(int) { return false; }
bool rhythmErrorClicked(event_pollblock*) { return false; }

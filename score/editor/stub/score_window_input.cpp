// Stub of the rhythm-error list's clicks in the score window (see
// score/editor/score_window_input.h; presses are score_window_clicks.cpp,
// drags score_window_drags.cpp, keys keyboard_entry.cpp). Not built yet: a
// click on the list is not used.
// The issue that builds the rhythm-error list deletes this file.
#include "score/editor/score_window_input.h"

bool rhythmErrorClicked(event_pollblock*) { return false; }

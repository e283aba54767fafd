// The score window's pointer tracking works on the drawn page and the
// editor's selection, which live in the layers above; its entry points ask
// them through IScoreCalls (score_calls.h).
#include "score/doc/pointer_tracking.h"

#include "score/doc/score_calls.h"

void updateOutImage(bool reload, bool track) { Score_Calls().updateOutImage(reload, track); }
void enterOutput() { Score_Calls().enterOutput(); }
void leaveOutput() { Score_Calls().leaveOutput(); }
bool OutputHandler(event_pollblock*, void*) { return Score_Calls().OutputHandler(); }

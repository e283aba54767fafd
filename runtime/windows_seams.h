// Calls from the window layer into the shell's score-side windows and the
// score renderer, which are not built yet. Each does the least that is
// honest: creators make no window, heights are 0. (Events go to a window's
// own installed handler, and the floating tool windows' creators are
// registered by their owners, so neither needs a seam here.)
#pragma once

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"

// The shell's window creators; each replaces its placeholder handle when
// it makes the window.
void CreateScanned();
void CreateOutput();

// CScoreRenderer::GetScanWinHeight: the height of the page-image strip
// above the score.
int ScoreRenderer_GetScanWinHeight();

// oneOfMyDialogs (the shell's): whether a dialog is one of the program's.
// Until the shell exists: a dialog made through the managed windows.
bool oneOfMyDialogs(tb::DialogRef dialog);

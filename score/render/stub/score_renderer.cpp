// Stub of the score renderer's zoom (see score/render/score_renderer.h).
// The renderer is not built yet: the page fits at 1 and a zoom changes
// nothing. The issue that builds the renderer's state and coordinate
// mapping deletes this file.
#include "score/render/score_renderer.h"

double ScoreRenderer_GetFitToWindowZoomFactor() { return 1.0; }
void ScoreRenderer_SetAbsoluteZoomFactor(double, bool) {}

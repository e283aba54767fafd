// The score renderer's zoom (CScoreRenderer): the shell's window handlers
// fit the score to the window and set the zoom.
#pragma once

// CScoreRenderer::GetFitToWindowZoomFactor: the zoom at which the page fits
// the score window.
double ScoreRenderer_GetFitToWindowZoomFactor();
// CScoreRenderer::SetAbsoluteZoomFactor: sets the zoom, and redraws when
// asked.
void ScoreRenderer_SetAbsoluteZoomFactor(double zoom, bool redraw);

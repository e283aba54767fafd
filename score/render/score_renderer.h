// The score renderer's zoom as the shell's window handlers use it: fitting
// the page to the score window and setting the zoom. Both forward to
// CScoreRenderer (renderer_state.h), which keeps the zoom.
#pragma once

// CScoreRenderer::GetFitToWindowZoomFactor: the zoom at which the page fits
// the score window.
double ScoreRenderer_GetFitToWindowZoomFactor();
// CScoreRenderer::SetAbsoluteZoomFactor: sets the zoom, and redraws when
// asked.
void ScoreRenderer_SetAbsoluteZoomFactor(double zoom, bool redraw);

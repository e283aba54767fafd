// Stub of the renderer's state (see score/render/renderer_state.h): the
// zoom and the point size of the music font; mapped text is not drawn yet.
// The issues that build the renderer's state and its drawing primitives
// delete this file.
#include "score/render/renderer_state.h"

double CScoreRenderer::m_ZoomFactor = 1.33;

double CScoreRenderer::GetAbsoluteZoomFactor() { return m_ZoomFactor; }

double CScoreRenderer::GetMacFontSize(double size, bool fixed) {
  return fixed ? size * 24.0 / 19.0 : m_ZoomFactor * size * 24.0 / 19.0;
}

void CScoreRenderer::UniTextOut(tb::GrafPtr, double, double, const char16_t*, int) {}

// render_calls.cpp - the installed calls of the score renderer (see
// render_calls.h).
#include "score/render/render_calls.h"

#include "score/render/renderer_state.h"

namespace {
IScoreRenderCalls g_renderAlone;
IScoreRenderCalls* g_renderCalls = &g_renderAlone;
}  // namespace

void ScoreRender_InstallCalls(IScoreRenderCalls* calls) { g_renderCalls = calls ? calls : &g_renderAlone; }
IScoreRenderCalls& ScoreRender_Calls() { return *g_renderCalls; }

bool ViewShowChannels() { return !CScoreRenderer::IsPrinting() && g_renderCalls->ShowChannels(); }
bool ViewDrawAttachment() { return !CScoreRenderer::IsPrinting() && g_renderCalls->DrawAttachment(); }
bool ViewShadeUnhighlightedObjects() {
  return !CScoreRenderer::IsPrinting() && g_renderCalls->ShadeUnhighlightedObjects();
}

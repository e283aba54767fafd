// render_calls.cpp - the installed calls of the score renderer (see
// render_calls.h).
#include "score/render/render_calls.h"

#include "runtime/installed_calls.h"
#include "score/render/render_calls_null.h"
#include "score/render/renderer_state.h"

namespace {
// Constant-initialised, so the slot is ready before any dynamic initialiser runs:
// render_calls_null.cpp fills it from one, and the order of those between source files is not
// fixed.
constinit InstalledCalls<IScoreRenderCalls> g_renderCalls("IScoreRenderCalls");
}  // namespace

void ScoreRender_InstallCalls(IScoreRenderCalls* calls) { g_renderCalls.Install(calls); }
void ScoreRender_InstallNullCalls(IScoreRenderCalls* calls) { g_renderCalls.InstallBase(calls); }
IScoreRenderCalls& ScoreRender_Calls() { return g_renderCalls.Get(); }

// IsPrinting is tested first, so during printing the answer is false without the installed calls
// being asked.
bool ViewShowChannels() { return !CScoreRenderer::IsPrinting() && g_renderCalls.Get().ShowChannels(); }
bool ViewDrawAttachment() { return !CScoreRenderer::IsPrinting() && g_renderCalls.Get().DrawAttachment(); }
bool ViewShadeUnhighlightedObjects() {
  return !CScoreRenderer::IsPrinting() && g_renderCalls.Get().ShadeUnhighlightedObjects();
}

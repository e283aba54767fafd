// render_calls_null.cpp - installs NullScoreRenderCalls before main in the test programs
// that link the score renderer (see render_calls_null.h).
#include "score/render/render_calls_null.h"

namespace {
NullScoreRenderCalls g_null;
[[maybe_unused]] const bool g_installed = (ScoreRender_InstallNullCalls(&g_null), true);
}  // namespace

// score_calls.cpp - the installed calls of the score document (see
// score_calls.h).
#include "score/doc/score_calls.h"

#include "runtime/installed_calls.h"
#include "score/doc/score_calls_null.h"

namespace {
constinit InstalledCalls<IScoreCalls> g_calls("IScoreCalls");
}  // namespace

void Score_InstallCalls(IScoreCalls* calls) { g_calls.Install(calls); }
void Score_InstallNullCalls(IScoreCalls* calls) { g_calls.InstallBase(calls); }
IScoreCalls& Score_Calls() { return g_calls.Get(); }

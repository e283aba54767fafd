// stage_calls.cpp - the installed calls of the rhythm stage (see
// stage_calls.h).
#include "rhythm/stage/stage_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IRhythmStageCalls> g_calls("IRhythmStageCalls");
}  // namespace

void RhythmStage_InstallCalls(IRhythmStageCalls* calls) { g_calls.Install(calls); }
void RhythmStage_InstallNullCalls(IRhythmStageCalls* calls) { g_calls.InstallBase(calls); }
IRhythmStageCalls& RhythmStage_Calls() { return g_calls.Get(); }

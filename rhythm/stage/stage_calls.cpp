// stage_calls.cpp - the installed calls of the rhythm stage (see
// stage_calls.h).
#include "rhythm/stage/stage_calls.h"

namespace {
IRhythmStageCalls g_defaults;
IRhythmStageCalls* g_calls = &g_defaults;
}  // namespace

void RhythmStage_InstallCalls(IRhythmStageCalls* calls) { g_calls = calls ? calls : &g_defaults; }
IRhythmStageCalls& RhythmStage_Calls() { return *g_calls; }

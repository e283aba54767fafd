// stage_calls_null.cpp - installs NullRhythmStageCalls before main in the
// test programs that link the rhythm stage (see stage_calls_null.h).
#include "rhythm/stage/stage_calls_null.h"

namespace {
NullRhythmStageCalls g_null;
[[maybe_unused]] const bool g_installed = (RhythmStage_InstallNullCalls(&g_null), true);
}  // namespace

// pitch_calls.cpp - the installed calls of the polyphonic detection (see
// pitch_calls.h).
#include "pitch/pitch_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IPitchCalls> g_calls("IPitchCalls");
}  // namespace

void Pitch_InstallCalls(IPitchCalls* calls) { g_calls.Install(calls); }
void Pitch_InstallNullCalls(IPitchCalls* calls) { g_calls.InstallBase(calls); }
IPitchCalls& Pitch_Calls() { return g_calls.Get(); }

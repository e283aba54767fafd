// runtime_calls.cpp - the installed calls of the runtime (see
// runtime_calls.h).
#include "runtime/runtime_calls.h"

#include "runtime/installed_calls.h"
#include "runtime/runtime_calls_null.h"

namespace {
constinit InstalledCalls<IRuntimeCalls> g_calls("IRuntimeCalls");
}  // namespace

void Runtime_InstallCalls(IRuntimeCalls* calls) { g_calls.Install(calls); }
void Runtime_InstallNullCalls(IRuntimeCalls* calls) { g_calls.InstallBase(calls); }
IRuntimeCalls& Runtime_Calls() { return g_calls.Get(); }

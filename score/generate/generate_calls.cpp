// generate_calls.cpp - the installed calls of score generation (see
// generate_calls.h).
#include "score/generate/generate_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IGenerateCalls> g_calls("IGenerateCalls");
}  // namespace

void Generate_InstallCalls(IGenerateCalls* calls) { g_calls.Install(calls); }
void Generate_InstallNullCalls(IGenerateCalls* calls) { g_calls.InstallBase(calls); }
IGenerateCalls& Generate_Calls() { return g_calls.Get(); }

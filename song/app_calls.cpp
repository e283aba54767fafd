// app_calls.cpp - the installed calls into the program above the engine
// (see app_calls.h).
#include "song/app_calls.h"

#include "runtime/installed_calls.h"
#include "song/app_calls_null.h"

namespace {
constinit InstalledCalls<IAppCalls> g_calls("IAppCalls");
}  // namespace

void App_InstallCalls(IAppCalls* calls) { g_calls.Install(calls); }
void App_InstallNullCalls(IAppCalls* calls) { g_calls.InstallBase(calls); }
IAppCalls& App_Calls() { return g_calls.Get(); }

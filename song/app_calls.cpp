// app_calls.cpp - the installed calls into the program above the engine
// (see app_calls.h).
#include "song/app_calls.h"

namespace {
NoAppCalls g_none;
IAppCalls* g_calls = &g_none;
}  // namespace

void App_InstallCalls(IAppCalls* calls) { g_calls = calls ? calls : &g_none; }
IAppCalls& App_Calls() { return *g_calls; }

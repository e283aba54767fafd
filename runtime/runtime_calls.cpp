// runtime_calls.cpp - the installed calls of the runtime (see
// runtime_calls.h).
#include "runtime/runtime_calls.h"

#include "runtime/managed_windows.h"

namespace {
IRuntimeCalls g_alone;
IRuntimeCalls* g_calls = &g_alone;
}  // namespace

bool IRuntimeCalls::oneOfMyDialogs(tb::DialogRef dialog) {
  return tb::IsValidDialog(dialog) && GetCarbonWindow(tb::GetDialogWindow(dialog)) != nullptr;
}

void Runtime_InstallCalls(IRuntimeCalls* calls) { g_calls = calls ? calls : &g_alone; }
IRuntimeCalls& Runtime_Calls() { return *g_calls; }

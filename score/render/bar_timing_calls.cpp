// The installed calls of the bar timing check (see bar_timing_calls.h).
#include "score/render/bar_timing_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IBarTimingCalls> g_calls("IBarTimingCalls");
}  // namespace

void BarTiming_InstallCalls(IBarTimingCalls* calls) { g_calls.Install(calls); }
void BarTiming_InstallNullCalls(IBarTimingCalls* calls) { g_calls.InstallBase(calls); }
IBarTimingCalls& BarTiming_Calls() { return g_calls.Get(); }

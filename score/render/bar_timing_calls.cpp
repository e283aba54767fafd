// The installed calls of the bar timing check (see bar_timing_calls.h).
#include "score/render/bar_timing_calls.h"

namespace {
IBarTimingCalls g_alone;
IBarTimingCalls* g_calls = &g_alone;
}  // namespace

void BarTiming_InstallCalls(IBarTimingCalls* calls) { g_calls = calls ? calls : &g_alone; }
IBarTimingCalls& BarTiming_Calls() { return *g_calls; }

// bar_timing_calls_null.cpp - installs NullBarTimingCalls before main in the test
// programs that link the score renderer (see bar_timing_calls_null.h).
#include "score/render/bar_timing_calls_null.h"

namespace {
NullBarTimingCalls g_null;
[[maybe_unused]] const bool g_installed = (BarTiming_InstallNullCalls(&g_null), true);
}  // namespace

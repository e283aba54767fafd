// runtime_calls_null.cpp - installs NullRuntimeCalls before main in the test
// programs that link the runtime (see runtime_calls_null.h).
#include "runtime/runtime_calls_null.h"

namespace {
NullRuntimeCalls g_null;
[[maybe_unused]] const bool g_installed = (Runtime_InstallNullCalls(&g_null), true);
}  // namespace

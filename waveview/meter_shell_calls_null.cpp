// meter_shell_calls_null.cpp - installs NullTQMeterShellCalls before main in
// the test programs that link the wave view (see meter_shell_calls_null.h).
#include "waveview/meter_shell_calls_null.h"

namespace {
NullTQMeterShellCalls g_null;
[[maybe_unused]] const bool g_installed = (TQInstallNullMeterShellCalls(&g_null), true);
}  // namespace

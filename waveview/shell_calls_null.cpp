// shell_calls_null.cpp - installs NullWaveviewShellCalls before main in the test programs
// that link the wave view (see shell_calls_null.h).
#include "waveview/shell_calls_null.h"

namespace {
NullWaveviewShellCalls g_null;
[[maybe_unused]] const bool g_installed = (Waveview_InstallNullShellCalls(&g_null), true);
}  // namespace

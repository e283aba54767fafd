// shell_calls.cpp - the installed shell calls of the wave view's window (see
// shell_calls.h).
#include "waveview/shell_calls.h"

#include "runtime/installed_calls.h"
#include "waveview/shell_calls_null.h"

namespace {
constinit InstalledCalls<IWaveviewShellCalls> g_calls("IWaveviewShellCalls");
}  // namespace

void Waveview_InstallShellCalls(IWaveviewShellCalls* calls) { g_calls.Install(calls); }
void Waveview_InstallNullShellCalls(IWaveviewShellCalls* calls) { g_calls.InstallBase(calls); }
IWaveviewShellCalls& WaveviewShell() { return g_calls.Get(); }

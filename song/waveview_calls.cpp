// waveview_calls.cpp - the installed calls into the wave view (see
// waveview_calls.h).
#include "song/waveview_calls.h"

#include "runtime/installed_calls.h"
#include "song/waveview_calls_null.h"

namespace {
constinit InstalledCalls<IWaveviewCalls> g_calls("IWaveviewCalls");
}  // namespace

void Waveview_InstallCalls(IWaveviewCalls* calls) { g_calls.Install(calls); }
void Waveview_InstallNullCalls(IWaveviewCalls* calls) { g_calls.InstallBase(calls); }
IWaveviewCalls& Waveview_Calls() { return g_calls.Get(); }

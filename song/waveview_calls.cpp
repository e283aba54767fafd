// waveview_calls.cpp - the installed calls into the wave view (see
// waveview_calls.h).
#include "song/waveview_calls.h"

namespace {
IWaveviewCalls g_windowless;
IWaveviewCalls* g_calls = &g_windowless;
}  // namespace

void Waveview_InstallCalls(IWaveviewCalls* calls) { g_calls = calls ? calls : &g_windowless; }
IWaveviewCalls& Waveview_Calls() { return *g_calls; }

// spectrum_calls.cpp - the installed calls of the spectral analysis (see
// spectrum_calls.h).
#include "spectrum/spectrum_calls.h"

namespace {
ISpectrumCalls g_notAvailable;
ISpectrumCalls* g_calls = &g_notAvailable;
}  // namespace

void Spectrum_InstallCalls(ISpectrumCalls* calls) { g_calls = calls ? calls : &g_notAvailable; }
ISpectrumCalls& Spectrum_Calls() { return *g_calls; }

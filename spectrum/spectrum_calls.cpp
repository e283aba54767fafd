// spectrum_calls.cpp - the installed calls of the spectral analysis (see
// spectrum_calls.h).
#include "spectrum/spectrum_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<ISpectrumCalls> g_calls("ISpectrumCalls");
}  // namespace

void Spectrum_InstallCalls(ISpectrumCalls* calls) { g_calls.Install(calls); }
void Spectrum_InstallNullCalls(ISpectrumCalls* calls) { g_calls.InstallBase(calls); }
ISpectrumCalls& Spectrum_Calls() { return g_calls.Get(); }

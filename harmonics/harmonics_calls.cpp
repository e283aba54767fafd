// harmonics_calls.cpp - the installed calls of the harmonic groups (see
// harmonics_calls.h).
#include "harmonics/harmonics_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IHarmonicsCalls> g_calls("IHarmonicsCalls");
}  // namespace

void Harmonics_InstallCalls(IHarmonicsCalls* calls) { g_calls.Install(calls); }
void Harmonics_InstallNullCalls(IHarmonicsCalls* calls) { g_calls.InstallBase(calls); }
IHarmonicsCalls& Harmonics_Calls() { return g_calls.Get(); }

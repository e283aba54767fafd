// harmonics_calls.cpp - the installed calls of the harmonic groups (see
// harmonics_calls.h).
#include "harmonics/harmonics_calls.h"

namespace {
IHarmonicsCalls g_notAvailable;
IHarmonicsCalls* g_calls = &g_notAvailable;
}  // namespace

void Harmonics_InstallCalls(IHarmonicsCalls* calls) { g_calls = calls ? calls : &g_notAvailable; }
IHarmonicsCalls& Harmonics_Calls() { return *g_calls; }

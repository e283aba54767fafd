// pitch_calls.cpp - the installed calls of the polyphonic detection and the
// silent noise row it answers with while there is no instrument recognition
// (see pitch_calls.h).
#include "pitch/pitch_calls.h"

#include <algorithm>

#include "spectrum/frequency_grid.h"

void IPitchCalls::CalcNoiseAmps(const double*, double*, double* noiseRow, uint32_t, uint32_t, uint32_t, uint32_t,
                                double, int32_t&) {
  if (noiseRow) std::fill(noiseRow, noiseRow + gridBlock.nHiresBins, 0.0);
}

namespace {
IPitchCalls g_notAvailable;
IPitchCalls* g_calls = &g_notAvailable;
}  // namespace

void Pitch_InstallCalls(IPitchCalls* calls) { g_calls = calls ? calls : &g_notAvailable; }
IPitchCalls& Pitch_Calls() { return *g_calls; }

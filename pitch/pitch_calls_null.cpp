// pitch_calls_null.cpp - installs NullPitchCalls before main in the test
// programs that link the pitch detection (see pitch_calls_null.h).
#include "pitch/pitch_calls_null.h"

#include <algorithm>

#include "spectrum/frequency_grid.h"

void NullPitchCalls::CalcNoiseAmps(const double*, double*, double* noiseRow, uint32_t, uint32_t, uint32_t, uint32_t,
                                   double, int32_t&) {
  if (noiseRow) std::fill(noiseRow, noiseRow + gridBlock.nHiresBins, 0.0);
}

namespace {
NullPitchCalls g_null;
[[maybe_unused]] const bool g_installed = (Pitch_InstallNullCalls(&g_null), true);
}  // namespace

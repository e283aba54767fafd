// Stand-ins for the calls of pitch/seams.h; every definition is weak.
#include "pitch/seams.h"

#include <algorithm>

#include "spectrum/frequency_grid.h"

// At link time a strong definition of the same name replaces a weak one without a duplicate symbol
// error.
#define TW_SEAM __attribute__((weak))

TW_SEAM float g_TQBackgroundNoiseForHarmonicsAmp = 0.0f;

TW_SEAM void calcNoiseAmps(const double*, double*, double* noiseRow, uint32_t, uint32_t, uint32_t, uint32_t, double,
                           int32_t&) {
    // A null noiseRow is skipped; any other must have room for gridBlock.nHiresBins doubles.
    if (noiseRow) std::fill(noiseRow, noiseRow + gridBlock.nHiresBins, 0.0);
}

TW_SEAM void addHarmonicNoiseFromHiresBuffer(HarmonicGroupsSlice*, const double*, double*, float*, double,
                                             const double*) {}

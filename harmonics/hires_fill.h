// One block of one harmonic of a group set from a span of high-resolution
// spectrum bins: the amplitude-weighted frequency of the bins and their
// summed level. The analysis grid's bins are spectrum/frequency_grid.h's.
#pragma once

#include <cstdint>

struct HarmonicGroup;

// Sets block `blockOffset` (counted from the group's first block) of
// `harmonic` from bins firstBin .. lastBin of `amplitudes` (bins of 0.05 or
// less are left out), shifted by `frequencyOffsets` (Hz per bin) when given.
// Too little level over the span gives the middle bin's frequency and no
// amplitude. The fundamental follows when the group has one harmonic or the
// harmonic is a whole multiple; the block's layer-0 phase is cleared and
// its centre and stereo position are 0.
void fillHarmonicFromHiresBuffer(HarmonicGroup* group, int harmonic, int32_t blockOffset, uint32_t firstBin,
                                 uint32_t lastBin, const double* amplitudes, const float* frequencyOffsets);

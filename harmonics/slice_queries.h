// Read-only measurements of harmonic group slices (harmonics/slice_records.h):
// the amplitude and frequency of one partial, a slice's total amplitude, and
// partial means over a set of slices with an optional loudness window. The
// slice buffer, the audibility filter and group creation use them, as do the
// polyphonic detection's helpers. They change nothing.
#pragma once

#include <cstdint>

#include "harmonics/slice_records.h"

// Amplitude of partial k; 0 for an index outside the record.
double harmonicBlockSliceAmp(const HarmonicGroupSlice& slice, uint32_t k);
// Sum of the amplitudes of partials first .. harmonic count - 1, accumulated
// in single precision; 0 when first is not below the count.
double harmonicSliceTotalAmp(const HarmonicGroupSlice& slice, uint32_t first);
// Frequency in Hz of partial k: for harmonic number h > 0,
// h f ((h^2 - 1) B + 1) plus the partial's offset; for h = 0 the partial's
// own frequency (single precision).
float harmonicBlockSliceFreq(const HarmonicGroupSlice& slice, uint32_t k);
// Mean amplitude of partial k over the slices (null pointers skipped) whose
// harmonic count exceeds k and whose total amplitude lies within [lo, hi]
// (any total when hi is 0); 0 when none qualifies.
double harmonicSlicesMeanAmp(const HarmonicGroupSlice* const* slices, uint32_t n, uint32_t k, double lo, double hi);
// The largest and the sum of harmonicSlicesMeanAmp over partials 0 .. 47.
double harmonicGroupSlicesMaxHarmonicMeanAmp(const HarmonicGroupSlice* const* slices, uint32_t n, double lo, double hi);
double harmonicGroupSlicesTotalHarmonicMeanAmp(const HarmonicGroupSlice* const* slices, uint32_t n, double lo,
                                               double hi);

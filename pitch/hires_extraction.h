// Harmonic group extraction from the hi-res spectrum, the second half of the
// spectral route (pitch/ultra_hires_search.h): from one entry of a candidate
// list, a group's fundamental, the frequencies of 48 harmonics and each
// harmonic's bandwidth and standard deviation on both sides in hi-res bins;
// and measures and tests over the slices of a chain (one slice pointer per
// consecutive block of the slice window, harmonics/slice_buffer.h): one
// partial filled from a band of the spectrum, a refined fundamental, the
// local frequency range of a chain, a less-safe total amplitude, whether a
// chain is only part of the harmonic series of a lower group, and a flag
// for slices whose fundamental stands out. No state of their own; nothing
// in the analysis calls them yet.
#pragma once

#include <cstdint>

#include "pitch/ultra_hires_search.h"

constexpr uint16_t kTQSliceExcluded = 0x0100;         // left out of the tests when asked
constexpr uint16_t kTQSliceNarrowTolerance = 0x0800;  // judged with divisor 80 instead of 100
constexpr uint16_t kTQSliceStrongFundamental = 0x2000;
constexpr uint32_t kTQProbabilityRows = 12;  // rows of the extraction's probability table

// Moves weak upper harmonics onto nearby peaks (1, never changed).
extern uint8_t g_TQMeasureHarmonicShift;

// Fills partial a (at most 47) of a slice from bins first .. end of the
// spectrum; with probability rows (48 floats per bin) they receive the
// partial's harmonic probability.
void fillHarmonicGroupSliceFromHiresBuffer(HarmonicGroupSlice* slice, uint32_t a, uint32_t first, uint32_t end,
                                           const double* spectrum, float* probabilities);
// The group of list entry `index`: its loudness (0 when none), with the
// fundamental, the 48 harmonic frequencies, bandwidths and deviations; the
// amplitude is set from the entry when it is 0. sums and table are the
// candidate sums and harmonic table (as for createUltraHiresFilters_Monophonic),
// probabilities 12 rows of bins and best a bin's best harmonic.
double findNextHarmonicGroup(double* sums, double* table, const double* spectrum, double* probabilities, uint32_t* best,
                             double unused, double& amplitude, double& fundamental, uint32_t* upperBandwidth,
                             uint32_t* lowerBandwidth, float* upperDeviation, float* lowerDeviation,
                             const HarmonicGroupsSlice* unusedSlices, const TQUwfreqList* list, uint32_t count,
                             uint32_t index, float* harmonicFrequencies);
// f0 refined within a bin either way by the loudest harmonic series.
double calculateAccurateFrequencyAt(const double* spectrum, double f0, uint32_t width);
// Partial k's frequency at chain index `block` (0 when absent), with the
// lowest and highest within 0.04 s (-1 when none).
double getLocalFrequencyRange(HarmonicGroupSlice* const* chain, uint32_t n, int32_t block, int32_t k, double& low,
                              double& high);
// Sum of partials a .. (every (a + 1)-th with series), each at most the
// louder of its neighbours.
double getLessSafeTotalAmplitude(const HarmonicGroupSlice& slice, uint32_t a, bool series);
// How partOfAnotherGroupSliceHarmonic looks: excludeMarked passes over
// competitors flagged kTQSliceExcluded; allHarmonics checks every harmonic number at
// once instead of one pass per harmonic number.
struct OtherGroupHarmonicOptions {
  bool excludeMarked = false;
  bool allHarmonics = false;
};
// Whether the chain's fundamental is only a harmonic of lower, loud enough
// groups of the same blocks.
bool partOfAnotherGroupSliceHarmonic(HarmonicGroupSlice* const* chain, uint32_t first, uint32_t n,
                                     OtherGroupHarmonicOptions options);
// Flags the chain's slices whose fundamental no coinciding lower group's
// harmonic outdoes.
void setStrongFundamentalFlags(HarmonicGroupSlice* const* chain, uint32_t first, uint32_t n);

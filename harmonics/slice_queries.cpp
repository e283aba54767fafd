// Partial amplitudes, frequencies and means of harmonic group slices. The
// frequency rule is the slice record's own (harmonics/slice_records.cpp).
#include "harmonics/slice_queries.h"

#include <algorithm>

namespace {

// The stored count is a byte and can exceed 48, so it is capped to keep the loops inside the
// partials array.
uint32_t partialCount(const HarmonicGroupSlice& slice) {
  return std::min<uint32_t>(slice.nHarmonics, kTQSliceHarmonics);
}

}  // namespace

// Only the array bound is checked, so an entry past the slice's harmonic count still returns its
// stored amplitude, unlike in the total.
double harmonicBlockSliceAmp(const HarmonicGroupSlice& slice, uint32_t k) {
  return k < kTQSliceHarmonics ? slice.partials[k].amplitude : 0.0;
}

double harmonicSliceTotalAmp(const HarmonicGroupSlice& slice, uint32_t first) {
  float sum = 0.0f;
  for (uint32_t k = first; k < partialCount(slice); ++k) sum += slice.partials[k].amplitude;
  return sum;
}

float harmonicBlockSliceFreq(const HarmonicGroupSlice& slice, uint32_t k) { return TQSlicePartialFrequency(slice, k); }

double harmonicSlicesMeanAmp(const HarmonicGroupSlice* const* slices, uint32_t n, uint32_t k, double lo, double hi) {
  if (!slices) return 0.0;
  double sum = 0.0;
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const HarmonicGroupSlice* s = slices[i];
    // A slice without partial k is left out of the divisor too, rather than counted as silent.
    if (!s || partialCount(*s) <= k) continue;
    const double total = harmonicSliceTotalAmp(*s, 0);
    // The window tests the whole slice's total, not partial k. A hi of 0 switches off lo as well.
    if (hi != 0.0 && (total < lo || total > hi)) continue;
    sum += s->partials[k].amplitude;
    ++count;
  }
  return count ? sum / count : 0.0;
}

double harmonicGroupSlicesMaxHarmonicMeanAmp(const HarmonicGroupSlice* const* slices, uint32_t n, double lo,
                                             double hi) {
  double best = 0.0;
  for (uint32_t k = 0; k < kTQSliceHarmonics; ++k) best = std::max(best, harmonicSlicesMeanAmp(slices, n, k, lo, hi));
  return best;
}

// Each partial's mean has its own divisor, so this can exceed the mean of the slice totals: {100,
// 50}, {10, 2} and {40} give 50 + 26 = 76, not 202 / 3.
double harmonicGroupSlicesTotalHarmonicMeanAmp(const HarmonicGroupSlice* const* slices, uint32_t n, double lo,
                                               double hi) {
  double sum = 0.0;
  for (uint32_t k = 0; k < kTQSliceHarmonics; ++k) sum += harmonicSlicesMeanAmp(slices, n, k, lo, hi);
  return sum;
}

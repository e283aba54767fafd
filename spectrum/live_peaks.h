// Walking the live peaks of a frequency-table block of the current track:
// the peaks whose amplitude byte (or, for the original lists, original
// amplitude byte) is not 0. A peak whose amplitude was set to 0 by the
// clean-up filters or by cutting away is ignored by every measure of the
// note search, the harmonic analysis and the descriptors.
#pragma once

#include <algorithm>
#include <cstdint>

#include "spectrum/frequency_grid.h"

// f lies inside a peak of frequency `peak` at a divisor: within the peak's
// frequency plus or minus f / divisor.
inline bool TQInsideAt(float f, float peak, float divisor) {
  return peak >= f - f / divisor && peak <= f + f / divisor;
}

// Calls fn(entry) for each live peak of a block of the window (nothing for a
// block outside it). fn may change the entry.
template <typename Fn>
void TQForLivePeaks(uint32_t block, Fn fn, bool original = false) {
  LoudestFrequencies* lf = original ? ftOrigBlock(block) : ftBlock(block);
  if (!lf) return;
  const uint32_t n = std::min(lf->nEntries, kTQMaxPeaksPerBlock);
  for (uint32_t p = 0; p < n; ++p) {
    LoudestFrequencyEntry& e = lf->entries[p];
    if ((original ? e.origAmplitude : e.amplitude) != 0) fn(e);
  }
}

// The block has at least one peak in its list, live or not.
inline bool TQBlockHasPeaks(uint32_t block) {
  const LoudestFrequencies* lf = ftBlock(block);
  return lf && lf->nEntries > 0;
}

// Some live peak of the block lies within f -+ f / divisor.
inline bool TQInsideLivePeak(float f, uint32_t block, float divisor) {
  bool found = false;
  TQForLivePeaks(block, [&](const LoudestFrequencyEntry& e) { found = found || TQInsideAt(f, e.frequency, divisor); });
  return found;
}

// The sum of the live amplitudes of the block within f -+ f / divisor.
inline uint32_t TQLiveAmplitudeAt(float f, uint32_t block, float divisor) {
  uint32_t sum = 0;
  TQForLivePeaks(block, [&](const LoudestFrequencyEntry& e) {
    if (TQInsideAt(f, e.frequency, divisor)) sum += e.amplitude;
  });
  return sum;
}

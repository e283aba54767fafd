// The noise bands of one block beside its slices (see slice_noise.h).
#include "harmonics/slice_noise.h"

#include <algorithm>
#include <cmath>

#include "harmonics/slice_buffer.h"
#include "song/noise_groups.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

// Refreshed at the very start of addHarmonicNoiseFromHiresBuffer, before its null checks, so even
// a call without a spectrum updates it.
float g_TQBackgroundNoiseForHarmonicsAmp = 0.0f;

namespace {

// Marks a claimed bin in work. It is compared exactly, and being negative it stays apart from
// amplitudes of 0 and above.
constexpr double kBlankedBin = -1.0;
constexpr double kTQNoiseBandsFromHz = 600.0;  // bands below carry no noise
constexpr double kAlwaysWidenBelowHz = 1000.0;

}  // namespace

// Copies the search bins to work, blanks those claimed by partials, then averages what is left in
// each band. With a null spectrum, work or noiseBands the bands are left untouched; later exits
// leave them at 0.
void addHarmonicNoiseFromHiresBuffer(const HarmonicGroupsSlice* slices, const double* spectrum, double* work,
                                     float* noiseBands, double floor, const double* noiseRow) {
  g_TQBackgroundNoiseForHarmonicsAmp = amplitudeFromLoudness(g_TQRipCutMonophonic ? 0.002 : 0.001);
  if (!spectrum || !work || !noiseBands) return;
  double step, stepPerHarmonic, base;
  uint32_t harmonics, topBlock, stepCount, minBin, maxBin;
  float lowest, highest;
  initialiseHarmonicGroupSearchParameters(step, stepPerHarmonic, base, harmonics, topBlock, stepCount, lowest, highest,
                                          minBin, maxBin);
  maxBin = std::min(maxBin, gridBlock.nHiresBins);
  std::fill(noiseBands, noiseBands + kTQNoiseBands, 0.0f);
  if (!(step > 0) || minBin >= maxBin) return;
  for (uint32_t b = minBin; b < maxBin; ++b) work[b] = spectrum[b];
  const auto centre = [&](int32_t b) { return (b + 0.5) * step + base; };
  const auto blank = [&](int32_t b, bool widening) {
    if (b < static_cast<int32_t>(minBin) || b >= static_cast<int32_t>(maxBin)) return;
    const double background = std::max(floor, noiseRow ? noiseRow[b] : 0.0);
    // The partial's own bins are blanked unconditionally, the margin bins only under these
    // conditions. The test reads spectrum, not work, so overlapping partials do not influence each
    // other.
    if (!widening || spectrum[b] >= background || centre(b) < kAlwaysWidenBelowHz) work[b] = kBlankedBin;
  };
  for (uint32_t i = 0; slices && i < slices->count && i < kTQMaxSlicesPerBlock; ++i) {
    const HarmonicGroupSlice& s = slices->slices[i];
    for (uint32_t h = 0; h < s.nHarmonics && h < kTQSliceHarmonics; ++h) {
      const TQSlicePartial& p = s.partials[h];
      if (p.startBin < 0 || p.endBin < p.startBin) continue;
      // The start frequency in steps from 0 Hz: bin 100 with a 2 Hz step and a 10 Hz base gives
      // 105, hence a margin of 7 bins. The margin reaches its cap of 12 at 180 steps.
      const int n = static_cast<int>((p.startBin * step + base) / step);
      const int w = std::max(1, std::min(12, n / 15));
      for (int32_t b = p.startBin; b <= p.endBin; ++b) blank(b, false);
      for (int32_t b = p.startBin - w; b < p.startBin; ++b) blank(b, true);
      for (int32_t b = p.endBin + 1; b <= p.endBin + w; ++b) blank(b, true);
    }
  }
  for (int band = 0; band < kTQNoiseBands; ++band) {
    float low, high;
    noiseBandFreqRange(band, &low, &high);
    // Tests the upper edge, so a band that straddles 600 Hz is still measured.
    if (high < kTQNoiseBandsFromHz) continue;
    // The bins whose centres lie in the band.
    const auto first = static_cast<int32_t>(std::ceil((low - base) / step - 0.5));
    // The range is half open: for 600 to 700 Hz with the same step and base it covers bins 295 to
    // 344, centred on 601 to 699 Hz.
    const auto end = static_cast<int32_t>(std::ceil((high - base) / step - 0.5));
    // A band that reaches outside the search bins is left at 0, not averaged over a part.
    if (first >= end || first < static_cast<int32_t>(minBin) || end > static_cast<int32_t>(maxBin)) continue;
    double sum = 0;
    int kept = 0;
    for (int32_t b = first; b < end; ++b)
      if (work[b] != kBlankedBin) sum += work[b], ++kept;
    // Strictly more than half must remain: of 50 bins, 26 give a mean and 25 give 0. This also
    // rules out dividing by zero.
    if (2 * kept > end - first) noiseBands[band] = static_cast<float>(sum / kept);
  }
}

void calcNoiseAmps(double* noiseRow, uint32_t bins) {
  if (noiseRow) std::fill(noiseRow, noiseRow + bins, 0.0);
}

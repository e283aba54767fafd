// A harmonic's block from high-resolution bins (see harmonics/hires_fill.h).
#include "harmonics/hires_fill.h"

#include <algorithm>
#include <cmath>

#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "spectrum/frequency_grid.h"

namespace {
// Reduces a span of spectrum bins to one frequency and one level and stores them as a single block
// of one harmonic. One pass gathers the squared levels and the same squares weighted by bin
// frequency; their ratio gives the frequency, the root of the first sum the amplitude. A null
// group or amplitude buffer, or an index out of range, returns before anything is written.
constexpr double kQuietBin = 0.05;           // bins at or below this level are left out
constexpr double kMinimumLevelPerBin = 0.1;  // summed squares needed per bin of the span
constexpr double kNoPhaseValue = -999999.0;
}  // namespace

void fillHarmonicFromHiresBuffer(HarmonicGroup* group, int harmonic, int32_t blockOffset, uint32_t firstBin,
                                 uint32_t lastBin, const double* amplitudes, const float* frequencyOffsets) {
  if (!group || !amplitudes || harmonic < 0 || harmonic >= group->nHarmonics || lastBin < firstBin) return;
  if (blockOffset < 0 || blockOffset >= harmonicGroupLength(*group)) return;
  auto binFrequency = [&](uint32_t bin) {
    return hiresFreqBlockFreq(bin) + (frequencyOffsets ? frequencyOffsets[bin] : 0.0f);
  };
  double sumSquares = 0.0;
  double weighted = 0.0;
  for (uint32_t bin = firstBin; bin <= lastBin; ++bin) {
    const double a = amplitudes[bin];
    if (a <= kQuietBin) continue;
    sumSquares += a * a;
    weighted += binFrequency(bin) * a * a;
  }
  double frequency = 0.0;
  double amplitude = 0.0;
  // The threshold grows with the span: bins 18 to 24 need more than 0.7, so levels 30 and 40 pass
  // with 2500.
  if (sumSquares > kMinimumLevelPerBin * (lastBin - firstBin + 1)) {
    frequency = weighted / sumSquares;
    amplitude = std::sqrt(sumSquares);
  } else {
    frequency = binFrequency((firstBin + lastBin + 1) / 2);
  }
  const uint8_t multiple = group->harmonics[harmonic] ? group->harmonics[harmonic]->multiple : 0;
  // A lone harmonic may have multiple 0, so the divisor is held at 1 or more.
  if (group->frequency && (group->nHarmonics == 1 || multiple != 0))
    group->frequency[blockOffset] = static_cast<float>(frequency / std::max<int>(1, multiple));
  // The setters take startBlock plus the offset, while the group's own arrays take the offset
  // alone.
  const int32_t block = group->startBlock + blockOffset;
  setHarmonicBlockAmp(group, harmonic, block, amplitude, 0, -1);
  setHarmonicBlockPhase(group, harmonic, block, kNoPhaseValue, 0);
  if (group->centre) group->centre[blockOffset] = 0.0f;
  if (group->stereoPosition) group->stereoPosition[blockOffset] = 0;
}

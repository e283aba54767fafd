// Hi-res bin conversions, loudness scaling and the guarded amplitude store.
#include "pitch/hires_helpers.h"

#include <algorithm>
#include <cmath>

#include "harmonics/slice_queries.h"
#include "song/song_model.h"
#include "spectrum/recognition.h"

// The track's hi-res base frequency is kept in ftBinSpacing, as the
// spectrum's own conversion reads it (spectrum/frequency_grid.cpp).
double hiresFreqBlockFreq_Inlined(uint32_t bin) {
  const TunewrightTrack& t = TQCurrentTrack();
  return (bin + 0.5) * static_cast<double>(t.hiresBinSpacing) + static_cast<double>(t.ftBinSpacing);
}

uint32_t hiresFreqBlockFromFreq_Inlined(double frequency) {
  const TunewrightTrack& t = TQCurrentTrack();
  if (!(t.hiresBinSpacing > 0.0f)) return 0;
  const double v = (frequency - static_cast<double>(t.ftBinSpacing)) / static_cast<double>(t.hiresBinSpacing);
  if (!(v > 0.0)) return 0;
  if (v >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(v);
}

double adjustMagnitudeForEquivalentLoudness_Inlined(double magnitude, float frequency) {
  int64_t i = std::isfinite(frequency) ? static_cast<int64_t>(frequency) : 20;
  i = std::min<int64_t>(i, 14999);
  i = std::max<int64_t>(i, 20);
  return magnitude * equivalentLoudnessRatioTable[i];
}

int closestHarmonicToHarmonic(const HarmonicGroupSlice& slice, uint32_t harmonic, const HarmonicGroupSlice& other) {
  if (other.fundamental == 0.0f) return 0;
  return static_cast<int>(harmonicBlockSliceFreq(slice, harmonic) / other.fundamental - 0.5f);
}

// Helpers over peaks and harmonic inventories (see peak_helpers.h).
#include "spectrum/peak_helpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "song/sample_blocks.h"
#include "spectrum/frequency_grid.h"

namespace {

constexpr uint32_t kMaxAmplitude = 255;

int32_t Count(const TQHarmonicInfo* h) {
  return h ? std::clamp<int32_t>(h->count, 0, static_cast<int32_t>(kTQMaxHarmonicInfo)) : 0;
}

double Sum(const TQHarmonicInfo* h) {
  double s = 0;
  for (int32_t i = 0; i < Count(h); ++i) s += h->amplitude[i];
  return s;
}

// The first harmonic of `in` within half a semitone of f, or -1.
int32_t Match(const TQHarmonicInfo* in, double f) {
  for (int32_t j = 0; j < Count(in); ++j)
    if (std::fabs(in->frequency[j] - f) <= f / halfSemitoneDivisor) return j;
  return -1;
}

}  // namespace

double interpolateValue(const double* xs, const double* ys, uint32_t n, double x, double* error) {
  if (error) *error = 0;
  if (n == 0) return 0;
  std::vector<double> c(ys, ys + n), d(ys, ys + n);
  uint32_t nearest = 0;
  for (uint32_t i = 1; i < n; ++i)
    if (std::fabs(x - xs[i]) < std::fabs(x - xs[nearest])) nearest = i;
  double y = ys[nearest];
  // ns: the column position of the path through the tableau.
  int64_t ns = static_cast<int64_t>(nearest) - 1;
  double dy = 0;
  for (uint32_t m = 1; m < n; ++m) {
    for (uint32_t i = 0; i + m < n; ++i) {
      const double ho = xs[i] - x, hp = xs[i + m] - x;
      const double den = ho - hp;
      if (den == 0) return y;  // two equal xs: no polynomial through them
      const double w = (c[i + 1] - d[i]) / den;
      d[i] = hp * w;
      c[i] = ho * w;
    }
    dy = 2 * (ns + 1) < static_cast<int64_t>(n - m) ? c[ns + 1] : d[ns--];
    y += dy;
  }
  if (error) *error = dy;
  return y;
}

bool perfectPitch(float frequency, float tuning) { return getHalfSemitoneFromFrequency(frequency, tuning) % 2 == 0; }

namespace {

enum class ShiftSide { Up, Down };

void shiftOffPitches(uint32_t block, bool copy, ShiftSide side) {
  const bool up = side == ShiftSide::Up;
  LoudestFrequencies* lf = ftBlock(block);
  if (!lf) return;
  const int n = static_cast<int>(std::min(lf->nEntries, kTQMaxPeaksPerBlock));
  for (int i = 0; i < n; ++i) {
    LoudestFrequencyEntry& p = lf->entries[i];
    if (perfectPitch(p.frequency, g_MiddleATuning)) continue;
    const float reach = p.frequency / halfSemitoneDivisor;
    // The nearest other peak on that side (the list ascends in frequency).
    int j = -1;
    for (int k = up ? i + 1 : i - 1; k >= 0 && k < n && j < 0; k += up ? 1 : -1) {
      const float gap = lf->entries[k].frequency - p.frequency;
      if (up ? gap > 0 : gap < 0) {
        if (std::fabs(gap) <= reach)
          j = k;
        else
          break;
      }
    }
    if (j < 0) continue;
    LoudestFrequencyEntry& q = lf->entries[j];
    q.amplitude = static_cast<uint8_t>(std::min<uint32_t>(kMaxAmplitude, q.amplitude + p.amplitude));
    p.amplitude = 0;
    if (copy) {
      q.origAmplitude = q.amplitude;
      p.origAmplitude = p.amplitude;
    }
  }
}

}  // namespace

void shiftOffPitchesUp(uint32_t block, bool copy) { shiftOffPitches(block, copy, ShiftSide::Up); }
void shiftOffPitchesDown(uint32_t block, bool copy) { shiftOffPitches(block, copy, ShiftSide::Down); }

float harmonicChange(const TQHarmonicInfo* before, const TQHarmonicInfo* after, float* relativeChange) {
  const double A = Sum(before), B = Sum(after);
  if (relativeChange) *relativeChange = A > 0 ? static_cast<float>((B - A) / A) : 0.0f;
  if (A + B == 0) return 0.0f;
  double gained = 0, lost = 0;
  // Each harmonic before against its match after: what it lost or gained.
  for (int32_t i = 0; i < Count(before); ++i) {
    const int32_t j = Match(after, before->frequency[i]);
    const double a = before->amplitude[i], b = j < 0 ? 0.0 : after->amplitude[j];
    (b < a ? lost : gained) += std::fabs(b - a);
  }
  // The harmonics after without a match before are all gained.
  for (int32_t j = 0; j < Count(after); ++j)
    if (Match(before, after->frequency[j]) < 0) gained += after->amplitude[j];
  return static_cast<float>((gained + lost) / (A + B));
}

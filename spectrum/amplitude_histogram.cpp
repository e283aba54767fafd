// Display-spectrum measures (see amplitude_histogram.h).
#include "spectrum/amplitude_histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "song/song_model.h"
#include "spectrum/display_spectrum.h"
#include "spectrum/raw_samples.h"

// Turns the shared display spectrum into two numbers per column, a scaled total and a ratio of
// high to low energy, and also fits straight lines independently of it. createAmplitudeHistogram
// takes a split frequency from getHarmonicFrequency about every 20 ms, sums each column on either
// side of it, and rescales the totals once the loudest is known. The spectrum must therefore be
// filled first. Both result arrays are globals that grow but do not shrink, so entries past the
// current column count are stale.
double* g_TotalMagnitude = nullptr;
double* g_TopHarmonicsRatio = nullptr;
uint32_t g_TQnHistogramColumns = 0;
double g_TotalAmpMaxValue = 1.0;
float g_TQTotMagIgnoreSpikesThreshold = 0.6666667f;

namespace {

uint32_t Value(uint32_t column, uint32_t bin) {
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  return s.columns[static_cast<std::size_t>(column) * s.height + bin];
}

double ColumnSeconds() {
  // The track's rate serves when the raw samples carry none. With neither, the result is 0, so
  // callers test it before dividing.
  const uint32_t rate = g_TQRawSamples.format.samplesPerSec ? g_TQRawSamples.format.samplesPerSec
                                                            : TQCurrentTrack().waveFormat.samplesPerSec;
  return rate ? static_cast<double>(g_TQDisplaySpectrum.step) / rate : 0.0;
}

}  // namespace

float secsFromFFTBlock(uint32_t column) {
  const uint32_t rate = TQCurrentTrack().waveFormat.samplesPerSec;
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  return rate ? static_cast<float>((static_cast<double>(column) * s.step + s.firstSample) / rate) : 0.0f;
}

// Finds where the given number of peaks, counted from 100 Hz up, has ended, looking at columns
// within about 20 ms. A peak starts at the first bin reaching 20% of the loudest value and stops
// where every sampled column is under half its maximum. With bins of 10.77 Hz and one peak in bin
// 17, the stop is bin 18 and the result 19 x 10.77 + 40, about 245 Hz. Without a usable peak the
// spectrum's full width is returned.
float getHarmonicFrequency(uint32_t column, uint32_t peaks) {
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  const float all = s.height * s.binWidth;
  const double d = ColumnSeconds();
  if (!s.columns || s.nColumns == 0 || d <= 0 || !(s.binWidth > 0)) return all;
  const uint32_t half = std::max<uint32_t>(1, static_cast<uint32_t>(0.02 / d));
  const uint32_t stride = std::max<uint32_t>(1, static_cast<uint32_t>(0.005 / d));
  const uint32_t lo = column > half ? column - half : 0, hi = std::min(s.nColumns, column + half);
  const uint32_t w = static_cast<uint32_t>(75 / s.binWidth), start = static_cast<uint32_t>(100 / s.binWidth);
  uint32_t top = 0;
  for (uint32_t c = lo; c < hi; c += stride)
    for (uint32_t j = 3; j < s.height; ++j) top = std::max(top, Value(c, j));
  // Widened to 64 bits because top x 20 can exceed 32 bits.
  const uint64_t threshold = static_cast<uint64_t>(top) * 20 / 100;
  const uint32_t last = s.height > w ? s.height - w : 0;
  uint32_t stop = 0;
  for (uint32_t p = 0; p < peaks; ++p) {
    uint32_t bin = p == 0 ? start : stop + w;
    if (bin >= last) return all;
    for (; bin < s.height; ++bin) {
      bool reach = false;
      for (uint32_t c = lo; c < hi && !reach; c += stride) reach = Value(c, bin) >= threshold;
      if (reach) break;
    }
    if (bin >= last || (bin + 1) * s.binWidth >= 4000.0f) return all;
    uint32_t m = 0;
    for (uint32_t j = bin; j < bin + w && j < s.height; ++j)
      for (uint32_t c = lo; c < hi; c += stride) m = std::max(m, Value(c, j));
    stop = s.height;
    for (uint32_t j = bin; j < s.height; ++j) {
      bool below = true;
      for (uint32_t c = lo; c < hi && below; c += stride) below = Value(c, j) < m / 2;
      if (below) {
        stop = j;
        break;
      }
    }
  }
  return stop < s.height ? (stop + 1) * s.binWidth + 40.0f : all;
}

bool createAmplitudeHistogram() {
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  const uint32_t n = s.nColumns;
  if (n > g_TQnHistogramColumns) {
    void* t = std::realloc(g_TotalMagnitude, n * sizeof(double));
    if (!t) return false;
    g_TotalMagnitude = static_cast<double*>(t);
    void* r = std::realloc(g_TopHarmonicsRatio, n * sizeof(double));
    if (!r) return false;
    g_TopHarmonicsRatio = static_cast<double*>(r);
    // The capacity is raised only after both arrays have grown, so a failed second realloc makes
    // the next call try again.
    g_TQnHistogramColumns = n;
  }
  const double d = ColumnSeconds();
  const uint32_t every = d > 0 ? static_cast<uint32_t>(0.02 / d) : 1;
  float hf = 0;
  uint32_t estimatedAt = 0;
  double max = 0;
  for (uint32_t c = 0; c < n; ++c) {
    if (c == 0 || c > estimatedAt + every) {
      hf = getHarmonicFrequency(c, 1);
      estimatedAt = c;
    }
    // When no harmonic was found, hf is the full width, so every bin counts as below and the ratio
    // is 0.
    const double limit = std::max(2.0 * hf, 3000.0);
    double total = 0, below = 0, above = 0;
    for (uint32_t j = 3; j < s.height; ++j) {
      const double v = Value(c, j);
      total += v;
      ((j + 1) * s.binWidth < limit ? below : above) += v;
    }
    double ratio = s.height < 4 ? 0.0 : below != 0 ? above / below : above;
    if (hf > 524.0f) ratio /= hf / 524.0;
    g_TotalMagnitude[c] = total;
    g_TopHarmonicsRatio[c] = ratio;
    max = std::max(max, total);
  }
  if (max == 0) {
    std::fill(g_TotalMagnitude, g_TotalMagnitude + n, 0.0);
    std::fill(g_TopHarmonicsRatio, g_TopHarmonicsRatio + n, 0.0);
    return true;
  }
  double scale = 1 / max;
  if (g_TQTotMagIgnoreSpikesThreshold < 1.0f) {
    int counts[16] = {0};
    // Sorts the totals into 16 level buckets and scales by the highest of the fullest ones, so
    // that a few loud columns do not set the scale. At 0.6666667 ten buckets are taken, so the
    // level lies between 9/16 and 15/16 of the maximum; louder columns are capped below.
    for (uint32_t c = 0; c < n; ++c) ++counts[std::min(15, static_cast<int>(15 * g_TotalMagnitude[c] / max))];
    int order[16];
    for (int i = 0; i < 16; ++i) order[i] = i;
    std::stable_sort(order, order + 16, [&](int a, int b) { return counts[a] > counts[b]; });
    int highest = 0;
    for (int i = 0; i < static_cast<int>(16 * g_TQTotMagIgnoreSpikesThreshold); ++i)
      highest = std::max(highest, order[i]);
    const double level = max * 0.0625 * highest;
    scale = level > 0 ? 1 / level : 0;
  }
  for (uint32_t c = 0; c < n; ++c) {
    const double total = std::min(scale * g_TotalMagnitude[c], g_TotalAmpMaxValue);
    g_TotalMagnitude[c] = total;
    // Fades the ratio of quiet columns, where it means little: a total of 0.1 halves it.
    if (total / g_TotalAmpMaxValue < 0.2) g_TopHarmonicsRatio[c] *= total / 0.2;
  }
  return true;
}

double yequals(double slope, double x, double intercept) { return slope * x + intercept; }

void getAmplitudeGradientAndDeviation(const double* x, const double* y, uint32_t n, double& slope, double& intercept,
                                      double& deviation) {
  slope = intercept = deviation = 0;
  n = std::min<uint32_t>(n, 1024);
  if (n == 0) return;
  // Moving the origin to the values nearest zero and halving keeps the sums small. The slope is
  // unaffected, and the intercept undoes both steps. For x 1..4 and y 3..9, den is 5, the slope 10
  // / 5 = 2 and the intercept 0 + (3 - 2) = 1.
  double xs = 65536, ys = 65536;
  for (uint32_t i = 0; i < n; ++i) {
    if (std::fabs(x[i]) < std::fabs(xs)) xs = x[i];
    if (std::fabs(y[i]) < std::fabs(ys)) ys = y[i];
  }
  double sx = 0, sy = 0, sxy = 0, sxx = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const double a = (x[i] - xs) / 2, b = (y[i] - ys) / 2;
    sx += a, sy += b, sxy += a * b, sxx += a * a;
  }
  const double den = n * sxx - sx * sx;
  // A single point or equal x values define no slope, so all three results stay 0.
  if (den == 0) return;
  slope = (n * sxy - sx * sy) / den;
  intercept = 2 * (sy * sxx - sxy * sx) / den + (ys - xs * slope);
  for (uint32_t i = 0; i < n; ++i) deviation += std::fabs(yequals(slope, x[i], intercept) - y[i]);
  deviation /= n;
}

// Harmonic probabilities and frequency-balanced amplitude tables (see
// probability_tables.h). The track's hi-res base frequency is kept in its
// ftBinSpacing field, as the spectrum's own conversions read it.
#include "pitch/probability_tables.h"

#include <algorithm>
#include <cmath>

#include "pitch/explicit_quicksort.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

// Reads a block's hi-res spectrum by linear interpolation and limits the value at a harmonic
// position by the values one and two harmonic spacings away. Bin count, spacing and base come from
// the global grid and the current track, so both must be set before a call. For whole tables, one
// function fills the amplitudes of a fundamental's harmonics and another turns them into
// probabilities, kept in one row of bins per harmonic. The remaining functions temper peak
// amplitudes, expand compressed rows, share bins among harmonics and sort records.
constexpr double kBinCentreBias = 0.4999;      // bins: interpolation is centred on the bins
constexpr float kRipCutKeep = 0.9f;            // rip-cut: a standing value keeps this much
constexpr double kTableStopRatio = 1.0 / 512;  // of the reference: the table ends there
constexpr double kSpikeRatio = 1.8;            // above both neighbours: a spike
constexpr double kSpikeKeep = 0.8;
constexpr double kPeriodSixRatio = 2.5;
constexpr int kPeriodSix = 6;
constexpr double kSkipTolerance = 0.0001;
constexpr double kProportionFloor = 0.0625;  // of the bin's value, for upper harmonics

uint32_t nBins() { return gridBlock.nHiresBins; }
double step() { return TQCurrentTrack().hiresBinSpacing; }
double base() { return TQCurrentTrack().ftBinSpacing; }

// Linear interpolation of values(i) at frequency f.
template <typename Read>
double interpolate(double f, Read read) {
  if (!(step() > 0)) return 0;
  // With step 2 and base 10, bin 10 is centred on 31 Hz, and 31 Hz gives x = 10.5 - 0.4999 =
  // 10.0001: nearly all of bin 10 and a trace of bin 11.
  const double x = (f - base()) / step() - kBinCentreBias;
  if (!(x >= 0)) return 0;
  const double whole = std::floor(x);
  if (whole >= nBins()) return 0;
  const uint32_t i = static_cast<uint32_t>(whole);
  const double g = x - whole;
  double v = 0;
  if (i < nBins()) v += (1 - g) * read(i);
  if (i + 1 < nBins()) v += g * read(i + 1);
  return v;
}

// Both modes leave a value at or below M alone. Above it, the normal mode cuts to M, while rip-cut
// takes off at most a tenth and does not go below M: against M = 200, 1000 becomes 900 and 210
// becomes 200.
float judged(double a, double M) {
  if (g_TQRipCutMonophonic) return static_cast<float>(a > M ? std::max(kRipCutKeep * a, M) : a);
  return static_cast<float>(std::min(a, M));
}

}  // namespace

double freqBalancedAmplitude(const double* spectrum, double f) {
  if (!spectrum) return 0;
  return interpolate(f, [&](uint32_t i) { return spectrum[i]; });
}

double freqBalancedAmplitudeUsed(const double* table, double f, int h) {
  if (!table || h < 0) return 0;
  return freqBalancedAmplitude(table + static_cast<size_t>(h) * nBins(), f);
}

double complexBufferSliceAfterUse(const double* buffer, const double*, const uint32_t*, uint32_t index, int, double) {
  return buffer[index];
}

double freqBalancedAmplitudeAfterUse(const double* buffer, const double* probabilities, const uint32_t* best, double f,
                                     int harmonic, double first) {
  if (!buffer) return 0;
  return interpolate(
      f, [&](uint32_t i) { return complexBufferSliceAfterUse(buffer, probabilities, best, i, harmonic, first); });
}

float calcHarmonicProbability(const double* spectrum, float f0, int k) {
  const double c = (k + 1) * static_cast<double>(f0);
  const double a = freqBalancedAmplitude(spectrum, c);
  if (k == 0) return static_cast<float>(a);
  double L = (k <= 1 ? 1.0 : 2.0) * freqBalancedAmplitude(spectrum, c - f0);
  // For k = 3 with 300 one spacing below and 100 two below, L = min(2 x 300, 2 x 100) = 200, so
  // one weak neighbour is enough to lower the bound.
  if (k > 1) L = std::min(L, (k <= 2 ? 1.5 : 2.0) * freqBalancedAmplitude(spectrum, c - 2.0 * f0));
  double U = 0;
  if (k <= 46 && gMaximumFrequency > c + f0) {
    U = freqBalancedAmplitude(spectrum, c + f0);
    // The second upper neighbour can only lower U, which matters only while U is above L, since
    // the larger of the two becomes the bound.
    if (k <= 45 && L < U && gMaximumFrequency > c + 2.0 * f0)
      U = std::min(U, freqBalancedAmplitude(spectrum, c + 2.0 * f0));
  }
  return judged(a, std::max(L, U));
}

float calcWfreqHarmonicProbability(const double* spectrum, uint16_t bin, float f0, int k) {
  if (!spectrum || bin >= nBins()) return 0.0f;
  const double a = spectrum[bin];
  if (k == 0) return static_cast<float>(a);
  // Here the value is the bin's own, not interpolated; the neighbours are taken around the bin's
  // frequency without weights, and the second neighbours count only from k = 5.
  const double c = hiresFreqBlockFreq(bin);
  double L = freqBalancedAmplitude(spectrum, c - f0);
  if (k > 4) L = std::min(L, freqBalancedAmplitude(spectrum, c - 2.0 * f0));
  double U = 0;
  if (k <= 46 && gMaximumFrequency > c + f0) {
    U = freqBalancedAmplitude(spectrum, c + f0);
    if (k > 4 && k < 46 && L < U && gMaximumFrequency > c + 2.0 * f0)
      U = std::min(U, freqBalancedAmplitude(spectrum, c + 2.0 * f0));
  }
  return judged(a, std::max(L, U));
}

double getHarmonicProbabilityFromTable(const double* table, int k, int n) {
  const double v = table[k];
  if (k == 0) return v;
  double lower = table[k - 1];
  if (k > 1) lower = std::min(lower, table[k - 2]);
  double upper = 0;
  if (k < n - 1) upper = table[k + 1];
  if (k < n - 2) upper = std::min(upper, table[k + 2]);
  return std::min(v, std::max(lower, upper));
}

void createFreqBalancedAmplitudeAfterUseTable(const double* buffer, const double* probabilities, const uint32_t* best,
                                              double* out, double f0, uint32_t count, float fMax, double ref) {
  // Entries past the point where the loop stops must read 0, which
  // setHarmonicProbabilitiesFromTable takes as the end of the harmonics.
  for (uint32_t i = 0; i < count; ++i) out[i] = 0;
  for (uint32_t i = 1; i <= count; ++i) {
    const double f = i * f0;
    if (!(f < gMaximumFrequency) || !(f < fMax)) break;
    const double first = i == 1 ? -1.0 : out[0];
    out[i - 1] = freqBalancedAmplitudeAfterUse(buffer, probabilities, best, f, static_cast<int>(i - 1), first);
    // The weak value itself stays in the table: with ref = 512 the limit is 1, so a 0.5 is kept
    // and the harmonics after it stay 0.
    if (out[i - 1] < ref * kTableStopRatio) break;
  }
}

void setHarmonicProbabilitiesFromTable(double* table, uint32_t* best, const double* values, double f0, uint32_t count) {
  if (count == 0 || values[0] == 0 || !(step() > 0)) return;
  for (uint32_t h = 0; h < count; ++h) {
    if (values[h] == 0) break;
    const double p = getHarmonicProbabilityFromTable(values, static_cast<int>(h), static_cast<int>(count));
    const double at = (f0 * (h + 1) - base()) / step();
    if (!(at >= 0) || at >= nBins()) continue;  // off the spectrum
    const uint32_t bin = static_cast<uint32_t>(at);
    double& entry = table[static_cast<size_t>(h) * nBins() + bin];
    // Entries only rise, so calls for several fundamentals build up a maximum per harmonic and
    // bin. best keeps the highest harmonic number that raised a bin, not the one with the largest
    // probability.
    if (p > entry) {
      entry = p;
      best[bin] = std::max(best[bin], h + 1);
    }
  }
}

double calcAmpsToUseFromHarmonicTable(TQHarmonicPeakTable* table, uint32_t count) {
  if (!table || count == 0 || table[0].amplitude < 0) return 0;
  uint32_t n = 0;
  double a[kTQPeakHarmonics];
  while (n < count && n < static_cast<uint32_t>(kTQPeakHarmonics) && table[n].amplitude >= 0) {
    // The comparisons below use these untouched copies, so tempering one harmonic does not alter
    // how its neighbours are judged.
    a[n] = table[n].amplitude;
    table[n].amplitude = 0;
    ++n;
  }
  auto at = [&](uint32_t i) { return i < n ? a[i] : 0.0; };
  const bool periodSix = n > 5 && a[5] > kPeriodSixRatio * a[4] && a[5] > kPeriodSixRatio * at(6);
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    double v = a[i];
    const uint32_t phase = i % kPeriodSix;
    // Harmonics 2 to 4 of each six are halved, and this branch comes first, so a spike among them
    // is not reduced again by 0.8.
    if (periodSix && phase >= 1 && phase <= 3) {
      v /= 2;
    } else if (i >= 1 && a[i] >= kSpikeRatio * a[i - 1] && (i + 1 == n || a[i] >= kSpikeRatio * a[i + 1])) {
      v *= kSpikeKeep;
    }
    table[i].amplitude = v;
    sum += v;
  }
  return sum;
}

double harmonicPeakAmplitudeAvailable(const TQHarmonicPeaks& peak, int i) {
  const int n = std::min<int>(peak.nHarmonics, kTQPeakHarmonics);
  double left = peak.amplitude;
  for (int j = i + 1; j < n; ++j) left -= peak.harmonicAmplitude[j];
  return std::max(0.0, left);
}

uint32_t uwfreqFilterMargin(double a, uint32_t count) {
  const uint32_t scaled = static_cast<uint32_t>(std::max(0.0, a / semitoneDivisor + 0.5));
  return std::max(2 * count, std::min(8 * count, scaled));
}

void decompressAmpSlice(int32_t row, double* out) {
  const uint32_t n = nBins();
  for (uint32_t i = 0; i < n; ++i) out[i] = 0;
  const TunewrightTrack& t = TQCurrentTrack();
  if (!t.ampRows || row < 0 || static_cast<uint32_t>(row) >= t.nAmpRows) return;
  const TQCompressedAmpRow& r = t.ampRows[row];
  uint64_t bin = 0;
  for (uint32_t i = 0; i < r.length && bin < n; ++i) {
    const double v = r.values[i];
    // A negative value is a run of empty bins: -3 becomes -3.0001, is truncated to -3 and skips
    // three bins. The tolerance keeps a run stored slightly short, such as -2.99995, from losing a
    // bin.
    if (v >= 0)
      out[bin++] = v;
    else
      bin += static_cast<uint64_t>(-static_cast<int64_t>(v - kSkipTolerance));
  }
}

void calculateHarmonicAmplitudeProportions(float* proportions, const double* spectrum, uint8_t* counts, int k,
                                           uint32_t first, uint32_t last, float f0) {
  if (last < first || k < 0 || k >= kTQPeakHarmonics) return;
  last = std::min(last, nBins() - 1);
  // With no bins, nBins() - 1 wraps round to a huge number, and the second condition is what ends
  // the loop.
  for (uint32_t bin = first; bin <= last && bin < nBins(); ++bin) {
    // An upper harmonic without support from its neighbours still gets a sixteenth of the bin, so
    // 800 leaves it 50 and not 0.
    const double v =
        k > 0 ? std::max(spectrum[bin] * kProportionFloor,
                         static_cast<double>(calcWfreqHarmonicProbability(spectrum, static_cast<uint16_t>(bin), f0, k)))
              : spectrum[bin];
    proportions[static_cast<size_t>(bin) * kTQPeakHarmonics + k] = static_cast<float>(v);
    counts[bin]++;
  }
}

void normaliseHarmonicAmplitudeProportions(float* proportions, const double* values) {
  for (uint32_t bin = 0; bin < nBins(); ++bin) {
    float* p = proportions + static_cast<size_t>(bin) * kTQPeakHarmonics;
    double s = 0;
    for (int k = 0; k < kTQPeakHarmonics; ++k) s += p[k];
    // Run this after the last share is in: shares of 300 and 100 with a value of 60 become 45 and
    // 15. A bin without shares is left as it is.
    if (!(s > 0)) continue;
    for (int k = 0; k < kTQPeakHarmonics; ++k) p[k] = static_cast<float>(p[k] * values[bin] / s);
  }
}

int getGroupFromTrack(const HarmonicGroupsSlice& record, uint8_t track) {
  for (int i = 0; i < record.count && i < static_cast<int>(kTQMaxSlicesPerBlock); ++i)
    if (record.slices[i].trackId == track) return i;
  return -1;
}

bool sortPeakAmplitudesIntoFreqOrder(TQHarmonicPeaks* peaks, uint32_t n) {
  return TQExplicitStackQuicksort(peaks, n, [](const TQHarmonicPeaks& a, const TQHarmonicPeaks& b) {
    return a.centreFrequency < b.centreFrequency;
  });
}

// The key is harmonicScore, not amplitude. Sorting does not renumber peak indices such as those in
// harmonicPeak, so indices taken earlier may point at other records afterwards.
bool sortPeakAmplitudesIntoAmpOrder(TQHarmonicPeaks* peaks, uint32_t n) {
  return TQExplicitStackQuicksort(
      peaks, n, [](const TQHarmonicPeaks& a, const TQHarmonicPeaks& b) { return a.harmonicScore > b.harmonicScore; });
}

bool sortMultipleTestAmplitudesIntoOrder(TQMultipleTestScore* scores, uint32_t n) {
  return TQExplicitStackQuicksort(
      scores, n, [](const TQMultipleTestScore& a, const TQMultipleTestScore& b) { return a.score > b.score; });
}

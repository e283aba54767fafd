// Timbre characteristics of slices and groups, their summaries and
// distances, the ranking of groups against the training store, and the
// instrument-type lookups in that store.
#include "instruments/characteristics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "harmonics/slice_buffer.h"
#include "harmonics/slice_queries.h"
#include "instruments/mel_filters.h"
#include "instruments/training_report.h"
#include "runtime/errors.h"
#include "song/harmonic_group.h"
#include "song/instrument_description.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/recognition.h"

// Seconds, turned into a slice count anew on each call of TQTemporalCharacteristicSlices, so a
// change takes effect with the next measurement.
double g_TQTemporalCharacteristicTimeRegion = 0.05;
// One more than the highest id handed out: ids 1 and 2 in use give 3, and no chains give 0.
uint32_t g_TQNHarmonicGroupTracks = 0;
uint32_t g_TQSpeedOptimisation = 0;

namespace {

// The flux look-back counts in this fixed slice length, whereas calcAttack asks
// sampleBlockDuration for the real one.
constexpr double kFluxBlockTime = 0.00581;  // s per slice the flux look-back assumes
constexpr int kCepstralCoefficients = 13;
// Ids run from 1 to this value; 0 is never given out.
constexpr int kMaxTrackIds = 127;
constexpr int kRankedGroups = 32;
// Without odd harmonics the odd/even measure is a plain energy instead of a ratio and could grow
// without limit, so it is held here.
constexpr float kOddEvenCap = 256;
// Upper edges of the 24 critical bands, Hz.
constexpr double kBarkEdges[24] = {100,  200,  300,  400,  510,  630,  770,  920,  1080, 1270, 1480,  1720,
                                   2000, 2320, 2700, 3150, 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

// The order is a storage format: characteristic k sits at timbre[2k] and timbre[2k + 1] of a slice
// and in row k of pairs29. The 13 cepstral coefficients take 13 to 25, which is why kOddEven
// restarts at 26. kShape (29) lies past the arrays of 29 entries and must not index them; only the
// group mean accepts it.
enum : int {
  kCentroid = 0, kSlope, kSpread, kSkewness, kKurtosis, kRollOff, kTristimulus1, kTristimulus2, kTristimulus3,
  kDeviation, kDecrease, kSharpness, kBarkSpread, kCepstrum1, kOddEven = 26, kIrregularity, kFlux, kShape
};

// A multiple of 0 marks an empty slot, which may still hold an amplitude, so sums over the slots
// have to ask this first.
bool used(const TQBlockHarmonics& h, int i) { return h.m[i] != 0; }

double total(const TQBlockHarmonics& h) {
  double A = 0;
  for (int i = 0; i < h.n; ++i)
    if (used(h, i)) A += h.a[i];
  return A;
}

// The measures are worked out in double and narrowed to float only here.
void setPair(InstrumentCharacteristic* out, int k, double value, double second) {
  out[k].value = static_cast<float>(value);
  out[k].second = static_cast<float>(second);
}

void setPair(InstrumentCharacteristic* out, int k, double value) { setPair(out, k, value, value); }

// (x - F) / (8F - F): a frequency measured in the fundamental's octaves of
// its first eight harmonics.
double aboveFundamental(double x, double F) { return F > 0 ? (x - F) / (8 * F - F) : 0; }

// The Bark loudness of each critical band (index 1 .. 24), N their sum.
void barkLoudness(const TQBlockHarmonics& h, double Nk[25], double& N) {
  // Bands count from 1, so Nk[0] stays 0 and the array needs 25 entries.
  std::fill(Nk, Nk + 25, 0.0);
  for (int i = 0; i < h.n; ++i) {
    // A frequency at or above the last edge would yield band 25, one past the end of Nk.
    if (!used(h, i) || h.f[i] >= kBarkEdges[23]) continue;
    // upper_bound finds the first edge above the frequency, so a frequency on an edge belongs to
    // the higher band: 99 Hz falls in band 1, 100 Hz in band 2.
    const int k = static_cast<int>(std::upper_bound(kBarkEdges, kBarkEdges + 24, h.f[i]) - kBarkEdges) + 1;
    Nk[k] += adjustMagnitudeForEquivalentLoudness(h.a[i], static_cast<float>(h.f[i]));
  }
  N = 0;
  for (int k = 1; k <= 24; ++k) N += Nk[k];
}

void writeToSlice(HarmonicGroupSlice& slice, const InstrumentCharacteristic* c, int k) {
  slice.timbre[2 * k] = c[k].value;
  slice.timbre[2 * k + 1] = c[k].second;
}

float sliceValue(const HarmonicGroupSlice* slice, int k) { return slice ? slice->timbre[2 * k] : 0.0f; }

// Gathers a weighted mean and standard deviation in one pass without keeping the values. Adding 1
// and 3 with weight 1 gives sum 4, squares 10 and weights 2, hence mean 2 and deviation sqrt(5 -
// 4) = 1. Without any weight both results are 0.
struct Weighted {
  double sum = 0, weights = 0, squares = 0;
  void add(double x, double w) { sum += x * w, squares += x * x * w, weights += w; }
  double mean() const { return weights > 0 ? sum / weights : 0; }
  double deviation() const {
    if (!(weights > 0)) return 0;
    const double m = mean();
    // Rounding can push the variance of nearly equal values just below 0, where the square root
    // would give NaN.
    return std::sqrt(std::max(0.0, squares / weights - m * m));
  }
};

// The range of typical loudness: mean - 0.5 sd to mean + 1.5 sd.
void typicalRange(const std::vector<double>& totals, double& lo, double& hi) {
  // Each total counts once, whatever its size. Totals of 100 and 300 have mean 200 and deviation
  // 100, so the range is 150 to 350.
  Weighted w;
  for (double t : totals) w.add(t, 1);
  lo = w.mean() - 0.5 * w.deviation();
  hi = w.mean() + 1.5 * w.deviation();
}

}  // namespace

// ---- Measures of one block ----

TQBlockHarmonics TQSliceHarmonics(const HarmonicGroupSlice& slice) {
  TQBlockHarmonics h{};
  // The arrays hold kTQMeasuredHarmonics slots, so higher harmonics are dropped before anything is
  // copied.
  h.n = std::min<int>(slice.nHarmonics, kTQMeasuredHarmonics);
  h.F = slice.fundamental;
  for (int i = 0; i < h.n; ++i) {
    h.m[i] = slice.partials[i].harmonicNumber;
    h.f[i] = harmonicBlockSliceFreq(slice, static_cast<uint32_t>(i));
    h.a[i] = harmonicBlockSliceAmp(slice, static_cast<uint32_t>(i));
  }
  return h;
}

// Gives the same form as TQSliceHarmonics, but read from a group. A missing group or a block
// outside [startBlock, endBlock) gives n = 0, which the measures treat as silence. A ratio is
// rounded and kept within 1 to 255, because 0 would turn the harmonic into an empty slot.
TQBlockHarmonics TQGroupBlockHarmonics(const HarmonicGroup* group, int32_t block) {
  TQBlockHarmonics h{};
  if (!group || block < group->startBlock || block >= group->endBlock) return h;
  h.n = std::min<int>(group->nHarmonics, kTQMeasuredHarmonics);
  for (int i = 0; i < h.n; ++i) {
    const HarmonicMultiple* m = group->harmonics[i];
    // The slot stays empty instead of being closed up, so slot i means the same harmonic in every
    // block, as the flux comparison requires.
    if (!m) continue;
    // A harmonic that follows a ratio counts as the nearest multiple.
    h.m[i] = m->multiple ? m->multiple
                         : static_cast<uint8_t>(std::clamp(std::lround(m->ratio), 1L, 255L));
    h.f[i] = harmonicBlockFreq(group, i, block);
    h.a[i] = harmonicBlockAmp(group, i, block, 0);
  }
  // The frequency array starts at the group's first block, hence the offset. Without it the first
  // harmonic stands in for the fundamental.
  h.F = group->frequency ? group->frequency[block - group->startBlock] : h.f[0];
  return h;
}

// Computes the measures one after another from the same slots. The total amplitude A and the
// centroid C come first because later measures divide by A or take distances from C. Where a
// divisor would be 0, the measure falls back to 0, so silence gives no NaN.
void calcCharacteristicsOfHarmonics(const TQBlockHarmonics& h, InstrumentCharacteristic out[kTQSliceCharacteristicCount]) {
  std::fill(out, out + kTQSliceCharacteristicCount, InstrumentCharacteristic{0, 0});
  const double A = total(h);
  double sf = 0, sff = 0, sfa = 0;
  for (int i = 0; i < h.n; ++i)
    if (used(h, i)) sf += h.f[i], sff += h.f[i] * h.f[i], sfa += h.f[i] * h.a[i];
  const double C = A > 0 ? sfa / A : 0;
  // The compared value is relative to the fundamental, the second form is in Hz. Four equal
  // harmonics on 100 Hz have C = 250, so the value is 150 / 700 = 0.214.
  setPair(out, kCentroid, A > 0 ? aboveFundamental(C, h.F) : 0, C);

  const double n = h.n;
  const double slopeDenominator = n * sff - sf * sf;
  // Least-squares slope of amplitude over frequency, divided by A so that loudness drops out.
  // Amplitudes 100 and 50 at 100 and 200 Hz give -5000 / 10000 / 150 = -0.0033. A single harmonic
  // has a denominator of 0 and is given slope 0.
  const double s = A > 0 && sf > 0 && sff > 0 && slopeDenominator != 0 ? (n * sfa - A * sf) / slopeDenominator / A : 0;
  // The arctangent brings the slope into -1 to 1 and the sign is turned, so a spectrum that falls
  // with frequency has a positive value.
  setPair(out, kSlope, std::atan(s) / (-M_PI / 2), s);

  const double f0 = h.n > 0 ? h.f[0] : 0;
  double S = 0, skew = 0, kurt = 0;
  if (A > 0 && f0 > 0) {
    for (int i = 0; i < h.n; ++i) {
      if (!used(h, i)) continue;
      // Distance from the centroid in units of the first slot's frequency, weighted by the share
      // of the total. Four equal harmonics lie at -1.5, -0.5, 0.5 and 1.5, which makes the spread
      // S = 1.25.
      const double d = (h.f[i] - C) / f0, w = h.a[i] / A;
      S += d * d * w, skew += d * d * d * w, kurt += d * d * d * d * w;
    }
  }
  setPair(out, kSpread, S);
  // Dividing by powers of the spread makes skewness and kurtosis independent of the width. A lone
  // harmonic has S = 0, and both are then 0.
  setPair(out, kSkewness, S > 0 ? skew * std::pow(S, -1.5) : 0);
  setPair(out, kKurtosis, S > 0 ? kurt * std::pow(S, -2.0) : 0);

  double R = 0, running = 0;
  for (int i = 0; i < h.n; ++i) {
    if (!used(h, i)) continue;
    running += h.a[i];
    R = h.f[i];
    // R is the harmonic at which the running sum reaches 95 percent. With four equal amplitudes of
    // 100, the third reaches only 300 of the 380 needed, so the fourth is taken.
    if (running >= 0.95 * A) break;
  }
  // With a total of 0 the loop already stops at the first used slot, so the frequency left in R
  // has to be cleared.
  if (!(A > 0)) R = 0;
  setPair(out, kRollOff, A > 0 ? aboveFundamental(R, h.F) : 0, R);

  // Shares of multiple 1, of 2 to 4 and of 5 upward. They go by the multiple, not the slot, and
  // add up to 1 unless the block is silent.
  double t1 = 0, t2 = 0, t3 = 0;
  for (int i = 0; i < h.n; ++i) {
    if (!used(h, i)) continue;
    (h.m[i] == 1 ? t1 : h.m[i] <= 4 ? t2 : t3) += h.a[i];
  }
  const double share = A > 0 ? A : 1;
  setPair(out, kTristimulus1, t1 / share);
  setPair(out, kTristimulus2, t2 / share);
  setPair(out, kTristimulus3, t3 / share);

  double deviation = 0, logs = 0;
  for (int i = 0; i < h.n; ++i) {
    if (!used(h, i)) continue;
    // Each harmonic is compared with the mean of itself and its direct neighbours. An empty or
    // absent neighbour drops out of both sum and count, so it does not pull the mean down.
    double around = h.a[i];
    int count = 1;
    if (i > 0 && used(h, i - 1)) around += h.a[i - 1], ++count;
    if (i + 1 < h.n && used(h, i + 1)) around += h.a[i + 1], ++count;
    // Amplitudes below 1 are raised to 1, so that no logarithm is negative or infinite and the
    // divisor below cannot cancel out.
    const double own = std::log10(std::max(h.a[i], 1.0));
    deviation += std::fabs(own - std::log10(std::max(around / count, 1.0)));
    logs += own;
  }
  setPair(out, kDeviation, logs != 0 ? deviation / logs : 0);

  const double a0 = h.n > 0 && used(h, 0) ? h.a[0] : 0;
  double decrease = 0;
  // Amplitude beyond the first slot is needed, since A - a0 is the divisor. Amplitudes 100, 50, 20
  // give (-50 / 1 - 80 / 2) / 70 = -1.29; falling harmonics make the result negative.
  if (A > a0 && h.n > 1) {
    for (int i = 1; i < h.n; ++i)
      if (used(h, i) && h.m[i] > 1) decrease += (h.a[i] - a0) / (h.m[i] - 1);
    decrease /= A - a0;
  }
  setPair(out, kDecrease, decrease);

  double Nk[25], N;
  barkLoudness(h, Nk, N);
  double sharpness = 0, largest = 0;
  for (int k = 1; k <= 24; ++k) {
    // Bands up to 16 weigh equally; above that the factor rises from about 1.21 at band 17 to
    // about 4.0 at band 24, so high bands sharpen the sound more.
    const double g = k <= 16 ? 1.0 : 0.066 * std::exp(0.171 * k);
    sharpness += 0.11 * k * g * Nk[k];
    largest = std::max(largest, Nk[k]);
  }
  setPair(out, kSharpness, N > 0 ? sharpness / N : 0);
  // 0 when one band holds all the loudness, nearer 1 the more it is spread; two equal bands give
  // 0.5 squared = 0.25.
  setPair(out, kBarkSpread, N > 0 ? std::pow((N - largest) / N, 2) : 0);

  const TQMelFilters& mel = TQMelFilters::get();
  double logE[TQMelFilters::kFilters];
  for (int j = 0; j < TQMelFilters::kFilters; ++j) {
    // Starting from 1 makes the logarithm of a filter that catches nothing 0 instead of minus
    // infinity.
    double E = 1;
    for (int i = 0; i < h.n; ++i)
      if (used(h, i)) E += mel.weight(j, h.f[i]) * h.a[i];
    logE[j] = std::log(E);
  }
  // A cosine transform of the log energies. It starts at c = 1, leaving out the constant term,
  // which would merely be their sum.
  for (int c = 1; c <= kCepstralCoefficients; ++c) {
    double sum = 0;
    for (int j = 1; j <= TQMelFilters::kFilters; ++j)
      sum += logE[j - 1] * std::cos(c * M_PI * (j - 0.5) / TQMelFilters::kFilters);
    setPair(out, kCepstrum1 + c - 1, sum);
  }

  double even = 0, odd = 0;
  // Starts at the second slot, so the first harmonic does not count towards the odd energy.
  for (int i = 1; i < h.n; ++i) {
    if (!used(h, i)) continue;
    (h.m[i] % 2 == 0 ? even : odd) += h.a[i] * h.a[i];
  }
  // Fewer than three slots cannot hold both an even and an odd harmonic above the first, so the
  // result is 0. With no odd energy the even energy itself is used.
  const double ratio = h.n < 3 ? 0 : odd > 0 ? even / odd : even;
  setPair(out, kOddEven, std::min<double>(ratio, kOddEvenCap));

  double squares = 0, steps = 0;
  for (int i = 0; i < h.n; ++i)
    if (used(h, i)) squares += h.a[i] * h.a[i];
  for (int i = 1; i < h.n; ++i)
    if (used(h, i)) steps += (h.a[i] - h.a[i - 1]) * (h.a[i] - h.a[i - 1]);
  // Squared steps between neighbouring slots over the total energy: amplitudes 100, 50, 20 give
  // 3400 / 12900 = 0.26.
  setPair(out, kIrregularity, squares > 0 && h.n > 1 ? steps / squares : 0);
}

// One minus the cosine between the two amplitude vectors, so a mere change of loudness gives 0 and
// spectra with nothing in common give 1. Amplitudes (100, 100) against (100, 0) give 1 - 0.707 =
// 0.293. Only harmonics used now are compared. A missing earlier block or a silent first harmonic
// gives 0.
float calcSpectralFlux(const TQBlockHarmonics& now, const TQBlockHarmonics* earlier) {
  if (!earlier || now.n == 0 || !used(now, 0) || now.a[0] == 0) return 0;
  double cross = 0, a2 = 0, b2 = 0;
  for (int i = 0; i < now.n; ++i) {
    if (!used(now, i)) continue;
    // A harmonic that was absent earlier counts as amplitude 0, so its onset raises the flux.
    const double before = i < earlier->n && used(*earlier, i) ? earlier->a[i] : 0;
    cross += now.a[i] * before, a2 += now.a[i] * now.a[i], b2 += before * before;
  }
  if (a2 == 0 || b2 == 0) return 0;
  return static_cast<float>(1 - cross / (std::sqrt(b2) * std::sqrt(a2)));
}

// The cast rounds down: 0.05 / 0.00581 = 8.6 becomes 8.
int TQTemporalCharacteristicSlices() { return static_cast<int>(g_TQTemporalCharacteristicTimeRegion / kFluxBlockTime); }

// ---- Slices and runs of slices ----

void calcSliceCharacteristics(HarmonicGroupSlice& slice) {
  const TQBlockHarmonics h = TQSliceHarmonics(slice);
  InstrumentCharacteristic c[kTQSliceCharacteristicCount];
  calcCharacteristicsOfHarmonics(h, c);
  // Stops before kFlux, because c holds only a 0 there and would overwrite a flux or attack
  // already stored on the slice.
  for (int k = 0; k < kFlux; ++k) writeToSlice(slice, c, k);
  slice.totalAmplitude = static_cast<float>(total(h));
}

void calcSingleSliceCharacteristicsForGroup(HarmonicGroupSlice& slice) {
  const TQBlockHarmonics h = TQSliceHarmonics(slice);
  InstrumentCharacteristic c[kTQSliceCharacteristicCount];
  calcCharacteristicsOfHarmonics(h, c);
  // All measures are computed, but just these four are stored; the slice's other entries keep what
  // they held.
  for (int k : {kCentroid, kSpread, kDeviation, kDecrease}) writeToSlice(slice, c, k);
  slice.totalAmplitude = static_cast<float>(total(h));
}

void calcSingleSliceCharacteristics() {
  if (!g_TQHarmonicGroupsSlice) return;
  for (uint32_t b = 0; b < g_TQHarmonicGroupSliceBufferSize; ++b) {
    HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[b];
    // The second bound keeps a count larger than the array from reading past the slices.
    for (uint32_t i = 0; i < record.count && i < kTQMaxSlicesPerBlock; ++i)
      calcSingleSliceCharacteristicsForGroup(record.slices[i]);
  }
}

// Takes the harmonics straight from the slices, so the other measures need not have run. Slices
// without a counterpart d places earlier, at the start of the run or behind a gap, get flux 0.
void calcTemporalCharacteristics(HarmonicGroupSlice** slices, uint32_t count) {
  const uint32_t d = static_cast<uint32_t>(TQTemporalCharacteristicSlices());
  for (uint32_t i = 0; i < count; ++i) {
    if (!slices[i]) continue;
    float flux = 0;
    // Both are unsigned, so this test has to precede i - d, which would wrap round.
    if (i >= d) {
      const TQBlockHarmonics now = TQSliceHarmonics(*slices[i]);
      if (slices[i - d]) {
        const TQBlockHarmonics earlier = TQSliceHarmonics(*slices[i - d]);
        flux = calcSpectralFlux(now, &earlier);
      }
    }
    slices[i]->timbre[2 * kFlux] = slices[i]->timbre[2 * kFlux + 1] = flux;
  }
}

// Reads totalAmplitude, so the slices must have been measured first. The result goes into the same
// entry as the flux; whichever of the two functions runs last determines what characteristic 28
// means. Every slice of the run receives the same value.
void calcAttack(HarmonicGroupSlice** slices, uint32_t count) {
  const double B = sampleBlockDuration();
  // The number of sample blocks in 0.05 s, or 1 when the block duration is not known.
  const int r = B > 0 ? static_cast<int>(std::lround(0.05 / B)) : 1;
  const int run = static_cast<int>(count);
  // A short run is halved: 6 slices with r = 9 give n = 3 and m = 3. A single slice gives n = 0
  // and therefore attack 0.
  const int n = std::min(run / 2, std::max(1, r));
  const int m = std::min(run - n, std::max(1, r));
  double attack = 0;
  if (n > 0 && m > 0) {
    double loudest = 0, later = 0;
    for (int i = 0; i < n; ++i) loudest = std::max<double>(loudest, slices[i] ? slices[i]->totalAmplitude : 0);
    for (int i = n; i < n + m; ++i) later += slices[i] ? slices[i]->totalAmplitude : 0;
    // Missing slices add 0 but still count in m, which lowers the mean.
    later /= m;
    attack = later > 0 ? loudest / later : 0;
  }
  for (uint32_t i = 0; i < count; ++i)
    if (slices[i]) slices[i]->timbre[2 * kFlux] = slices[i]->timbre[2 * kFlux + 1] = static_cast<float>(attack);
}

// Measured per slice and per group instead.
void calcMultipleSliceCharacteristics(HarmonicGroupSlice**, uint32_t) {}

// Works in passes that build on each other: measure each slice and note its total, add the flux,
// derive the loudness range from the totals, then average the stored values. The slices' own
// timbre entries and totals are overwritten on the way.
void calcCharacteristicsForHarmonicGroupsSlices(HarmonicGroupSlice** slices, uint32_t count,
                                                TQInstrumentDescription* description) {
  if (!description || !slices) return;
  // Missing slices keep a total of 0 here and so widen and lower the range of typical loudness.
  std::vector<double> totals(count, 0.0);
  for (uint32_t i = 0; i < count; ++i)
    if (slices[i]) {
      calcSliceCharacteristics(*slices[i]);
      totals[i] = slices[i]->totalAmplitude;
    }
  calcTemporalCharacteristics(slices, count);
  double lo, hi;
  typicalRange(totals, lo, hi);
  const uint32_t d = static_cast<uint32_t>(TQTemporalCharacteristicSlices());
  for (int k = 0; k < kTQSliceCharacteristicCount; ++k) {
    Weighted w;
    for (uint32_t i = 0; i < count; ++i) {
      // The first d slices have nothing to look back on; their flux of 0 would drag the mean down.
      if (!slices[i] || (k == kFlux && i < d)) continue;
      // hi is 0 only if all totals are 0, and then every weight is 0 as well and the summary is 0.
      if (hi != 0 && (totals[i] < lo || totals[i] > hi)) continue;
      w.add(sliceValue(slices[i], k), totals[i]);
    }
    description->pairs29[k][0] = static_cast<float>(w.mean());
    description->pairs29[k][1] = static_cast<float>(w.deviation());
  }
  // The harmonic shapes use every slice present, also those outside the loudness range.
  double means[kTQMeasuredHarmonics] = {};
  for (uint32_t i = 0; i < count; ++i) {
    if (!slices[i]) continue;
    for (int h = 0; h < std::min<int>(slices[i]->nHarmonics, kTQMeasuredHarmonics); ++h)
      means[h] += harmonicBlockSliceAmp(*slices[i], static_cast<uint32_t>(h));
  }
  double sum = 0, largest = 0;
  for (double& m : means) {
    // Dividing by the whole count, gaps included, does no harm: the factor cancels in both ratios
    // below.
    m = count ? m / count : 0;
    sum += m;
    largest = std::max(largest, m);
  }
  for (int h = 0; h < kTQMeasuredHarmonics; ++h) {
    description->harmonicTable[h] = sum > 0 ? static_cast<float>(means[h] / sum) : 0;
    description->harmonicTable2[h] = largest > 0 ? static_cast<float>(means[h] / largest) : 0;
  }
}

// Measures the blocks afresh from the group and stores nothing on it. If no block lies in the
// loudness range, it still returns true, with mean and deviation 0.
bool calcMeanAndStdDeviationOfInstrumentCharacteristic(const HarmonicGroup* group, int i, double& mean,
                                                       double& deviation, double low, double high, int) {
  mean = deviation = 0;
  if (!group || i < 0 || i > kShape) return false;
  const int d = TQTemporalCharacteristicSlices();
  Weighted w;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b) {
    const TQBlockHarmonics h = TQGroupBlockHarmonics(group, b);
    const double A = total(h);
    // A high of 0 switches off the lower bound too.
    if (high != 0 && (A < low || A > high)) continue;
    if (i == kShape) {
      // The total is itself the quantity averaged, so each block weighs the same.
      w.add(A / 200000, 1);
      continue;
    }
    double value;
    if (i == kFlux) {
      // Skipping these blocks also keeps b - d inside the group.
      if (b - group->startBlock < d) continue;
      const TQBlockHarmonics earlier = TQGroupBlockHarmonics(group, b - d);
      value = calcSpectralFlux(h, &earlier);
    } else {
      InstrumentCharacteristic c[kTQSliceCharacteristicCount];
      calcCharacteristicsOfHarmonics(h, c);
      value = c[i].value;
    }
    w.add(value, A);
  }
  mean = w.mean();
  deviation = w.deviation();
  return true;
}

// ---- Distances ----

float calculateGeneralCharacteristicSimilarity(const InstrumentCharacteristic& a, const InstrumentCharacteristic& b,
                                               bool capped) {
  // Only the compared values enter; the second forms may be in Hz and are ignored.
  const float d = std::fabs(a.value - b.value);
  return capped ? std::min(d, 1.0f) : d;
}

// Weights that bring differences of unlike size to a comparable scale. Indices without an entry of
// their own weigh 1.
float characteristicDifferenceNormaliser(int index) {
  if (index >= kCepstrum1 && index < kCepstrum1 + kCepstralCoefficients) return 0.2f;
  switch (index) {
    case kCentroid:
      return 0.5f;
    case kSlope:
      return 400;
    case kTristimulus1:
      return 4;
    case kTristimulus2:
      return 2;
    case kDeviation:
      return 8;
    case kOddEven:
      return 0.1f;
    case kFlux:
      return 20;
    default:
      return 1;
  }
}

float calculateCharacteristicSimilarity(const InstrumentCharacteristic* a, const InstrumentCharacteristic* b) {
  double sum = 0;
  // The cap applies before the weight, so one characteristic can add at most its normaliser.
  // Differences of 5 in spread and 0.5 in deviation give (1 + 0.5 * 8) / 28 = 0.18.
  for (int k = 0; k < kFlux; ++k)
    sum += calculateGeneralCharacteristicSimilarity(a[k], b[k], true) * characteristicDifferenceNormaliser(k);
  return static_cast<float>(sum / static_cast<int>(kFlux));
}

// A quicksort with its own stack instead of recursion. Only index is rearranged, and each entry
// must be a valid position in values.
bool quickSortXRefTable(const float* values, int* index, int n) {
  constexpr int kLevels = 30;
  int lows[kLevels], highs[kLevels];
  int top = 0;
  if (n < 2) return true;
  lows[0] = 0, highs[0] = n - 1;
  top = 1;
  while (top > 0) {
    --top;
    int lo = lows[top], hi = highs[top];
    while (lo < hi) {
      // The pivot is copied as a value, since the swaps may move its index. Both scans stop at
      // equal values, which keeps the parts balanced when many values are the same.
      const float pivot = values[index[(lo + hi) / 2]];
      int i = lo, j = hi;
      while (i <= j) {
        while (values[index[i]] < pivot) ++i;
        while (values[index[j]] > pivot) --j;
        if (i <= j) std::swap(index[i++], index[j--]);
      }
      // The larger part waits on the stack; the smaller is sorted now.
      if (j - lo < hi - i) {
        if (i < hi) {
          // On a full stack the index array still holds every entry once, but is only partly
          // sorted.
          if (top == kLevels) return false;
          lows[top] = i, highs[top++] = hi;
        }
        hi = j;
      } else {
        if (lo < j) {
          if (top == kLevels) return false;
          lows[top] = lo, highs[top++] = j;
        }
        lo = i;
      }
    }
  }
  return true;
}

// ---- Ranking groups against the store ----

void createInstrumentCandidatesForHarmonicGroup(HarmonicGroup* group, bool pitchOnly) {
  if (!group) return;
  // A temporary description starting at 0 throughout; with pitchOnly, or without a description of
  // the group's own, only the note is filled in.
  TQInstrumentDescription d{};
  double weighted = 0, weights = 0;
  for (int32_t b = group->startBlock; b < group->endBlock; ++b) {
    const double A = harmonicBlockTotalAmp(group, b, 0);
    const double f = group->frequency ? group->frequency[b - group->startBlock] : harmonicBlockFreq(group, 0, b);
    // Loud blocks dominate the mean pitch, and blocks without a frequency are left out: 440 Hz at
    // amplitude 3 and 450 Hz at 1 average 442.5 Hz.
    if (f > 0) weighted += f * A, weights += A;
  }
  if (weights > 0) d.note = getSemitoneFromFrequency(static_cast<float>(weighted / weights), 440.0f);
  if (!pitchOnly && group->instrumentDescription) {
    const TQInstrumentDescription& own = *group->instrumentDescription;
    std::copy(std::begin(own.harmonicTable), std::end(own.harmonicTable), d.harmonicTable);
    std::copy(std::begin(own.harmonicTable2), std::end(own.harmonicTable2), d.harmonicTable2);
    std::copy(&own.pairs29[0][0], &own.pairs29[0][0] + 2 * kTQDescriptionPairs29, &d.pairs29[0][0]);
  }
  TQInstrumentCandidate ranked[kRankedGroups];
  const int n = createInstrumentCandidatesForInstrumentDescription(&d, ranked, kRankedGroups, 1, -1);
  // Writes every candidate slot, not just the n found, so that results of an earlier ranking do
  // not linger.
  for (int c = 0; c < kTQInstrumentCandidates; ++c) {
    HarmonicGroupInstrumentCandidate& out = group->candidates[c];
    if (c < n) {
      const TQInstrumentDescription* stored = g_TQInstrumentHarmonicGroup[ranked[c].group].instrumentDescription;
      // The ratio is scaled by 128 and capped at 255: a ratio of 1 is stored as 128.5. A stored
      // group without a description gets the no-instrument id.
      out = {static_cast<uint16_t>(stored ? stored->instrumentId : kTQNoInstrumentId), 0, 0,
             std::min(255.0f, ranked[c].ratio * 128 + 0.5f)};
    } else {
      out = {kTQNoInstrumentId, 0, 0, 0.0f};
    }
  }
}

void setHarmonicGroupInstruments() {
  if (g_TQSpeedOptimisation & 1) return;
  for (uint32_t i = 0; g_TQHarmonicGroup && i < g_TQNHarmonicGroups; ++i)
    createInstrumentCandidatesForHarmonicGroup(&g_TQHarmonicGroup[i], true);
}

// ---- Track ids of the slice buffer's chains ----

void allocateTrackIdsToGroupSlices(uint32_t first, uint32_t end) {
  g_TQNHarmonicGroupTracks = 0;
  if (!g_TQHarmonicGroupsSlice) return;
  // Clears the marks of an earlier pass; below, a marked slice counts as one whose id was given in
  // this pass.
  resetHarmonicGroupSliceFlags(kTQSliceLinkedMain, 0, g_TQHarmonicGroupSliceBufferSize);
  // At least one entry, because chain[0] is read below.
  const uint32_t maxChain = std::max<uint32_t>(1, TQMaxChainBlocks());
  std::vector<HarmonicGroupSlice*> chain(maxChain);
  uint32_t cursor = 0, n = 0;
  for (;;) {
    const int32_t s = retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(
        chain.data(), n, maxChain, cursor, ChainGaps::Kept, g_TQHarmonicGroupSliceBufferSize, ChainMark::Main, -1);
    // Ending at the first chain that starts at or past end relies on chains arriving in order of
    // their first block.
    if (s < 0 || static_cast<uint32_t>(s) >= end) return;
    // A chain that ends before the window keeps the id it had: start 10 and length 20 end at 30,
    // which is skipped for first = 35.
    if (s + n <= first || n == 0) continue;
    // Ids of the chains already given one at the chain's first block.
    bool taken[kMaxTrackIds + 1] = {};
    const HarmonicGroupsSlice& record = g_TQHarmonicGroupsSlice[s];
    for (uint32_t i = 0; i < record.count && i < kTQMaxSlicesPerBlock; ++i) {
      const HarmonicGroupSlice& other = record.slices[i];
      // The chain's own slice is left out. The bound on trackId also protects the array, which
      // ends at 127.
      if (&other != chain[0] && (other.flags & kTQSliceLinkedMain) && other.trackId <= kMaxTrackIds)
        taken[other.trackId] = true;
    }
    int id = 1;
    while (id <= kMaxTrackIds && taken[id]) ++id;
    if (id > kMaxTrackIds) return;
    // Gaps inside a chain are null entries.
    for (uint32_t i = 0; i < n; ++i)
      if (chain[i]) chain[i]->trackId = static_cast<uint8_t>(id);
    g_TQNHarmonicGroupTracks = std::max<uint32_t>(g_TQNHarmonicGroupTracks, static_cast<uint32_t>(id) + 1);
  }
}

// ---- Summaries as colours ----

bool instrumentCharacteristicsCalculated(const HarmonicShape& shape, const InstrumentCharacteristic* c) {
  // A single value other than 0 in either input is enough; all zeros mean nothing was measured.
  for (int h = 0; h < kTQMeasuredHarmonics; ++h)
    if (shape.relativeToTotal[h] != 0 || shape.relativeToLargest[h] != 0) return true;
  for (int k = 0; k < kTQSliceCharacteristicCount; ++k)
    if (c[k].value != 0 || c[k].second != 0) return true;
  return false;
}

RGBColor getNoteColourFromInstrumentCharacteristics(const HarmonicShape&, const InstrumentCharacteristic* c) {
  // Truncates to a whole number after clamping: a deviation of 0.36 gives (0.36 - 0.15) * 500 =
  // 105.
  const auto channel = [](double v) { return static_cast<unsigned>(std::clamp(v, 0.0, 208.0)); };
  return RGB(channel((c[kDeviation].value - 0.15) * 500), channel(-50 * c[kDecrease].value),
             channel(4 * c[kSpread].value));
}

uint32_t instrumentIndexFromInstrumentId(uint32_t id) {
  if (!g_TQInstrumentHarmonicGroup) return kTQNoInstrumentIndex;
  // A linear search; groups without a description are passed over and the first match wins.
  for (uint32_t i = 0; i < g_TQNInstrumentHarmonicGroups; ++i) {
    const TQInstrumentDescription* d = g_TQInstrumentHarmonicGroup[i].instrumentDescription;
    if (d && static_cast<uint32_t>(d->instrumentId) == id) return i;
  }
  return kTQNoInstrumentIndex;
}

bool sameInstrumentTypeFromIndex(uint32_t i, uint32_t j) {
  // Two ids that are both unknown yield the same marker index; rejecting it keeps them from
  // counting as one instrument.
  if (i == kTQNoInstrumentIndex || j == kTQNoInstrumentIndex || i >= g_TQNInstrumentHarmonicGroups ||
      j >= g_TQNInstrumentHarmonicGroups)
    return false;
  const TQInstrumentDescription* a = g_TQInstrumentHarmonicGroup[i].instrumentDescription;
  const TQInstrumentDescription* b = g_TQInstrumentHarmonicGroup[j].instrumentDescription;
  // One instrument: the same two instrument-kind bytes.
  return a && b && a->kind[0] == b->kind[0] && a->kind[1] == b->kind[1];
}

bool sameInstrumentTypeFromId(uint32_t a, uint32_t b) {
  return sameInstrumentTypeFromIndex(instrumentIndexFromInstrumentId(a), instrumentIndexFromInstrumentId(b));
}

// The analysis calls these after reading or making groups; characteristics
// are measured when the training store or the clipboard asks, so they do
// nothing.
void calcCharacteristicsForHarmonicGroup(HarmonicGroup*, TQInstrumentDescription*) {}
void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup*) {}
void calcCharacteristicsForNotes(int, float) {}

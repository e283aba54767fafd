// Ultra-hi-res harmonic candidate search (see ultra_hires_search.h).
#include "pitch/ultra_hires_search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "harmonics/slice_buffer.h"
#include "harmonics/slice_noise.h"
#include "pitch/explicit_quicksort.h"
#include "pitch/hires_helpers.h"
#include "runtime/errors.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

constexpr double kPeakFloor = 100;         // x background: the quietest peak picked
constexpr double kEdgeShare = 0.25;        // of the peak: its edges
constexpr double kRegionShare = 1.0 / 32;  // of the peak: its region's end
constexpr double kFirstRise = 1.5;         // a rise this steep ends a walk before any rise
constexpr double kNarrowPeak = 20000;      // quieter peaks report narrow edges
constexpr double kCandidateSpan = 3;       // bins either side of a peak's centre
constexpr double kCandidateSteps = 16;     // per bin
constexpr double kTableTolerance = 4;      // bins
constexpr uint32_t kCandidateHarmonics = 16;
constexpr double kListFloor = 256;  // x background: the quietest candidate
constexpr double kUltraFloor = 96;  // x background
constexpr uint32_t kIterations = 24;
constexpr double kAcceptShare = 0.01;  // of the best score
// Each peak is tried as harmonic 1 to 16 of a fundamental, but a fundamental is scored on its
// first four harmonics only, and createUltraHiresFilters lists a fundamental only when the peak is
// one of those four.
constexpr uint32_t kHypotheses = 16;
constexpr uint32_t kHypothesisHarmonics = 4;
constexpr double kHypothesisFloorShare = 1.0 / 64;
constexpr double kWeakShare = 0.8;
constexpr double kKeepShare = 1.0 / 16;
constexpr double kClearRise = 1.01;
constexpr double kCentroidDrop = 1.0 / 16;
constexpr double kCentroidRise = 1.5;
constexpr double kExtendRise = 1.4;
// Bin values are taken to lie at bin centres, hence about one half. The hair below it keeps a
// frequency exactly on a centre from falling into the bin beneath when the position is truncated:
// half a bin above the origin gives 0.0001, not a rounding error below zero.
constexpr double kBinBias = 0.4999;

using Search = TQHarmonicSearchLimits;

// Read afresh at each call, so every threshold built on it follows the current background setting.
double bg() { return g_TQBackgroundNoiseForHarmonicsAmp; }
uint32_t nBins() { return gridBlock.nHiresBins; }

// Threshold of harmonic pass i of the monophonic candidate.
double passThreshold(uint32_t i) {
  // The share demanded grows with the pass, as a true fundamental has gathered more harmonics by
  // then and weak steps can be dropped sooner.
  static const double thresholds[] = {1.0 / 256, 1.0 / 256, 1.0 / 128, 1.0 / 64, 1.0 / 32};
  return i < 5 ? thresholds[i] : 1.0 / 16;
}

// One side of a peak walk over values v(b) from `from` by `direction`
// (-1 down, +1 up) within [lo, hi]: stops at a bin that rises more than the
// factor over its inner neighbour (firstRise until one rise was met, then
// 1.0), or after a bin at or below `floor`; edge follows the bins above
// `edgeLevel`. Returns the stop bin (lo - 1 or hi + 1 when it ran out).
template <typename Value>
int64_t walk(Value v, int64_t from, int direction, int64_t lo, int64_t hi, double firstRise, double floor,
             double edgeLevel, int64_t* edge) {
  // The inner neighbour of the first bin is read as well, so callers start two bins away from the
  // peak; the bin next to the peak is then never tested and always belongs to it.
  double factor = firstRise;
  for (int64_t b = from; b >= lo && b <= hi; b += direction) {
    const double value = v(b), inner = v(b - direction);
    if (value > factor * inner) return b;
    // One small rise is tolerated as ripple on the slope; after it any further rise ends the walk.
    // With firstRise 1.5, the values 100, 120, 130 going outwards stop at 130.
    if (value > inner) factor = 1.0;
    if (edge && value > edgeLevel) *edge = b;
    if (value <= floor) return b;
  }
  return direction < 0 ? lo - 1 : hi + 1;
}

// Takes fractional bins, as centroids need: with a 2 Hz step and origin 0, bin 110.5 is 221 Hz.
double binFrequency(const Search& s, double bin) { return bin * s.step + s.origin; }

}  // namespace

TQHarmonicSearchLimits::TQHarmonicSearchLimits() {
  initialiseHarmonicGroupSearchParameters(step, stepPerHarmonic, origin, harmonics, topBlock, stepCount, lowest,
                                          highest, minBlock, maxBlock);
}

// Works in three stages: the bin whose surrounding window holds the most power, a centroid around
// that bin, then a wider range summed with fourth-power weights. The caller divides powered by
// power to get the final centre and must handle a power of zero. The search covers [lo, hi), while
// the last stage may spread over [extendLo, extendHi).
TQCandidateCentre TQFindCandidateCentre(const double* F, uint32_t lo, uint32_t hi, uint32_t extendLo, uint32_t extendHi,
                                        uint32_t half, double windowFloor, bool halfStep, double stepPerHarmonic) {
  TQCandidateCentre r{};
  if (hi <= lo) return r;
  uint32_t b = lo;
  double bestSum = -1;
  for (uint32_t u = lo; u < hi; ++u) {
    // Only a bin that itself exceeds the floor may be the window's middle, so a weak bin between
    // two strong ones is not chosen. When none qualifies, b stays at lo.
    if (!(F[u] > windowFloor)) continue;
    double sum = 0;
    for (uint32_t v = static_cast<uint32_t>(std::max<int64_t>(lo, static_cast<int64_t>(u) - half));
         v < std::min(hi, u + half); ++v)
      sum += F[v];
    if (sum > bestSum) {
      bestSum = sum;
      b = u;
    }
  }
  // The centroid takes in bins on both sides until one drops below a sixteenth of F[b] or exceeds
  // its inner neighbour by more than half, which marks the flank of another peak. The bin b itself
  // is counted once, in the downward loop.
  double weights = 0, weighted = 0;
  double previous = F[b];
  for (int64_t u = b; u >= std::max<int64_t>(lo, static_cast<int64_t>(b) - half); --u) {
    if (F[u] < F[b] * kCentroidDrop || F[u] > kCentroidRise * previous) break;
    weights += F[u];
    weighted += u * F[u];
    previous = F[u];
  }
  previous = F[b];
  for (uint32_t u = b + 1; u < std::min(hi, b + half); ++u) {
    if (F[u] < F[b] * kCentroidDrop || F[u] > kCentroidRise * previous) break;
    weights += F[u];
    weighted += u * F[u];
    previous = F[u];
  }
  const double c = weights != 0 ? weighted / weights : 0;
  const float sph = static_cast<float>(stepPerHarmonic);
  // With halfStep the centroid is moved to the middle of its step before rounding: 41.3 becomes
  // 41.8, then 42.3, and gives 42. Without it, 41.3 becomes 41.8 and gives 41.
  const uint32_t uc = halfStep ? static_cast<uint32_t>(static_cast<float>((c + 0.5) * stepPerHarmonic) / sph + 0.5f)
                               : static_cast<uint32_t>(c + 0.5);
  int64_t k0 = std::max<int64_t>(extendLo, static_cast<int64_t>(std::min(b, uc)) - half);
  int64_t k1 = std::min<int64_t>(static_cast<int64_t>(extendHi) - 1, static_cast<int64_t>(std::max(b, uc)) + half);
  if (k0 <= k1) {
    // The range grows outwards as long as the next bin is at most 1.4 times the smallest value met
    // so far. Comparing with the running minimum, not the neighbour, stops a slow climb into the
    // next peak: after a minimum of 10, a bin of 15 ends it.
    for (double smallest = F[k0]; k0 > extendLo && F[k0 - 1] <= kExtendRise * smallest;)
      smallest = std::min(smallest, F[--k0]);
    for (double smallest = F[k1]; k1 + 1 < extendHi && F[k1 + 1] <= kExtendRise * smallest;)
      smallest = std::min(smallest, F[++k1]);
  }
  for (int64_t u = k0; u <= k1; ++u) {
    // The fourth power lets the strongest bins decide the centre: a bin at half the peak's height
    // weighs only a sixteenth as much.
    const double f4 = F[u] * F[u] * F[u] * F[u];
    r.power += f4;
    r.powered += u * f4;
  }
  r.b = b;
  r.uc = uc;
  r.k0 = k0;
  r.k1 = k1;
  return r;
}

// Fills one row per frequency step with the fractional hi-res bin of each harmonic, -1 marking
// harmonics outside the usable bins. On success the caller owns the table and must release it with
// free; on failure the pointer is left null.
bool setupUltraHiresDataWfreqMultipleIndexTable(float** table) {
  if (!table) return false;
  *table = nullptr;
  const Search s;
  if (s.stepCount == 0 || !(s.step > 0)) return false;
  auto* t = static_cast<float*>(std::malloc(static_cast<size_t>(s.stepCount) * kTQPeakHarmonics * sizeof(float)));
  if (!t) return false;
  for (uint32_t i = 0; i < s.stepCount; ++i)
    for (int k = 1; k <= kTQPeakHarmonics; ++k) {
      // With origin 0, a bin step of 2 Hz and fine steps of 0.25 Hz, row 400 stands for 100.125
      // Hz; its second harmonic, 200.25 Hz, gives 100.125 - 0.4999, about 99.625.
      const float c = static_cast<float>(((i + 0.5) * s.stepPerHarmonic * k - s.origin) / s.step - kBinBias);
      t[static_cast<size_t>(i) * kTQPeakHarmonics + (k - 1)] = c < s.minBlock || c >= s.topBlock ? -1.0f : c;
    }
  *table = t;
  return true;
}

// Takes the loudest remaining bin, measures the peak around it and zeroes its region, until the
// rest is too quiet or the array is full. S is consumed by this, so callers needing the spectrum
// must pass a copy. Peaks come out by falling height of their top bin, not by summed amplitude.
uint32_t createHarmonicPeaks(double* S, TQHarmonicPeaks* peaks, uint32_t max) {
  const Search s;
  const int64_t n = nBins();
  uint32_t count = 0;
  if (!S || !peaks || max == 0 || n < 3) return 0;
  while (count < max) {
    // The first and last bins are never a peak's centre, so a centre has a neighbour on both
    // sides. Equal heights go to the lower bin.
    int64_t m = 1;
    for (int64_t b = 2; b <= n - 2; ++b)
      if (S[b] > S[m]) m = b;
    const double M = S[m];
    if (M < kPeakFloor * bg()) break;
    // The summed span is half open, low included and high excluded, and holds at least the centre
    // bin. The region ends just inside each stop bin, so a stop bin that belongs to the next peak
    // keeps its power.
    int64_t low = m, high = m + 1;
    auto value = [&](int64_t b) { return S[b]; };
    const int64_t downStop = walk(value, m - 2, -1, 0, n - 1, kFirstRise, M * kRegionShare, M * kEdgeShare, &low);
    const int64_t upStop = walk(value, m + 2, 1, 0, n - 1, kFirstRise, M * kRegionShare, M * kEdgeShare, &high);
    const int64_t regionStart = downStop + 1, regionEnd = std::min<int64_t>(upStop, n);
    double sum = 0, weighted = 0;
    for (int64_t b = regionStart; b < regionEnd; ++b) {
      if (b >= low && b < high) {
        sum += S[b];
        weighted += b * S[b];
      }
      S[b] = 0;
    }
    const double centroid = sum != 0 ? weighted / sum : 0;
    // Done after the sum, so a quiet peak keeps its full amplitude and centroid and only the
    // reported edges shrink. Those edges later limit which harmonics it may serve.
    if (M < kNarrowPeak) {
      low = std::max(low, m - 1);
      high = std::min(high, m + 2);
    }
    TQHarmonicPeaks& p = peaks[count++];
    p = TQHarmonicPeaks{};
    p.amplitude = sum;
    p.centreFrequency = static_cast<float>(binFrequency(s, centroid));
    p.regionStartFrequency = static_cast<float>(binFrequency(s, regionStart));
    p.regionEndFrequency = static_cast<float>(binFrequency(s, regionEnd));
    p.lowEdgeFrequency = static_cast<float>(binFrequency(s, low));
    p.highEdgeFrequency = static_cast<float>(binFrequency(s, high));
    std::fill(std::begin(p.harmonicPeak), std::end(p.harmonicPeak), static_cast<int16_t>(-1));
  }
  return count;
}

// Compacts the array in place and keeps the order. A peak exactly at the threshold stays; a
// divisor of 0 leaves only peaks as loud as the loudest. With a loudest peak of 8000, a divisor of
// 100 and a background of 1, peaks below 80 go.
void removeWeakHarmonicPeaks(TQHarmonicPeaks* peaks, uint32_t& count, double divisor) {
  if (!peaks || count == 0) return;
  double loudest = 0;
  for (uint32_t i = 0; i < count; ++i) loudest = std::max(loudest, peaks[i].amplitude);
  const double a = std::max(bg(), divisor != 0 ? loudest / divisor : loudest);
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (!(peaks[i].amplitude < a)) peaks[kept++] = peaks[i];
  count = kept;
}

// Needs the peaks in rising frequency order. Entries form an unbroken run from harmonic 1, since
// the first missing harmonic ends the search, and the rest stay at -1. Peak indices are stored as
// int16_t, so count must fit that type.
uint32_t createHarmonicTableFromPeakAmplitudes(uint32_t start, float f0, float tolerance, const TQHarmonicPeaks* peaks,
                                               uint32_t count, TQHarmonicPeakTable* table, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) table[i] = {-1, -1};
  if (n == 0 || start >= count) return 0;
  table[0] = {harmonicPeakAmplitudeAvailable(peaks[start], 0), static_cast<int16_t>(start)};
  uint32_t filled = 1, position = start + 1;
  for (uint32_t d = 2; d <= n; ++d) {
    const float e = static_cast<float>(d) * f0;
    if (e > gMaximumFrequency || position >= count || peaks[position].centreFrequency > e + tolerance) break;
    // For a fundamental of 100 Hz and a tolerance of 8, peaks at 150 and 203 Hz give 203 for the
    // second harmonic, as it lies 3 Hz away against 50. The distance is tested again below because
    // the first peak looked at may lie far beneath the expected frequency.
    uint32_t nearest = position;
    for (uint32_t q = position; q < count && peaks[q].centreFrequency <= e + tolerance; ++q)
      if (std::fabs(peaks[q].centreFrequency - e) < std::fabs(peaks[nearest].centreFrequency - e)) nearest = q;
    const TQHarmonicPeaks& p = peaks[nearest];
    if (std::fabs(p.centreFrequency - e) > tolerance || e < p.lowEdgeFrequency || e > p.highEdgeFrequency) break;
    table[d - 1] = {harmonicPeakAmplitudeAvailable(p, static_cast<int>(d - 1)), static_cast<int16_t>(nearest)};
    // Moving past the chosen peak keeps one peak from serving two harmonics of the same
    // fundamental.
    position = nearest + 1;
    ++filled;
  }
  return filled;
}

// Tries each peak as a first harmonic, tunes its fundamental for the best score, and records on
// every peak used which harmonic it served. The table is scratch space and must hold the larger of
// kCandidateHarmonics and kTQPeakHarmonics entries. Peaks are left in amplitude order unless the
// first sort fails.
void resolvePeakAmplitudes(TQHarmonicPeaks* peaks, uint32_t count, TQHarmonicPeakTable* table) {
  if (!peaks || !table) return;
  if (!sortPeakAmplitudesIntoFreqOrder(peaks, count)) {
    Error_Report(0, u"Increase kMaxQuicksortLevels in sortPeakAmplitudesIntoFreqOrder()");
    return;
  }
  const Search s;
  for (uint32_t i = 0; i < count; ++i) {
    peaks[i].harmonicScore = 0;
    peaks[i].fundamental = 0;
    std::fill(std::begin(peaks[i].harmonicPeak), std::end(peaks[i].harmonicPeak), static_cast<int16_t>(-1));
  }
  const float tolerance = static_cast<float>(kTableTolerance * s.step);
  for (uint32_t p = 0; p < count; ++p) {
    const double c = peaks[p].centreFrequency;
    // Candidates stay within the peak's edges and three bins of its centre, at most about 97 of
    // them at sixteen per bin.
    const double lo = std::max<double>(peaks[p].lowEdgeFrequency, c - kCandidateSpan * s.step);
    const double hi = std::min<double>(peaks[p].highEdgeFrequency, c + kCandidateSpan * s.step);
    bool found = false;
    double best = 0, bestScore = 0;
    for (double f = lo; f <= hi && s.step > 0; f += s.step / kCandidateSteps) {
      const uint32_t n = createHarmonicTableFromPeakAmplitudes(p, static_cast<float>(f), tolerance, peaks, count, table,
                                                               kCandidateHarmonics);
      // A fundamental without a second harmonic says nothing about its tuning, so a lone peak
      // keeps a score of 0.
      if (n < 2) continue;
      const double score = calcAmpsToUseFromHarmonicTable(table, n);
      if (!found || score > bestScore || (score == bestScore && std::fabs(f - c) < std::fabs(best - c))) {
        found = true;
        best = f;
        bestScore = score;
      }
    }
    if (!found) continue;
    // The table holds the last candidate tried, not the best one, and only up to sixteen
    // harmonics, so it is built again before its entries are stored.
    const uint32_t n = createHarmonicTableFromPeakAmplitudes(p, static_cast<float>(best), tolerance, peaks, count,
                                                             table, kTQPeakHarmonics);
    peaks[p].harmonicScore = calcAmpsToUseFromHarmonicTable(table, n);
    peaks[p].fundamental = static_cast<float>(best);
    for (int k = 0; k < kTQPeakHarmonics; ++k) peaks[p].harmonicPeak[k] = table[k].peak;
    for (uint32_t k = 0; k < n; ++k) {
      const int16_t q = table[k].peak;
      if (q < 0) continue;
      // Several fundamentals may claim the same peak; the largest amplitude for each harmonic
      // number is kept.
      peaks[q].harmonicAmplitude[k] = std::max(peaks[q].harmonicAmplitude[k], table[k].amplitude);
      peaks[q].nHarmonics = std::max<uint8_t>(peaks[q].nHarmonics, static_cast<uint8_t>(k + 1));
    }
  }
  if (!sortPeakAmplitudesIntoAmpOrder(peaks, count))
    Error_Report(0, u"Increase kMaxQuicksortLevels in sortPeakAmplitudesIntoAmpOrder()");
}

bool sortUwfreqListIntoUwfreqOrder(TQUwfreqList* list, uint32_t count) {
  return TQExplicitStackQuicksort(list, count,
                                  [](const TQUwfreqList& a, const TQUwfreqList& b) { return a.uwfreq < b.uwfreq; });
}

// Loudest first, the order the final cut in createUltraHiresFilters relies on.
bool sortUwfreqListIntoAmpOrder(TQUwfreqList* list, uint32_t count) {
  return TQExplicitStackQuicksort(
      list, count, [](const TQUwfreqList& a, const TQUwfreqList& b) { return a.amplitude > b.amplitude; });
}

// Adds up harmonic power for each fundamental step, one harmonic per pass, and reports a single
// candidate or none. F needs stepCount values and T stepCount times harmonics; both are cleared
// here. The reported amplitude is the highest loudness-adjusted total over all steps, not the
// total at the reported step.
int createUltraHiresFilters_Monophonic(const double* S, double* F, double* T, TQUwfreqList* list, uint32_t) {
  const Search s;
  if (!S || !F || !T || !list || s.stepCount == 0) return 0;
  const uint32_t H = s.harmonics, half = H / 2;
  double M = 0;
  for (uint32_t b = s.minBlock; b < s.topBlock && b < nBins(); ++b) M = std::max(M, S[b]);
  std::fill(F, F + s.stepCount, 0.0);
  std::fill(T, T + static_cast<size_t>(s.stepCount) * H, 0.0);
  const double fmax = std::min<double>(2 * s.highest, gMaximumFrequency);
  double r = M;
  for (uint32_t i = 0; i < H; ++i) {
    // The reference is frozen for the pass, so a step's fate does not depend on its place in the
    // loop. If the best total has reached 4,000,000 when the pass with index 3 starts, a step
    // needs more than 62,500 to go on.
    const double threshold = passThreshold(i), e = r;
    for (uint32_t u = 0; u < s.stepCount; ++u) {
      const double f = (u + 0.5) * s.stepPerHarmonic;
      // A step refused in the first pass keeps a total of 0 and is therefore skipped in all later
      // ones.
      if (i >= 1 && !(F[u] > threshold * e)) continue;
      // Frequencies rise with u, so once this harmonic is out of range it is so for the rest of
      // the pass. High steps simply stop gaining harmonics.
      if ((i + 1) * f >= gMaximumFrequency || (i + 1) * f >= fmax) break;
      const double p = calcHarmonicProbability(S, static_cast<float>(f), static_cast<int>(i));
      if (i == 0 && !(p > threshold * e)) continue;
      T[static_cast<size_t>(u) * H + i] = p;
      F[u] += p;
      r = std::max(r, F[u]);
    }
  }
  double L = 0;
  for (uint32_t u = 0; u < s.stepCount; ++u)
    L = std::max(L,
                 adjustMagnitudeForEquivalentLoudness_Inlined(F[u], static_cast<float>((u + 0.5) * s.stepPerHarmonic)));
  if (L <= kListFloor * bg()) return 0;

  const TQCandidateCentre centre =
      TQFindCandidateCentre(F, 1, s.stepCount, 0, s.stepCount, half, kListFloor * bg(), true, s.stepPerHarmonic);
  const float sph = static_cast<float>(s.stepPerHarmonic);
  const double g =
      centre.k1 < centre.k0 ? 0.5 : (centre.power != 0 ? centre.powered / centre.power : centre.powered) + 0.5;
  // The centroid moves to the middle of its step and is then rounded: 41.3 gives 41.8 and then
  // step 42.
  uint32_t uwfreq = static_cast<uint32_t>(static_cast<float>(g * s.stepPerHarmonic) / sph + 0.5f);
  // A centroid on the last step would round to stepCount, one past the end of F and of the rows of
  // T.
  uwfreq = std::min(uwfreq, s.stepCount - 1);
  uint8_t strongest = 0;
  for (uint32_t i = 1; i < H; ++i)
    if (T[static_cast<size_t>(uwfreq) * H + i] > T[static_cast<size_t>(uwfreq) * H + strongest])
      strongest = static_cast<uint8_t>(i);
  list[0] = {uwfreq, L, 0, strongest};
  return 1;
}

// Resamples the spectrum to R points per bin, then repeatedly takes the highest remaining point,
// tests which harmonic of which fundamental it may be, lists the likely fundamentals and erases
// the peak. A and W must each hold R times the bin count. The returned entries are sorted loudest
// first.
uint32_t createUltraHiresFilters(const double* S, double* A, double* W, TQUwfreqList* list, uint32_t maxEntries,
                                 uint32_t R) {
  const Search s;
  if (!S || !A || !W || !list || R == 0 || !(s.step > 0) || maxEntries == 0) return 0;
  const double sub = s.step / R;
  const int64_t n = static_cast<int64_t>(R) * nBins();
  const int64_t i0 = static_cast<int64_t>(s.lowest / sub + 0.5);
  for (int64_t i = 0; i < n; ++i) {
    // The fine grid starts at 0 Hz, not at the spectrum's origin, so harmonic j of point q is
    // exactly point j * q.
    const double f = i * sub;
    A[i] = 0;
    if (f < gMinimumFrequency || f > gMaximumFrequency) continue;
    // With origin 0, a step of 2 Hz and R of 4, point 401 is 200.5 Hz and x is about 99.75: a
    // quarter of S[99] plus three quarters of S[100]. The upper limit keeps the read of j + 1
    // inside the spectrum.
    const double x = (f - s.origin) / s.step - kBinBias;
    if (x < 0 || static_cast<int64_t>(x) >= static_cast<int64_t>(nBins()) - 2) continue;
    const int64_t j = static_cast<int64_t>(x);
    const double g = x - j;
    A[i] = (1 - g) * S[j] + g * S[j + 1];
  }
  // Peaks are erased from W only. A stays whole, so a partial shared by two notes still supports
  // the second one.
  std::copy(A, A + n, W);
  const double floor = kUltraFloor * bg();
  const uint32_t iterations = g_TQRipCutMonophonic ? 1 : kIterations;
  const double t = g_TQRipCutMonophonic ? 1.0 : kAcceptShare;
  uint32_t count = 0;
  for (uint32_t iteration = 0; iteration < iterations; ++iteration) {
    if (i0 >= n) break;
    int64_t p = i0;
    for (int64_t i = i0 + 1; i < n; ++i)
      if (W[i] > W[p]) p = i;
    const double P = W[p];
    if (P < floor) break;

    TQMultipleTestScore records[kHypotheses];
    for (uint32_t k = 0; k < kHypotheses; ++k) records[k] = {0, 0, -1, static_cast<int32_t>(k)};
    for (int64_t c = std::max(i0, p - 4 * static_cast<int64_t>(R)); c < std::min(n, p + 4 * static_cast<int64_t>(R));
         ++c)
      for (uint32_t k = 1; k <= kHypotheses; ++k) {
        const int64_t q = c / k;
        // A larger k only lowers q, so no later hypothesis can be in range.
        if (q < i0) break;
        double product = 1, sum = 0, localMax = 0;
        for (uint32_t j = 1; j <= kHypothesisHarmonics; ++j) {
          if (static_cast<int64_t>(j) * q >= n) break;
          if (j == k) continue;
          const double v = A[j * q];
          // The first weak harmonic ends the run; harmonics above a gap do not count.
          if (v < P * kHypothesisFloorShare || v < floor) break;
          product *= v;
          sum += v;
          if (j >= 2) localMax = std::max(localMax, v);
        }
        if (k <= kHypothesisHarmonics && static_cast<int64_t>(k) * q < n) {
          double o = A[k * q];
          // The peak's own share is capped by the loudest other harmonic from the second up, so it
          // cannot win by its height alone. With levels 4000, 8000, 2000 and 1000 and the peak as
          // harmonic 2, it counts as 2000, giving a sum of 9000. With no such other harmonic the
          // cap is 0 and the hypothesis fails.
          if (k >= 2) o = std::min(o, localMax);
          product *= o;
          sum += o;
        }
        const double score = k * product;
        if (score > records[k - 1].score)
          records[k - 1] = {score, sum, static_cast<int32_t>(q), static_cast<int32_t>(k - 1)};
      }
    for (TQMultipleTestScore& r : records) {
      if (r.subBin < 0) continue;
      const int64_t q = r.subBin;
      // Power at one and a half times the fundamental suggests a note an octave lower, whose third
      // harmonic lies there. The score is divided by it and the sum reduced: a level of 10 there
      // turns a sum of 9000 into 8990.
      const double z = 3 * q / 2 < n ? std::min(A[q], A[3 * q / 2]) : 0.0;
      if (z > 1) r.score /= z;
      r.sum -= z;
      // From here subBin holds a fine frequency step instead of a point of A: with 8 steps per bin
      // and R of 4, point 300 becomes step 600.
      r.subBin = static_cast<int32_t>(static_cast<uint32_t>(q) * s.harmonics / R);
    }
    sortMultipleTestAmplitudesIntoOrder(records, kHypotheses);
    if (records[0].subBin == -1) break;

    uint32_t accepted = 0;
    const TQMultipleTestScore best = records[0];
    if (best.score > 0 && best.sum > 0) {
      for (uint32_t r = 0; r < kHypotheses && count < maxEntries; ++r) {
        const TQMultipleTestScore& rec = records[r];
        // Leaving the loop at the first poor score relies on the sort above putting the best
        // first. In monophonic mode t is 1, so only scores equal to the best pass.
        if (rec.subBin == -1 || rec.score <= 0 || rec.sum <= 0 || rec.score < t * best.score) break;
        // Counted before the range checks below, so a peak whose hypotheses cannot be listed is
        // still erased and the search moves on to the next.
        ++accepted;
        const uint32_t uwfreq = static_cast<uint32_t>(rec.subBin);
        const int64_t bin = static_cast<int64_t>((uwfreq * s.stepPerHarmonic - s.origin) / s.step + 0.5);
        if (rec.hypothesis + 1 > static_cast<int32_t>(kHypothesisHarmonics) || bin < s.minBlock || bin >= s.maxBlock)
          continue;
        // Two entries closer than the margin count as one note, and the one with the larger sum
        // stays. The older entry is removed before the new one is appended, so the list does not
        // grow.
        const uint32_t margin = uwfreqFilterMargin(uwfreq, s.harmonics);
        int64_t near = -1;
        for (uint32_t e = 0; e < count && near < 0; ++e)
          if (std::llabs(static_cast<int64_t>(list[e].uwfreq) - uwfreq) < margin) near = e;
        if (near >= 0) {
          if (list[near].amplitude >= rec.sum) continue;
          for (uint32_t e = static_cast<uint32_t>(near); e + 1 < count; ++e) list[e] = list[e + 1];
          --count;
        }
        list[count++] = {uwfreq, rec.sum, rec.score < kWeakShare * best.score ? kTQUwfreqWeak : uint8_t{0}, 0};
      }
    }
    if (accepted == 0 || count >= maxEntries) break;

    // The slope is followed in A because zeros already written to W would look like a peak's end.
    // The peak and both its neighbours are erased whatever the walks return, so each round makes
    // progress.
    auto value = [&](int64_t b) { return A[b]; };
    const double level = A[p] * kRegionShare;
    const int64_t lower = walk(value, p - 2, -1, i0, n - 1, kClearRise, level, 0, nullptr);
    const int64_t upper = walk(value, p + 2, 1, i0, n - 1, kClearRise, level, 0, nullptr);
    for (int64_t i = std::max(i0, lower + 1); i < std::min(n, upper); ++i) W[i] = 0;
  }
  sortUwfreqListIntoAmpOrder(list, count);
  uint32_t kept = count;
  // Entries below a sixteenth of the loudest are left out of the returned count but remain in the
  // array: with a loudest of 9000 the cut lies at 562.5.
  if (count > 1) {
    kept = 1;
    while (kept < count && list[kept].amplitude >= list[0].amplitude * kKeepShare) ++kept;
  }
  return kept;
}

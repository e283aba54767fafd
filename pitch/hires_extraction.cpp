// Harmonic group extraction from the hi-res spectrum (see hires_extraction.h).
#include "pitch/hires_extraction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "harmonics/slice_buffer.h"
#include "harmonics/slice_noise.h"
#include "harmonics/slice_queries.h"
#include "pitch/hires_helpers.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

// Measures harmonic groups on a spectrum S of fine bins and judges chains of group slices against
// other slices in the same blocks. findNextHarmonicGroup turns one list entry into a fundamental,
// a loudness and per-harmonic widths, leaving the widths to the Band helpers.
// fillHarmonicGroupSliceFromHiresBuffer condenses a bin range into one partial, and
// calculateAccurateFrequencyAt calls it to compare nearby fundamentals.
// partOfAnotherGroupSliceHarmonic and setStrongFundamentalFlags pair slot i of a chain with record
// first + i of the shared buffer and pass over slots lacking either. Partial index k stands for
// harmonic k + 1.
uint8_t g_TQMeasureHarmonicShift = 1;

namespace {

constexpr double kQuietBin = 0.05;    // bins at or below this are not summed
constexpr double kFilledShare = 0.1;  // per bin: a band below this holds no partial
constexpr uint32_t kTableHarmonics = 12;
constexpr double kTableFloor = 1.0 / 512;  // of the spectrum's peak
constexpr double kListFloor = 256;         // x background
constexpr double kShiftFloor = 1.0 / 128;  // of the loudest harmonic: a weak one is moved
constexpr double kShiftReach = 1.03;       // upwards
constexpr int kFirstShifted = 4;
constexpr double kWidestBand = 60;      // Hz
constexpr uint32_t kMaxStartWidth = 8;  // bins
constexpr double kNearShare = 1.0 / 8;  // of the peak, for the first two bins
constexpr double kFarShare = 1.0 / 4;
constexpr double kExcessWeight = 8;
constexpr double kLowNeighbourLimit = 768;  // Hz
constexpr double kLouderNeighbour = 4;
constexpr int kBalancePasses = 3;
constexpr uint32_t kMinAsymmetryBase = 3;
constexpr double kOneSigma = 0.6827;
constexpr double kRangeSeconds = 0.04;
constexpr double kRunSeconds = 0.05;
constexpr double kCompetitorRatio = 0.75;  // of the chain's fundamental
constexpr double kWideDivisor = 100, kNarrowDivisor = 80;
constexpr double kLowFundamentalDivisor = 50;  // f^2 / 50 caps the divisor for low fundamentals
constexpr double kStrictShare = 2.0 / 3;
constexpr double kSpreadKnee = 0.5;
constexpr double kSpreadBoost = 2.5;
constexpr uint32_t kBarkSpreadFeature = 12;  // pair index of the spread over bark bands
constexpr double kOctaveLow = 11.5, kOctaveHigh = 12.5, kTwelfthLow = 18.5, kTwelfthHigh = 19.5;
constexpr double kSeriesWeight = 3;
constexpr double kRunHigh = 1.7;
constexpr double kPassShare = 0.8;
constexpr double kSeriesShare = 5;
constexpr double kCountShare = 4;
constexpr uint32_t kHarmonicsChecked = 47;

using Search = TQHarmonicSearchLimits;

uint32_t nBins() { return gridBlock.nHiresBins; }
double bg() { return g_TQBackgroundNoiseForHarmonicsAmp; }

// Distance of u from [low, high]; 0 inside.
double distanceFrom(double u, double low, double high) { return u < low ? low - u : u > high ? u - high : 0.0; }

// The result divides a frequency to give its accepted deviation, so a smaller divisor tolerates
// more; kTQSliceNarrowTolerance selects 80 and thus the wider tolerance. The quadratic cap takes
// over below about 71 Hz (63 Hz for 80): a 50 Hz fundamental gets 50, which accepts 2 percent
// instead of 1.
double divisorOf(const HarmonicGroupSlice& t) {
  const double q = (t.flags & kTQSliceNarrowTolerance) ? kNarrowDivisor : kWideDivisor;
  return std::min(q, static_cast<double>(t.fundamental) * t.fundamental / kLowFundamentalDivisor);
}

// The record of chain index i.
const HarmonicGroupsSlice* recordOf(uint32_t first, uint32_t i) {
  // Null tells the callers to skip the slot, whether the buffer is missing or the index runs past
  // its end.
  if (!g_TQHarmonicGroupsSlice || first + i >= g_TQHarmonicGroupSliceBufferSize) return nullptr;
  return &g_TQHarmonicGroupsSlice[first + i];
}

// Slices with microId -1 or the chain's own id never compete. The fundamental must be at most
// three quarters of F, so against 400 Hz a slice counts up to 300 Hz.
bool competitor(const HarmonicGroupSlice& t, const HarmonicGroupSlice& own, double F, bool excludeMarked) {
  return t.microId != own.microId && t.microId != -1 && t.fundamental <= kCompetitorRatio * F &&
         !(excludeMarked && (t.flags & kTQSliceExcluded));
}

// ---- Bandwidths of one harmonic ----

struct Band {
  int64_t bin = -1;  // after moving onto the local peak; -1 outside the search
  double peak = 0;
  // Bins taken on each side in addition to the peak bin itself.
  uint32_t lower = 0, upper = 0;
};

// Counts the unbroken run of bins beside the peak that stay loud enough. For a peak of 80 the
// first two need 10 and the following ones 20. The result is at least 1 even when limit is 0, so
// the caller has to compare it with limit.
uint32_t startWidth(const double* S, int64_t b, int direction, double V, uint32_t limit, const Search& s) {
  uint32_t width = 0;
  const uint32_t most = std::min(limit, kMaxStartWidth);
  for (uint32_t d = 1; d <= most; ++d) {
    const int64_t at = b + direction * static_cast<int64_t>(d);
    if (at < s.minBlock || at >= s.maxBlock) break;
    if (S[at] < V * (d <= 2 ? kNearShare : kFarShare)) break;
    ++width;
  }
  return std::max(1u, width);
}

// The width of one side that best fits a Gaussian of the peak's height.
uint32_t sideWidth(const double* S, int64_t b, int direction, double V, uint32_t limit, const Search& s) {
  const uint32_t start = startWidth(S, b, direction, V, limit, s);
  if (start > limit) return 0;
  uint32_t best = 0;
  double bestError = 0, previousDeficit = -1;
  for (uint32_t w = start;; ++w) {
    double spectrum = 0, model = 0, excess = 0, deficit = 0;
    // The window spans four sigma, so the model has faded to almost nothing at its edge. w starts
    // at 1 or more, which keeps sigma above zero.
    const double sigma = w / 4.0;
    for (uint32_t d = 0; d <= w; ++d) {
      const int64_t at = b + direction * static_cast<int64_t>(d);
      if (at < s.minBlock || at >= s.maxBlock) break;
      spectrum += S[at];
      model += V * std::exp(-(static_cast<double>(d) * d) / (2 * sigma * sigma));
      // Both sides are running sums from the peak outwards, so one loud bin keeps adding to the
      // excess at later bins until the model catches up.
      if (spectrum > model)
        excess += spectrum - model;
      else
        deficit += model - spectrum;
    }
    // Energy the model fails to cover costs eight times as much as model left unfilled, which
    // favours a band that is too wide over one that cuts off the partial.
    const double error = kExcessWeight * excess + deficit;
    if (best == 0 || error < bestError) {
      best = w;
      bestError = error;
    }
    // With no excess left, a wider Gaussian could only add deficit. The search also ends once the
    // deficit grows from one width to the next, or at the limit.
    if (excess == 0 || (previousDeficit >= 0 && deficit > previousDeficit) || w + 1 > limit) break;
    previousDeficit = deficit;
  }
  return best;
}

Band bandOf(const double* S, double hf, uint32_t k, uint32_t limit, const Search& s) {
  Band band;
  int64_t b = static_cast<int64_t>(std::floor((hf - s.origin) / s.step));
  if (b < s.minBlock || b >= s.maxBlock) return band;
  // Higher harmonics may sit further from their expected bin: indices 0 to 3 search 1 bin each
  // way, 4 to 7 search 2, and from 8 on it is 3. The window hangs on centre, not b, so it does not
  // wander as b climbs.
  const int64_t r = std::min<int64_t>(3, k / 4 + 1);
  const int64_t centre = b;
  for (int64_t j = std::max<int64_t>(s.minBlock, centre - r); j <= std::min<int64_t>(s.maxBlock - 1, centre + r); ++j)
    if (S[j] > S[b]) b = j;
  band.bin = b;
  band.peak = S[b];
  band.lower = sideWidth(S, b, -1, band.peak, limit, s);
  band.upper = sideWidth(S, b, 1, band.peak, limit, s);
  return band;
}

// Gives the distance from the peak, in fractional bins, within which 68.27 percent of the side's
// sum lies. For bins 10, 5, 5 the target is 13.65; the first bin leaves 3.65 to find in the
// second, so the result is 1 + 3.65 / 5 = 1.73.
float deviation(const double* S, int64_t b, int direction, uint32_t width, const Search& s) {
  double total = 0;
  for (uint32_t d = 0; d <= width; ++d) {
    const int64_t at = b + direction * static_cast<int64_t>(d);
    if (at >= s.minBlock && at < s.maxBlock) total += S[at];
  }
  const double target = kOneSigma * total;
  double sum = 0;
  for (uint32_t d = 0; d <= width; ++d) {
    const int64_t at = b + direction * static_cast<int64_t>(d);
    const double v = at >= s.minBlock && at < s.maxBlock ? S[at] : 0.0;
    if (sum + v >= target && v > 0) return static_cast<float>(d + std::clamp((target - sum) / v, 0.0, 1.0));
    sum += v;
  }
  // Reached when the side holds nothing above zero; the result then lies just past the band.
  return static_cast<float>(width + 1);
}

// Includes the peak bin, which therefore cancels out when the two sides are compared.
double sideSum(const double* S, int64_t b, int direction, uint32_t width, const Search& s) {
  double sum = 0;
  for (uint32_t d = 0; d <= width; ++d) {
    const int64_t at = b + direction * static_cast<int64_t>(d);
    if (at >= s.minBlock && at < s.maxBlock) sum += S[at];
  }
  return sum;
}

}  // namespace

void fillHarmonicGroupSliceFromHiresBuffer(HarmonicGroupSlice* slice, uint32_t a, uint32_t first, uint32_t end,
                                           const double* S, float* P) {
  if (!slice || !S || nBins() == 0) return;
  // Indices past the table all land in the last partial.
  const uint32_t c = std::min<uint32_t>(a, kTQSliceHarmonics - 1);
  // end is inclusive. The check for zero bins above keeps this subtraction from wrapping.
  end = std::min(end, nBins() - 1);
  const float p = P ? calcHarmonicProbability(S, slice->fundamental, static_cast<int>(c)) : 0.0f;
  double sum = 0, fsum = 0;
  for (uint32_t b = first; b <= end; ++b) {
    if (!(S[b] > kQuietBin)) continue;
    sum += S[b] * S[b];
    // Weighting by squared magnitude pulls the frequency towards the loud bins: values 1 and 2 at
    // 100 and 102 Hz give 508 / 5 = 101.6 Hz.
    fsum += S[b] * S[b] * hiresFreqBlockFreq(b);
    if (P) P[static_cast<size_t>(b) * kTQPeakHarmonics + c] = p;
  }
  TQSlicePartial& partial = slice->partials[c];
  // The frequency is written only when harmonicNumber is 0; otherwise the stored value is left
  // alone and just the amplitude changes.
  const bool absolute = partial.harmonicNumber == 0;
  // Ten bins need a squared sum above 1. Testing end >= first comes first because the unsigned
  // width would wrap for an empty range.
  if (end >= first && sum > kFilledShare * (end - first + 1)) {
    if (absolute) partial.frequency = static_cast<float>(fsum / sum);
    partial.amplitude = static_cast<float>(std::sqrt(sum));
  } else {
    // Without a partial, the middle of the band stands in for the frequency: bins 10 to 13 give
    // bin 12.
    if (absolute) partial.frequency = hiresFreqBlockFreq((first + end + 1) / 2);
    partial.amplitude = 0;
  }
}

// Tries 17 fundamentals from one bin below f0 to one bin above and keeps the one whose harmonics
// collect the largest total amplitude. If nothing is found at any offset, f0 comes back unchanged;
// on a tie the lowest offset wins.
double calculateAccurateFrequencyAt(const double* S, double f0, uint32_t width) {
  const Search s;
  if (!S || !(s.step > 0)) return f0;
  const int64_t loBin = hiresFreqBlockFromFreq(gMinimumFrequency, true);
  const int64_t hiBin = hiresFreqBlockFromFreq(gMaximumFrequency, true);
  // Half-width in bins of the range summed around each harmonic, never less than 1.
  const int64_t w = std::max<uint32_t>(1, width / 5);
  HarmonicGroupSlice scratch{};
  scratch.nHarmonics = static_cast<uint8_t>(kTQSliceHarmonics);
  double bestOffset = 0, bestTotal = 0;
  for (int i = -8; i <= 8; ++i) {
    const double o = i * s.step / 8;
    double total = 0;
    for (uint32_t h = 1; h <= kTQSliceHarmonics; ++h) {
      // The offset is multiplied by h, so upper harmonics resolve it best: an eighth of a bin at
      // the fundamental is a whole bin at the eighth harmonic.
      const int64_t bin = static_cast<int64_t>(std::trunc(((f0 + o) * h - s.origin) / s.step));
      if (bin >= hiBin) break;
      const int64_t from = std::max(loBin, bin - w), to = std::max(loBin, std::min(hiBin - 1, bin + w));
      fillHarmonicGroupSliceFromHiresBuffer(&scratch, h - 1, static_cast<uint32_t>(from), static_cast<uint32_t>(to), S,
                                            nullptr);
      total += harmonicBlockSliceAmp(scratch, h - 1);
    }
    if (total > bestTotal) {
      bestTotal = total;
      bestOffset = o;
    }
  }
  return f0 + bestOffset;
}

// Returns the loudness of the entry at index, or 0 when there is none. A nonzero amplitude passed
// in is kept; zero asks for it to be filled in. The output arrays need room for kTQPeakHarmonics
// values. A return of 0 does not mean untouched outputs, since fundamental and amplitude may
// already be written.
double findNextHarmonicGroup(double* F, double* T, const double* S, double* probabilities, uint32_t* best, double,
                             double& amplitude, double& fundamental, uint32_t* upperBandwidth, uint32_t* lowerBandwidth,
                             float* upperDeviation, float* lowerDeviation, const HarmonicGroupsSlice*,
                             const TQUwfreqList* list, uint32_t count, uint32_t index, float* hf) {
  const Search s;
  if (!S || !list || index >= count || !(s.step > 0)) return 0;
  const TQUwfreqList& e = list[index];
  const uint32_t H = s.harmonics, half = H / 2;
  double L = 0;
  uint32_t strongest = e.strongest;
  uint32_t lo = 0, hi = 0;
  bool powered = true;
  // This mode takes the list entry as it is and needs none of the four work tables, so those may
  // be null here.
  if (g_TQRipCutMonophonic) {
    L = e.amplitude;
    fundamental = e.uwfreq * s.stepPerHarmonic;
    if (amplitude == 0) amplitude = e.amplitude;
  } else {
    if (!F || !T || !probabilities || !best) return 0;
    const uint32_t m = uwfreqFilterMargin(e.uwfreq, H);
    lo = e.uwfreq > m ? e.uwfreq - m : 0;
    hi = std::min(s.stepCount, e.uwfreq + m);
    // The range gives way to both neighbours. With entries at 100 and 110 and margins of 6, the
    // first stops before 104 and the second starts at 106, so no step is claimed twice.
    if (index > 0) lo = std::max(lo, list[index - 1].uwfreq + uwfreqFilterMargin(list[index - 1].uwfreq, H));
    if (index + 1 < count) {
      const uint32_t next = list[index + 1].uwfreq, margin = uwfreqFilterMargin(next, H);
      hi = std::min(hi, next > margin ? next - margin : 0);
    }
    fundamental = e.uwfreq * s.stepPerHarmonic;
    if (amplitude == 0) amplitude = e.amplitude;
    // Results of an earlier call must not compete with the candidates of this one.
    std::fill(probabilities, probabilities + static_cast<size_t>(kTQProbabilityRows) * nBins(), 0.0);
    std::fill(best, best + nBins(), 0u);
    double M = 0;
    for (uint32_t b = s.minBlock; b < s.topBlock && b < nBins(); ++b) M = std::max(M, S[b]);
    const double fmax = std::min<double>(2 * s.highest, gMaximumFrequency);
    double values[kTableHarmonics];
    // All candidates enter the shared probability table before any is scored; the scoring loop
    // below reads shares that depend on the whole range, so the two loops cannot be merged.
    for (uint32_t u = lo; u < hi; ++u) {
      const double f = u * s.stepPerHarmonic;
      if (f < s.lowest) continue;
      if (f > s.highest) break;
      createFreqBalancedAmplitudeAfterUseTable(S, probabilities, best, values, f, kTableHarmonics,
                                               static_cast<float>(fmax), M);
      setHarmonicProbabilitiesFromTable(probabilities, best, values, f, kTableHarmonics);
    }
    // Steps skipped by the frequency limits below keep these zeros, so stale values cannot reach
    // the peak or centre search.
    for (uint32_t u = lo; u < hi; ++u) {
      F[u] = 0;
      std::fill(T + static_cast<size_t>(u) * H, T + static_cast<size_t>(u + 1) * H, 0.0);
    }
    for (uint32_t u = lo; u < hi; ++u) {
      const double f = u * s.stepPerHarmonic;
      if (f < s.lowest) continue;
      if (f > s.highest) break;
      if (!(f < gMaximumFrequency) || !(f < fmax)) continue;
      for (uint32_t h = 0; h < H; ++h) {
        const double v = freqBalancedAmplitudeUsed(probabilities, (h + 1) * f, static_cast<int>(h));
        // The first weak harmonic ends the series; later ones stay 0 in T even if they are loud.
        if (v <= M * kTableFloor) break;
        T[static_cast<size_t>(u) * H + h] = v;
        F[u] += v;
        // h + 2 is the number of the next harmonic, so the loop stops before leaving the usable
        // range.
        if ((h + 2) * f >= gMaximumFrequency || (h + 2) * f >= fmax) break;
      }
    }
    for (uint32_t u = lo; u < hi; ++u)
      L = std::max(L, adjustMagnitudeForEquivalentLoudness_Inlined(F[u], static_cast<float>(u * s.stepPerHarmonic)));
    if (L <= kListFloor * bg()) return 0;
    if (amplitude == 0) amplitude = L;
    const TQCandidateCentre centre =
        TQFindCandidateCentre(F, lo, hi, lo, hi, half, -HUGE_VAL, false, s.stepPerHarmonic);
    powered = centre.power != 0;
    // The centre is a weighted mean, so the fundamental can fall between two steps. Zero power
    // would divide by zero; it gives 0 here and makes the function return 0 at the end.
    fundamental = powered ? centre.powered / centre.power * s.stepPerHarmonic : 0.0;
    strongest = 0;
    const uint32_t uc = std::min(centre.uc, s.stepCount - 1);
    // Strict comparison lets the lower harmonic win a tie.
    for (uint32_t h = 1; h < H; ++h)
      if (T[static_cast<size_t>(uc) * H + h] > T[static_cast<size_t>(uc) * H + strongest]) strongest = h;
  }

  // Harmonic frequencies, weak upper ones moved onto nearby peaks.
  for (int k = 0; k < kTQPeakHarmonics; ++k) hf[k] = static_cast<float>((k + 1) * fundamental);
  // Clamps only at the lower end, so each use has to check the upper bound before indexing S.
  auto binOf = [&](double f) {
    return std::max<int64_t>(s.minBlock, static_cast<int64_t>(std::trunc((f - s.origin) / s.step)));
  };
  if (g_TQMeasureHarmonicShift) {
    double Mx = 0;
    for (int k = 0; k < kTQPeakHarmonics; ++k) {
      const int64_t b = binOf(hf[k]);
      if (b >= s.maxBlock || b >= nBins()) break;
      Mx = std::max(Mx, S[b]);
    }
    // Starts at the fifth harmonic. One below 1/128 of the loudest is searched for upwards by 3
    // percent, so 2000 Hz looks as far as 2060 Hz.
    for (int k = kFirstShifted; k < kTQPeakHarmonics; ++k) {
      const int64_t b = binOf(hf[k]);
      if (b >= s.maxBlock || b >= nBins()) break;
      if (!(S[b] < Mx * kShiftFloor)) continue;
      const int64_t limit = std::min<int64_t>(s.maxBlock - 1, binOf(kShiftReach * hf[k]));
      int64_t found = b;
      double top = Mx * kShiftFloor;
      bool inRun = false;
      for (int64_t j = b + 1; j <= limit; ++j) {
        // top starts at the weakness threshold, so noise below it is passed over. Once above it,
        // the scan climbs to the first local peak and stops at the first bin that does not rise.
        if (S[j] > top) {
          top = S[j];
          found = j;
          inRun = true;
        } else if (inRun) {
          break;
        }
      }
      // When no peak turned up, found is still b and the harmonic takes that bin's frequency
      // instead of the exact multiple.
      hf[k] = static_cast<float>(hiresFreqBlockFreq_Inlined(static_cast<uint32_t>(found)));
    }
  }

  // Bandwidths: the strongest harmonic first, the others within its width.
  std::vector<Band> bands(kTQPeakHarmonics);
  // A band may not outgrow the distance between harmonics or 60 Hz. With 2 Hz bins, a 40 Hz
  // fundamental allows 20 bins and a 100 Hz one allows 30.
  const uint32_t cap = static_cast<uint32_t>(std::min(kWidestBand / s.step, fundamental / s.step) + 0.5);
  bands[strongest] = bandOf(S, hf[strongest], strongest, cap, s);
  const uint32_t secondCap = std::min(cap, bands[strongest].upper + bands[strongest].lower);
  for (int k = 0; k < kTQPeakHarmonics; ++k)
    if (static_cast<uint32_t>(k) != strongest) bands[k] = bandOf(S, hf[k], static_cast<uint32_t>(k), secondCap, s);

  // A louder bin inside the band of a low harmonic ends the band there.
  if (hf[0] <= kLowNeighbourLimit)
    for (int k = 0; k < kTQPeakHarmonics && hf[k] <= kLowNeighbourLimit; ++k) {
      Band& band = bands[k];
      if (band.bin < 0) continue;
      for (int direction : {-1, 1}) {
        uint32_t& width = direction < 0 ? band.lower : band.upper;
        // m follows the lowest value passed so far, so a rise after a dip is what counts. With a
        // peak of 10 followed by 2 and 9, the 9 exceeds 4 x 2 and the width becomes 2, although 9
        // is below the peak.
        double m = std::max(band.peak, S[band.bin]);
        for (uint32_t d = 1; d <= width; ++d) {
          const int64_t at = band.bin + direction * static_cast<int64_t>(d);
          if (at < s.minBlock || at >= s.maxBlock) break;
          if (S[at] > kLouderNeighbour * m) {
            width = d;
            break;
          }
          m = std::min(m, S[at]);
        }
      }
    }

  // Narrowing one band changes the bound for others, hence the repeated passes.
  for (int pass = 0; pass < kBalancePasses; ++pass) {
    for (int i = 0; i < kTQPeakHarmonics; ++i)
      for (int j = 0; j < kTQPeakHarmonics; ++j) {
        if (!(bands[i].peak < bands[j].peak)) continue;
        // A weaker harmonic may be wider than a louder one only by their distance in index, and
        // only when it lies above: index 6 against index 2 with width 3 may take 7 bins, the
        // reverse case gets no allowance. Widths of 0 stay 0.
        const uint32_t gap = static_cast<uint32_t>(std::max(0, i - j));
        if (bands[i].lower) bands[i].lower = std::max(1u, std::min(bands[i].lower, gap + bands[j].lower));
        if (bands[i].upper) bands[i].upper = std::max(1u, std::min(bands[i].upper, gap + bands[j].upper));
      }
    for (Band& band : bands) {
      if (band.bin < 0) {
        band.lower = band.upper = std::min(band.lower, band.upper);
        continue;
      }
      // The side with the smaller sum may not be wider than the other, as extra width there would
      // mostly gather background. Equal sums shrink both to the narrower width.
      const double below = sideSum(S, band.bin, -1, band.lower, s), above = sideSum(S, band.bin, 1, band.upper, s);
      if (below < above)
        band.lower = std::min(band.lower, band.upper);
      else if (above < below)
        band.upper = std::min(band.upper, band.lower);
      else
        band.lower = band.upper = std::min(band.lower, band.upper);
    }
  }
  for (int k = 0; k < kTQPeakHarmonics; ++k) {
    Band& band = bands[k];
    // Neither side may exceed twice the other, with the other counted as at least 3: widths 1 and
    // 10 become 1 and 6. The lower side is checked against the upper one already reduced.
    band.upper = std::min(band.upper, 2 * std::max(kMinAsymmetryBase, band.lower));
    band.lower = std::min(band.lower, 2 * std::max(kMinAsymmetryBase, band.upper));
    upperBandwidth[k] = band.upper;
    lowerBandwidth[k] = band.lower;
    upperDeviation[k] = band.bin < 0 ? 0.0f : deviation(S, band.bin, 1, band.upper, s);
    lowerDeviation[k] = band.bin < 0 ? 0.0f : deviation(S, band.bin, -1, band.lower, s);
  }
  // Must come before the clearing of F, which may be null in this mode.
  if (g_TQRipCutMonophonic) return L;
  // Takes the handled steps out of F, so that they no longer stand as a candidate there.
  for (uint32_t u = lo; u < hi; ++u) F[u] = 0;
  return powered ? L : 0;
}

// Finds the lowest and highest frequency of partial k around a block and returns its value in the
// block itself. low and high stay -1 when no slice has that partial. A return of 0 means the block
// itself lacks it, while the range may still be filled from its neighbours.
double getLocalFrequencyRange(HarmonicGroupSlice* const* chain, uint32_t n, int32_t block, int32_t k, double& low,
                              double& high) {
  low = high = -1;
  const double D = TQCurrentTrack().sampleBlockDuration;
  if (!chain || k < 0 || !(D > 0)) return 0;
  const int32_t d = static_cast<int32_t>(kRangeSeconds / D + 0.5);
  // With 5.8 ms blocks d is 7, and the exclusive end makes this 7 blocks back and 6 ahead.
  for (int32_t i = std::max(0, block - d); i < std::min(static_cast<int32_t>(n), block + d); ++i) {
    const HarmonicGroupSlice* slice = chain[i];
    if (!slice || slice->nHarmonics <= k) continue;
    const double f = harmonicBlockSliceFreq(*slice, static_cast<uint32_t>(k));
    low = low < 0 ? f : std::min(low, f);
    high = high < 0 ? f : std::max(high, f);
  }
  if (block < 0 || static_cast<uint32_t>(block) >= n || !chain[block] || chain[block]->nHarmonics <= k) return 0;
  return harmonicBlockSliceFreq(*chain[block], static_cast<uint32_t>(k));
}

// Sums partials from index a, each counted no higher than its louder neighbour, so a lone spike
// adds little: amplitudes 1, 9, 2 give the middle one 2. Partial 0 counts in full. With series
// set, only multiples of harmonic a + 1 count, so a = 1 takes indices 1, 3, 5.
double getLessSafeTotalAmplitude(const HarmonicGroupSlice& slice, uint32_t a, bool series) {
  const uint32_t n = std::min<uint32_t>(slice.nHarmonics, kTQSliceHarmonics);
  if (a >= n) return 0;
  auto at = [&](int64_t i) { return i >= 0 && i < n ? static_cast<double>(slice.partials[i].amplitude) : 0.0; };
  double sum = 0;
  for (uint32_t i = a; i < n; ++i) {
    if (series && (i - a) % (a + 1) != 0) continue;
    sum += i == 0 ? at(0) : std::min(at(i), std::max(at(i - 1), at(i + 1)));
  }
  return sum;
}

// Decides whether the chain's fundamental is better explained as an upper harmonic of lower
// slices. One loop collects the evidence per block, a second smooths it over time and counts the
// blocks in favour. Without allHarmonics each harmonic from 2 to 48 is tested on its own and one
// success is enough; with it, their evidence is added up in a single pass.
bool partOfAnotherGroupSliceHarmonic(HarmonicGroupSlice* const* chain, uint32_t first, uint32_t n,
                                     OtherGroupHarmonicOptions options) {
  const bool excludeMarked = options.excludeMarked, allHarmonics = options.allHarmonics;
  const Search s;
  const double D = TQCurrentTrack().sampleBlockDuration;
  if (!chain || n == 0 || !(D > 0)) return false;
  const int32_t d = static_cast<int32_t>(kRunSeconds / D + 0.5);
  // Evidence of one block: a[0] holds the competitors' amplitude, a[2] the part from slices
  // flagged kTQSliceNarrowTolerance, and a[4] the chain's own weighted series.
  struct Values {
    double a[5] = {0, 0, 0, 0, 0};
  };
  std::vector<Values> values(n);
  const uint32_t passes = allHarmonics ? 1 : kHarmonicsChecked;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    const uint32_t kFrom = allHarmonics ? 1 : pass + 1, kTo = allHarmonics ? kHarmonicsChecked : pass + 1;
    for (uint32_t i = 0; i < n; ++i) {
      values[i] = Values{};
      const HarmonicGroupSlice* own = chain[i];
      const HarmonicGroupsSlice* record = recordOf(first, i);
      if (!own || !record) continue;
      double low = 0, high = 0;
      const double F = getLocalFrequencyRange(chain, n, static_cast<int32_t>(i), 0, low, high);
      Values& v = values[i];
      for (uint32_t k = kFrom; k <= kTo; ++k) {
        double best0 = 0, best1 = 0, best2 = 0, best3 = 0;
        for (uint32_t t = 0; t < record->count && t < kTQMaxSlicesPerBlock; ++t) {
          const HarmonicGroupSlice& T = record->slices[t];
          if (!competitor(T, *own, F, excludeMarked) || k >= T.nHarmonics) continue;
          const double u = harmonicBlockSliceFreq(T, k), q = divisorOf(T);
          const double dist = distanceFrom(u, low, high);
          // Only partials above the coinciding one are summed, since the coinciding partial may
          // belong to the chain itself.
          double x = getLessSafeTotalAmplitude(T, k + 1, false);
          const double spread = T.timbre[2 * kBarkSpreadFeature];
          // A low spread raises the weight: 0.4 gives a factor of 1.5, and 0.2 or less gives the
          // full 2.5.
          if (spread < kSpreadKnee) x *= std::min(kSpreadBoost, (kSpreadKnee - spread) * 5 + 1);
          const bool narrow = T.flags & kTQSliceNarrowTolerance;
          // An eighth of a bin is the smallest tolerance. At 400 Hz with divisor 100 a deviation
          // of 4 Hz from the chain's local range is accepted.
          if (dist <= std::max(s.step / 8, u / q)) {
            best0 = std::max(best0, x);
            if (narrow) best2 = std::max(best2, x);
          }
          if (dist <= std::max(s.step / 8, kStrictShare * u / q)) {
            best1 = std::max(best1, x);
            if (narrow) best3 = std::max(best3, x);
          }
        }
        // Only the loudest competitor counts for each k, so several slices at one place do not add
        // up.
        v.a[0] += best0;
        v.a[1] += best1;
        v.a[2] += best2;
        v.a[3] += best3;
      }
      bool related = false;
      for (uint32_t t = 0; t < record->count && t < kTQMaxSlicesPerBlock; ++t) {
        const HarmonicGroupSlice& T = record->slices[t];
        if (!competitor(T, *own, F, excludeMarked) || !(T.fundamental > 0)) continue;
        const double semitones = getFloatSemitoneFromFrequency(static_cast<float>(F), 440.0f) -
                                 getFloatSemitoneFromFrequency(T.fundamental, 440.0f);
        if ((semitones >= kOctaveLow && semitones <= kOctaveHigh) ||
            (semitones >= kTwelfthLow && semitones <= kTwelfthHigh))
          related = true;
      }
      // An octave or a twelfth above a competitor, the chain's own harmonics coincide with
      // harmonics of that slice and prove nothing, so they count as 0.
      v.a[4] = related ? 0.0 : kSeriesWeight * getLessSafeTotalAmplitude(*own, 1, false);
    }

    double sumA = 0, sumB = 0;
    uint32_t vCount = 0, sCount = 0, N = 0, run = 0, longest = 0;
    // Has to be a separate loop, because the window below also reads values of later blocks.
    for (uint32_t i = 0; i < n; ++i) {
      const HarmonicGroupSlice* own = chain[i];
      const HarmonicGroupsSlice* record = recordOf(first, i);
      if (!own || !record) {
        run = 0;
        continue;
      }
      double low = 0, high = 0;
      getLocalFrequencyRange(chain, n, static_cast<int32_t>(i), 0, low, high);
      bool lower = false;
      for (uint32_t t = 0; t < record->count && t < kTQMaxSlicesPerBlock; ++t) {
        const HarmonicGroupSlice& T = record->slices[t];
        // Looks for another slice from just above half the chain's frequency up to 1.7 times it:
        // around a steady 400 Hz, from a little over 200 Hz to 680 Hz.
        if (T.microId != own->microId && T.microId != -1 &&
            T.fundamental > 0.5 * high * (1 + 1 / halfSemitoneDivisor) && T.fundamental < kRunHigh * low)
          lower = true;
      }
      run = lower ? run + 1 : 0;
      longest = std::max(longest, run);

      const int32_t from = std::max<int32_t>(0, static_cast<int32_t>(i) - d);
      const int32_t to = std::min<int32_t>(static_cast<int32_t>(n) - 1, static_cast<int32_t>(i) + d);
      const int32_t W = to - from + 1;
      double A = 0, B = 0, m8 = 0, r2 = 0;
      uint32_t present = 0, c8 = 0, nz = 0;
      for (int32_t j = from; j <= to; ++j) {
        A += values[j].a[0];
        if (values[j].a[2] != 0) {
          ++nz;
          r2 = std::max(r2, values[j].a[2]);
        }
        if (!chain[j]) continue;
        ++present;
        B += values[j].a[4];
        if (chain[j]->flags & kTQSliceNarrowTolerance) {
          ++c8;
          m8 = std::max(m8, values[j].a[4]);
        }
      }
      A /= W;
      B /= W;
      const double p3 = present / 3.0;
      if (p3 < c8 && W / 3.0 <= nz) m8 = std::min(B, m8);
      // When the flagged stretch is short, averaging would dilute it, so the window's peaks may
      // replace the averages. The line above first limits m8 to B if flagged competitors fill a
      // third of the window; B then stays as it is.
      if (nz <= c8 && p3 < c8) {
        A = std::max(A, r2);
        B = std::max(B, m8);
      }
      sumA += A;
      sumB += B;
      if (A > 0) ++vCount;
      if (A >= kCountShare * B) ++sCount;
      ++N;
    }
    // Competitors must appear in more than 80 percent of the blocks: 17 of 20, or all 3 of 3. With
    // one or two usable blocks the bound exceeds N, so such chains never pass.
    if (N == 0 || vCount < kPassShare * N + 0.5) continue;
    // Without a long enough run of nearby slices, the chain's own series loses a fifth of its
    // weight, which makes a positive result easier.
    if (longest < std::min<uint32_t>(N / 2, static_cast<uint32_t>(d))) sumB *= kPassShare;
    // Either the evidence is at least four times the own series in over 80 percent of the blocks,
    // or it is five times as large in total.
    if (sCount > kPassShare * N + 0.5 || sumA >= kSeriesShare * sumB) return true;
  }
  return false;
}

// Marks each slice whose fundamental is not outdone by a lower slice with a harmonic at the same
// place. The flag is only set, never cleared, so a mark from an earlier call remains.
void setStrongFundamentalFlags(HarmonicGroupSlice* const* chain, uint32_t first, uint32_t n) {
  const Search s;
  if (!chain) return;
  for (uint32_t i = 0; i < n; ++i) {
    HarmonicGroupSlice* own = chain[i];
    const HarmonicGroupsSlice* record = recordOf(first, i);
    if (!own || !record) continue;
    const double A = own->nHarmonics > 0 ? own->partials[0].amplitude : 0.0;
    double low = 0, high = 0;
    const double F = getLocalFrequencyRange(chain, n, static_cast<int32_t>(i), 0, low, high);
    bool outdone = false;
    for (uint32_t k = 1; k <= kHarmonicsChecked && !outdone; ++k)
      for (uint32_t t = 0; t < record->count && t < kTQMaxSlicesPerBlock && !outdone; ++t) {
        const HarmonicGroupSlice& T = record->slices[t];
        if (!competitor(T, *own, F, false) || k >= T.nHarmonics) continue;
        const double u = harmonicBlockSliceFreq(T, k);
        if (distanceFrom(u, low, high) > std::max(s.step / 8, u / divisorOf(T))) continue;
        // Any partial of that slice from the second up can outdo the fundamental, not just the one
        // that coincides with it.
        for (uint32_t j = 1; j < T.nHarmonics && j < kTQSliceHarmonics; ++j)
          if (T.partials[j].amplitude > A) outdone = true;
      }
    if (!outdone) own->flags |= kTQSliceStrongFundamental;
  }
}

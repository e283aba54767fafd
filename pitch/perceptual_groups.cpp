// The perceptual groups of one hi-res spectrum and their bin lists.
#include "pitch/perceptual_groups.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pitch/harmonic_positions.h"
#include "pitch/inharmonicity.h"
#include "pitch/spectral_scores.h"
#include "song/noise_groups.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

namespace {

constexpr double kGroupLoudness = 0.15;    // loudness of the quietest group
constexpr double kSilenceLoudness = 0.03;  // a plateau below this is silence
constexpr double kFundamentalShare = 0.6666667;
constexpr float kNarrowRegionBelow = 1044.0f;  // Hz
// Bounds how far a region may grow from its fundamental: at bin 200 the reach is 200 / 8.6585774 +
// 0.5, cut to 23 bins either side.
constexpr float kRegionOuterDivisor = 8.6585774f;
constexpr int32_t kDrumNeighbourhood = 10;  // absolute bins either side
constexpr double kContainedShare = 0.8;

// The empty range runs from -1 to -2, so a loop from first to last visits no bin and validRange
// rejects it. The list entries keep their old contents; listCount alone says how many of them
// count.
void clearGroup(HarmonicWfreqRanges& g, int32_t fundamentalBin) {
  g.fundamentalBin = fundamentalBin;
  for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) {
    g.firstBin[h] = -1;
    g.lastBin[h] = -2;
    g.amplitude[h] = 0.0;
    g.position[h] = 0.0f;
    g.listCount[h] = 0;
  }
  g.flags = 0;
}

// Tests only the signs. A range that trimming has turned round, such as 10 to 9, still passes, and
// loops over it do nothing.
bool validRange(const HarmonicWfreqRanges& g, uint32_t h) { return g.firstBin[h] >= 0 && g.lastBin[h] >= 0; }

// Expects a bin of 0 or more: the negative first bin of an empty range has to be replaced
// outright, since a minimum would keep it.
void widen(HarmonicWfreqRanges& g, uint32_t h, int32_t bin) {
  g.firstBin[h] = g.firstBin[h] < 0 ? bin : std::min(g.firstBin[h], bin);
  g.lastBin[h] = std::max(g.lastBin[h], bin);
}

double amplitudeSum(const HarmonicWfreqRanges& g) {
  double sum = 0.0;
  for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) sum += g.amplitude[h];
  return sum;
}

// The fundamental a bin's series points to: the stored spacing, halved for
// a half series.
int32_t seriesFundamental(int32_t f, uint8_t flags) {
  // Rounds the half upward, so a spacing of 41 gives 21 and one of 40 gives 20. Callers test for a
  // positive spacing first, as the array also holds the mark -2.
  return (flags & kTQBinHalfSeries) ? static_cast<int32_t>(f * 0.5 + 0.5) : f;
}

// The working state of one call.
struct Grouping {
  // All pointers here are borrowed from the caller. The two spectra and the arrays from hScore to
  // flags are indexed by hi-res bin b; fund, cand, peakOf, perc and percCand by absolute bin,
  // which is b + offset. Mixing the two shifts every lookup by offset.
  const double* s;
  const double* ps;
  double* fund;      // argument 4
  double* cand;      // 5
  double* peakOf;    // 6
  double* perc;      // 7
  double* percCand;  // 8
  float* hScore;
  float* pScore;
  int8_t* number;
  uint8_t* coverage;
  int32_t* spacing;
  int32_t* binFund;
  float* drum;
  uint8_t* flags;
  HarmonicWfreqRanges* groups;
  double noise;
  // lo is the first bin looked at; hi and nFund are one past the last.
  int32_t lo, hi, nFund, offset;
  double step;

  void clearPerFundamental(double* a) const { std::fill(a, a + std::max(0, nFund), 0.0); }

  // The drum index of a bin's drum frequency, 0 when it has none.
  int32_t drumIndex(int32_t b) const { return drum[b] > 0.0f ? static_cast<int32_t>(drum[b] / step) : 0; }

  // Rebuilds perc from the bin scores. Each bin counts at its drum index and the one below, so
  // close frequencies on two sides of a bin edge still meet: 10.9 steps adds to 10 and 9, 11.1
  // steps to 11 and 10, and both reach 10. An index of 0 is skipped, which keeps d - 1 in range.
  void addPercussive(int32_t rlo, int32_t rhi, bool onlyFlagged) {
    clearPerFundamental(perc);
    for (int32_t b = rlo; b < rhi; ++b) {
      if (onlyFlagged && !(flags[b] & kTQBinPercussive)) continue;
      const int32_t d = drumIndex(b);
      if (d > 0 && d < nFund) {
        perc[d] += pScore[b];
        perc[d - 1] += pScore[b];
      }
    }
  }

  // Scales each fundamental by how loud its own bin is beside the loudest bin of its series. A
  // silent one keeps 15 percent, one half as loud keeps 0.15 + 0.425 = 0.575, and one with no
  // recorded peak is left as it is.
  void weightByPeaks() {
    for (int32_t f = offset; f < nFund; ++f) {
      const int32_t b = f - offset;
      if (peakOf[f] > 0.0 && b >= 0 && b < hi) fund[f] *= 0.15 + 0.85 * std::min(1.0, s[b] / peakOf[f]);
    }
  }

  // A bin that points into region [rlo, rhi] with a harmonic number, and
  // lies within r of that harmonic's model estimate (when given).
  bool inGroup(int32_t b, int32_t rlo, int32_t rhi, const float* model, int32_t& n, int32_t& f) const {
    // n and f are outputs and mean something only when the answer is true. With a model, the bin
    // must lie strictly within r of the rounded estimate: for f = 40, r is 16 and bins up to 15
    // away pass; for f = 2, r is 1 and only the estimate's own bin does.
    if (binFund[b] <= 0) return false;
    f = seriesFundamental(binFund[b], flags[b]);
    n = number[b];
    if (f < rlo || f > rhi || n < 1 || n > static_cast<int32_t>(kTQWfreqHarmonics)) return false;
    if (!model) return true;
    const int32_t r = std::max(1, std::min(16, f / 2));
    const int32_t c = static_cast<int32_t>(model[n - 1] + 0.5f);
    return c - r < b + offset && b + offset < c + r;
  }

  void scoringPass(int32_t p, uint32_t passCount, bool final, double plateau, int32_t& rlo, int32_t& rhi);
  enum class Formed { None, Kept, Rejected };
  Formed harmonicGroup(uint32_t count, double& best, double& firstV, bool& haveFirstV);
  void percussiveGroup(HarmonicWfreqRanges& g, int32_t D, double plateau);
  void completeGroup(HarmonicWfreqRanges& g);
};

// One pass scores the bins for both sides, sums the scores per fundamental and per drum, decides
// for each bin which side wins it, and sums again with each bin on one side only. Except in the
// last pass it then tidies the series.
void Grouping::scoringPass(int32_t p, uint32_t passCount, bool final, double plateau, int32_t& rlo, int32_t& rhi) {
  const bool speed = g_TQPerceptualAlgorithmOptimisedForSpeed != 0;
  // A plateau of 3.2 gives a threshold of 0.1 unless the noise floor is higher. The final mode
  // runs as pass 1 and so uses the plain noise floor.
  const double t = (p == 0 || (!final && speed)) ? std::max(noise, plateau / 32.0) : noise;
  if (speed) {
    // Only the quiet ends are cut off; quiet bins between louder ones stay. When nothing reaches
    // the threshold the range becomes empty and the loops below do nothing.
    int32_t start = lo;
    while (start < rhi && s[start] < t) ++start;
    int32_t end = hi;
    while (end > start && s[end - 1] < t) --end;
    rlo = start;
    rhi = end;
  }
  // Must come before fund is cleared below, because in the final mode fund brings in the priors.
  locateHarmonicSpectralScores(s, fund, hScore, number, spacing, binFund, flags, rlo, rhi, nFund, p, t);
  // The final mode keeps perc here, as it holds the percussive priors; the preliminary mode starts
  // without any.
  if (!final) clearPerFundamental(perc);
  locatePercussiveSpectralScores(ps, perc, pScore, coverage, drum, rlo, rhi, hScore, binFund, plateau);

  // Fundamental scores from every series.
  clearPerFundamental(fund);
  for (int32_t b = rlo; b < rhi; ++b) {
    if (binFund[b] <= 0) continue;
    const int32_t f = seriesFundamental(binFund[b], flags[b]);
    if (f < nFund) fund[f] += hScore[b];
  }
  // peakOf still holds what the previous pass, or the caller before the first one, left there. The
  // second weighting below uses the peaks of this pass.
  weightByPeaks();

  // Drums too weak beside the strongest sounds lose their score.
  addPercussive(rlo, rhi, false);
  double maxFund = 0.0, maxPerc = 0.0;
  for (int32_t f = 0; f < nFund; ++f) {
    maxFund = std::max(maxFund, fund[f]);
    maxPerc = std::max(maxPerc, perc[f]);
  }
  // With a best fundamental of 9 and a best drum of 8, m is about 6, so a drum scoring 5 is
  // dropped. A bin loses its score only when both cells it was added to lie below m.
  const double m = std::max(kFundamentalShare * maxFund, 0.5 * maxPerc);
  for (int32_t b = rlo; b < rhi; ++b) {
    const int32_t d = drumIndex(b);
    if (d > 0 && d < nFund && perc[d] < m && perc[d - 1] < m) pScore[b] = 0.0f;
  }
  // Follows the dropping of weak drums, so their bins can return to the harmonic side. A tie
  // counts as harmonic.
  for (int32_t b = rlo; b < rhi; ++b)
    flags[b] = pScore[b] > hScore[b] ? (flags[b] | kTQBinPercussive) : (flags[b] & ~kTQBinPercussive);

  // Scores again, each bin counted for the side that wins it.
  clearPerFundamental(peakOf);
  clearPerFundamental(fund);
  for (int32_t b = rlo; b < rhi; ++b) {
    if ((flags[b] & kTQBinPercussive) || binFund[b] <= 0) continue;
    const int32_t f = seriesFundamental(binFund[b], flags[b]);
    if (f >= nFund) continue;
    fund[f] += hScore[b];
    peakOf[f] = std::max(peakOf[f], s[b]);
  }
  addPercussive(rlo, rhi, true);
  weightByPeaks();

  // The steps below change hScore and binFund after the sums were made, so this pass's fund still
  // includes bins dropped here. The cast comes before the subtraction because an unsigned
  // passCount of 0 would wrap.
  if (p >= static_cast<int32_t>(passCount) - 1) return;
  // Bins whose series does not go on lose their score.
  for (int32_t b = rlo; b < rhi; ++b) {
    const int32_t f = binFund[b];
    if (f <= 0) continue;
    // With a spacing of 40, bin 120 keeps its score only if bin 80 or bin 160 has spacing 40 too.
    // The test reads binFund, which this loop doesn't change, so the order of the bins is of no
    // matter.
    const bool below = b - f >= rlo && binFund[b - f] == f;
    const bool above = b + f < rhi && binFund[b + f] == f;
    if (!below && !above) hScore[b] = 0.0f;
  }
  // Runs of one series widen over bins that took a multiple of it.
  for (int32_t b = rlo; b < rhi;) {
    const int32_t f = binFund[b];
    int32_t e = b + 1;
    while (e < rhi && f > 0 && binFund[e] == f && (flags[e] & kTQBinHalfSeries) == (flags[b] & kTQBinHalfSeries)) ++e;
    if (f > 0 && e - b >= 2) {
      double peak = 0.0;
      for (int32_t x = b; x < e; ++x) peak = std::max(peak, s[x]);
      // A run of six bins may take up to three on each side, and stops at the first bin that
      // doesn't fit.
      const int32_t half = std::max(1, (e - b) / 2);
      // For f = 40 the spacings 80, 81, 120 and 121 fit, while 79 and 82 don't. A bin at least
      // twice as loud as the run's peak is left alone.
      const auto takes = [&](int32_t x) { return binFund[x] >= 2 * f - 1 && binFund[x] % f <= 1 && s[x] < 2.0 * peak; };
      for (int32_t x = b - 1; x >= std::max(rlo, b - half) && takes(x); --x) {
        binFund[x] = f;
        // The flags go along with the spacing, since the half-series bit decides which fundamental
        // that spacing means.
        flags[x] = flags[b];
      }
      for (int32_t x = e; x < std::min(rhi, e + half) && takes(x); ++x) {
        binFund[x] = f;
        flags[x] = flags[b];
      }
    }
    b = e;
  }
}

// Forms the next harmonic group in groups[count]: None when no fundamental
// is left worth a group, Rejected when the group formed is too weak to keep
// (its slot is free again).
Grouping::Formed Grouping::harmonicGroup(uint32_t count, double& best, double& firstV, bool& haveFirstV) {
  // Picks the highest remaining candidate; on a tie the lowest bin wins.
  int32_t F = -1;
  double v = 0.0;
  for (int32_t f = offset; f < nFund; ++f)
    if (F < 0 || cand[f] > v) {
      F = f;
      v = cand[f];
    }
  if (F < 0) return Formed::None;
  if (!haveFirstV) {
    // The first pick sets the scale for the whole spectrum: if it scores 64, picking ends once the
    // best candidate left is below 2. The caller also measures the drums against it.
    firstV = v;
    haveFirstV = true;
  }
  if (v <= 0.0 || v < firstV / 32.0) return Formed::None;

  // The fundamental's region.
  const float divisor = F * step <= kNarrowRegionBelow ? halfSemitoneDivisor : semitoneDivisor;
  const int32_t wi = static_cast<int32_t>(std::max(1.0f, F / divisor + 0.5f));
  const int32_t wo = static_cast<int32_t>(std::max(1.0f, F / kRegionOuterDivisor + 0.5f));
  int32_t rlo = std::max(offset, F - wi), rhi = std::min(nFund - 1, F + wi);
  const int32_t lowest = std::max(offset, F - wo), highest = std::min(nFund - 1, F + wo);
  // The region grows while either of the next two bins scores above a sixteenth of the pick, so a
  // single weak bin doesn't stop it.
  const auto strong = [&](int32_t f) { return f >= offset && f < nFund && cand[f] > v / 16.0; };
  while (rlo > lowest && (strong(rlo - 1) || strong(rlo - 2))) --rlo;
  while (rhi < highest && (strong(rhi + 1) || strong(rhi + 2))) ++rhi;

  // The caller moves count on only for a kept group, so a rejected one is overwritten by the next
  // attempt.
  HarmonicWfreqRanges& g = groups[count];
  clearGroup(g, F);

  // The group's harmonics as a stiff string.
  float model[kTQWfreqHarmonics] = {};
  double weight[kTQWfreqHarmonics] = {};
  int32_t n, f;
  for (int32_t b = lo; b < hi; ++b) {
    if (!inGroup(b, rlo, rhi, nullptr, n, f)) continue;
    // The model is in absolute bins and weighted by score, whereas g.position below is in hi-res
    // bins and weighted by magnitude.
    model[n - 1] += static_cast<float>((b + offset) * hScore[b]);
    weight[n - 1] += hScore[b];
  }
  for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h)
    if (weight[h] > 0.0) model[h] = static_cast<float>(model[h] / weight[h]);
  float fitted = 0.0f;
  calcInharmonicityCoefficient(fitted, model, weight, kTQWfreqHarmonics,
                               {.rewriteFrequencies = true, .fundamentalInHiresBins = true});

  double assigned = 0.0;
  for (int32_t b = lo; b < hi; ++b) {
    if (!inGroup(b, rlo, rhi, nullptr, n, f)) continue;
    int32_t n2, f2;
    // A bin joins only if it is near the fitted harmonic and the drum side doesn't outscore it.
    // Otherwise its score is taken back from the fundamental it had supported.
    if (inGroup(b, rlo, rhi, model, n2, f2) && hScore[b] >= pScore[b]) {
      addWfreqToList(&g, n - 1, b);
      widen(g, n - 1, b);
      g.amplitude[n - 1] += s[b];
      g.position[n - 1] += static_cast<float>(b * s[b]);
      assigned += s[b];
    } else if (f < nFund) {
      fund[f] -= hScore[b];
    }
  }
  for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h)
    if (g.amplitude[h] > 0.0) g.position[h] = static_cast<float>(g.position[h] / g.amplitude[h]);
  // Clears F itself too, so each attempt uses up a positive candidate and the caller's loop ends
  // even when groups are rejected. A zero here also marks the fundamental as taken for the last
  // step of locatePerceptualGroupsInSlice.
  for (int32_t x = rlo; x <= rhi; ++x) cand[x] = 0.0;

  // Overlaps with the groups already formed.
  double moved = 0.0;
  for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) {
    if (validRange(g, h)) {
      for (uint32_t e = 0; e < count; ++e) {
        HarmonicWfreqRanges& o = groups[e];
        for (uint32_t k = 0; k < kTQWfreqHarmonics; ++k) {
          if (!validRange(o, k) || o.firstBin[k] > g.lastBin[h] || o.lastBin[k] < g.firstBin[h]) continue;
          int32_t from, to;
          // Comparing the sums of the ends compares the centres without halving. The group formed
          // earlier keeps the shared bins: a new range 100 to 110 against an old one 107 to 115
          // gives 210 < 222, so the new one shrinks to 100 to 106 and hands over 107 to 110.
          if (g.firstBin[h] + g.lastBin[h] < o.firstBin[k] + o.lastBin[k]) {
            from = o.firstBin[k];
            to = g.lastBin[h];
            g.lastBin[h] = o.firstBin[k] - 1;
          } else {
            from = g.firstBin[h];
            to = o.lastBin[k];
            g.firstBin[h] = o.lastBin[k] + 1;
          }
          for (int32_t x = std::max(from, lo); x <= std::min(to, hi - 1); ++x) {
            if (!inGroup(x, rlo, rhi, model, n, f)) continue;
            g.amplitude[h] -= s[x];
            o.amplitude[k] += s[x];
            widen(o, k, x);
            if (o.fundamentalBin >= 0 && o.fundamentalBin < nFund) fund[o.fundamentalBin] += hScore[x];
            moved += s[x];
          }
          // Needs the trimmed range, because the entries that now lie outside it are the ones that
          // move.
          transferWfreqListOutsideRange(&o, static_cast<int32_t>(k), &g, static_cast<int32_t>(h));
          break;
        }
      }
    }
    if (moved > 0.0 && assigned > 0.0) {
      // A third of the moved magnitude counts against the group: with 9 assigned and 3 moved the
      // factor is 8/9.
      const double factor = (assigned - moved / 3.0) / assigned;
      // Several bins can point to one fundamental. The negative sign marks a score as already
      // scaled, so it isn't scaled again in this sweep; the next loop takes the sign off.
      for (int32_t b = lo; b < hi; ++b)
        if (inGroup(b, rlo, rhi, model, n, f) && f < nFund && fund[f] >= 0.0) fund[f] = -(fund[f] * factor);
      for (int32_t x = 0; x < nFund; ++x)
        if (fund[x] < 0.0) fund[x] = -fund[x];
    }
  }

  // Keep the group when its low harmonics count.
  double total = 0.0, top = 0.0;
  for (uint32_t h = 0; h < 4; ++h) {
    total += g.amplitude[h];
    top = std::max(top, g.amplitude[h]);
  }
  const double groupFloor = std::max(static_cast<double>(amplitudeFromLoudness(kGroupLoudness)), 4.0 * noise);
  // The first group stays whenever its total is above zero, since best starts at 0. Later, with
  // best at 64, a total of 64 or less must exceed 2 and its strongest low harmonic must exceed 1
  // and the floor.
  const bool keep = total > best || (total > best / 32.0 && top > std::max(groupFloor, best / 64.0));
  best = std::max(best, total);
  if (keep) return Formed::Kept;
  for (int32_t x = rlo; x <= rhi; ++x) fund[x] = 0.0;
  return Formed::Rejected;
}

// Builds the group from the drum frequency stored at bin D. The modes use the first harmonic
// slots, so position holds a mode's peak bin here, not a mean.
void Grouping::percussiveGroup(HarmonicWfreqRanges& g, int32_t D, double plateau) {
  const int32_t b = D - offset;
  const float d = b >= 0 && b < hi ? drum[b] : -1.0f;
  clearGroup(g, static_cast<int32_t>(d / step + 0.5));
  g.flags = kTQWfreqPercussive;
  int32_t peak[g_TQNDrumModes], first[g_TQNDrumModes], last[g_TQNDrumModes];
  double amplitude[g_TQNDrumModes];
  if (d > 0.0f) {
    retrieveDrumModesFitAt(ps, d, peak, first, last, amplitude, lo, hi, perc, plateau);
  } else {
    std::fill(peak, peak + g_TQNDrumModes, -1);
    std::fill(first, first + g_TQNDrumModes, -1);
    std::fill(last, last + g_TQNDrumModes, -2);
    std::fill(amplitude, amplitude + g_TQNDrumModes, 0.0);
  }
  for (uint32_t i = 0; i < g_TQNDrumModes; ++i) {
    g.amplitude[i] = amplitude[i];
    g.position[i] = static_cast<float>(peak[i]);
    g.firstBin[i] = first[i];
    g.lastBin[i] = last[i];
    for (int32_t x = std::max(lo, first[i]); x <= std::min(hi - 1, last[i]); ++x) {
      // Only bins the drum side wins are listed, but the candidates of the mode's whole range are
      // cleared, so the same drum isn't picked again from a neighbouring bin.
      if (pScore[x] != 0.0f && pScore[x] > hScore[x]) addWfreqToList(&g, static_cast<int32_t>(i), x);
      if (x + offset < nFund) percCand[x + offset] = 0.0;
    }
  }
  // The mode ranges may not cover D. Without this the caller would pick the same drum until the
  // groups ran out.
  percCand[D] = 0.0;
}

// Takes into a final group the bins around each harmonic's model position
// that no group holds yet.
void Grouping::completeGroup(HarmonicWfreqRanges& g) {
  // Fits the model anew, now from the magnitudes in the group's ranges, as overlaps may have moved
  // their ends since the group was formed.
  float model[kTQWfreqHarmonics] = {};
  double weight[kTQWfreqHarmonics] = {};
  for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) {
    if (!validRange(g, h)) continue;
    double sum = 0.0, weighted = 0.0;
    for (int32_t x = std::max(lo, g.firstBin[h]); x <= std::min(hi - 1, g.lastBin[h]); ++x) {
      sum += s[x];
      weighted += (x + offset) * s[x];
    }
    if (sum > 0.0) {
      model[h] = static_cast<float>(weighted / sum);
      weight[h] = sum;
    }
  }
  float fitted = 0.0f;
  calcInharmonicityCoefficient(fitted, model, weight, kTQWfreqHarmonics,
                               {.rewriteFrequencies = true, .fundamentalInHiresBins = true});
  for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h) {
    if (!(model[h] > 0.0f)) continue;
    const int32_t spacingBins = static_cast<int32_t>(h == 0 ? model[0] : model[h] - model[h - 1]);
    // A spacing of 5 bins gives a reach of 2; from 6 on it stays at 3.
    const int32_t reach = std::max(1, std::min(3, spacingBins / 2));
    const int32_t c = static_cast<int32_t>(model[h] + 0.5f) - offset;
    for (int32_t x = std::max(lo, c - reach); x <= std::min(hi - 1, c + reach); ++x) {
      // A bin joins when it carries sound above the floor; the
      // comparison is with the noise floor, a magnitude, not with the
      // range's first bin number.
      if (binFund[x] == -2 || !(s[x] > noise) || pScore[x] > hScore[x]) continue;
      // The result is ignored: with a full list the range and the amplitude still grow.
      addWfreqToList(&g, static_cast<int32_t>(h), x);
      widen(g, h, x);
      g.amplitude[h] += s[x];
      if (binFund[x] > 0) {
        const int32_t f = seriesFundamental(binFund[x], flags[x]);
        const int32_t tolerance = std::max(1, std::min(3, spacingBins / 4));
        // A zero candidate counts as taken, so a fundamental score that agrees with this group's
        // spacing survives the clearing at the end. For a spacing of 40 that covers 37 to 43.
        if (std::abs(f - spacingBins) <= tolerance && f >= 0 && f < nFund) cand[f] = 0.0;
      }
    }
  }
}

}  // namespace

bool addWfreqToList(HarmonicWfreqRanges* group, int32_t h, int32_t bin) {
  if (!group || h < 0 || h >= static_cast<int32_t>(kTQWfreqHarmonics)) return false;
  uint32_t& count = group->listCount[h];
  // Fullness is tested before duplicates, so a full list answers false even for a bin it holds.
  if (count >= kTQMaxWfreqListEntries) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (group->list[h][i] == bin) return true;
  group->list[h][count++] = bin;
  return true;
}

namespace {

// Closes the gaps in place and keeps the order; kept never passes i, so no unread entry is
// overwritten. An entry the target has no room for is lost from both lists.
void dropOutsideRange(HarmonicWfreqRanges* ranges, int32_t k, HarmonicWfreqRanges* target, int32_t m) {
  if (!ranges || k < 0 || k >= static_cast<int32_t>(kTQWfreqHarmonics)) return;
  uint32_t kept = 0;
  const uint32_t count = ranges->listCount[k];
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t entry = ranges->list[k][i];
    if (entry < ranges->firstBin[k] || entry > ranges->lastBin[k]) {
      if (target) addWfreqToList(target, m, entry);
      continue;
    }
    ranges->list[k][kept++] = entry;
  }
  ranges->listCount[k] = kept;
}

}  // namespace

void restrictWfreqListToRange(HarmonicWfreqRanges* ranges, int32_t k) { dropOutsideRange(ranges, k, nullptr, 0); }

void transferWfreqListOutsideRange(HarmonicWfreqRanges* ranges, int32_t k, HarmonicWfreqRanges* target, int32_t m) {
  dropOutsideRange(ranges, k, target, m);
}

// Scores the bins, then takes harmonic groups and after them drums from working copies of the
// scores, prunes, and in the final mode marks contained groups and completes the rest of the bins.
// On return the score arrays keep values for what was taken, and groups holds the count answered.
// The third argument is ignored.
uint32_t locatePerceptualGroupsInSlice(const double* spectrum, const double* percussiveSpectrum, const uint8_t*,
                                       double* fundamentalScores, double* candidateScores, double* peakPerFundamental,
                                       double* percussiveScores, double* percussiveCandidates, float* harmonicScore,
                                       float* percussiveScore, int8_t* harmonicNumber, uint8_t* coverage,
                                       int32_t* spacing, int32_t* fundamentalOfBin, float* drumFrequency,
                                       uint8_t* binFlags, HarmonicWfreqRanges* groups, uint32_t passCount,
                                       double noiseFloor, int32_t lo, int32_t hi, int32_t nFund, bool final) {
  // The values are matched to the fields of Grouping by position, so the two orders must change
  // together.
  Grouping w{spectrum,
             percussiveSpectrum,
             fundamentalScores,
             candidateScores,
             peakPerFundamental,
             percussiveScores,
             percussiveCandidates,
             harmonicScore,
             percussiveScore,
             harmonicNumber,
             coverage,
             spacing,
             fundamentalOfBin,
             drumFrequency,
             binFlags,
             groups,
             noiseFloor,
             lo,
             hi,
             nFund,
             TQHiresBaseOffset(),
             TQHiresStep()};
  const int32_t offset = w.offset;
  // A hi-res bin, counted from the base, while drumEnd is an absolute one. It is at least 1
  // because the loop below reads b - 1.
  const int32_t drumTop = std::max(1, static_cast<int32_t>((kTQMaxDrumFrequency - TQHiresBase()) / w.step + 0.5));
  const int32_t drumEnd = static_cast<int32_t>(static_cast<uint32_t>(kTQMaxDrumFrequency / w.step + 0.5));

  // Levels; silence has no groups.
  double plateau = 0.0;
  // Takes the highest level that three neighbouring bins all reach, so a lone spike doesn't count:
  // 0.1, 5, 0.2 gives 0.1.
  for (int32_t b = drumTop; b + 1 < hi; ++b)
    plateau = std::max(plateau, std::min({spectrum[b - 1], spectrum[b], spectrum[b + 1]}));
  if (plateau < std::max(static_cast<double>(amplitudeFromLoudness(kSilenceLoudness)), 2.0 * noiseFloor)) {
    // The preliminary scores are results and must read as zero for silence; in the final mode they
    // are priors and stay untouched.
    if (!final) {
      w.clearPerFundamental(fundamentalScores);
      w.clearPerFundamental(percussiveScores);
    }
    return 0;
  }

  // Scoring passes.
  int32_t rlo = lo, rhi = hi;
  for (int32_t p = final ? 1 : 0; p < (final ? 2 : static_cast<int32_t>(passCount)); ++p)
    w.scoringPass(p, passCount, final, plateau, rlo, rhi);
  w.lo = lo;
  w.hi = hi;

  // Drums below 250 Hz yield to a fundamental as strong near them.
  for (int32_t f = 0; f < std::min(drumEnd, nFund); ++f) {
    if (percussiveScores[f] == 0.0) continue;
    for (int32_t x = std::max(offset, f - kDrumNeighbourhood); x <= std::min(nFund - 1, f + kDrumNeighbourhood); ++x)
      if (fundamentalScores[x] >= percussiveScores[f]) {
        percussiveScores[f] = 0.0;
        break;
      }
  }
  // Working copies of the scores.
  for (int32_t f = 0; f < nFund; ++f) {
    // Picking zeroes entries in the copies, while the originals keep their scores; comparing the
    // two at the end shows what was taken.
    candidateScores[f] = fundamentalScores[f];
    percussiveCandidates[f] = percussiveScores[f];
  }

  // Harmonic groups, strongest fundamental first.
  uint32_t count = 0;
  double best = 0.0, firstV = 0.0;
  bool haveFirstV = false;
  // The limit of 14 leaves at least two of the 16 slots for drums.
  for (Grouping::Formed formed = Grouping::Formed::Kept;
       count < kTQMaxHarmonicPerceptualGroups &&
       (formed = w.harmonicGroup(count, best, firstV, haveFirstV)) != Grouping::Formed::None;)
    if (formed == Grouping::Formed::Kept) ++count;
  // Drums.
  double firstW = 0.0;
  bool haveFirstW = false;
  while (count < kTQMaxPerceptualGroups) {
    int32_t D = -1;
    double v = 0.0;
    for (int32_t f = offset; f < std::min(drumEnd, nFund); ++f)
      if (D < 0 || percussiveCandidates[f] > v) {
        D = f;
        v = percussiveCandidates[f];
      }
    if (D < 0) break;
    if (!haveFirstW) {
      firstW = v;
      haveFirstW = true;
    }
    // With a first drum of 14 and a first fundamental of 9, a drum needs 7 to pass: half of 14
    // outweighs two thirds of 9.
    if (v <= 0.0 || v < firstW / 2.0 || v < firstV * kFundamentalShare) break;
    w.percussiveGroup(groups[count++], D, plateau);
  }

  // Prune groups far weaker than the strongest harmonic one.
  int32_t strongest = -1;
  double strongestSum = 0.0;
  for (uint32_t i = 0; i < count; ++i)
    if (!(groups[i].flags & kTQWfreqPercussive) && (strongest < 0 || amplitudeSum(groups[i]) > strongestSum)) {
      strongest = static_cast<int32_t>(i);
      strongestSum = amplitudeSum(groups[i]);
    }
  if (!g_TQRipCutMonophonic) {
    for (uint32_t i = 0; i < count;) {
      if (!(groups[i].flags & kTQWfreqPercussive) && amplitudeSum(groups[i]) < strongestSum / 32.0) {
        const int32_t f = groups[i].fundamentalBin;
        if (f >= 0 && f < nFund) fundamentalScores[f] = 0.0;
        // The groups above move down one place, so i stays and looks at the one that has just
        // moved in.
        for (uint32_t j = i + 1; j < count; ++j) std::memcpy(&groups[j - 1], &groups[j], sizeof groups[j]);
        --count;
        continue;
      }
      ++i;
    }
  } else if (count > 1) {
    // Only the strongest harmonic group remains. When there is none, strongest is -1 and the first
    // drum stays in place.
    if (strongest > 0) std::memcpy(&groups[0], &groups[strongest], sizeof groups[0]);
    count = 1;
  }

  if (final) {
    // Groups mostly inside another; bins taken; completion.
    const auto rangesMagnitude = [&](const HarmonicWfreqRanges& g) {
      double sum = 0.0;
      for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h)
        if (validRange(g, h))
          for (int32_t x = std::max(lo, g.firstBin[h]); x <= std::min(hi - 1, g.lastBin[h]); ++x) sum += spectrum[x];
      return sum;
    };
    const auto insideRanges = [&](const HarmonicWfreqRanges& g, int32_t x) {
      for (uint32_t h = 0; h < kTQWfreqHarmonics; ++h)
        if (validRange(g, h) && g.firstBin[h] <= x && x <= g.lastBin[h]) return true;
      return false;
    };
    for (uint32_t i = 0; i < count; ++i) {
      HarmonicWfreqRanges& G = groups[i];
      if (G.flags & kTQWfreqPercussive) continue;
      const double own = rangesMagnitude(G);
      for (uint32_t j = 0; j < count; ++j) {
        const HarmonicWfreqRanges& O = groups[j];
        if (j == i || (O.flags & kTQWfreqPercussive)) continue;
        double overlapping = 0.0, inside = 0.0;
        for (uint32_t k = 0; k < kTQWfreqHarmonics; ++k) {
          if (!validRange(O, k)) continue;
          bool overlaps = false;
          for (int32_t x = std::max(lo, O.firstBin[k]); x <= std::min(hi - 1, O.lastBin[k]) && !overlaps; ++x)
            overlaps = insideRanges(G, x);
          if (!overlaps) continue;
          for (int32_t x = std::max(lo, O.firstBin[k]); x <= std::min(hi - 1, O.lastBin[k]); ++x) {
            overlapping += spectrum[x];
            if (insideRanges(G, x)) inside += spectrum[x];
          }
        }
        // With own 10, overlapping 20 and inside 6, the ratio 0.5 is below 0.8 and 6 exceeds 5, so
        // G is contained. The ratio also keeps two groups from each being marked as inside the
        // other. G is only flagged, not removed.
        if (overlapping > 0.0 && own / overlapping < kContainedShare && inside > own / 2.0) {
          G.flags |= kTQWfreqContained;
          break;
        }
      }
    }
    // Marks the bins of all harmonic groups before any is completed, so that completing one can't
    // take bins from the range of another.
    for (uint32_t i = 0; i < count; ++i)
      if (!(groups[i].flags & kTQWfreqPercussive))
        for (int32_t x = lo; x < hi; ++x)
          if (insideRanges(groups[i], x)) fundamentalOfBin[x] = -2;
    for (uint32_t i = 0; i < count; ++i)
      if (!(groups[i].flags & kTQWfreqPercussive)) w.completeGroup(groups[i]);
  }

  // Scores of fundamentals and drums not taken are cleared.
  for (int32_t f = offset; f < nFund; ++f) {
    // A candidate still above zero was never taken.
    if (candidateScores[f] > 0.0) fundamentalScores[f] = 0.0;
    if (percussiveCandidates[f] > 0.0) percussiveScores[f] = 0.0;
  }
  return count;
}

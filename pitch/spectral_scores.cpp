// Harmonic-series and drum-mode scores of a hi-res spectrum.
#include "pitch/spectral_scores.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "pitch/harmonic_positions.h"
#include "song/noise_groups.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

// Scores the bins of a magnitude spectrum in two ways. The harmonic scorer walks upwards, pairs
// each loud bin with partners above it and traces each accepted pair into a series; a series takes
// a bin only where its claim beats the stored one, so the order of bins and partners affects the
// result. The drum scorer sweeps a drum frequency, fits the modes at each step and keeps the best
// drum per bin; it reads the harmonic scores, which must be filled first. Step and base come from
// the current track. A separate routine marks broad plateaus over several blocks.
uint8_t g_TQPerceptualAlgorithmOptimisedForSpeed = 1;

namespace {

constexpr double kFundamentalWeight = 0.6666667;  // a bin's own claim as a fundamental
constexpr float kLowestDrum = 32.0f;              // Hz
constexpr uint32_t kMaxSeriesMembers = 32;
constexpr double kBackgroundLoudness = 0.001;

struct Member {
  int32_t bin;
  int32_t number;
};

// The claim a bin already has: its score (weighted by the prior of its
// fundamental from pass 1 on) per harmonic number.
double existingClaim(int32_t b, const float* score, const int32_t* fundamental, const int8_t* number,
                     const double* prior, int32_t pass) {
  // Dividing by the harmonic number makes high harmonics easy to displace: a score of 60 held as
  // number 3 defends only 20. The floor of 1 covers unclaimed bins, whose number is 0.
  double claim = score[b];
  if (pass > 0 && fundamental[b] > 0) claim *= prior[fundamental[b]];
  return claim / std::max(1, static_cast<int>(number[b]));
}

// The octave and twelfth claims of b's neighbours against fundamental F.
void lowerClaims(int32_t b, int32_t F, int32_t lo, int32_t hi, const float* score, const int32_t* fundamental,
                 double& octave, double& twelfth) {
  octave = twelfth = 0.0;
  for (int32_t j = b - 1; j <= b + 1; ++j) {
    if (j < lo || j >= hi || fundamental[j] < 0) continue;
    // The tolerance is 1 bin for fundamentals below 16 and 2 from there on. For F = 100, a
    // neighbour's fundamental of 48 to 52 counts as the octave below and 31 to 35 as the twelfth
    // below.
    const int32_t tolerance = std::max(1, std::min(2, fundamental[j] / 8));
    if (std::abs(fundamental[j] - static_cast<int32_t>(F / 2.0 + 0.5)) <= tolerance)
      octave += 2.0 * score[j];
    else if (std::abs(fundamental[j] - static_cast<int32_t>(F / 3.0 + 0.5)) <= tolerance)
      twelfth += score[j];
  }
}

// 1 for equal levels, less the further they part; two zeros give 0 instead of a division by zero.
double ratio(double a, double b) {
  const double hi = std::max(a, b);
  return hi > 0.0 ? std::min(a, b) / hi : 0.0;
}

int32_t hiresBinOf(double f) { return static_cast<int32_t>((f - TQHiresBase()) / TQHiresStep() + 0.5); }

}  // namespace

double TQHiresStep() {
  // A spacing of zero or less becomes 1 Hz, because the callers divide by the step.
  const double step = TQCurrentTrack().hiresBinSpacing;
  return step > 0.0 ? step : 1.0;
}
double TQHiresBase() { return TQCurrentTrack().ftBinSpacing; }
int32_t TQHiresBaseOffset() { return static_cast<int32_t>(TQHiresBase() / TQHiresStep() + 0.5); }

void locateHarmonicSpectralScores(const double* spectrum, const double* prior, float* score, int8_t* number,
                                  int32_t* spacing, int32_t* fundamental, uint8_t* flags, int32_t lo, int32_t hi,
                                  int32_t nFund, int32_t pass, double threshold) {
  const int32_t offset = TQHiresBaseOffset();
  const double step = TQHiresStep(), base = TQHiresBase();
  double priorMax = 0.0;
  if (pass > 0)
    for (int32_t f = offset; f < nFund; ++f) priorMax = std::max(priorMax, prior[f]);
  for (int32_t b = lo; b < hi; ++b) {
    score[b] = 0.0f;
    fundamental[b] = -1;
    number[b] = 0;
    flags[b] = 0;
  }
  const int32_t cells = 2 * hi;
  // Bin -offset is where absolute bin 0 would lie, so an unused spacing looks like a series last
  // seen at 0 Hz, and the distance from there gives the harmonic number directly. Even cells hold
  // whole series, odd cells half series.
  for (int32_t c = 0; c < cells; ++c) spacing[c] = -offset;
  const double K = g_TQPerceptualAlgorithmOptimisedForSpeed ? 8.0 : 12.0;
  const auto numberOf = [&](int32_t p) { return p >= 0 && p < hi ? static_cast<int32_t>(number[p]) : 0; };

  for (int32_t b = std::max(0, lo); b < hi; ++b) {
    const double a = spectrum[b];
    const int32_t B = b + offset;
    // A bin scored above K times its own level already sits in a strong series and starts no
    // other, though later series may still take it over.
    if (a < threshold || score[b] > K * a) continue;

    // The window and the end of b's own peak.
    const int32_t span = b > 7 ? std::min(hi, 2 * B + 1) : std::min(hi, B + 2);
    const int32_t s0 = std::max(offset / 2, B / 32);
    const int32_t limit = std::min(b + span, hi);
    int32_t peakEnd = limit;
    // The peak ends at the first bin, s0 or more above b, that drops below the threshold or a
    // sixteenth of b's level. If none does, peakEnd stays at limit and, unless the cap below
    // lowers it, no partner is tried.
    for (int32_t x = b + s0; x < limit; ++x)
      if (spectrum[x] < std::max(threshold, a / 16.0)) {
        peakEnd = x;
        break;
      }
    // Low peaks can be so broad that they swallow their own octave, which lies at bin 2b + offset.
    // The cap keeps it reachable: for b = 45 and offset 5, peakEnd is at most 93 and the search
    // starts at 94, one bin before the octave at 95.
    if (b * step + base < kTQMaxDrumFrequency)
      peakEnd = std::min(peakEnd, std::max(offset / 2, 2 * b - 2 + offset) + (b <= 10 ? 1 : 0));

    // b as a fundamental of its own.
    if (B < nFund) {
      const double v = a * kFundamentalWeight;
      const double compared = pass > 0 ? v * prior[B] : v;
      if (compared > existingClaim(b, score, fundamental, number, prior, pass)) {
        double octave, twelfth;
        lowerClaims(b, B, lo, hi, score, fundamental, octave, twelfth);
        // A series at half or a third of B that already holds b or a neighbour rules this out,
        // since b then fits as its harmonic.
        if (octave == 0.0 && twelfth == 0.0) {
          score[b] = static_cast<float>(v);
          fundamental[b] = B;
          flags[b] = 0;
          number[b] = 1;
          if (2 * B < cells) spacing[2 * B] = b;
        }
      }
    }

    // Partners of b, each the start of a series.
    for (int32_t b2 = peakEnd + 1; b2 < limit; ++b2) {
      bool half = false;
      // Beyond this point the spacing exceeds B, so b cannot be a member of a whole series. The
      // loop jumps to the last two bins of the window, where b and b2 can be harmonics 1 and 3
      // with the second absent: for b = 95 and B = 100 it tries bins 294 and 295.
      if (b2 > 2 * b + offset + 1) {
        if (b <= 7) break;
        b2 = std::max(b2, b + span - 2);
        if (b2 >= hi) break;
        half = true;
      }
      const double m2 = spectrum[b2];
      // Partners must lie within a factor of 32 of b's level, either way.
      if (!(std::max(threshold, a / 32.0) <= m2 && m2 <= 32.0 * a) || score[b2] > 24.0 * m2) continue;
      const int32_t d = b2 - b;
      const double dPrime = half ? d / 2.0 : d;
      const int32_t fi = static_cast<int32_t>(dPrime + 0.5);
      if (fi < offset || fi >= nFund || fi <= 0) continue;
      // From pass 1 on, fundamentals that scored at most 1/64 of the best one earlier are not
      // tried again.
      if (pass > 0 && !(prior[fi] > priorMax / 64.0)) continue;
      // The tolerance grows with the harmonic number but stays within an eighth of the spacing.
      // For spacing 100 it is 5 up to harmonic 4, 10 at harmonic 5 and 12 from harmonic 6 on.
      const int32_t t = static_cast<int32_t>(std::min(
          std::max(2.0, std::max(1, static_cast<int32_t>(B / dPrime + 0.5) - 3) * 0.05 * dPrime + 0.5), dPrime / 8.0));
      int32_t stepLimit = 1;
      if (!half) {
        // b must lie near a multiple of the spacing: with fi = 100 and t = 5, B = 103 and B = 96
        // pass and B = 150 does not.
        const int32_t r = B % fi;
        if (!(r <= t || r >= fi - t)) continue;
        stepLimit = std::max(2, fi / 32);
      }
      const int32_t cell = 2 * d + (half ? 1 : 0);
      if (cell >= cells) continue;
      const int32_t p = spacing[cell];
      // k counts the spacings from the last bin recorded for this cell up to b. A gap above
      // stepLimit rejects the pair; for an unused cell that means a series cannot begin at a high
      // harmonic.
      int32_t k = static_cast<int32_t>((b - p) / dPrime + 0.5);
      if (k > stepLimit) continue;
      if (!half && p < b) {
        const int32_t r = (b - p) % fi;
        if (!(r <= t || r >= fi - t)) continue;
      }
      // When the recorded bin is b itself or lies above it, the number comes from b's absolute
      // position; otherwise counting goes on from the recorded bin. numberOf gives 0 for the
      // starting value -offset, so a new series gets n = k.
      const int32_t n = k < 1 ? static_cast<int32_t>(B / dPrime + 0.5) : numberOf(p) + k;
      const int32_t inc = half ? 2 : 1;

      // Trace the series upwards.
      std::vector<Member> members{{b, n}, {b2, n + inc}};
      int32_t next = b2 + d, stride = d;
      while (members.size() < kMaxSeriesMembers && next < hi) {
        const double prev = spectrum[members.back().bin];
        int32_t bestJ = 2;
        double bestValue = -1.0;
        // Upper partials may drift apart, so the stride can grow by a bin per member. It may
        // shrink only after it has grown, which keeps it from falling below d.
        for (int32_t j = std::max(-1, std::min(0, d - stride)); j <= 1; ++j) {
          const int32_t c = next + j;
          if (c < lo || c >= hi || stride + j < s0 || stride + j >= span) continue;
          const double m = spectrum[c];
          if (m < prev / 32.0 || m > 32.0 * prev || m < threshold) continue;
          // Equals m times its similarity to the previous member. With prev = 100, a level of 80
          // gives 64 and any level from 100 up gives 100, so a very loud stray bin gains nothing
          // from its loudness; on a tie the lower bin wins.
          const double value = std::min(prev, m) * m / std::max(prev, m);
          if (value > bestValue) {
            bestValue = value;
            bestJ = j;
          }
        }
        if (bestJ == 2) break;
        members.push_back({next + bestJ, members.back().number + inc});
        stride += bestJ;
        next += stride;
        const size_t last = members.size() - 1;
        if (last >= 2) {
          const double loud = spectrum[members[last - 1].bin];
          // A member over four times as loud as both its neighbours looks like a foreign peak. The
          // trace ends there, dropping that member and the one after it.
          if (loud > 4.0 * spectrum[members[last - 2].bin] && loud > 4.0 * spectrum[members[last].bin]) {
            members.resize(last - 1);
            break;
          }
        }
      }

      // 1 when b lies exactly on harmonic n, less as it strays: d = 100, n = 2 and B = 196 give
      // 0.96. Half series get a flat 0.5, so a whole series with a similar sum wins.
      const double closeness = half ? 0.5 : (d - std::fabs(static_cast<double>(d) * n - B)) / d;
      double sum = 0.0;
      for (size_t i = 0; i < members.size(); ++i) {
        const double m = spectrum[members[i].bin];
        // Members count by how smoothly their levels run on; a missing neighbour counts as 0, and
        // a fundamental gets a fixed weight instead. Levels 100, 80, 60 and 40 from the
        // fundamental up give 66.7 + 62 + 42.5 + 13.3 = 184.5.
        if (i == 0 && std::abs(B - fi) <= 1) {
          sum += m * kFundamentalWeight;
          continue;
        }
        const double before = i > 0 ? ratio(m, spectrum[members[i - 1].bin]) : 0.0;
        const double after = i + 1 < members.size() ? ratio(m, spectrum[members[i + 1].bin]) : 0.0;
        sum += m * (before + after) / 2.0;
      }
      const double S = closeness * sum;
      // S is what gets stored; R is only the bid compared with existing claims. It carries over
      // from member to member, so divisors and doublings accumulate: without doublings, a series
      // starting at 1 bids S, S/2, S/6, S/24.
      double R = pass > 0 ? S * prior[fi] : S;

      for (const Member& member : members) {
        const int32_t mb = member.bin;
        // A neighbour held by a series of twice this spacing supports the lower reading, so the
        // bid doubles, once per member at most.
        const int32_t tolerance = std::max(1, std::min(2, d / 8));
        for (int32_t j = mb - 1; j <= mb + 1; ++j)
          if (j >= lo && j < hi && fundamental[j] >= 0 &&
              std::abs(static_cast<int32_t>(fundamental[j] / 2.0 + 0.5) - d) <= tolerance) {
            R *= 2.0;
            break;
          }
        R /= std::max(1, member.number);
        if (!(R > existingClaim(mb, score, fundamental, number, prior, pass))) continue;
        double octave, twelfth;
        lowerClaims(mb, d, lo, hi, score, fundamental, octave, twelfth);
        // An equally strong series an octave or a twelfth lower explains these bins as well, so
        // the rest of this series is given up.
        if ((octave > 0.0 && octave >= S) || (twelfth > 0.0 && twelfth >= S)) break;
        score[mb] = static_cast<float>(S);
        fundamental[mb] = d;
        flags[mb] =
            static_cast<uint8_t>((flags[mb] & ~(kTQBinPercussive | kTQBinHalfSeries)) | (half ? kTQBinHalfSeries : 0));
        number[mb] = static_cast<int8_t>(std::min(member.number, 127));
        // Later pairs of this spacing continue counting from the bin left here. The value read
        // before the trace stays if it has the same number and is not below mb.
        if (!(p >= 0 && numberOf(p) == member.number && p >= mb)) spacing[cell] = mb;
      }
    }
  }
}

double retrieveDrumModesFitAt(const double* spectrum, float f, int32_t* peak, int32_t* first, int32_t* last,
                              double* amplitude, int32_t lo, int32_t hi, const double* percussiveScores,
                              double plateauLevel) {
  const double step = TQHiresStep(), base = TQHiresBase();
  // Widths of the flanks that must stay loud beside the first mode; the upper flank is much
  // longer.
  int32_t left = f < 120.0f ? 4 : 3, right = f < 120.0f ? 16 : 14;
  for (uint32_t i = 0; i < g_TQNDrumModes; ++i) {
    // last below first makes the range empty, so loops over a missing mode do nothing.
    peak[i] = first[i] = -1;
    last[i] = -2;
    amplitude[i] = 0.0;
  }
  const auto binOf = [&](uint32_t i) { return static_cast<int32_t>((f * g_TQDrumMode[i] - base) / step + 0.5); };
  const auto exists = [&](uint32_t i) { return peak[i] >= 0; };

  for (uint32_t i = 0; i < g_TQNDrumModes; ++i) {
    const int32_t c = std::max(lo, binOf(i));
    if (c >= hi) break;
    const double P = spectrum[c];
    if (i == 0) {
      if (P < plateauLevel / 2.0) return 0.0;
      const int32_t absolute = static_cast<int32_t>(f / step + 0.5);
      // percussiveScores is indexed by absolute bin. A positive score there shortens both flanks
      // to 3 bins and so eases the test.
      if (percussiveScores && absolute > 0 && percussiveScores[absolute] > 0.0) left = right = 3;
      if (c - left < lo) return 0.0;
      for (const int32_t side : {-1, 1}) {
        const int32_t width = side < 0 ? left : right;
        int32_t quiet = 0;
        for (int32_t distance = 1; distance <= width; ++distance) {
          const int32_t x = c + side * distance;
          if (x < lo || x >= hi) break;
          if (spectrum[x] < P / 16.0) return 0.0;
          if (spectrum[x] < P / 8.0) ++quiet;
          // A bin below P / 8 is tolerated only far out: on a flank of 16 bins a single one passes
          // from distance 11 on (16.5 / 16 = 1.03), a second never. On flanks of 3 or 4 bins the
          // limit stays below 1, so one is enough to reject the fit.
          if (quiet > (3.0 * distance / 2.0) / std::max(8, width)) return 0.0;
        }
      }
    }
    peak[i] = first[i] = last[i] = c;
    // The range may not reach the nominal bins of the neighbouring modes.
    const int32_t floorBin = i == 0 ? lo : binOf(i - 1) + 1;
    const int32_t ceilingBin = i + 1 < g_TQNDrumModes ? binOf(i + 1) - 1 : hi - 1;
    while (first[i] - 1 >= std::max(lo, floorBin) && spectrum[first[i] - 1] > P / 8.0) --first[i];
    while (last[i] + 1 <= std::min(hi - 1, ceilingBin) && spectrum[last[i] + 1] > P / 8.0) ++last[i];
    amplitude[i] = P;
  }
  if (!exists(0)) return 0.0;

  // The peaks of the upper modes settle on the louder neighbour.
  for (uint32_t i = 1; i < g_TQNDrumModes; ++i) {
    if (!exists(i)) continue;
    const int32_t parity = static_cast<int32_t>(2.0 * (f * g_TQDrumMode[i] - base) / step) & 1;
    const int32_t from = std::max(first[i], peak[i] - (1 - parity));
    const int32_t to = std::min(last[i], peak[i] + parity);
    for (int32_t x = from; x <= to; ++x) {
      const double m = spectrum[x];
      // The louder bin is taken only while it stays below the first mode and the mode before, so a
      // mode does not settle on a stronger peak.
      if (m > spectrum[peak[i]] && m < spectrum[peak[0]] && (!exists(i - 1) || m < spectrum[peak[i - 1]])) peak[i] = x;
    }
    amplitude[i] = spectrum[peak[i]];
  }
  // Ranges end where the spectrum climbs steeply again.
  for (uint32_t i = 0; i < g_TQNDrumModes; ++i) {
    if (!exists(i)) continue;
    // Going outwards, a bin over three times its inner neighbour is the slope of another peak.
    for (int32_t x = peak[i] - 1; x >= first[i]; --x)
      if (spectrum[x] > 3.0 * spectrum[x + 1]) {
        first[i] = x + 1;
        break;
      }
    for (int32_t x = peak[i] + 1; x <= last[i]; ++x)
      if (spectrum[x] > 3.0 * spectrum[x - 1]) {
        last[i] = x - 1;
        break;
      }
  }
  // Neighbouring modes meet half-way.
  for (uint32_t i = 0; i + 1 < g_TQNDrumModes; ++i) {
    if (!exists(i) || !exists(i + 1) || last[i] < first[i + 1]) continue;
    // Ranges ending at 60 and starting at 50 meet at 55 and 56. The cap at peak[i + 1] - 1 keeps
    // the upper mode's peak inside its own range.
    const int32_t meet = std::min(peak[i + 1] - 1, (last[i] + first[i + 1]) / 2);
    last[i] = meet;
    first[i + 1] = meet + 1;
  }
  // Upper modes may not outgrow the modes below them.
  double level = amplitude[0];
  for (uint32_t i = 1; i < g_TQNDrumModes; ++i) {
    if (!exists(i)) continue;
    // Modes 1 and 2 are kept at any level, but can only lower the running level. With level 20, a
    // later mode of 35 is within twice that and is cut to 10, while one of 45 is removed; either
    // way the level halves.
    if (i <= 2 || amplitude[i] <= level) {
      level = std::min(level, amplitude[i]);
    } else if (amplitude[i] <= 2.0 * level) {
      amplitude[i] = level / 2.0;
      level /= 2.0;
    } else {
      peak[i] = first[i] = -1;
      last[i] = -2;
      amplitude[i] = 0.0;
      level /= 2.0;
    }
  }
  double total = 0.0;
  for (uint32_t i = 0; i < g_TQNDrumModes; ++i) {
    // This catches modes 1 and 2, which the loop above let through: a mode 2 louder than the first
    // ends at a quarter of it.
    if (amplitude[i] > amplitude[0]) amplitude[i] = amplitude[0] / std::ldexp(1.0, static_cast<int>(i));
    total += amplitude[i];
  }
  return total;
}

void locatePercussiveSpectralScores(const double* spectrum, const double* percussiveScores, float* percussiveScore,
                                    uint8_t* coverage, float* drumFrequency, int32_t lo, int32_t hi,
                                    const float* harmonicScore, const int32_t*, double plateauLevel) {
  for (int32_t b = lo; b < hi; ++b) {
    percussiveScore[b] = 0.0f;
    coverage[b] = 0;
    drumFrequency[b] = -1.0f;
  }
  // Returning after the reset leaves cleared arrays, not the scores of an earlier call.
  if (g_TQRipCutMonophonic) return;
  const double step = TQHiresStep();
  int32_t peak[g_TQNDrumModes], first[g_TQNDrumModes], last[g_TQNDrumModes];
  double A[g_TQNDrumModes];
  // Steps of an eighth of a bin matter because the upper modes multiply f, so a small change of f
  // can move them to another bin.
  for (float f = std::max(kLowestDrum, static_cast<float>(TQHiresBase())); f < kTQMaxDrumFrequency;
       f += static_cast<float>(step / 8.0)) {
    const double total =
        retrieveDrumModesFitAt(spectrum, f, peak, first, last, A, lo, hi, percussiveScores, plateauLevel);
    if (!(total > 0.0) || !(A[0] > 0.0)) continue;
    uint32_t covered = 0;
    for (uint32_t i = 0; i < g_TQNDrumModes; ++i)
      if (peak[i] >= 0 && last[i] >= first[i]) covered += static_cast<uint32_t>(last[i] - first[i] + 1);
    double s = 0.0;
    for (uint32_t i = 0; i < g_TQNDrumModes; ++i) {
      if (peak[i] < 0) continue;
      const bool hasNext = i + 1 < g_TQNDrumModes && peak[i + 1] >= 0 && A[i + 1] > 0.0;
      if (i == 0) {
        // The first mode counts in full while the second lies between 1/8 and 2/3 of it. With A[0]
        // = 120, a second mode of 80 gives 1, one of 100 gives 0.8 and one of 10 gives 0.67;
        // without a second mode it adds nothing.
        double w;
        if (!hasNext)
          w = 0.0;
        else if (A[0] / 1.5 < A[1])
          w = (A[0] / 1.5) / A[1];
        else if (A[1] >= A[0] / 8.0)
          w = 1.0;
        else
          w = A[1] / (A[0] / 8.0);
        s += A[0] * w;
        continue;
      }
      // Each upper mode expects a fall by a factor of 1.5 or more from mode to mode. Both sides
      // count half, and a missing neighbour costs that half.
      const double rNext = hasNext ? std::min(1.0, (A[i] / 1.5) / A[i + 1]) : 0.0;
      const bool hasPrev = peak[i - 1] >= 0 && A[i] > 0.0;
      const double rPrev = hasPrev ? std::min(1.0, A[i - 1] / (1.5 * A[i])) : 0.0;
      s += A[i] * (rNext + rPrev) / 2.0;
    }
    const uint8_t cov = static_cast<uint8_t>(std::min<uint32_t>(covered, 255));
    for (uint32_t i = 0; i < g_TQNDrumModes; ++i) {
      if (peak[i] < 0) continue;
      for (int32_t b = std::max(lo, first[i]); b <= std::min(hi - 1, last[i]); ++b) {
        // Drums compete by score times coverage, so a wide fit can beat a higher score on few
        // bins. The score alone must also exceed the bin's harmonic score.
        if (percussiveScore[b] * coverage[b] < cov * s && harmonicScore[b] < s) {
          percussiveScore[b] = static_cast<float>(s);
          drumFrequency[b] = f;
          coverage[b] = cov;
        }
      }
    }
  }
}

double calcBackgroundLocalAmp(const double*, int32_t, int32_t, int32_t, int32_t) {
  return amplitudeFromLoudness(kBackgroundLoudness);
}

void LocateHeavyPercussiveAmplitudeSpreads(const double* magnitudes, uint8_t* marks, int32_t blocks, int32_t widest,
                                           int32_t lo, int32_t hi) {
  // Rows are hi bins long and start at bin 0, not at lo; both arrays must be laid out that way.
  const int32_t row = hi;
  const auto at = [&](int32_t block, int32_t bin) { return magnitudes[static_cast<size_t>(block) * row + bin]; };
  constexpr int32_t kReach = 8;       // bins each way from the first bin
  constexpr int32_t kWideSpread = 7;  // bins: a wider spread is heavy
  for (int32_t w = 1; w <= widest; w += 2) {
    for (int32_t c = 1; c + 1 < blocks; ++c) {
      // from and to are the blocks just outside the w averaged ones: c = 5 and w = 3 average
      // blocks 4 to 6 and compare them with 3 and 7.
      const int32_t from = c - w / 2 - 1, to = c + w / 2 + 1;
      if (from < 0 || to >= blocks) continue;
      const auto inner = [&](int32_t bin) {
        double sum = 0.0;
        for (int32_t k = from + 1; k < to; ++k) sum += at(k, bin);
        return sum / w;
      };
      for (int32_t bin = lo; bin < hi; ++bin) {
        const double mean0 = inner(bin);
        const auto continues = [&](int32_t x) {
          const double m = inner(x);
          const double e1 = at(from, x), e2 = at(to, x);
          // A bin continues the spread if its mean is within a factor of 2 of the starting bin's,
          // neither edge block is louder, and the edges differ by at most half the mean.
          return m >= mean0 / 2.0 && m <= 2.0 * mean0 && m >= e1 && m >= e2 && std::fabs(e1 - e2) <= m / 2.0;
        };
        if (!(mean0 > 0.0) || !continues(bin)) continue;
        int32_t down = bin, up = bin;
        while (down - 1 >= lo && bin - (down - 1) <= kReach && continues(down - 1)) --down;
        while (up + 1 < hi && (up + 1) - bin <= kReach && continues(up + 1)) ++up;
        if (up - down + 1 <= kWideSpread) continue;
        for (int32_t k = from + 1; k < to; ++k)
          for (int32_t x = down; x <= up; ++x) marks[static_cast<size_t>(k) * row + x] |= 0x1;
      }
    }
  }
  // Only bit 0x1 is cleared in blocks without a low mark; other bits stay.
  const int32_t drumTop = hiresBinOf(kTQMaxDrumFrequency);
  for (int32_t k = 0; k < blocks; ++k) {
    bool low = false;
    for (int32_t x = lo; x < std::min(hi, drumTop) && !low; ++x) low = marks[static_cast<size_t>(k) * row + x] & 0x1;
    if (!low)
      for (int32_t x = lo; x < hi; ++x) marks[static_cast<size_t>(k) * row + x] &= static_cast<uint8_t>(~0x1);
  }
}

// Harmonic analysis of a candidate pitch (see harmonic_analysis.h).
#include "spectrum/harmonic_analysis.h"

#include <algorithm>
#include <cmath>

#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/instrument_models.h"
#include "spectrum/live_peaks.h"

namespace {

// Judges single harmonics of a note from the peaks in consecutive frequency blocks. Block ranges
// are half-open and are cut to the track's block count before blocks are read. Peaks near the
// wanted frequency are summed, and a louder neighbour within a semitone casts doubt on them:
// unless at least one block is free of such a neighbour, the harmonic counts as absent. The
// functions read the current track and the instrument table and keep nothing of their own between
// calls, though some add to totals that the caller owns.
constexpr bool TQAdjustHarmonicFitDuration = true;
constexpr float TQLateHarmonicPeriod = 0.075f;  // s
constexpr float kAllowedGapInNote = 0.1f;       // s

uint32_t Count() { return TQCurrentTrack().nSampleBlocks; }

}  // namespace

// Splits [start, end) into attack, middle and tail by the 4-bit fields of the model and averages
// the close peaks in each. With p = 4, q = 3, r = 8 and 35 blocks, the attack is min(9, 3) = 3
// blocks, the middle half of the other 32, so the bounds are 0, 3, 19, 35.
void calcAmplitudes(uint32_t start, uint32_t end, const TQ_Harmonic& h, TQ_Amplitude* amp, float f) {
  *amp = {0, 0, 0};
  end = std::min(end, Count());
  if (start >= end) return;
  const uint32_t L = end - start;
  const uint32_t p = (h.onset >> 16) & 15, q = (h.onset >> 20) & 15, r = h.middleShare & 15;
  uint32_t a = start + std::min(roundDiv(p * L, 16u), q);
  uint32_t b = a + roundDiv(r * (end - a), 16u);
  uint32_t s0 = start;
  if (a == s0) a = std::min(end, s0 + 1);  // an empty attack takes one block
  if (b <= a) b = std::min(end, a + 1);    // and so does an empty middle
  uint32_t s1 = a, s2 = b;
  // Gives a block back to the later phases when the steps above used up a short range. One block
  // goes wholly to the tail; two blocks become one of attack and one of tail, with the middle left
  // at 0.
  if (s1 >= b && s1 > s0) --s1;
  if (s2 >= end && s2 > s1) --s2;
  const uint32_t bounds[4] = {s0, s1, s2, end};
  float* out[3] = {&amp->attack, &amp->middle, &amp->tail};
  for (int phase = 0; phase < 3; ++phase) {
    const uint32_t lo = bounds[phase], hi = std::max(bounds[phase], bounds[phase + 1]);
    if (hi <= lo) continue;
    // Blocks without a matching peak add 0 but still count in the divisor, so dropouts lower the
    // average.
    double sum = 0;
    for (uint32_t blk = lo; blk < hi; ++blk)
      TQForLivePeaks(blk, [&](const LoudestFrequencyEntry& e) {
        if (TQInsideAt(f, e.frequency, closeFreqDivisor)) sum += e.amplitude;
      });
    *out[phase] = static_cast<float>(sum / (hi - lo));
  }
}

// Walks block by block from start until the harmonic ends, then has calcAmplitudes measure the
// part from its onset on. The duration is counted from start, not from the onset; the onset itself
// goes into the single delay pair. A harmonic that is rejected gets zero duration and amplitudes,
// but flags keeps the bits of the peaks met.
void getHarmonicDurationAndAmplitude(uint32_t start, uint32_t end, const TQ_Harmonic& h, TQ_Delays* delays,
                                     float* duration, TQ_Amplitude* amplitude, uint8_t* flags,
                                     HarmonicWalkOptions options) {
  const bool mayOverlap = options.mayOverlap, gapsAllowed = options.gapsAllowed, isLoudest = options.isLoudest;
  const float f = h.frequency;
  const uint32_t k1 = freqBlockFromSecs(0.2), kLate = freqBlockFromSecs(TQLateHarmonicPeriod),
                 kLoud = freqBlockFromSecs(0.05), g = freqBlockFromSecs(kAllowedGapInNote);
  *flags = 0;
  delays->count = 1;
  delays->pair[0][0] = 0.0f;
  delays->pair[0][1] = 0.0f;
  end = std::min(end, Count());
  bool clean = false;
  int64_t onset = -1;
  uint32_t walked = 0, missing = 0;
  double largest = 0, previous = 0;
  // The modulation depth of the model sets how big a jump passes as tremolo: depth 4 gives 6, and
  // depths of 10 or more give 15, at which the test for a new attack can't succeed.
  const uint32_t w = std::min<uint32_t>(15, std::max<uint32_t>(4, ((h.modulation >> 4) & 15) * 3 / 2));
  uint32_t b = start;
  for (; b < end; ++b) {
    double matched = 0;
    uint32_t nearMax = 0;
    TQForLivePeaks(b, [&](const LoudestFrequencyEntry& e) {
      if (!TQInsideAt(f, e.frequency, semitoneDivisor)) return;
      if (TQInsideAt(f, e.frequency, closeFreqDivisor)) {
        matched += e.amplitude;
        *flags |= e.flags;
      } else {
        nearMax = std::max<uint32_t>(nearMax, e.amplitude);
      }
    });
    // A single block where no neighbour is louder is enough; without one, the level probably
    // belongs to the neighbouring note and the result is zeroed below.
    if (!TQBlockHasPeaks(b) || nearMax <= matched) clean = true;
    const uint32_t since = b - start;
    if (matched > 0) {
      if (onset < 0) onset = since;
      missing = 0;
    } else if (onset >= 0) {
      // Without gapsAllowed the first empty block ends the walk. With it, missing must reach g in
      // a row, since any match resets the count.
      if (!gapsAllowed || ++missing >= g) break;
    } else if (since > (isLoudest ? kLoud : kLate)) {
      break;  // the harmonic started too late
    }
    if (mayOverlap && since >= k1 + 1) {
      largest = std::max(largest, matched);
      // With w = 6, a largest level of 100 and a previous one of 20, the limit is 6 * 100 / 15 +
      // 20 = 60, so a level of 70 ends the harmonic just before this block.
      if (matched > w * largest / 15 + previous) break;  // a new attack on the same frequency
    }
    largest = std::max(largest, matched);
    previous = matched;
    walked = since + 1;
  }
  // Fewer than three walked blocks are too few to judge.
  if (walked > 2 && onset >= 0 && clean) {
    calcAmplitudes(start + static_cast<uint32_t>(onset), start + walked, h, amplitude, f);
    *duration = static_cast<float>(secsFromFreqBlock(walked));
    delays->pair[0][1] = static_cast<float>(secsFromFreqBlock(static_cast<uint32_t>(onset)));
  } else {
    *amplitude = {0, 0, 0};
    *duration = 0;
  }
}

// Returns the percentage of the expected loudness that was found, less a penalty for differing
// modulation; the result may be negative. amplitudeUsed is added to and startBlock only lowered,
// so the caller must set both beforehand.
float harmonicFitScore(uint32_t block, const TQ_Harmonic& h, const TQ_HarmonicDuration& hd, float duration,
                       const TQ_Amplitude& amplitude, uint32_t* amplitudeUsed, uint32_t* startBlock,
                       float* featuresScore) {
  const float f = h.frequency;
  uint32_t s, e;
  // The range in hd is in absolute blocks. The other branch cuts it out of the note by 255ths: a
  // startFraction of 51 in a 50-block note starts at block + 10.
  if (TQAdjustHarmonicFitDuration) {
    s = hd.first, e = hd.end;
  } else {
    const uint32_t n = freqBlockFromSecs(duration);
    s = block + roundDiv(h.startFraction * n, 255u);
    e = block + roundDiv(h.endFraction * n, 255u);
  }
  *startBlock = std::min(*startBlock, s);
  e = std::min(e, Count());
  *featuresScore = 0;
  if (e <= s) return 0.0f;
  // Limits the attack to 0.04 s but at least two blocks. For 32 blocks of 0.01 s, 5/16 would be 10
  // blocks, so the cap of 4 applies and the middle takes half of the remaining 28.
  const uint32_t cap = std::max<uint32_t>(2, static_cast<uint32_t>(0.04 / TQCurrentTrack().sampleBlockDuration));
  uint32_t a = std::min(s + roundDiv(5 * (e - s), 16u), s + cap);
  if (a == s) a = s + 1;
  const uint32_t b = a + roundDiv(8 * (e - a), 16u);
  double expected[3] = {0, 0, 0}, measured[3] = {0, 0, 0};
  bool anyClean = false;
  const uint32_t up = (h.onset >> 4) & 15, down = (h.onset >> 8) & 15;
  for (uint32_t k = s; k < e; ++k) {
    // The test on k + 1 keeps the last block for the tail even if rounding would give it to the
    // middle.
    const int phase = k < a ? 0 : (k < b && k + 1 < e) ? 1 : 2;
    const double model = phase == 0   ? h.attackAmplitude * amplitude.attack
                         : phase == 1 ? h.middleAmplitude * amplitude.middle
                                      : h.tailAmplitude * amplitude.tail;
    expected[phase] += std::max(0.0, model);
    double level = 0;
    uint32_t nearMax = 0;
    // In the first block the neighbour range is widened by the model's down and up steps, so a
    // louder peak further off can also keep that block from counting as clean.
    const double lo = k == s ? f - f / semitoneDivisor - down * f / halfSemitoneDivisor : f - f / semitoneDivisor;
    const double hi = k == s ? f + f / semitoneDivisor + up * f / halfSemitoneDivisor : f + f / semitoneDivisor;
    TQForLivePeaks(k, [&](const LoudestFrequencyEntry& p) {
      if (TQInsideAt(f, p.frequency, closeFreqDivisor))
        level += p.amplitude;
      else if (p.frequency >= lo && p.frequency <= hi)
        nearMax = std::max<uint32_t>(nearMax, p.amplitude);
    });
    if (!TQBlockHasPeaks(k) || nearMax <= level) anyClean = true;
    measured[phase] += level;
  }
  double m = 0, x = 0;
  for (int p = 0; p < 3; ++p) {
    if (!anyClean) measured[p] = 0;
    // Capping each phase stops a loud attack from making up for a missing tail: expected 100, 200,
    // 100 against measured 150, 100, 0 gives 200 of 400, a score of 50. If nothing is expected,
    // the score is 100.
    m += std::min(measured[p], expected[p]);
    x += expected[p];
  }
  float score = x > 0 ? static_cast<float>(m / x * 100) : 100.0f;
  for (int p = 0; p < 3; ++p) *amplitudeUsed += static_cast<uint32_t>(measured[p]);
  uint8_t rate, depth, regularity;
  getAmplitudeModulation(s, e, f, &rate, &depth, &regularity);
  // Each sum of three differences costs up to 50 feature points and 20 score points at 45. The
  // integer division drops small ones: a sum of 2 costs 2 feature points and no score.
  const int dA = std::abs(rate - static_cast<int>(h.modulation & 15)) +
                 std::abs(depth - static_cast<int>((h.modulation >> 4) & 15)) +
                 std::abs(regularity - static_cast<int>((h.modulation >> 8) & 15));
  getFrequencyModulation(s, e, f, &rate, &depth, &regularity);
  const int dF = std::abs(rate - static_cast<int>((h.modulation >> 16) & 15)) +
                 std::abs(depth - static_cast<int>((h.modulation >> 20) & 15)) +
                 std::abs(regularity - static_cast<int>((h.modulation >> 24) & 15));
  float features = 100.0f - dA * 50 / 45 - dF * 50 / 45;
  score -= static_cast<float>(dA * 20 / 45 + dF * 20 / 45);
  *featuresScore = std::max(0.0f, features);
  return score;
}

// Weights each harmonic's scores by its share of totalAmplitude: shares of 300 and 100 in 400 with
// scores 80 and 40 give 70. The start block begins at a large value so that harmonics can lower
// it, and keeps that value when the model is empty.
float instrumentFitScore(uint32_t block, const TQ_Pitch& pitch, const TQ_NoteStrength& strength,
                         uint32_t* amplitudeUsed, uint32_t* startBlock, float* featuresScore) {
  *startBlock = 0x40000000;
  *featuresScore = 0;
  if (!pitch.nHarmonics || !pitch.totalAmplitude) return 0.0f;
  float score = 0;
  for (uint32_t h = 0; h < pitch.nHarmonics && h < 32; ++h) {
    const TQ_Harmonic& hm = *pitch.harmonics[h];
    float features = 0;
    const float s = harmonicFitScore(block, hm, strength.harmonics[h], strength.duration, strength.amplitude,
                                     amplitudeUsed, startBlock, &features);
    score += static_cast<float>(static_cast<double>(hm.amplitude) * s / pitch.totalAmplitude);
    *featuresScore += static_cast<float>(static_cast<double>(hm.amplitude) * features / pitch.totalAmplitude);
  }
  return score;
}

// Compares the mean levels a / b and c / d, giving 1 when the first is at least as high or its
// length b reaches d. Otherwise 10, 2, 40, 4 gives q = 0.5 and 0.5 * (0.25 + 0.25) = 0.25. The
// early returns also rule out division by zero.
float calcScoreFromLengthAndAmplitude(float a, float b, float c, float d) {
  if (d == 0) return 1.0f;
  if (b == 0) return 0.0f;
  if (a / b >= c / d || d <= b) return 1.0f;
  const float q = (a / b) / (c / d);
  return 0.5f * (q * (1 - q) + q * b / d);
}

// Measures the unbroken run of f from start, finds the strongest lower partial near the start, and
// compares the two with the loaded models. It reads the original peak lists, so peaks removed
// later still count.
float chanceOfHearingHarmonic(uint32_t start, uint32_t end, float f) {
  end = std::min(end, Count());
  auto presence = [&](uint32_t b, float freq) {
    double sum = 0;
    TQForLivePeaks(
        b,
        [&](const LoudestFrequencyEntry& e) {
          if (TQInsideAt(freq, e.frequency, halfSemitoneDivisor)) sum += e.origAmplitude;
        },
        true);
    return sum;
  };
  uint32_t n = 0;
  double A = 0;
  for (uint32_t b = start; b < end; ++b) {
    const double s = presence(b, f);
    if (s == 0) break;
    A += s, ++n;
  }
  if (n == 0) return 0.0f;
  double bestAm = 0, bestT = 0, bestM = 0;
  float bestF = 0;
  const uint32_t first = TQCurrentTrack().ftFirstBlockInMem;
  for (uint32_t b = start; b < std::min(end, start + freqBlockFromSecs(0.1)); ++b) {
    TQForLivePeaks(
        b,
        [&](const LoudestFrequencyEntry& e) {
          if (e.frequency >= f) return;
          double T = 0, Am = 0, m = 0;
          // Signed, because first may be 0 and an unsigned counter would wrap. T and m cover the
          // partial's whole run, also outside the note, while Am takes just the part inside
          // [start, end).
          for (int64_t q = static_cast<int64_t>(b) - 1; q >= static_cast<int64_t>(first); --q) {
            const double v = presence(static_cast<uint32_t>(q), e.frequency);
            if (v == 0) break;
            T += v, ++m;
            if (q >= static_cast<int64_t>(start)) Am += v;
          }
          for (uint32_t q = b; q < Count(); ++q) {
            const double v = presence(q, e.frequency);
            if (v == 0) break;
            T += v, ++m;
            if (q < end) Am += v;
          }
          if (m > 0 && Am > bestAm) bestAm = Am, bestT = T, bestM = m, bestF = e.frequency;
        },
        true);
  }
  double R = 0;
  if (bestAm > A && A > 0) {
    for (uint32_t i = 0; i < g_TQnInstruments; ++i) {
      const TQInstrument& ins = TQInstruments[i];
      for (uint32_t s = ins.lowestPitch; s <= ins.highestPitch && ins.pitches; ++s) {
        if (!sameSemitone(getFrequencyFromSemitone(s, 440.0f), bestF)) continue;
        const TQ_Pitches& ps = ins.pitches[s - ins.lowestPitch];
        for (uint32_t m = 0; m < ps.nPitches && m < 2; ++m) {
          const TQ_Pitch* p = ps.pitch[m];
          if (!p) continue;
          double atF = 0, atM = 0;
          for (uint32_t h = 0; h < p->nHarmonics; ++h) {
            if (sameSemitone(p->harmonics[h]->frequency, f)) atF = std::max<double>(atF, p->harmonics[h]->amplitude);
            if (sameSemitone(p->harmonics[h]->frequency, bestF))
              atM = std::max<double>(atM, p->harmonics[h]->amplitude);
          }
          // R tells how much weaker f is, relative to the lower partial, than a model predicts: 50
          // / 100 in the model against 100 / 400 heard gives 2, which halves the result. It stays
          // 0 if no model of that pitch holds both partials.
          if (atM > 0) R = std::max(R, (atF / atM) / (A / bestAm));
        }
      }
    }
  }
  if (R == 0) return 1.0f;
  return static_cast<float>(calcScoreFromLengthAndAmplitude(static_cast<float>(A), static_cast<float>(n),
                                                            static_cast<float>(bestT), static_cast<float>(bestM)) /
                            std::max(1.0, R));
}

// Mean absolute difference between the three phases: 0 when they are equal and larger the more
// they differ, so 1, 2, 3 gives 8 / 6.
float amplitudeUniformity(const TQ_Amplitude& a) {
  const float v[3] = {a.attack, a.middle, a.tail};
  float sum = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (i != j) sum += std::fabs(v[i] - v[j]);
  return sum / 6;
}

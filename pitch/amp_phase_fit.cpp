// The interval-halving phase and amplitude searches.
#include "pitch/amp_phase_fit.h"

#include <algorithm>
#include <cmath>

#include "pitch/harmonic_positions.h"
#include "pitch/interval_search.h"
#include "pitch/sine_subtraction.h"
#include "song/note_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

float g_TQAmpAccuracy = 1.0f;

namespace {

// The float value of 2 pi widened to double, so wrapping in double agrees with kTwoPiF.
constexpr double kTwoPi = 6.2831854820251465;
constexpr float kTwoPiF = 6.2831855f;
constexpr float kPiF = 3.1415927f;
constexpr float kTrialAmplitude = 8192.0f;
// Compared for exact equality; -999999 is a whole number a float holds exactly, so callers have to
// pass just this value.
constexpr float kNoValue = -999999.0f;

double rate() { return TQCurrentTrack().waveFormat.samplesPerSec; }

// Peak of the samples the stride visits; peaks between them are missed. An empty run gives 0, and
// a stride below 1 counts as 1.
double largestAbsolute(const float* samples, int32_t start, int32_t end, int32_t stride) {
  double hi = 0.0;
  for (int32_t i = start; i < end; i += std::max(1, stride))
    hi = std::max(hi, std::fabs(static_cast<double>(samples[i])));
  return hi;
}

}  // namespace

// Runs up to two searches in order, since the amplitude is measured at the phase just found. The
// centre matters only to the phase search of a single frequency; the glide measure and the
// amplitude search do not take it. Likewise adjusted affects only the amplitude search of a single
// frequency.
double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, int32_t centre, float f1, float f2,
                                   float& phase, double& amplitude, float& offset, int32_t stride, bool adjusted) {
  double result = -1.0;
  if (phase == kNoValue) {
    // The lower of the two frequencies sets the stop width, half its purify increment.
    const double tolerance = TQPurifyPhaseIncrement(std::min(f1, f2)) / 2.0;
    const float glideOffset = offset == kNoValue ? 0.0f : offset;
    // One frequency: the windowed sums are taken once and every trial
    // phase is measured from them.
    const TQSinusoidSums sums =
        f1 == f2 ? TQSinusoidSumsCurved(samples, start, end, centre, f1, 0.0f, stride) : TQSinusoidSums{};
    auto measure = [&](double p) {
      if (f1 == f2) return sums.residual(kTrialAmplitude, static_cast<float>(p));
      return TQGetSubtractionPower(samples, start, end, f1, f2, static_cast<float>(p), kTrialAmplitude, glideOffset,
                                   stride);
    };
    const TQIntervalSearchResult best = TQIntervalSearch(
        0.0, kTwoPiF, kPiF / 2.0, measure, [&](double d, double) { return d > tolerance; }, false);
    // The search may end on either rim of the circle, so the phase is wrapped before it is handed
    // back.
    phase = static_cast<float>(TQ2PIAngleRange(best.value));
    result = best.measure;
  }
  // A given amplitude ends the fit here with the offset untouched. The result is the phase
  // search's power, or still -1 when the phase was given too.
  if (amplitude > 0.0) return result;

  // The amplitude measures below use no offset, so 0 is what the fitted amplitude belongs to.
  offset = 0.0f;
  amplitude = 0.0;
  // Upper limit of the amplitude stop width: coarse for one note at a time, fine when several
  // notes share the samples.
  const float q = g_TQMaxSimultaneousNotes == 1 ? 256.0f : 8.0f;
  // One frequency at a known phase: every trial amplitude is measured
  // exactly from one pass of sums.
  const TQSinusoidSums sums = f1 == f2 ? TQSinusoidSumsOf(samples, start, end, f1, phase, stride) : TQSinusoidSums{};
  auto measure = [&](double a) {
    const float af = static_cast<float>(a);
    if (f1 == f2) return adjusted ? sums.adjusted(af) : sums.residual(af);
    return TQGetSubtractionPower(samples, start, end, f1, f2, phase, af, 0.0f, stride);
  };
  // The peak sample bounds the amplitude. An empty or silent run gives a bound of 0, and so an
  // amplitude of 0.
  const double hi = largestAbsolute(samples, start, end, stride);
  // The stop width follows the lower end of the interval, between 2 and q. At lo = 1000 it is 32 *
  // 1000 / 256 = 125 for one note, while for several notes 32 * 1000 / 8 = 4000 is cut to 8. Near
  // lo = 0 it is 2 in both cases, so quiet partials are still resolved.
  const TQIntervalSearchResult best = TQIntervalSearch(
      0.0, hi, hi / 4.0, measure,
      [&](double d, double lo) { return d > std::min(q, std::max(2.0f, 32.0f * static_cast<float>(lo) / q)); }, true);
  amplitude = best.value;
  return best.measure;
}

double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency,
                                   float& phase, double& amplitude, float& offset, int32_t stride) {
  // Passing the frequency twice makes f1 == f2, which selects the one-pass sums instead of a
  // subtraction per trial.
  return TQCheckFrequencyAmpPhaseFit(samples, start, end, centre, frequency, frequency, phase, amplitude, offset,
                                     stride, false);
}

double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, float frequency, float& phase,
                                   double& amplitude, float& offset, int32_t stride) {
  return TQCheckFrequencyAmpPhaseFit(samples, start, end, (start + end) / 2, frequency, frequency, phase, amplitude,
                                     offset, stride, false);
}

double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, float f1, float f2, float& phase,
                                   double& amplitude, float& offset, int32_t stride) {
  return TQCheckFrequencyAmpPhaseFit(samples, start, end, (start + end) / 2, f1, f2, phase, amplitude, offset, stride,
                                     false);
}

// Finds the one amplitude that leaves the least power summed over the blocks. The block starts
// have to ascend, because the peak is taken from the first start to the end of the last block,
// gaps included. The offset only helps to lower the upper bound; the power itself is measured with
// offset 0.
double TQCheckAmpMultiplePhaseFit(const float* samples, const int32_t* blockStarts, const float* phases,
                                  const float* frequencies, uint32_t count, double& amplitude, float offset,
                                  int32_t stride) {
  amplitude = 0.0;
  if (count == 0) return -1.0;
  const int32_t N = static_cast<int32_t>(TQCurrentTrack().sampleBlockSize);
  float bound = static_cast<float>(largestAbsolute(samples, blockStarts[0], blockStarts[count - 1] + N, stride));
  // Kept apart from bound, which shrinks from block to block, so that every block is held to the
  // same tolerance.
  const float base = bound;
  for (uint32_t k = 0; k < count; ++k)
    TQCorrectMaxTestAmp(bound, base, samples, blockStarts[k], blockStarts[k] + N, frequencies[k], phases[k], offset,
                        stride);
  // With an offset the correction can push the bound below 0, hence the clamp.
  double lo = 0.0, hi = std::max(0.0f, bound), d = hi / 4.0;
  // With the accuracy at 1.0, a bound of 4 or less gives a first step of at most 1, so nothing is
  // searched and the amplitude stays 0.
  if (d <= g_TQAmpAccuracy) return -1.0;
  auto measure = [&](double a) {
    double sum = 0.0;
    for (uint32_t k = 0; k < count; ++k)
      sum += TQGetSubtractionPower(samples, blockStarts[k], blockStarts[k] + N, frequencies[k], phases[k],
                                   static_cast<float>(a), 0.0f, stride);
    return sum;
  };
  // A bound of 800 starts at a step of 200, and eight halvings bring it to 0.78, below an accuracy
  // of 1.0.
  const TQIntervalSearchResult best = TQIntervalSearch(
      lo, hi, d, measure, [](double step, double) { return step > g_TQAmpAccuracy; }, false);
  amplitude = best.value;
  return best.measure;
}

float TQGetPrecisePhase(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency, float margin,
                        float guess, int32_t stride, bool checkEdges) {
  // The half-width is flat up to 220 Hz, where the factor is 0.5, and then grows in proportion: at
  // 880 Hz the factor is 2.
  const double r = std::max(0.5, frequency / 440.0) * g_TQA440PhaseMargin * margin;
  // The first step is r / 2. With the edge check the tolerance is at most r / 4, so the steps r /
  // 2 and r / 4 both pass and the search has a chance to move both ways before it is judged.
  const double tolerance = std::min(r / (checkEdges ? 4.0 : 2.0), TQPurifyPhaseIncrement(frequency) / 2.0);
  double lo, hi;
  // A half-width of pi covers the whole circle: the guess no longer matters, and a circle has no
  // edge to run into.
  if (r >= kPiF) {
    lo = 0.0;
    hi = kTwoPiF;
    checkEdges = false;
  } else {
    lo = guess - r;
    hi = guess + r;
  }
  const TQSinusoidSums sums = TQSinusoidSumsCurved(samples, start, end, centre, frequency, 0.0f, stride);
  auto measure = [&](double p) { return sums.residual(kTrialAmplitude, static_cast<float>(p)); };
  // The factor 0.9 lets a step equal to the tolerance through, whatever the rounding.
  const TQIntervalSearchResult best = TQIntervalSearch(
      lo, hi, (hi - lo) / 4.0, measure, [&](double d, double) { return d >= 0.9 * tolerance; }, false);
  // The last pick counts as a move towards its side; a search that never
  // moved one way ran into an edge of the range.
  const uint32_t lower = best.lowerMoves + (best.upperPoint ? 0 : 1);
  const uint32_t upper = best.upperMoves + (best.upperPoint ? 1 : 0);
  // A true phase above the range draws every move and the last pick upwards, leaving lower at 0.
  // The caller then gets -1000 instead of a phase stuck at the edge.
  if (checkEdges && (lower == 0 || upper == 0)) return -1000.0f;
  return static_cast<float>(best.value);
}

namespace {

// Walks the run once with a running phase; advance(i) has to return the phase step for a whole
// stride, not for one sample. The amplitude only ever falls, and each cut applies to the samples
// after it.
template <typename Advance>
void correctMaxTestAmp(float& amplitude, float base, const float* samples, int32_t start, int32_t end, float phase,
                       float offset, int32_t stride, Advance advance) {
  stride = std::max(1, stride);
  const double tolerance = 1.1 * base;
  const double c = offset == kNoValue ? 0.0 : offset;
  double phi = TQ2PIAngleRange(phase);
  for (int32_t i = start; i < end; i += stride) {
    while (phi >= kTwoPi) phi -= kTwoPi;
    const double err = std::fabs(samples[i] - (amplitude * std::sin(phi) + c));
    // Takes off just the excess. With base 300 the tolerance is 330; an amplitude of 1000 at a
    // crest of 300 errs by 700, so it drops by 370 to 630.
    if (err > tolerance) amplitude = static_cast<float>(amplitude - (err - tolerance));
    phi += advance(i);
  }
}

}  // namespace

void TQCorrectMaxTestAmp(float& amplitude, float base, const float* samples, int32_t start, int32_t end,
                         float frequency, float phase, float offset, int32_t stride) {
  // Without a sample rate the phase stands still rather than dividing by zero.
  const double step = rate() > 0.0 ? kTwoPi * frequency / rate() * std::max(1, stride) : 0.0;
  correctMaxTestAmp(amplitude, base, samples, start, end, phase, offset, stride, [&](int32_t) { return step; });
}

void TQCorrectMaxTestAmp(float& amplitude, float base, const float* samples, int32_t start, int32_t end, float f1,
                         float f2, float phase, float offset, int32_t stride) {
  const double k = rate() > 0.0 ? kTwoPi / rate() * std::max(1, stride) : 0.0;
  const double n = std::max(1, end - start);
  const int32_t s = std::max(1, stride);
  // Each step uses the glide's frequency at the middle of the stride, so the phase does not lag
  // behind a rising glide. From 400 to 500 Hz over 1000 samples at stride 10, the first step uses
  // 400.5 Hz.
  correctMaxTestAmp(amplitude, base, samples, start, end, phase, offset, stride,
                    [&](int32_t i) { return k * (f1 + ((i - start) + s / 2.0) / n * (f2 - f1)); });
}

// Purification thread and block purifier (see purification.h).
//
// Block positions are playback samples of the note's blocks
// (audio_io/playback_timebase.h) plus the note's own start sample and the
// overlay layer's shift; runs are kept inside the track's wave. Stored
// amplitudes and phases are written unscaled, as the analysis writes them.
#include "harmonics/purification.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "audio_io/harmonic_synthesis.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/synthesis_tables.h"
#include "harmonics/note_split_join.h"
#include "pitch/amp_phase_fit.h"
#include "pitch/explicit_quicksort.h"
#include "pitch/harmonic_positions.h"
#include "pitch/hires_helpers.h"
#include "pitch/interval_search.h"
#include "pitch/sine_subtraction.h"
#include "runtime/keyboard.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/recognition.h"

// Measures the harmonics of the track's notes against the wave again, a step of blocks at a time.
// The thread gathers the notes sounding in a step under the notes' lock; refitStep ranks their
// harmonics across all those notes and hands them, strongest first, to the block purifier, which
// chooses the method by mode. Modes 0 and 1 move frequencies; modes 2 to 4 fit amplitude and phase
// and take each fitted sine out of the shared work wave, so a harmonic is fitted to what the
// stronger ones left there and the order matters.
std::atomic<NTThread*> g_TQpPurifyThread[kTQMaxPurifyThreads] = {};
std::atomic<uint8_t> g_HMCancelPurification{0};

namespace {

// This is 2 pi rounded to a float and widened again, about 1.7e-7 above the double value.
constexpr double kTwoPi = 6.2831854820251465;
// Stands for a phase not fitted or a centre not set. It is compared with ==, which works because a
// float holds -999999 exactly.
constexpr float kNoValue = -999999.0f;
constexpr uint32_t kMaxCollectedNotes = 16;
constexpr uint32_t kMaxRefitted = 160;     // ranked harmonics refitted per step
constexpr double kRefitShare = 1.0 / 512;  // of the loudest ranking
constexpr double kQuietHarmonic = 8.0;     // loudness below this is dropped
constexpr double kQuietShare = 1.0 / 512;  // of the group's total
constexpr int8_t kStereoMark = -128;       // mode 4 marks the step's blocks
constexpr int kPurifyNeighbourBlocks = 2;  // either side, for the loudness of a harmonic
constexpr int kReferenceHarmonics = 4;
constexpr int kMaxReferenceMultiple = 9;
constexpr double kLowBand = 100.0;    // Hz: the widest search up to here
constexpr double kSearchSteps = 5.0;  // mode 0 step: 5 x lo / n cycles
constexpr int kMaxFitMultiple = 12;
constexpr int32_t kFitStride = 8;
constexpr double kInharmonicityExponent = 2.54;  // B0 = exp(2.54 ln f - 24.6)
constexpr double kInharmonicityOffset = 24.6;
constexpr double kCoefficientTolerance = 0.35;  // of the change that moves harmonic N one step
constexpr float kMinFittedAmplitude = 8.0f;
// Counted from 0: harmonics 0 to 3 set the ceiling for those above and are not capped themselves.
constexpr int kFirstCappedHarmonic = 4;
constexpr uint32_t kDrumPeriods = 16;  // mode 2 fits over 16 periods
constexpr int kPlainPeriods = 12;

TunewrightTrack& track() { return TQCurrentTrack(); }
double rate() { return track().waveFormat.samplesPerSec; }
int32_t N() { return static_cast<int32_t>(track().sampleBlockSize); }
double fmax() { return gMaximumFrequency - gMaximumFrequency / semitoneDivisor; }
// The first sample past the last block, so an exclusive end for runs.
int64_t trackEnd() { return playbackSampleFromHarmonicGroupSampleBlock(track().nSampleBlocks, 0, 1.0); }

bool inGroup(const HarmonicGroup* g, int32_t b) { return b >= g->startBlock && b < g->endBlock; }
bool percussive(const HarmonicGroup* g) { return g->flags & kTQGroupPercussive; }
int overlays(const HarmonicGroup* g, int h) { return g->harmonics[h] ? harmonicLayers(*g->harmonics[h]) : 0; }
// A negative block would turn into a huge one in the cast to unsigned, hence the limit to 0.
double storedAmp(const HarmonicGroup* g, int h, int32_t b, int layer) {
  return harmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(std::max(0, b)), layer, -1);
}
// The same limit would send a negative block's value into block 0, so callers test inGroup before
// they store.
void storeAmp(HarmonicGroup* g, int h, int32_t b, double a, int layer) {
  setHarmonicBlockAmpSV(g, static_cast<uint32_t>(h), static_cast<uint32_t>(std::max(0, b)), static_cast<float>(a),
                        layer, -1);
}

// The samples of note-relative blocks: playback sample of the block within
// the note, plus the note's start sample and the layer's shift.
struct Placement {
  int32_t noteSample, shift;
  float timeScale;
  int32_t at(int32_t b) const {
    // timeScale acts on the offset inside the note only; the note's start and the shift are added
    // as they are. Blocks before the note all land on its first sample, so the run from block -1
    // to 0 is empty and clampRun turns it down.
    return playbackSampleFromHarmonicGroupSampleBlock(static_cast<uint32_t>(std::max(0, b)), 0, timeScale) +
           noteSample + shift;
  }
};

// [s0, s1) limited to the wave.
bool clampRun(int32_t& s0, int32_t& s1) {
  // Only s1 is held to the wave's end: a run lying wholly past it comes out with s1 below s0 and
  // gives false. Both bounds may have changed even then, so callers drop the run.
  s0 = std::max<int32_t>(0, s0);
  s1 = static_cast<int32_t>(std::min<int64_t>(s1, trackEnd()));
  return s1 > s0;
}

// Clears harmonic h (amplitude 0, phase 0) in every overlay layer over
// note-relative blocks [from, from + count) inside the group.
void clearHarmonic(HarmonicGroup* g, int h, int32_t from, uint32_t count) {
  // A missing harmonic has no layers, so nothing is touched for it.
  for (int layer = 0; layer < std::min<int>(overlays(g, h), g->nLayers); ++layer)
    for (int32_t b = from; b < from + static_cast<int32_t>(count); ++b) {
      // A step can stick out of the group on either side, when the note begins or ends within it.
      if (!inGroup(g, b)) continue;
      storeAmp(g, h, b, 0, layer);
      setHarmonicBlockPhase(g, h, b, 0.0, layer);
    }
}

// ---- Mode 0: the fundamental by resonance, block by block ----

void refineByResonance(HarmonicGroup* g, int32_t first, uint32_t count, const Placement& place, float* work,
                       const dComplex* given, TQFilterFFTCache* cache, uint32_t& next, uint32_t& used) {
  const double Q = 16 * quarterSemitoneDivisor, W = 2 * toneDivisor;
  // Holds the spectrum made for each block when the caller gives none; a given one serves for
  // every block of the run.
  std::vector<dComplex> own(given ? 0 : 4096);
  for (int32_t b = first; b < first + static_cast<int32_t>(count); ++b) {
    if (!inGroup(g, b)) continue;
    int strong = -1, second = -1;
    if (percussive(g)) {
      // This leaves the whole run and not just the block, as does the pitched branch when it finds
      // no harmonic: later blocks then keep their frequencies.
      if (g->nHarmonics == 0 || !g->harmonics[0] || storedAmp(g, 0, b, 0) <= 0 || g->harmonics[0]->ratio == 0) return;
      strong = 0;
      if (g->nHarmonics > 1 && g->harmonics[1] && storedAmp(g, 1, b, 0) > 0 && g->harmonics[1]->ratio != 0) second = 1;
    } else {
      for (int h = 0; h < g->nHarmonics; ++h) {
        const HarmonicMultiple* hm = g->harmonics[h];
        if (!hm || hm->multiple == 0 || hm->multiple >= kMaxReferenceMultiple || storedAmp(g, h, b, 0) <= 0) continue;
        if (strong < 0 || storedAmp(g, h, b, 0) > storedAmp(g, strong, b, 0)) {
          // The strongest so far moves down to second when a louder one comes. With amplitudes 500
          // and then 900 at indices 1 and 2, strong ends at 2 and second at 1.
          second = strong;
          strong = h;
        } else if (second < 0 || storedAmp(g, h, b, 0) > storedAmp(g, second, b, 0)) {
          second = h;
        }
      }
      if (strong < 0) return;
    }
    // The search starts from the lower of the two strongest harmonics, divided down to a
    // fundamental by its multiple.
    const int ref = second >= 0 ? std::min(strong, second) : strong;
    const double m = percussive(g) ? 1.0 : g->harmonics[ref]->multiple;
    const double f0 = harmonicBlockFreq(g, ref, b) / m;
    if (!(f0 > 0)) continue;
    double fs = harmonicBlockStartFreq(g, ref, b) / m, fe = harmonicBlockEndFreq(g, ref, b) / m;
    // An end of the block with no frequency becomes f0, which leaves no room to search on that
    // side.
    if (fs == 0) fs = f0;
    if (fe == 0) fe = f0;
    // The search reaches f0 / D to either side. D is Q up to 100 Hz, goes linearly to W at 200 Hz
    // and stays there; at 150 Hz it is (Q + W) / 2. std::clamp needs W to be no greater than Q.
    const double D = std::clamp(Q - (Q - W) * (f0 - kLowBand) / kLowBand, W, Q);
    const double lo = std::max(fs, f0 - f0 / D), hi = std::min(fe, f0 + f0 / D);
    int32_t s0 = place.at(b), s1 = place.at(b + 1);
    if (!clampRun(s0, s1)) continue;
    // For lo = 100 Hz, a rate of 44100 and a run of 4410 samples the step is 500 x 44100 / (4410 x
    // 44000), about 0.114 Hz.
    const double step = kSearchSteps * lo * rate() / ((s1 - s0) * (rate() - lo));
    // A step of zero or below, or NaN, would keep the loops below from ending. With less than a
    // step of room on both sides there is nothing to try.
    if (!(step > 0) || (f0 - lo < step && hi - f0 < step)) continue;
    const dComplex* X = given;
    if (!X) {
      TQCreateSampleFFTForConvolution(own.data(), work, s0, s1);
      X = own.data();
    }
    // Adds the resonance of the first four harmonics at candidate c, so a candidate wins by
    // fitting the series and not one partial alone. Harmonics over fmax and readings with no peak
    // add nothing.
    auto score = [&](double c) {
      double sum = 0;
      for (int k = 0; k < std::min<int>(kReferenceHarmonics, g->nHarmonics); ++k) {
        if (!g->harmonics[k]) continue;
        const double mult = percussive(g) ? g->harmonics[k]->ratio : g->harmonics[k]->multiple;
        if (percussive(g) && mult == 0) break;
        if (mult * c > fmax()) continue;
        float peak = 0;
        const long double p =
            TQGetResonancePower_UsingWindowedSincBandFilter(X, s0, s1, mult * c, step, cache, next, used, peak);
        if (peak != 0) sum += static_cast<double>(p);
      }
      return sum;
    };
    // The present fundamental is scored first and a rival must beat it strictly, so a tie, as in
    // silence, leaves the frequency where it was.
    double best = f0, bestScore = score(f0);
    for (double c = f0 + step; c <= hi; c += step)
      if (const double s = score(c); s > bestScore) bestScore = s, best = c;
    for (double c = f0 - step; c >= lo; c -= step)
      if (const double s = score(c); s > bestScore) bestScore = s, best = c;
    const double strongMult = percussive(g) ? g->harmonics[strong]->ratio : g->harmonics[strong]->multiple;
    // The result goes to the strongest harmonic, multiplied up to its place, even where the search
    // started from the lower one.
    setHarmonicBlockFreq(g, strong, b, static_cast<float>(strongMult * best));
  }
}

// ---- Mode 1: fundamental and inharmonicity, window by window ----

// The multiples (or, for a percussive group, ratios) of the first twelve
// fitted harmonics, with their indices.
std::vector<std::pair<int, double>> fittedMultiples(const HarmonicGroup* g) {
  std::vector<std::pair<int, double>> out;
  // The bound on h also keeps the list no longer than the rows of remembered fits in refineByFit,
  // which are indexed by position in it.
  for (int h = 0; h < g->nHarmonics && h < kTQMaxHarmonics; ++h) {
    const HarmonicMultiple* hm = g->harmonics[h];
    if (!hm) continue;
    if (percussive(g)) {
      // The first ratio of 0 ends a percussive group's list, whereas a pitched group's multiples
      // over 12 are passed over and the scan goes on.
      if (out.size() >= static_cast<size_t>(kMaxFitMultiple) || hm->ratio == 0) break;
      out.emplace_back(h, hm->ratio);
    } else if (hm->multiple >= 1 && hm->multiple <= kMaxFitMultiple) {
      out.emplace_back(h, hm->multiple);
    }
  }
  return out;
}

// Residual of fitting a sine at f over consecutive sub-windows of the
// window [w0, w1) (note-relative blocks).
double fitResidual(const float* work, int32_t w0, int32_t w1, double f, const Placement& place, uint32_t maxBlocks,
                   int32_t stride) {
  const int32_t sub = static_cast<int32_t>(TQNBlocksForFrequency(static_cast<float>(f), maxBlocks, -1));
  double sum = 0;
  // The step is at least one block so that the loop ends. The last sub-window may reach past w1;
  // only the end of the wave cuts it.
  for (int32_t s = w0; s < w1; s += std::max(1, sub)) {
    int32_t s0 = place.at(s), s1 = place.at(s + std::max(1, sub));
    if (!clampRun(s0, s1)) continue;
    float phase = kNoValue, offset = 0;
    double amplitude = 0;
    const double r = TQCheckFrequencyAmpPhaseFit(work, s0, s1, static_cast<float>(f), phase, amplitude, offset, stride);
    // A negative result means no fit, and the sub-window's whole power is charged instead, so that
    // a frequency that cannot be fitted does not win with a low sum.
    sum += r >= 0 ? r : TQGetWavePower(work, s0, s1, stride);
  }
  return sum;
}

void refineByFit(HarmonicGroup* g, int32_t first, uint32_t count, const Placement& place, const float* work,
                 int32_t divisor) {
  if (!inGroup(g, first) || divisor == 0) return;
  const uint32_t maxBlocks = count / static_cast<uint32_t>(std::max(1, divisor));
  // One window length, taken from the first block's fundamental, serves the whole run.
  const int32_t n = static_cast<int32_t>(TQNBlocksForFrequency(harmonicBlockFreq(g, 0, first), maxBlocks, -1));
  const auto multiples = fittedMultiples(g);
  for (int32_t w0 = first; w0 < first + static_cast<int32_t>(count); w0 += std::max(1, n)) {
    const int32_t w1 = w0 + std::max(1, n);
    const double f = harmonicBlockFreq(g, 0, w0);
    if (!(f > 0) || !inGroup(g, w0)) continue;
    int32_t e0 = place.at(w0), e1 = place.at(w1);
    if (!clampRun(e0, e1)) continue;
    // The charge for a harmonic that a candidate would push over fmax: moving harmonics out of
    // range must not look like a better fit.
    const double E = TQGetWavePower(work, e0, e1, 1);
    const double w = f * rate() / ((e1 - e0) * (rate() - f));
    auto score = [&](double c) {
      double sum = 0;
      for (const auto& [h, m] : multiples) {
        (void)h;
        sum += m * c > fmax() ? E : fitResidual(work, w0, w1, m * c, place, maxBlocks, kFitStride);
      }
      return sum;
    };
    // Three candidates are tried: f and one step of 4w / 3 to either side. At 100 Hz with 4410
    // samples at 44100, w is about 0.0227 and they are 99.97, 100 and 100.03 Hz. The added 0.001
    // keeps rounding in the float sum from losing the last.
    const float cLow = static_cast<float>(f - 4 * w / 3), cHigh = static_cast<float>(f + 4 * w / 3 + 0.001);
    const float cStep = static_cast<float>(w / 0.75);
    // A score of -1 means none yet; real scores are sums of residuals and powers.
    double best = f, bestScore = -1;
    for (float c = cLow; c <= cHigh && cStep > 0; c += cStep)
      if (const double s = score(c); bestScore < 0 || s < bestScore) bestScore = s, best = c;
    for (int32_t b = w0; b < w1; ++b)
      if (inGroup(g, b)) setHarmonicBlockFreq(g, 0, b, static_cast<float>(best));

    double chosen = 0;
    if (!percussive(g)) {
      const double fw = best, step = w / 0.75;
      // The largest coefficient tried, which grows with the fundamental: about 2.5e-6 at 100 Hz.
      const double B0 = std::exp(kInharmonicityExponent * std::log(fw) - kInharmonicityOffset);
      const int Nh = static_cast<int>(std::min(static_cast<double>(kMaxFitMultiple), rate() / 2 / fw));
      // The derivative of the harmonic's frequency in the trial below, (N x N - 1) x N x fw, turns
      // one frequency step into a change of coefficient. At 100 Hz with N = 12 and a step of
      // 0.0303 Hz, d is about 1.8e-7. N = 1 would divide by zero, so the test below asks for at
      // least 2.
      const double d = step / ((static_cast<double>(Nh) * Nh - 1) * Nh * fw);
      // Where even the largest coefficient moves the top harmonic by less than a step, the fits
      // could not tell the trials apart, and chosen stays 0.
      if (Nh >= 2 && B0 >= d && B0 / 4 > kCoefficientTolerance * d) {
        // Fits remembered per trial row and harmonic: (frequency, residual).
        struct Remembered {
          double f = 0, residual = 0;
        };
        // A trial looks in both rows but writes only its own, and takes over a residual measured
        // within half a step of the frequency it wants. This saves most of all on low harmonics,
        // which hardly move with the coefficient.
        std::vector<Remembered> rows[2] = {std::vector<Remembered>(kTQMaxHarmonics),
                                           std::vector<Remembered>(kTQMaxHarmonics)};
        int row = 0;
        auto trial = [&](double c) {
          double sum = 0;
          for (size_t i = 0; i < multiples.size(); ++i) {
            const double m = multiples[i].second;
            // Harmonic 1 stays at fw and higher ones are stretched: at 100 Hz and c = 2.5e-6
            // harmonic 12 lies at about 1200.43 Hz instead of 1200.
            const double fm = ((m * m - 1) * c + 1) * m * fw;
            if (fm > fmax()) {
              sum += E;
              continue;
            }
            // Half a period in samples, held between 1 and 8: 100 Hz at 44100 gives 8, 5000 Hz
            // gives 4.
            const int32_t stride = static_cast<int32_t>(std::max(1.0, std::min(8.0, rate() / fm / 2)));
            const Remembered* known = nullptr;
            for (int r = 0; r < 2 && !known; ++r)
              if (rows[r][i].f != 0 && std::fabs(rows[r][i].f - fm) <= step / 2) known = &rows[r][i];
            if (known) {
              sum += known->residual;
            } else {
              const double residual = fitResidual(work, w0, w1, fm, place, maxBlocks, stride);
              rows[row][i] = {fm, residual};
              sum += residual;
            }
          }
          row ^= 1;  // the trials alternate: lo + q, then hi - q
          return sum;
        };
        const float q = static_cast<float>(B0 / 4);
        chosen = TQIntervalSearch(
                     0.0, B0, q, trial, [&](double step4, double) { return step4 > kCoefficientTolerance * d; }, false)
                     .value;
      }
    }
    const double T = harmonicBlockTotalAmpSV(g, w0, 0);
    // Each window adds its coefficient times its amplitude, so the field holds a weighted sum and
    // not a coefficient: 2e-6 at 1000 and 1e-6 at 3000 together add -0.005. The weight T is left
    // in the blocks' centres.
    g->inharmonicity = static_cast<float>(g->inharmonicity - chosen * T);
    for (int32_t b = w0; b < w1; ++b) setHarmonicBlockCentre(g, b, static_cast<float>(T));
  }
}

// ---- Modes 2 to 4: one harmonic refitted and subtracted ----

void refitHarmonic(HarmonicGroup* g, int h, int32_t first, uint32_t count, const Placement& place, int layer,
                   float* firstWave, float* work, uint32_t mode, const double* table, float weight) {
  if (h < 0 || h >= g->nHarmonics || !g->harmonics[h]) return;
  const int32_t end = first + static_cast<int32_t>(count);
  const double f1 = harmonicBlockFreq(g, h, first);
  const int32_t n = std::max<int32_t>(
      1, static_cast<int32_t>(TQNBlocksForFrequency(static_cast<float>(f1), count / 2,
                                                    mode == 2 ? static_cast<int32_t>(kDrumPeriods) : kPlainPeriods)));
  // Mode 2 fits a single window at the start of the step and spreads its result over the rest; the
  // other modes walk the whole step.
  const int32_t walked = mode == 2 ? std::min(n, static_cast<int32_t>(count)) : static_cast<int32_t>(count);
  const bool ownLayer = layer < overlays(g, h);
  const bool withPhases = g->harmonics[h]->phases != nullptr;
  // The whole step is emptied first, so that blocks stay silent if the one window is not accepted.
  if (mode == 2)
    for (int32_t b = first; b < end; ++b) {
      if (!inGroup(g, b)) continue;
      storeAmp(g, h, b, 0, layer);
      setHarmonicBlockPhase(g, h, b, 0.0, layer);
      setHarmonicBlockCentre(g, b, 0);
    }
  const bool marked = mode == 4 && layer == 0 && g->stereoPosition && inGroup(g, first) &&
                      g->stereoPosition[first - g->startBlock] == kStereoMark;
  // Phase gained per block by 1 Hz. With blocks of 441 samples at 44100 a tone of 100 Hz makes
  // just one turn in a block.
  const double perBlock = kTwoPi / rate() * N();
  for (int32_t w0 = first; w0 < first + walked; w0 += n) {
    const int32_t w1 = std::min(w0 + n, first + walked);
    if (!inGroup(g, w0)) continue;
    const float f = harmonicBlockFreq(g, h, w0);
    const bool inRange = f > 0 && f <= fmax();
    int32_t s0 = place.at(w0), s1 = place.at(w1);
    const bool runs = clampRun(s0, s1);
    double amplitude = 0;
    float phase = kNoValue, offset = 0;
    if (inRange && runs) {
      const int32_t stride = static_cast<int32_t>(TQGetIncForFrequency(f, false));
      // A layer the harmonic does not have is not fitted; layer 0's amplitude and phase are used
      // at this layer's place in its wave.
      if (!ownLayer) {
        amplitude = storedAmp(g, h, w0, 0);
        phase = static_cast<float>(harmonicBlockPhase(g, h, w0, 0));
      } else if (mode == 4 && withPhases) {
        std::vector<int32_t> starts;
        std::vector<float> phases, frequencies;
        for (int32_t b = w0; b < w1 && inGroup(g, b); ++b) {
          const double p = harmonicBlockPhase(g, h, b, layer);
          if (p == kTQNoPhaseValue) break;
          starts.push_back(std::max(0, place.at(b)));
          phases.push_back(static_cast<float>(p));
          frequencies.push_back(harmonicBlockFreq(g, h, b));
        }
        // The stored phases are kept, and amplitude alone fitted, only if every block of the
        // window has one. A window that leaves the group or meets a block without a phase is
        // fitted as one sine.
        if (!starts.empty() && starts.size() == static_cast<size_t>(w1 - w0)) {
          TQCheckAmpMultiplePhaseFit(work, starts.data(), phases.data(), frequencies.data(),
                                     static_cast<uint32_t>(starts.size()), amplitude, offset, stride);
          phase = phases[0];
        } else {
          TQCheckFrequencyAmpPhaseFit(work, s0, s1, f, phase, amplitude, offset, stride);
        }
      } else {
        TQCheckFrequencyAmpPhaseFit(work, s0, s1, f, phase, amplitude, offset, stride);
      }
    }
    // The fit may return a negative amplitude, hence the absolute value; a NaN fails the
    // comparison and is turned down too.
    const bool accepted = inRange && runs && std::fabs(amplitude) >= kMinFittedAmplitude && phase != kNoValue;
    if (!accepted) {
      // A window turned down is silenced and nothing is subtracted, so its sound stays in the work
      // wave for the harmonics that follow.
      for (int32_t b = w0; b < w1; ++b) {
        if (!inGroup(g, b)) continue;
        storeAmp(g, h, b, 0, layer);
        if (mode == 2) setHarmonicBlockCentre(g, b, 0);
      }
      if (marked && g->stereoPosition[w0 - g->startBlock] == kStereoMark) g->stereoPosition[w0 - g->startBlock] = 0;
      continue;
    }
    for (int32_t b = w0; b < w1; ++b) {
      if (!inGroup(g, b)) continue;
      const float fb = harmonicBlockFreq(g, h, b);
      // The phase runs on from the window's start at the window's frequency f, not the block's
      // own. With blocks of 441 samples at 44100 and f = 110 each block adds 6.91, which is 0.63
      // past a full turn.
      const double pb = fb != 0 ? TQ2PIAngleRange(phase + (b - w0) * f * perBlock) : kTQNoPhaseValue;
      setHarmonicBlockPhase(g, h, b, pb, layer);
      // The stored amplitude drops its sign, but the subtractions use the signed one, since only
      // that with the fitted phase gives the sine that was found.
      storeAmp(g, h, b, std::fabs(amplitude), layer);
      if (mode == 4 && withPhases) {
        int32_t b0 = place.at(b), b1 = place.at(b + 1);
        if (fb != 0 && clampRun(b0, b1))
          TQSubtractWaveBlock(work, b0, b1, fb, static_cast<float>(pb), static_cast<float>(amplitude), offset);
      }
      if (mode == 2) {
        const float old = harmonicBlockCentre(g, b);
        // Offsets are summed weighted by amplitude over the harmonics of a block; refitStep
        // divides the sum by the total amplitude once all are fitted.
        setHarmonicBlockCentre(g, b, static_cast<float>((old == kNoValue ? 0 : old) + offset * amplitude));
      }
    }
    // Windows with stored phases were already subtracted block by block above, and a second pass
    // would put the sine back in reverse.
    if (!(mode == 4 && withPhases)) TQSubtractWaveBlock(work, s0, s1, f, phase, static_cast<float>(amplitude), offset);
    if (mode == 4 && firstWave)
      TQCrossmixSubtractWaveBlock(firstWave, s0, s1, f, phase, static_cast<float>(amplitude), offset,
                                  static_cast<uint32_t>(w1 - w0), table, weight);
    if (marked && g->stereoPosition[w0 - g->startBlock] == kStereoMark)
      for (int32_t b = w0; b < w1; ++b)
        if (inGroup(g, b)) g->stereoPosition[b - g->startBlock] = 0;
    // The rest of the step repeats the fitted window: with n = 3 and a step of 8, blocks 3 to 7
    // take its amplitude and the centre of block 2.
    if (mode == 2)
      for (int32_t b = w1; b < end; ++b) {
        if (!inGroup(g, b)) continue;
        storeAmp(g, h, b, std::fabs(amplitude), layer);
        setHarmonicBlockPhase(g, h, b, 0.0, layer);
        setHarmonicBlockCentre(g, b, harmonicBlockCentre(g, w1 - 1));
      }
  }
}

// ---- The thread's steps ----

struct Collected {
  // Index into the track's notes, by which refitStep finds the note of a ranking entry. It holds
  // for one step, as the list is built anew each time the lock is taken.
  uint32_t note;
  HarmonicGroup* group;
  // Negative when the note begins after the step's first block.
  int32_t nb;          // note-relative block of the step
  int32_t noteSample;  // playback sample of the note's first block
};

// The loudness of harmonic h around block gb, with its ranking entry.
bool rankHarmonic(const Collected& c, int h, uint32_t mode, double T, TQHarmonicIndex* out) {
  const HarmonicGroup* g = c.group;
  // A note that begins within the step is measured at its first block. The group must hold at
  // least one block for std::clamp.
  const int32_t gb = std::clamp(c.nb, g->startBlock, g->endBlock - 1);
  double a = 0, total = 0, weightedF0 = 0, weightedF = 0;
  for (int32_t b = gb - kPurifyNeighbourBlocks; b <= gb + kPurifyNeighbourBlocks; ++b) {
    const double t = harmonicBlockTotalAmp(g, b, 0);
    a += harmonicBlockAmp(g, h, b, 0);
    total += t;
    weightedF0 += t * harmonicBlockFreq(g, 0, b);
    weightedF += t * harmonicBlockFreq(g, h, b);
  }
  // Frequencies are averaged by the total amplitude of each block, so loud blocks count for more;
  // in silence the block's own frequency is used.
  const double f0 = total != 0 ? weightedF0 / total : harmonicBlockFreq(g, 0, gb);
  const double fh = total != 0 ? weightedF / total : harmonicBlockFreq(g, h, gb);
  const double L = adjustMagnitudeForEquivalentLoudness_Inlined(a / 5, static_cast<float>(fh));
  const double Lt = adjustMagnitudeForEquivalentLoudness_Inlined(total / 5, static_cast<float>(f0));
  // With a total T of 8192 the limit is 16; below 4096 the fixed 8 takes over. Mode 2 drops
  // nothing here.
  if (mode >= 3 && L < std::max(kQuietHarmonic, T * kQuietShare)) return false;
  out->harmonic = static_cast<uint32_t>(h);
  out->note = c.note;
  // Mode 2 adds the note's total loudness, which keeps a loud note's weak harmonics near its
  // strong ones: with Lt = 100 and f0 = 100, L = 10 and 20 rank 11000 and 12000. The other modes
  // rank them 10000 and 40000.
  out->ranking = mode == 2 ? (L + Lt) * f0 : L * L * f0;
  out->loudness = L;
  out->fundamental = harmonicBlockFreq(g, 0, gb);
  return true;
}

void refitStep(TQPurifyThreadParams& p, const std::vector<Collected>& notes, double** slots) {
  const uint32_t S = p.step;
  std::vector<TQHarmonicIndex> entries;
  entries.reserve(kTQMaxHarmonicIndexes);
  for (const Collected& c : notes) {
    HarmonicGroup* g = c.group;
    const int32_t gb = std::clamp(c.nb, g->startBlock, g->endBlock - 1);
    const double T = harmonicBlockTotalAmp(g, gb, 0);
    for (int32_t b = c.nb; b < c.nb + static_cast<int32_t>(S); ++b) {
      // Centres are summed during the fits and must start from 0.
      if (p.mode == 2) setHarmonicBlockCentre(g, b, 0);
      if (p.mode == 4) setHarmonicBlockStereoPosition(g, b, kStereoMark);
    }
    // Once the list is full, the harmonics left over are neither ranked nor cleared.
    for (int h = 0; h < g->nHarmonics && entries.size() < kTQMaxHarmonicIndexes; ++h) {
      if (!g->harmonics[h]) continue;
      if (percussive(g) && g->harmonics[h]->ratio == 0) break;
      // Harmonics over a third of the sample rate are cleared, 14700 Hz at 44100.
      if (harmonicBlockFreq(g, h, gb) > static_cast<double>(static_cast<uint32_t>(rate()) / 3)) {
        clearHarmonic(g, h, c.nb, S);
        continue;
      }
      TQHarmonicIndex entry{};
      if (rankHarmonic(c, h, p.mode, T, &entry))
        entries.push_back(entry);
      else
        clearHarmonic(g, h, c.nb, S);
    }
  }
  quickSortHarmonicIndexes(entries.data(), static_cast<uint32_t>(entries.size()));

  uint32_t next = 0, used = 0;
  bool refitting = true;
  for (size_t i = 0; i < entries.size(); ++i) {
    const TQHarmonicIndex& e = entries[i];
    const Collected* c = nullptr;
    for (const Collected& n : notes)
      if (n.note == e.note) c = &n;
    if (!c) continue;
    HarmonicGroup* g = c->group;
    const int h = static_cast<int>(e.harmonic);
    // Entries are in falling order, so once one fails all later ones do, and they are cleared.
    // With a top ranking of 51200 an entry must exceed 100; with a top of 0 none is refitted.
    if (p.mode >= 3 && (i >= kMaxRefitted || !(e.ranking > entries[0].ranking * kRefitShare))) refitting = false;
    if (!refitting) {
      clearHarmonic(g, h, c->nb, S);
      continue;
    }
    double* table = nullptr;
    float weight = 0;
    crossmixTableForHarmonic(g->harmonics[h], slots, table, weight);
    const int layers = p.mode == 2 ? 1 : std::min<int>(overlays(g, h), g->nLayers);
    for (int layer = 0; layer < layers; ++layer)
      TQPurifyAudioInHarmonicGroupBlock(g, c->nb, c->noteSample, layer, p.firstWaves, p.workWaves, p.spareWaves,
                                        nullptr, 1.0f, p.mode, h, nullptr, next, used, S, p.windowDivisor, table,
                                        weight);
  }

  if (p.mode != 2) return;
  for (const Collected& c : notes) {
    HarmonicGroup* g = c.group;
    double C = 0, W = 0;
    for (int32_t b = c.nb; b < c.nb + static_cast<int32_t>(S); ++b) {
      if (!inGroup(g, b)) continue;
      const float centre = harmonicBlockCentre(g, b);
      if (centre != kNoValue) C += centre;
      W += harmonicBlockTotalAmpSV(g, b, 0);
    }
    for (int32_t b = c.nb; b < c.nb + static_cast<int32_t>(S); ++b)
      setHarmonicBlockCentre(g, b, static_cast<float>(W != 0 ? C / W : C));
    if (!inGroup(g, c.nb)) continue;
    // Cap the envelope: an upper harmonic may not stand above both the lower
    // ones and twice its neighbours.
    double M = 0;
    for (int h = 0; h < g->nHarmonics; ++h) {
      const double a = storedAmp(g, h, c.nb, 0);
      if (h < kFirstCappedHarmonic) {
        M = std::max(M, a);
        continue;
      }
      // The loop goes upward, so the value below has already been capped. With M = 100 and
      // neighbours of 20 and 30, an amplitude of 300 is cut to 100; the cut harmonic does not
      // raise M.
      const double below = storedAmp(g, h - 1, c.nb, 0);
      const double above = h + 1 < g->nHarmonics ? storedAmp(g, h + 1, c.nb, 0) : 0.0;
      const double cap = std::max(M, 2 * std::max(below, above));
      if (a > cap)
        storeAmp(g, h, c.nb, cap, 0);
      else
        M = std::max(M, a);
    }
  }
}

void finishThread(uint32_t slot) {
  if (slot >= kTQMaxPurifyThreads) return;
  // The slot is emptied before the object is deleted, so that nobody reads a dead pointer from it;
  // a second call finds null and deletes nothing.
  delete g_TQpPurifyThread[slot].exchange(nullptr);
}

}  // namespace

// Strongest first, with the higher fundamental ahead on a tie. refitStep relies on this order: it
// measures its cut from the first entry and drops the tail.
bool quickSortHarmonicIndexes(TQHarmonicIndex* entries, uint32_t n) {
  return TQExplicitStackQuicksortWithLevels<static_cast<int>(kTQMaxHarmonicIndexes)>(
      entries, n, [](const TQHarmonicIndex& a, const TQHarmonicIndex& b) {
        return a.ranking > b.ranking || (a.ranking == b.ranking && a.fundamental > b.fundamental);
      });
}

void TQPurifyAudioInHarmonicGroupBlock(HarmonicGroup* group, int32_t first, int32_t noteSample, int layer,
                                       float** firstWaves, float** workWaves, float**, const dComplex* spectrum,
                                       float timeScale, uint32_t mode, int harmonic, TQFilterFFTCache* cache,
                                       uint32_t& next, uint32_t& used, uint32_t count, int32_t windowDivisor,
                                       const double* table, float weight) {
  if (!group || !workWaves || layer < 0 || count == 0 || !(rate() > 0)) return;
  float* work = workWaves[layer];
  if (!work) return;
  // A layer past the group's last one takes the last one's shift, though it still works on its own
  // wave.
  const int shiftLayer = std::min<int>(group->nLayers - 1, layer);
  // The shift is counted in blocks and becomes samples here, with any fraction dropped.
  const Placement place{noteSample, static_cast<int32_t>(TQGetSkeletonWaveShift(shiftLayer) * N()), timeScale};
  switch (mode) {
    case 0: refineByResonance(group, first, count, place, work, spectrum, cache, next, used); break;
    case 1: refineByFit(group, first, count, place, work, windowDivisor); break;
    case 2:
    case 3:
    case 4:
      refitHarmonic(group, harmonic, first, count, place, layer, firstWaves ? firstWaves[layer] : nullptr, work, mode,
                    table, weight);
      break;
    default: break;
  }
}

void TQPurifyThread(void* arg) {
  // The parameters stay the caller's: progress is written back into them, so they must outlive the
  // thread.
  auto& p = *static_cast<TQPurifyThreadParams*>(arg);
  std::unique_ptr<TQFilterFFTCache[]> cache;
  double* slots[kTQCrossmixSlots] = {};
  if (p.mode == 0) {
    cache.reset(new (std::nothrow) TQFilterFFTCache[kTQFilterCacheRecords]);
    if (!cache) {
      finishThread(p.slot);
      return;
    }
  } else if (p.mode > 1) {
    createCrossmixTables(track().sampleBlockSize, slots);
  }
  uint32_t scanFrom = 0;
  // A step of 0 would keep the loop from advancing.
  const uint32_t S = std::max<uint32_t>(1, p.step);
  for (uint32_t B = p.firstBlock; B < p.endBlock; B += S) {
    // The flag is global, so Escape seen by one thread stops the others at their next step as
    // well.
    if (Kbd_EscapePressed()) g_HMCancelPurification = 1;
    if (g_HMCancelPurification) break;
    p.progress = static_cast<float>(B - p.firstBlock) / static_cast<float>(p.endBlock - p.firstBlock);
    // The lock is taken anew for each step, which lets others at the notes in between; that is why
    // the list of notes does not outlive a step.
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    TunewrightTrack& t = track();
    std::vector<Collected> notes;
    uint32_t lowestOpen = t.nNotes;
    for (uint32_t i = scanFrom; i < t.nNotes && notes.size() < kMaxCollectedNotes; ++i) {
      NotesFound& note = t.notes[i];
      HarmonicGroup* g = note.nPitches > 0 ? note.pitch[0].harmonicGroup : nullptr;
      if (!g) continue;
      const uint32_t start = sampleBlockFromTime(note.harmonicStartTime);
      // Both are made signed before subtracting, as a note may start after B.
      const int32_t nb = static_cast<int32_t>(B) - static_cast<int32_t>(start);
      if (nb >= g->endBlock) continue;  // over before this step
      // Set before the break below, so that a note still to come is where the next step's scan
      // begins and finished ones before it are not visited again.
      lowestOpen = std::min(lowestOpen, i);
      // Ends the scan at the first note past the step, which relies on notes ordered by start.
      // With B = 100 and a step of 8, a group from block 0 of a note at 105 has nb = -5 and is
      // taken; at 110 it has -10 and stops the scan.
      if (g->startBlock >= nb + static_cast<int32_t>(S)) break;
      g->flags |= kTQGroupPurified;
      note.purifiedStartTime = note.purifiedEndTime = -1.0f;
      notes.push_back({i, g, nb, playbackSampleFromHarmonicGroupSampleBlock(start, 0, 1.0)});
    }
    scanFrom = lowestOpen;
    if (notes.empty() || p.mode <= 1) continue;
    refitStep(p, notes, slots);
  }
  // Cancelling leaves the loop by a break, so the tables are freed on that road too.
  if (p.mode > 1) freeCrossmixTables(slots);
  // Comes last, after the step's lock has been let go, because it deletes this thread's own
  // object.
  finishThread(p.slot);
}

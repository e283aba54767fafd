// The loudest-fundamental workers: their count, start and stop, the claim
// loop and the computation of one block's candidate.
#include "pitch/fundamental_workers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "pitch/fundamental_fit.h"
#include "pitch/harmonic_positions.h"
#include "pitch/scratch_buffer.h"
#include "pitch/sine_subtraction.h"
#include "pitch/string_amplitudes.h"
#include "song/note_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

// A pool of threads looks in the grid's blocks for the loudest peak and the fundamental that
// explains it. Each thread claims a wanted block, copies the shared residual and occupancy under
// the strings lock, computes on its copies and writes to the block's record under the block lock.
// The record goes from claimed through peak available to done, or straight to done when no peak
// holds up. Since a claim can be taken back at any time, results are written only after a
// cancellation check under the block lock. Stopping must come between two starts, because a start
// overwrites the thread table.
uint32_t g_TQnGetLoudestFundamentalInBlockThreads = 0;
NTThread* g_TQpGetLoudestFundamentalInBlockThread[kTQMaxFundamentalWorkers] = {};
MPSemaphoreID g_TQGetLoudestFundamentalInBlockThreadSemaphore[kTQMaxFundamentalWorkers] = {};
// Called right after a claim and again once the peak is published, with no lock held both times;
// null skips it.
void (*g_TQFundamentalWorkerPause)() = nullptr;

namespace {

constexpr double kTwoPi = 6.2831854820251465;
constexpr float kDetailedBelow = 1400.0f;    // Hz: above, a peak must stand out from its neighbours
constexpr double kStandOut = 3.0;            // times the neighbours' level
constexpr double kExtentFloor = 1.0 / 16.0;  // of the best bin: a peak's flanks end below it
constexpr double kWindowLevel = 0.7;         // of the best level: bins that open refinement windows
constexpr double kKeepShare = 0.95;          // windows at most this share of the best are dropped
constexpr float kPhaseKeptAbove = 120.0f;    // Hz: the winning phase guides the next pass above it
constexpr double kSineRms = 0.707;
// A stop request moves running to requested. Stopped is stored by the worker itself at its end, or
// by the start routine when no thread came up.
constexpr uint8_t kStopRunning = 0, kStopRequested = 1, kStopped = 2;
constexpr unsigned kStopPollMs = 10;  // the longest look-again of the wait for stopped workers

// One refinement window around a half-semitone step.
struct CandidateWindow {
  uint8_t active;
  // The trials lie one step inside lower and upper, and step is a quarter of the width, so they
  // sit at the quarter and three-quarter points.
  float halfWidth, step, minStep, lower, upper, bestFrequency, bestPhase;
  // removedPower ranks the windows against each other; amplitude is compared with the level
  // already present on the step.
  double amplitude, removedPower;
  float referencePhase;  // at the block's centre; kTQNoValue none
  float halfBlockAdvance;
};

// Everything a worker keeps for its life.
struct WorkerScratch {
  TQScratch<dComplex> fftIn, fftOut;
  TQScratch<double> window;
  TQScratch<float> samples;  // the worker's snapshot of the residual
  TQScratch<float> spectrum, background;
  TQScratch<CandidateWindow> windows;
  TQScratch<TQHarmonicString> strings;
  TQScratch<uint8_t> availability;  // the claimed block's row
  TQScratch<float> rawLevel;
  TQScratch<double> maxRaw;       // per grid block
  HarmonicPositionMemory pool{};  // copies of finished strings: written before read
  // Also runs after a failed allocate, when the pool may still be in its empty initial state.
  ~WorkerScratch() { TQFreeHarmonicPositionMemory(pool); }

  // Stops at the first buffer that fails. The transform buffers and the window hold two points per
  // band, so 1024 bands need 2048.
  bool allocate(const TQGetLoudestFundamentalInBlockThreadInfo& info, uint32_t G) {
    const size_t n2 = 2 * static_cast<size_t>(info.nBands);
    return fftIn.allocate(n2) && fftOut.allocate(n2) && window.allocate(n2) &&
           samples.allocate(static_cast<size_t>(info.nSamples) + TQSearchBufferPadding()) &&
           spectrum.allocate(info.nBands) && background.allocate(info.nBands) && windows.allocate(info.nSteps) &&
           strings.allocate(kTQMaxHarmonicStrings) && availability.allocate(info.nSteps) &&
           rawLevel.allocate(info.nSteps) && maxRaw.allocate(G) &&
           TQCreateHarmonicPositionMemory(pool, kTQMaxHarmonicStrings, info.positionsPerSlot, false);
  }
};

// Radians per sample: 441 Hz at 44100 samples per second gives about 0.0628. A rate of zero yields
// 0 instead of a division by zero.
double angular(float f) {
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate > 0.0 ? kTwoPi * f / rate : 0.0;
}

uint32_t blocksPerGrid() { return gridBlock.nBlocksPerGrid; }

// The block being computed, with what the worker knows of it.
class BlockJob {
 public:
  // b counts blocks in the sample buffer and m_g counts them in the grid, halfGrid lower: with
  // halfGrid 8, buffer block 10 is grid block 2. The clamp keeps m_g a valid index into the
  // per-block arrays.
  BlockJob(TQGetLoudestFundamentalInBlockThreadInfo& info, WorkerScratch& s, int32_t b)
      : m_info(info),
        m_s(s),
        m_b(b),
        m_g(static_cast<uint32_t>(std::min<int32_t>(static_cast<int32_t>(blocksPerGrid()) - 1,
                                                    std::max<int32_t>(0, b - static_cast<int32_t>(info.halfGrid))))),
        m_N(static_cast<int32_t>(TQCurrentTrack().sampleBlockSize)) {}

  void run();

 private:
  // Frequencies outside the step range land on the first or last step, so the result can index the
  // step arrays directly. Zero, negative and NaN input give step 0.
  int32_t stepOf(float f) const {
    if (!(f > 0.0f)) return 0;
    const int32_t w = TQSemitoneWfreqFromFrequency(f, m_info.baseSemitone, static_cast<float>(m_info.stepsPerSemitone));
    return std::clamp(w, 0, static_cast<int32_t>(m_info.nSteps) - 1);
  }
  // Reads the worker's snapshot, so steps closed by the search since then still count as open.
  bool open(int32_t step) const { return m_s.availability.p[step] != 0; }
  float bandCentre(uint32_t i) const { return (static_cast<float>(i) + 0.5f) * m_info.bandWidth; }
  // Passes true because refine holds no block lock here; the places that already hold it pass
  // false.
  bool cancelled() const { return TQProcessingCancelled(m_info, m_g, true); }

  void snapshot();
  void refuse();
  bool findPeak(uint32_t& best, double threshold);
  // 0 when the block is to be refused; -1 when it was cancelled.
  float refine();
  void findFundamental(float frequency, double amplitude, double power, float phase);

  TQGetLoudestFundamentalInBlockThreadInfo& m_info;
  WorkerScratch& m_s;
  const int32_t m_b;
  const uint32_t m_g;
  const int32_t m_N;
};

// The residual and the claimed block's occupancy as they stand now; the
// search changes both only under the strings lock.
void BlockJob::snapshot() {
  NTLockGuard lock(TQHarmonicStringsMutex);
  std::memcpy(m_s.samples.p, m_info.residual, sizeof(float) * m_info.nSamples);
  // Availability and level are stored block after block: grid block 2 with 768 steps starts at
  // entry 1536.
  const size_t row = static_cast<size_t>(m_g) * m_info.nSteps;
  std::memcpy(m_s.availability.p, m_info.availability + row, m_info.nSteps);
  std::memcpy(m_s.rawLevel.p, m_info.rawLevel + row, sizeof(float) * m_info.nSteps);
  // Copied for the whole grid, not just one row, because run hands the array to TQLocalMaxAmp
  // together with the block's index.
  std::memcpy(m_s.maxRaw.p, m_info.maxRawAmplitude, sizeof(double) * blocksPerGrid());
}

// Closes the block without a candidate, unless the search took it back.
void BlockJob::refuse() {
  NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
  // The check and the writes below share one hold of the lock, so a thread using the same lock
  // cannot take the block back in between.
  if (TQProcessingCancelled(m_info, m_g, false)) return;
  TQLoudestFundamentalInBlockInfo& r = g_TQLoudestFundamentalInBlockInfo[m_g];
  TQFundamentalFit empty;
  TQClearFundamentalFit(empty);
  TQFundamentalFitToBlockInfo(empty, r);
  r.peakFrequency = 0.0f;
  r.peakAmplitude = 0.0f;
  // A refused block is also marked done, with an empty fit and peak frequency 0, so it does not
  // remain claimed.
  TQSetLoudestFundamentalBlockFlags(kTQBlockDone, static_cast<int32_t>(m_g), -1, true);
}

// The loudest band of the block's spectrum whose steps are still open:
// below 1400 Hz the loudest above its background, above it only a band
// standing out from its neighbours. Leaves the spectrum less its
// background; false when there is no audible peak.
bool BlockJob::findPeak(uint32_t& best, double threshold) {
  const uint32_t nb = m_info.nBands;
  float* mag = m_s.spectrum.p;
  float* bg = m_s.background.p;
  std::fill(bg, bg + nb, 0.0f);
  const float bw = m_info.bandWidth;
  bool found = false;
  double bestLevel = 0.0;
  const auto consider = [&](uint32_t i) {
    if (!found || mag[i] > bestLevel) {
      best = i;
      bestLevel = mag[i] - bg[i];
      found = true;
    }
  };
  for (uint32_t i = 0; i < nb; ++i) {
    // One open step is enough to keep a band. Skipped bands cannot become the peak, but their
    // magnitudes still count as neighbours further down.
    bool anyOpen = false;
    for (int32_t w = stepOf(i * bw), last = stepOf((i + 1) * bw); w <= last && !anyOpen; ++w) anyOpen = open(w);
    if (!anyOpen) continue;
    const float centre = bandCentre(i);
    if (centre <= kDetailedBelow) {
      consider(i);
      continue;
    }
    // The reach to each side is one or two bands: a quotient of 1.3 gives 1, while 2.6 rounds to 3
    // and is cut to 2.
    const int32_t d = std::min(2, std::max(1, static_cast<int32_t>(centre / semitoneDivisor / bw + 0.5f)));
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t j = static_cast<int32_t>(i) - d; j <= static_cast<int32_t>(i) + d; ++j) {
      if (j < 0 || j >= static_cast<int32_t>(nb) || j == static_cast<int32_t>(i)) continue;
      // A louder neighbour counts only up to this band's own level. With a reach of one, level 9
      // between 3 and 1 has a mean of 2 and stands out, as 9 is at least 6; between 30 and 1 the
      // mean is 5 and it falls short of 15.
      sum += std::min(mag[i], mag[j]);
      ++count;
    }
    const double m = count > 0 ? sum / count : 0.0;
    if (mag[i] >= kStandOut * m) {
      consider(i);
    } else {
      // j also passes over i itself, so the whole band becomes background and ends at zero, while
      // a neighbour loses at most this band's level. In the case of 9 between 30 and 1, the 30
      // keeps 21 and the 1 drops to 0.
      for (int32_t j = static_cast<int32_t>(i) - d; j <= static_cast<int32_t>(i) + d; ++j)
        if (j >= 0 && j < static_cast<int32_t>(nb)) bg[j] = std::max(bg[j], std::min(mag[i], mag[j]));
    }
  }
  for (uint32_t i = 0; i < nb; ++i) mag[i] = std::max(0.0f, mag[i] - bg[i]);
  // A silent spectrum can still set found, since 0 is at least three times 0, hence the test on
  // bestLevel. The chosen band may also have sunk to zero, because later bands raise the
  // background of those before them.
  if (!found || !(bestLevel > 0.0) || mag[best] == 0.0f) return false;

  // The peak's extent, as one partial's loudness.
  uint32_t lo = best, hi = best;
  // Each flank ends where the level rises again, which keeps a neighbouring peak out of the sum,
  // or where it falls below the floor: under 100 for a best band of 1600.
  const double floor = kExtentFloor * mag[best];
  while (lo > 0 && mag[lo - 1] <= mag[lo] && mag[lo - 1] >= floor) --lo;
  while (hi + 1 < nb && mag[hi + 1] <= mag[hi] && mag[hi + 1] >= floor) ++hi;
  double sum = 0.0;
  for (uint32_t i = lo; i <= hi; ++i) sum += mag[i];
  // Dividing by the 2 * nb points and by the RMS of a unit sine turns the sum into an amplitude
  // comparable with the threshold: with 1024 bands, a sum of 2895872 gives 1414 and then 2000,
  // before the loudness adjustment.
  const double loudness = adjustMagnitudeForEquivalentLoudness(sum / (2.0 * nb) / kSineRms, bandCentre(best));
  if (loudness < threshold) return false;

  // Half-semitone windows over every band near the best level.
  for (uint32_t w = 0; w < m_info.nSteps; ++w) m_s.windows.p[w].active = 0;
  for (uint32_t i = 0; i < nb; ++i) {
    if (!(mag[i] > kWindowLevel * bestLevel)) continue;
    const float from = bandCentre(i), to = bandCentre(i + 1);
    // Windows sit on multiples of four steps, half a semitone at eight steps per semitone. If from
    // falls on step 98, the scan starts at 97 rounded down to 96, and the frequency test below
    // drops what lies outside the range.
    for (int32_t w = std::max(0, stepOf(from) - 1) & ~3; w <= stepOf(to) && w < static_cast<int32_t>(m_info.nSteps);
         w += 4) {
      const float f = TQSemitoneWfreqFrequency(static_cast<float>(w), m_info.baseSemitone,
                                               static_cast<float>(m_info.stepsPerSemitone));
      // A narrow range may contain no such step. If no window opens at all, refine returns 0 and
      // the block is refused.
      if (f >= from && f < to) m_s.windows.p[w].active = 1;
    }
  }
  return true;
}

// Narrows the windows by fitting sinusoids until none moves; the frequency
// of the best window that holds up, 0 for none, -1 when cancelled.
float BlockJob::refine() {
  CandidateWindow* win = m_s.windows.p;
  const uint32_t W = m_info.nSteps;
  for (uint32_t pass = 0;; ++pass) {
    bool changed = false;
    for (uint32_t w = 0; w < W; ++w) {
      CandidateWindow& c = win[w];
      if (!c.active) continue;
      if (pass == 0) {
        const float f = TQSemitoneWfreqFrequency(static_cast<float>(w), m_info.baseSemitone,
                                                 static_cast<float>(m_info.stepsPerSemitone));
        // bestPhase is left unset in this setup: before the first pass ends, a window either takes
        // it from a trial or is closed.
        c.halfWidth = f / threequarterSemitoneDivisor;
        c.lower = f - c.halfWidth;
        c.upper = f + c.halfWidth;
        c.step = (c.upper - c.lower) / 4.0f;
        c.minStep = std::max(0.0625f, f / (semitoneDivisor * 64.0f));
        c.referencePhase = kTQNoValue;
        c.halfBlockAdvance = 0.0f;
        c.bestFrequency = f;
        c.amplitude = c.removedPower = 0.0;
      } else if (c.step <= 0.9f * c.minStep) {
        // Leaves changed alone, so the loop ends once each remaining window has reached its
        // smallest step.
        continue;
      }
      const float t1 = c.lower + c.step, t2 = c.upper - c.step;
      // A window is given up early only when both trials share one closed step. A winner that
      // drifts onto a closed step is caught in the final selection.
      if (stepOf(t1) == stepOf(t2) && !open(stepOf(t1))) {
        c.active = 0;
        changed = true;
        continue;
      }
      if (cancelled()) return -1.0f;
      // Taken from the window's starting step and not from the trial, so both trials hand the fit
      // the same value in each pass.
      const float sizeFrequency = TQSemitoneWfreqFrequency(static_cast<float>(w), m_info.baseSemitone,
                                                           static_cast<float>(m_info.stepsPerSemitone));
      float phases[2];
      double amplitudes[2], removed[2];
      const float trials[2] = {std::clamp(t1, gMinimumFrequency, gMaximumFrequency),
                               std::clamp(t2, gMinimumFrequency, gMaximumFrequency)};
      for (int k = 0; k < 2; ++k) {
        // The phase is held fixed at the block's centre, where a small change of frequency
        // disturbs it least, and turned back half a block to the start. At 0.02 radians per sample
        // and 1024 samples per block that is 10.24 radians.
        phases[k] = c.referencePhase == kTQNoValue
                        ? kTQNoValue
                        : static_cast<float>(TQ2PIAngleRange(c.referencePhase - angular(trials[k]) * m_N / 2.0));
        amplitudes[k] = TQStripAmplitudeAtFrequency(m_s.samples.p, m_b, trials[k], phases[k], removed[k], sizeFrequency,
                                                    FitMeasure::Residual);
      }
      // The better trial's half survives, and a tie goes to the upper one. A window from 96 to 104
      // tries 98 and 102; if 102 wins it becomes 100 to 104 with trials 101 and 103.
      const int k = removed[1] >= removed[0] ? 1 : 0;
      if (k == 1)
        c.lower = c.upper - 2.0f * c.step;
      else
        c.upper = c.lower + 2.0f * c.step;
      // A 200 Hz trial passes its phase on from the first pass. One at 100 Hz does so only from
      // the third pass, so the fourth is the first to be guided.
      if (pass > 1 || trials[k] > kPhaseKeptAbove) {
        c.halfBlockAdvance = static_cast<float>(angular(trials[k]) * m_N / 2.0);
        c.referencePhase = static_cast<float>(TQ2PIAngleRange(phases[k] + c.halfBlockAdvance));
      }
      c.step = (c.upper - c.lower) / 4.0f;
      c.bestFrequency = trials[k];
      c.bestPhase = phases[k];
      c.amplitude = amplitudes[k];
      c.removedPower = removed[k];
      changed = true;
    }
    if (!changed) break;
    // Pruning follows each pass, so weak windows cost no further fits: with a largest power of
    // 1000, a window at 940 goes and one at 960 stays. If no window removed any power, all are
    // dropped and the result is 0.
    double largest = 0.0;
    for (uint32_t w = 0; w < W; ++w)
      if (win[w].active) largest = std::max(largest, win[w].removedPower);
    for (uint32_t w = 0; w < W; ++w)
      if (win[w].active && win[w].removedPower <= kKeepShare * largest) win[w].active = 0;
  }

  // The loudest window on a free step, not drowned by what is already
  // there, and not the onset of a louder tone in the next block.
  const float rate = static_cast<float>(TQCurrentTrack().waveFormat.samplesPerSec);
  for (;;) {
    int32_t pick = -1;
    for (uint32_t w = 0; w < W; ++w)
      if (win[w].active && (pick < 0 || win[w].removedPower > win[pick].removedPower)) pick = static_cast<int32_t>(w);
    if (pick < 0) return 0.0f;
    CandidateWindow& c = win[pick];
    // Each pick is used up, so rejected windows give way to the next strongest and the loop ends.
    c.active = 0;
    const int32_t s = stepOf(c.bestFrequency);
    if (!open(s) || c.amplitude < m_s.rawLevel.p[s]) continue;
    // Picks come in falling order of power, so after a zero the rest have nothing to offer either.
    if (c.removedPower == 0.0 || !(rate > 0.0f)) return 0.0f;
    // The phase is carried one whole block forward, to where the same tone would continue in the
    // next block.
    float phase = static_cast<float>(TQ2PIAngleRange(c.bestPhase + angular(c.bestFrequency) * m_N));
    double next = 0.0;
    TQStripAmplitudeAtFrequency(m_s.samples.p, m_b + 1, c.bestFrequency, phase, next, 0.0f, FitMeasure::Residual);
    // The next block may exceed this one by a margin that shrinks for long fits: with 1024 samples
    // per block and a fit length of 4096, the limit is 1.125 times this block's power. The minimum
    // of 1 avoids a division by zero.
    const double L = std::max<uint32_t>(1, TQCalcSampleSizeForFrequency(c.bestFrequency));
    if (next <= (m_N / L / 2.0 + 1.0) * c.removedPower) return c.bestFrequency;
  }
}

// Finds the fundamental behind the peak and closes the block. With one note sought, the fit gets
// no finished strings and works on the first snapshot.
void BlockJob::findFundamental(float frequency, double amplitude, double power, float phase) {
  uint32_t n = 0;
  if (g_TQMaxSimultaneousNotes > 1) {
    // The finished groups as they stand, in the worker's own pool.
    for (uint32_t i = 0; i < kTQMaxHarmonicStrings; ++i)
      if (m_s.pool.used) m_s.pool.used[i] = 0;
    NTLockGuard lock(TQHarmonicStringsMutex);
    // The residual is copied again under the same lock hold as the strings, so that the two match;
    // the search may have moved on since the first snapshot.
    std::memcpy(m_s.samples.p, m_info.residual, sizeof(float) * m_info.nSamples);
    const uint32_t count = std::min(*m_info.nStrings, kTQMaxHarmonicStrings);
    for (uint32_t i = 0; i < count; ++i) {
      const TQHarmonicString& from = m_info.strings[i];
      if (!from.finishedOffMark) continue;
      HarmonicPosition* positions = TQAllocHarmonicPosition(m_s.pool);
      // When the pool runs out, the remaining finished strings are left out of the comparison.
      if (!positions) break;
      TQHarmonicString& to = m_s.strings.p[n++];
      // The struct copy brings along the pointer to the shared positions. It is replaced below, so
      // that the fit, which runs after the lock is released, reads only the worker's own memory.
      to = from;
      to.nPositions = std::min(from.nPositions, m_info.positionsPerSlot);
      if (from.positions) std::memcpy(positions, from.positions, sizeof(HarmonicPosition) * to.nPositions);
      to.positions = positions;
    }
  }
  TQFundamentalFit fit;
  TQClearFundamentalFit(fit);
  if (!TQGetBestFundamentalFit(m_s.samples.p, m_b, m_g, frequency, amplitude, power, phase, 1.0, fit,
                               m_info.minFrequency, m_info.maxFundamental, m_info.nSamples, m_info.nSteps,
                               m_info.baseSemitone, m_info.stepsPerSemitone, m_info.minAudibleAmplitude, &m_info,
                               m_s.strings.p, n))
    return;  // cancelled: the block stays as the search left it
  // The strings lock was released above, so the worker does not hold both locks at once; keep it
  // so to rule out a deadlock over their order.
  NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
  if (TQProcessingCancelled(m_info, m_g, false)) return;
  TQFundamentalFitToBlockInfo(fit, g_TQLoudestFundamentalInBlockInfo[m_g]);
  // A fit without a reading is stored and marked done as well: a peak below the lowest
  // fundamental, for example, returns true with powerUsed 0.
  TQSetLoudestFundamentalBlockFlags(kTQBlockDone, static_cast<int32_t>(m_g), -1, true);
}

// Tests go from cheap to costly: the recorded limit, the energy of the window, the spectrum, then
// the sinusoid fits. Each failed test refuses the block, whereas a cancelled one is left
// untouched.
void BlockJob::run() {
  snapshot();
  // Threshold; a block already refused at a higher level stays refused.
  const double t = std::max(m_info.minAudibleAmplitude, m_info.relativeThreshold * TQLocalMaxAmp(m_s.maxRaw.p, m_g));
  double lowestAccepted;
  {
    NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
    if (TQProcessingCancelled(m_info, m_g, false)) return;
    TQLoudestFundamentalInBlockInfo& r = g_TQLoudestFundamentalInBlockInfo[m_g];
    r.peakFrequency = 0.0f;
    r.peakAmplitude = 0.0f;
    lowestAccepted = r.lowestAcceptedAmplitude;
  }
  // A recorded amplitude of 40 against a threshold of 50 refuses the block, one of 60 lets it go
  // on, and -1 skips the test.
  if (lowestAccepted != -1.0 && lowestAccepted < t) return refuse();

  // The window around the block's middle, kept inside the buffer.
  const int32_t nb = static_cast<int32_t>(m_info.nBands);
  const int32_t total = static_cast<int32_t>(m_info.nSamples);
  // Multiplying before halving keeps the half block. For block 10 with 1024 samples per block the
  // middle is 10752, and 1024 bands give a window from 9728 to 11776.
  int32_t start = ((2 * m_b + 1) * m_N) / 2 - nb;
  start = std::max(0, std::min(start, total - 2 * nb));
  const int32_t end = std::min(total, start + 2 * nb);
  // Happens only when the whole buffer is shorter than the window.
  if (end - start < 2 * nb) return refuse();
  // The right side is the energy of a sine of amplitude t over the window, about 10.2 million for
  // t of 100 and 1024 bands. Anything weaker cannot hold an audible peak, so the transform is
  // spared.
  if (TQGetWavePower(m_s.samples.p, start, end, 1) < 2.0 * (kSineRms * t) * (kSineRms * t) * nb) return refuse();

  // The block's spectrum and its loudest peak.
  TQUpdateSpectrumForDominantFiltering(m_s.spectrum.p, m_s.samples.p, start, end, m_s.fftIn.p, m_s.fftOut.p,
                                       m_s.window.p);
  uint32_t best = 0;
  if (!findPeak(best, t)) return refuse();

  // The peak refined to a frequency that holds up.
  const float frequency = refine();
  // The record now belongs to the search, so refusing here would be wrong.
  if (frequency < 0.0f) return;  // cancelled
  if (frequency == 0.0f) return refuse();

  // The peak measured afresh.
  float phase = kTQNoValue;
  // The values left in the window came from a trial with its own size frequency and perhaps a
  // guided phase, so the fit is repeated without either.
  double power = 0.0;
  const double amplitude =
      TQStripAmplitudeAtFrequency(m_s.samples.p, m_b, frequency, phase, power, 0.0f, FitMeasure::Residual);

  // The peak is known: the search may go on while its fundamental is found.
  {
    NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
    if (TQProcessingCancelled(m_info, m_g, false)) return;
    TQLoudestFundamentalInBlockInfo& r = g_TQLoudestFundamentalInBlockInfo[m_g];
    r.peakFrequency = frequency;
    r.peakAmplitude = static_cast<float>(amplitude);
    if (!TQSetLoudestFundamentalBlockFlags(kTQBlockPeakAvailable, static_cast<int32_t>(m_g), -1, true)) return;
  }
  if (g_TQFundamentalWorkerPause) g_TQFundamentalWorkerPause();
  // The fundamental that explains the peak.
  findFundamental(frequency, amplitude, power, phase);
}

// The first wanted block, claimed; -1 when none is wanted now.
int32_t claimBlock(TQGetLoudestFundamentalInBlockThreadInfo& info) {
  // Finding a wanted block and marking it claimed happen under one lock, so two workers cannot
  // take the same block.
  NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
  if (!g_TQLoudestFundamentalInBlockInfo) return -1;
  const uint32_t G = std::min(blocksPerGrid(), g_TQnLoudestFundamentalInBlockInfo);
  // The minimum of 1 keeps the loop moving even with a block step of 0.
  for (uint32_t g = info.firstBlockOffset; g < G; g += std::max<uint32_t>(1, info.blockStep)) {
    if (g_TQLoudestFundamentalInBlockInfo[g].state != kTQBlockWanted) continue;
    TQSetLoudestFundamentalBlockFlags(kTQBlockClaimed, static_cast<int32_t>(g), -1, true);
    // Kept in the worker's record, which is what the later cancellation checks are given.
    info.claim = g_TQLoudestFundamentalInBlockInfo[g].claim;
    // Converts back to the buffer's count: grid block 2 with halfGrid 8 returns 10.
    return static_cast<int32_t>(g + info.halfGrid);
  }
  return -1;
}

void runWorker(TQGetLoudestFundamentalInBlockThreadInfo& info) {
  WorkerScratch scratch;
  if (!scratch.allocate(info, blocksPerGrid())) {
    // A single worker without memory flags the whole search as aborted.
    g_TQLoudestFundamentalSearchAborted = true;
    return;
  }
  while (info.stop.load() == kStopRunning) {
    // Read before the claim attempt: if a block becomes wanted between the failed claim and the
    // wait, the generation has already moved on and the wake-up is not missed.
    const uint64_t seen = TQBlockStateGeneration(TQBlockEvent::kWork);
    const int32_t b = claimBlock(info);
    if (b < 0) {
      TQWaitForBlockStateChange(TQBlockEvent::kWork, seen, 1);
      continue;
    }
    if (g_TQFundamentalWorkerPause) g_TQFundamentalWorkerPause();
    BlockJob(info, scratch, b).run();
  }
}

}  // namespace

// With 16 blocks per grid of 1024 samples each, this is 10 blocks or 10240 samples.
uint32_t TQSearchBufferPadding() { return (blocksPerGrid() / 2 + 2) * TQCurrentTrack().sampleBlockSize; }

// Up to two notes leave one core free and use at most two workers: 8 cores give 2, and 2 cores
// give 1. For more notes the cores, the blocks in the grid and the fixed maximum set the limit.
// The result is at least 1.
uint32_t TQLoudestFundamentalWorkerCount(uint32_t cores, int32_t notesSought, uint32_t G) {
  const bool few = notesSought <= 2;
  const uint32_t wanted = few ? (cores > 1 ? cores - 1 : 1) : std::max<uint32_t>(1, cores);
  const uint32_t n = std::min(kTQMaxFundamentalWorkers, wanted);
  return std::max<uint32_t>(1, few ? std::min<uint32_t>(n, 2) : std::min(n, std::max<uint32_t>(1, G)));
}

void TQGetLoudestFundamentalInBlockThread(void* p) {
  auto& info = *static_cast<TQGetLoudestFundamentalInBlockThreadInfo*>(p);
  // Holds the thread until its semaphore is signalled, before any scratch memory is allocated.
  WaitForSingleObject(g_TQGetLoudestFundamentalInBlockThreadSemaphore[info.index], kNTWaitForever);
  runWorker(info);
  // The last thing the worker does with its record: its memory is
  // released by now.
  info.stop.store(kStopped);
  TQNotifyBlockStateWaiters(TQBlockEvent::kResult);
}

bool TQStartLoudestFundamentalWorkers(const TQFundamentalWorkerShared& shared, uint32_t n) {
  n = std::min(n, kTQMaxFundamentalWorkers);
  uint32_t started = 0;
  for (uint32_t i = 0; i < n; ++i) {
    TQGetLoudestFundamentalInBlockThreadInfo& info = g_TQGetLoudestFundamentalInBlockThreadInfo[i];
    info.index = i;
    // Each worker scans the grid from the first block; the claims, not the offsets, divide the
    // work.
    info.firstBlockOffset = 0;
    info.blockStep = 1;
    // Must be set before the thread is created, because its loop ends on any other value.
    info.stop.store(kStopRunning);
    info.halfGrid = shared.halfGrid;
    info.bandWidth = shared.bandWidth;
    info.nBands = shared.nBands;
    info.minAudibleAmplitude = shared.minAudibleAmplitude;
    info.relativeThreshold = shared.relativeThreshold;
    info.firstStep = 0;
    info.nSteps = shared.nSteps;
    info.minFrequency = shared.minFrequency;
    info.maxFundamental = shared.maxFundamental;
    info.nSamples = shared.nSamples;
    info.baseSemitone = shared.baseSemitone;
    info.stepsPerSemitone = shared.stepsPerSemitone;
    info.positionsPerSlot = shared.positionsPerSlot;
    // These pointers are borrowed and read by running workers, so the buffers must stay alive
    // until the workers have been stopped. nStrings is a pointer too, so a worker sees the count
    // as it is when it copies the strings.
    info.residual = shared.residual;
    info.strings = shared.strings;
    info.availability = shared.availability;
    info.rawLevel = shared.rawLevel;
    info.maxRawAmplitude = shared.maxRawAmplitude;
    info.maxAmplitude = shared.maxAmplitude;
    info.nStrings = shared.nStrings;
    auto* thread = new NTThread(TQGetLoudestFundamentalInBlockThread, &info,
                                &g_TQGetLoudestFundamentalInBlockThreadSemaphore[i], 0, kNTWeightWorker);
    if (thread->TaskID() == 0) {
      delete thread;
      thread = nullptr;
      // Without a thread no one else would store this value, and stopping would wait for it
      // forever.
      info.stop.store(kStopped);
    } else {
      ++started;
    }
    g_TQpGetLoudestFundamentalInBlockThread[i] = thread;
  }
  // Counts the records filled, not the threads running, so that stopping covers entries whose
  // thread failed.
  g_TQnGetLoudestFundamentalInBlockThreads = n;
  if (started == 0) g_TQLoudestFundamentalSearchAborted = true;
  return started > 0;
}

void TQStopLoudestFundamentalWorkers() {
  const uint32_t n = g_TQnGetLoudestFundamentalInBlockThreads;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t running = kStopRunning;
    // Replaces only the running state. A plain store could overwrite stopped from a worker that
    // has already finished, and the wait below would not end.
    g_TQGetLoudestFundamentalInBlockThreadInfo[i].stop.compare_exchange_strong(running, kStopRequested);
  }
  // Wakes idle workers so they see the request at once.
  TQNotifyBlockStateWaiters(TQBlockEvent::kWork);
  for (uint32_t i = 0; i < n; ++i)
    for (;;) {
      // Read before the state is checked, so a worker stopping in between still cuts the wait
      // short.
      const uint64_t seen = TQBlockStateGeneration(TQBlockEvent::kResult);
      if (g_TQGetLoudestFundamentalInBlockThreadInfo[i].stop.load() == kStopped) break;
      TQWaitForBlockStateChange(TQBlockEvent::kResult, seen, kStopPollMs);
    }
  // Threads are deleted only after each worker has reported stopped, when its scratch memory is
  // already released.
  for (uint32_t i = 0; i < n; ++i) {
    delete g_TQpGetLoudestFundamentalInBlockThread[i];
    g_TQpGetLoudestFundamentalInBlockThread[i] = nullptr;
  }
  g_TQnGetLoudestFundamentalInBlockThreads = 0;
}

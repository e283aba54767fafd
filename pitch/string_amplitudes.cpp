// Amplitude fits over strings, the corrected amplitude tables of groups,
// amplitude probes of single frequencies.
#include "pitch/string_amplitudes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_io/synthesis_tables.h"
#include "pitch/amp_phase_fit.h"
#include "pitch/harmonic_positions.h"
#include "pitch/interval_search.h"
#include "pitch/sine_subtraction.h"
#include "song/note_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

// Fits one amplitude to stretches of samples whose frequency and phase are already known, gathers
// the amplitudes of a group's partials at a block, and probes single frequencies. A group's table
// is read from the positions of its strings first and then, unless raw, limited by the partials
// next to each entry. The peak test runs on the single-frequency probe. Block size, sample rate,
// grid length and the number of notes sought come from global state, which must be in place before
// a fit. Samples change in one case, a string fit asked to subtract.
bool g_TQSingleHarmonic = false;

namespace {

constexpr float kTwoPiF = 6.2831855f;

// Computed at the first call and kept for the life of the process, so a later change of whatever
// it depends on does not reach the correction.
double background() {
  static const double value = TQCalcMinAudibleHarmonicAmpSV();  // thread-safe once
  return value;
}

int32_t blockSize() { return static_cast<int32_t>(TQCurrentTrack().sampleBlockSize); }

// One block's part of a string fit: its run and its phase at the run's start.
struct BlockRun {
  // Half-open sample range: a run ends where the next block's run begins, so no sample counts
  // twice.
  int32_t start, end;
  float frequency, phase, offset;
};

}  // namespace

// Frequencies and phases are taken as given and the one shared amplitude is searched, by adding up
// what a trial amplitude leaves in each run. With current, the array supplies the blocks before b
// and current supplies b itself, so p may equal n; without it positions[p] is read and p must be
// below n. The result is a total in the chosen measure, not a power per sample.
double TQGetPreciseAmplitudeFromString(float* samples, int32_t b, const HarmonicPosition* positions, uint32_t n,
                                       uint32_t p, uint32_t, double& amplitude, const HarmonicPosition* current,
                                       int32_t stride, StringAmplitudeOptions options) {
  const bool adjusted = options.measure == FitMeasure::Adjusted;
  const int32_t N = blockSize();
  const int32_t G = static_cast<int32_t>(gridBlock.nBlocksPerGrid);
  const HarmonicPosition& ref = current ? *current : positions[p];
  stride = std::max(1, stride);
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;

  const int32_t first = N > 0 ? std::max(0, ref.fitStart / N) : 0;
  // The 0.999 turns truncation into rounding up: with N = 256 an end of 1024 gives block 4 and an
  // end of 1025 gives 5. last is exclusive.
  int32_t last = N > 0 ? std::min(2 * G, static_cast<int32_t>(static_cast<double>(ref.fitEnd) / N + 0.999)) : 0;
  last = std::max(last, first + 1);
  const int32_t origin = b - static_cast<int32_t>(p);  // block of positions[0]
  const int32_t from = std::max(first, origin);
  int32_t to = std::min(last, origin + static_cast<int32_t>(n));
  // current stands for block b, so an array entry for that block must not enter the sum a second
  // time.
  if (current) to = std::min(to, b);

  // The runs of the array blocks, cut to the reference fit range.
  // A fit range is at most half a grid (at most 256 / 2 blocks) long, so
  // it touches at most 129 blocks.
  BlockRun runs[2 * 64 + 2];
  int32_t nRuns = 0;
  const int32_t maxRuns = static_cast<int32_t>(sizeof runs / sizeof runs[0]);
  for (int32_t k = from; k < to && nRuns < maxRuns; ++k) {
    const HarmonicPosition& pos = positions[k - origin];
    BlockRun r{k * N, std::min((k + 1) * N, ref.fitEnd), pos.frequency, pos.phase, pos.offset};
    // A position's phase holds at its block's start. When the fit range begins inside the block,
    // the phase is moved on by the samples cut off: 441 Hz at 44100 samples per second turns 1/100
    // cycle per sample, so a cut of 25 samples adds a quarter turn.
    if (r.start < ref.fitStart) {
      const float w = rate > 0.0 ? static_cast<float>(kTwoPiF * pos.frequency / rate) : 0.0f;
      r.phase = static_cast<float>(TQ2PIAngleRange(r.phase + w * static_cast<double>(ref.fitStart - r.start)));
      r.start = ref.fitStart;
    }
    runs[nRuns++] = r;
  }
  // With two or more array blocks, runs shorter than a quarter block are left out of the measure,
  // as they say little about the amplitude. A single block keeps its run however short. The
  // subtraction further down still covers the short runs.
  const bool skipShort = to - from >= 2;

  amplitude = 0.0;
  // The loudest sample met at the stride becomes the upper bound of the search, so a fit cannot
  // come out above it.
  const int32_t boundStart = nRuns > 0 ? from * N : b * N;
  const int32_t boundEnd = current ? current->fitEnd : to * N;
  double hi = 0.0;
  for (int32_t i = boundStart; i < boundEnd; i += stride) hi = std::max(hi, std::fabs(static_cast<double>(samples[i])));
  // Sets the tolerance of the search below. At 4 it lies between 2 and 4; at 128 it is a quarter
  // of the lower bound, held between 2 and 128, so 100 gives 25.
  const float q = g_TQMaxSimultaneousNotes == 1 ? 128.0f : 4.0f;

  // Every run's phase is known, so each trial amplitude is measured
  // exactly from one pass of sums per run.
  TQSinusoidSums runSums[sizeof runs / sizeof runs[0]];
  for (int32_t k = 0; k < nRuns; ++k)
    runSums[k] = TQSinusoidSumsOf(samples, runs[k].start, runs[k].end, runs[k].frequency, runs[k].phase, stride);
  const TQSinusoidSums currentSums = current ? TQSinusoidSumsCurved(samples, b * N, current->fitEnd, b * N + N / 2,
                                                                    current->frequency, current->phase, stride)
                                             : TQSinusoidSums{};
  auto measure = [&](double a) {
    const float af = static_cast<float>(a);
    double sum = 0.0;
    for (int32_t k = 0; k < nRuns; ++k) {
      const BlockRun& r = runs[k];
      if (skipShort && r.end - r.start < N / 4) continue;
      sum += adjusted ? runSums[k].adjusted(af) : runSums[k].residual(af);
    }
    if (current) sum += adjusted ? currentSums.adjusted(af) : currentSums.residual(af);
    return sum;
  };

  const TQIntervalSearchResult best = TQIntervalSearch(
      0.0, hi, hi / 4.0, measure,
      [&](double step, double lo) { return step > std::min(q, std::max(2.0f, 32.0f * static_cast<float>(lo) / q)); },
      true);
  amplitude = best.value;

  // Must follow the search, because the peak scan and the sums read the same samples. Each run
  // starts with its cut phase and so lines up with what was measured.
  if (options.subtract) {
    const float af = static_cast<float>(amplitude);
    for (int32_t k = 0; k < nRuns; ++k)
      TQSubtractWaveBlock(samples, runs[k].start, runs[k].end, runs[k].frequency, runs[k].phase, af, runs[k].offset);
    if (current)
      TQSubtractWaveBlockCurved(samples, b * N, current->fitEnd, b * N + N / 2, current->frequency, current->phase, af,
                                current->offset);
  }
  return best.measure;
}

// Limits are taken from the uncorrected neighbours in in[], so the result does not depend on the
// order of the loop. out[] is cleared before in[] is read; the two arrays must not overlap.
double TQAdjustAmplitudesToFitSurroundings(const double* in, double* out, uint8_t type, float fundamental,
                                           AmplitudeAdjustOptions options) {
  const bool soft = options.soft;
  if (!options.force && !TQFirstHarmonicPositionValid(in, type, fundamental)) return 0.0;
  const double bg = background();
  std::fill(out, out + kTQMaxPositions, 0.0);
  const uint32_t n = TQMaxPosition(type);
  const bool passThrough = g_TQSingleHarmonic && g_TQMaxSimultaneousNotes == 1;
  double sum = 0.0;
  uint32_t kept = 0;
  for (uint32_t j = 1; j <= n; ++j) {
    const double a = in[j - 1];
    if (a == 0.0) continue;
    double v;
    // The first partial has no lower neighbour to read at in[j - 2]; it is dealt with after the
    // loop, once the others are known.
    if (passThrough || j == 1) {
      v = a;
    } else if (type == kTQStringHarmonic) {
      double e = in[j - 2];
      if (j < 48) e = std::max(e, in[j]);
      // Above 100 Hz an odd partial is also compared with the next odd ones, so a series with weak
      // even partials keeps its odd ones. Partial 5 then looks at 3, 4, 6 and 7.
      if (fundamental > 100.0f && j % 2 == 1) {
        e = std::max(e, in[j - 3]);
        if (j < 47) e = std::max(e, in[j + 1]);
      }
      if (!soft) {
        v = std::min(a, e);
      } else {
        v = std::min(a, 1.4 * e);
        // A soft cut takes effect only when it removes at least 70 % and at least the background
        // level. For 100 beside 30 the limit is 42 and the cut of 58 is dropped; beside 20 the
        // limit is 28 and the cut of 72 stands.
        if (a - v < std::max(bg, 0.7 * a)) v = a;
      }
    } else if (type == kTQStringDrum) {
      // A drum mode is held to the mode below it alone, so a mode whose lower neighbour is empty
      // drops to 0 in a hard correction.
      v = std::min(a, in[j - 2]);
      if (soft && a - v < bg) v = a;
    } else {
      continue;
    }
    if (v == 0.0) continue;
    out[j - 1] = v;
    sum += v;
    ++kept;
  }

  double m = 0.0;
  for (uint32_t j = 1; j < n; ++j) m = std::max(m, out[j]);
  m *= 3.0;
  if (!soft) {
    // The fundamental may reach three times the loudest other partial but never loses more than 67
    // %. With no other partial left m is 0 and a third remains.
    out[0] = std::max(0.33 * out[0], std::min(out[0], m));
  } else {
    const double bounded = std::max(0.33 * out[0], std::min(out[0], 1.4 * m));
    if (!(out[0] - bounded < std::max(bg, 0.7 * out[0]))) out[0] = bounded;
  }

  if (type == kTQStringDrum && kept <= 1) {
    std::fill(out, out + kTQMaxPositions, 0.0);
    return 0.0;
  }
  return sum;
}

// The outputs are cleared before the group is checked, so a negative group or a rejected table
// leaves zeros in out. out may be null when just the indices or the new fundamentals are wanted;
// indices may not.
double TQCreateAdjustedAmplitudeTable(TQHarmonicString* strings, uint32_t count, int32_t group, int32_t block,
                                      double* out, int32_t* indices, AmplitudeTableOptions options, int32_t subGroup) {
  const bool extend = options.extend, setFundamental = options.setFundamental;
  double local[kTQMaxPositions] = {};
  if (out) std::fill(out, out + kTQMaxPositions, 0.0);
  std::fill(indices, indices + kTQMaxPositions, -1);
  if (group < 0) return 0.0;

  float ampSum = 0.0f, firstSum = 0.0f, atBlockSum = 0.0f;
  uint8_t type = kTQStringHarmonic;
  for (uint32_t i = 0; i < count; ++i) {
    TQHarmonicString& s = strings[i];
    if (s.groupId != group || (subGroup >= 0 && s.subGroupId != subGroup)) continue;
    const int32_t f = s.firstBlock, n = static_cast<int32_t>(s.nPositions);
    // A string from block 5 with 3 positions covers 5 to 7, and 8 with extend. One without
    // positions counts from the block before its first, and its slot 0 is read.
    const bool covers = n > 0 ? (block >= f && block <= f + n - 1 + (extend ? 1 : 0)) : block >= f - 1;
    if (!covers || !s.positions || s.harmonicNumber < 1 || s.harmonicNumber > kTQMaxPositions) continue;
    const int32_t L = extend ? n : n - 1;
    const int32_t k = std::max(0, std::min(L, block - f));
    const double a = s.positions[k].amplitude;
    local[s.harmonicNumber - 1] = a;
    // If two strings carry the same harmonic number, the later one holds the entry.
    indices[s.harmonicNumber - 1] = static_cast<int32_t>(i);
    ampSum += static_cast<float>(a);
    firstSum += static_cast<float>(TQFundamental(s, 0) * a);
    if (setFundamental) atBlockSum += static_cast<float>(TQFundamental(s, static_cast<uint32_t>(k)) * a);
    type = s.type;
  }
  if (ampSum != 0.0f) {
    firstSum /= ampSum;
    atBlockSum /= ampSum;
    // Written to the whole group, including sub-groups and strings that took no part in the mean.
    // With no amplitude at the block the old values stay.
    if (setFundamental)
      for (uint32_t i = 0; i < count; ++i)
        if (strings[i].groupId == group) strings[i].fundamental = atBlockSum;
  }
  if (!out) return 0.0;
  if (options.raw) {
    double sum = 0.0;
    for (uint32_t j = 0; j < kTQMaxPositions; ++j) {
      out[j] = local[j];
      sum += local[j];
    }
    return sum;
  }
  return TQAdjustAmplitudesToFitSurroundings(local, out, type, firstSum, {.soft = options.soft, .force = group > 0});
}

// Nothing is taken out of the samples: the power explained is the run's power less what the fit
// leaves, per sample and never below 0. Passing one sizeFrequency for several candidates measures
// them over equal lengths.
double TQStripAmplitudeAtFrequency(const float* samples, int32_t block, float frequency, float& phase,
                                   double& removedPower, float sizeFrequency, FitMeasure measure) {
  const int32_t N = blockSize();
  const float fs = sizeFrequency == 0.0f ? frequency : sizeFrequency;
  const int32_t stride = static_cast<int32_t>(TQGetIncForFrequency(fs));
  const int32_t start = block * N;
  const int32_t end = start + static_cast<int32_t>(TQCalcSampleSizeForFrequency(fs));
  const double len = end - start;
  const double P = TQGetWavePower(samples, start, end, stride);
  double amplitude = 0.0;
  float offset = 0.0f;
  const double R = TQCheckFrequencyAmpPhaseFit(samples, start, end, start + N / 2, frequency, frequency, phase,
                                               amplitude, offset, stride, measure == FitMeasure::Adjusted);
  removedPower = len > 0.0 ? std::max(0.0, P / len - R / len) : 0.0;
  return amplitude;
}

bool TQFrequencyOnPeak(float* samples, int32_t block, int32_t, float frequency, double amplitude, float phase,
                       float divisions, int32_t, int32_t, int32_t) {
  if (amplitude == 0.0) return false;
  if (!(divisions > 0.0f)) return true;
  const float step = frequency / divisions;
  // Steps over the frequency itself: 882 Hz with 8 divisions probes 771.75 and 992.25. The 0.001
  // keeps float rounding from losing the upper probe.
  for (float g = frequency - step; g <= frequency + step + 0.001f; g += 2.0f * step) {
    float p = phase;
    double removed = 0.0;
    if (TQStripAmplitudeAtFrequency(samples, block, g, p, removed, 0.0f, FitMeasure::Residual) > amplitude)
      return false;
  }
  return true;
}

bool TQIsFrequencyStartBlock(const float*, int32_t, float, float) { return true; }

// Equal amplitudes go behind those already listed. The caller must fill in sortAmplitude of the
// returned entry before the next call, since the scan compares it, and the array needs room for
// 16.
int TQGetHarmonicPositionIndexForGroupAmp(double amplitude, HarmonicPosition* positions, uint32_t& count) {
  constexpr uint32_t kMax = 16;
  uint32_t index = count;
  for (uint32_t i = 0; i < count; ++i)
    if (positions[i].sortAmplitude < amplitude) {
      index = i;
      break;
    }
  if (count >= kMax && index >= kMax) return -1;
  const uint32_t last = std::min(count, kMax - 1);  // the 16th drops off a full list
  for (uint32_t i = last; i > index; --i) positions[i] = positions[i - 1];
  count = std::min(count + 1, kMax);
  positions[index] = HarmonicPosition{};
  return static_cast<int>(index);
}

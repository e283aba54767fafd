// The block-by-block continuation of harmonic strings: the member step that
// fits one partial of a string at a fundamental, the fundamental search of
// the main series and the acceptance test against the background floor.
#include "pitch/string_continuation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pitch/amp_phase_fit.h"
#include "pitch/harmonic_positions.h"
#include "pitch/sine_subtraction.h"
#include "pitch/string_amplitudes.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

// Carries a group's strings on by one block. The main series is led by its loudest partial: the
// fundamental at which that partial explains the most power is chosen, the other partials are
// fitted at it, and the block is accepted or refused against the background. Other sub-groups then
// follow the fundamental the main series has at that block, so the main series must be continued
// first. A new position is written into the slot just past a string's counted ones and becomes
// part of the string only when the block is committed. Until then a refusal leaves the lengths as
// they were.
constexpr double kTwoPi = 6.2831854820251465;
constexpr float kGlideSemitones = 0.75f;  // a followed pitch this far from its mean so far has left its note
constexpr double kFadedShare = 0.25;      // of its peak: a partial below it has faded

// Radians per sample; 0 without a sample rate, so phases then stand still.
double w(float f) {
  const double rate = TQCurrentTrack().waveFormat.samplesPerSec;
  return rate > 0.0 ? kTwoPi * f / rate : 0.0;
}

bool inRange(float f) { return f >= gMinimumFrequency && f <= gMaximumFrequency; }

// How the member step measures: the scoring of a fundamental candidate reads
// the samples only, subtracts nothing and takes its stride and size from a
// reference frequency.
struct MemberMode {
  bool scoring = false;
  float sizeFrequency = 0.0f;  // scoring only
  bool subtract = false;       // several-note mode, outside scoring
  // F is then used as the partial's own frequency, with no conversion by harmonic or mode.
  bool frequencyIsFundamental = false;
};

// Fits string s's partial at fundamental F for block b into q (positions[n]
// or a scratch position). False when its frequency leaves the analysed range
// (the string is then marked finished unless scoring).
bool continueMember(TQHarmonicString& s, float F, int32_t b, int32_t blockStart, uint32_t margin, float* buffer,
                    const MemberMode& mode, HarmonicPosition& q) {
  const int32_t N = static_cast<int32_t>(TQCurrentTrack().sampleBlockSize);
  const int32_t G = static_cast<int32_t>(gridBlock.nBlocksPerGrid);
  const uint32_t n = s.nPositions;
  // The position fitted last; a string without any uses slot 0, which must therefore exist.
  const HarmonicPosition& p = s.positions[n > 0 ? n - 1 : 0];
  const int32_t c = blockStart + N / 2;

  q.count = p.count;
  q.frequency = mode.frequencyIsFundamental ? F : TQHarmonicOrModeFreq(s, F);
  if (!inRange(q.frequency)) {
    // A scoring call is just a trial of one candidate, so leaving the range there must not end the
    // string.
    if (!mode.scoring) s.flags |= kTQStringFinished;
    return false;
  }
  const bool weak = (s.flags & kTQStringWeak) != 0;
  // The phase at the new block's start is predicted from the previous one with the mean of the two
  // frequencies over N samples: a move from 440 to 442 Hz advances like a steady 441 Hz. A weak
  // partial gets no prediction, as its last phase is a poor guide.
  q.phase =
      weak ? kTQNoValue : static_cast<float>(TQ2PIAngleRange(p.phase + (w(p.frequency) + w(q.frequency)) * 0.5 * N));

  int32_t stride, size;
  // Stride and length come from a fixed reference in scoring, so that two candidates are compared
  // over equally long runs. Otherwise they follow the partial's own frequency.
  if (mode.scoring) {
    const float fs = mode.sizeFrequency != 0.0f ? mode.sizeFrequency : p.frequency;
    stride = static_cast<int32_t>(TQGetIncForFrequency(fs, false));
    size = static_cast<int32_t>(TQCalcSampleSizeForFrequency(fs, false));
  } else {
    stride = static_cast<int32_t>(TQGetIncForFrequency(q.frequency, true));
    size = static_cast<int32_t>(TQCalcSampleSizeForFrequency(q.frequency, true));
  }
  // The run is centred on the block but starts no earlier than halfway between the previous run's
  // start and this block's start: 1000 and 2000 give 1500 at the earliest. This limits how much
  // old signal enters the new fit.
  const int32_t start = std::max(p.fitStart + (blockStart - p.fitStart) / 2, c - size / 2);
  const int32_t end = std::min((G + 2 * static_cast<int32_t>(margin)) * N, start + size);
  // Must be measured before the amplitude fit, which may subtract the partial from this buffer.
  const double W = TQGetWavePower(buffer, start, end, stride);
  const double len = end - start;
  q.offset = 0.0f;
  q.amplitude = 0.0;
  // Set before the fit, because q is handed over as the current position and its range is read
  // there.
  q.fitStart = start;
  q.fitEnd = end;

  double R;
  // The stored phase belongs to the block's start while the fit works from the run's start. The
  // difference is taken off before fitting and put back afterwards, so the next block's prediction
  // begins from the right place.
  const double back = (blockStart - start) * w(q.frequency);
  if (!weak) {
    double ph = TQ2PIAngleRange(q.phase - back);
    const float margin2 = std::fabs(q.frequency - p.frequency) / halfSemitoneDivisor + 1.0f;
    ph = TQGetPrecisePhase(buffer, start, end, c, q.frequency, margin2, static_cast<float>(ph), stride, false);
    q.phase = static_cast<float>(TQ2PIAngleRange(ph + back));
    // n is passed for both the count and the index: the counted positions are the blocks before b,
    // and q stands for b. q.phase must already be final here. Scoring compares plain residuals;
    // the real fit uses the adjusted measure.
    R = TQGetPreciseAmplitudeFromString(buffer, b, s.positions, n, n, 0, q.amplitude, &q, stride,
                                        {.subtract = !mode.scoring && mode.subtract,
                                         .measure = mode.scoring ? FitMeasure::Residual : FitMeasure::Adjusted});
  } else {
    // With no usable prediction, phase, amplitude and offset are all fitted from this run alone.
    // q.phase stays at the run's start until after the subtraction, which needs it there.
    R = TQCheckFrequencyAmpPhaseFit(buffer, start, end, c, q.frequency, q.frequency, q.phase, q.amplitude, q.offset,
                                    stride, !mode.scoring);
    if (!mode.scoring && mode.subtract)
      TQSubtractWaveBlock(buffer, start, end, q.frequency, q.phase, static_cast<float>(q.amplitude), q.offset);
    q.phase = static_cast<float>(TQ2PIAngleRange(q.phase + back));
  }
  // Power explained per sample, which serves as the score of a fundamental candidate.
  q.removedPower = len > 0.0 ? std::max(0.0, W / len - R / len) : 0.0;
  q.reference = -1;
  // Kept apart because committing the block overwrites amplitude with the corrected value.
  q.rawAmplitude = q.amplitude;
  return true;
}

// Members: strings of the table with a first block at most b, not finished,
// loudest first (equal amplitudes keep their order).
std::vector<int32_t> sortedMembers(TQHarmonicString* strings, const double* table, const int32_t* indices, uint32_t n,
                                   int32_t b, int32_t subGroup) {
  std::vector<int32_t> harmonics;
  for (uint32_t h = 0; h < n; ++h) {
    const int32_t i = indices[h];
    if (i < 0) continue;
    const TQHarmonicString& s = strings[i];
    if (s.firstBlock > b || (s.flags & kTQStringFinished)) continue;
    if (subGroup >= 0 && s.subGroupId != subGroup) continue;
    harmonics.push_back(static_cast<int32_t>(h));
  }
  // Loudest first matters when partials are subtracted: the strong ones are gone before the quiet
  // ones are measured.
  std::stable_sort(harmonics.begin(), harmonics.end(), [&](int32_t x, int32_t y) { return table[x] > table[y]; });
  std::vector<int32_t> members;
  for (int32_t h : harmonics) members.push_back(indices[h]);
  return members;
}

// Decided afresh at each block from the last position, so a partial that recovers gets its phase
// prediction back.
void setWeakFlags(TQHarmonicString* strings, const std::vector<int32_t>& members, double minimumAmplitude) {
  for (int32_t i : members) {
    TQHarmonicString& s = strings[i];
    const HarmonicPosition& last = s.positions[s.nPositions > 0 ? s.nPositions - 1 : 0];
    if (last.amplitude < minimumAmplitude)
      s.flags |= kTQStringWeak;
    else
      s.flags &= static_cast<uint8_t>(~kTQStringWeak);
  }
}

bool startedAndLive(const TQHarmonicString& s, int32_t b) {
  return s.firstBlock <= b && !(s.flags & kTQStringFinished);
}

// Counts the new positions and stores the corrected amplitudes of block b
// into the strings of one sub-group.
void commitBlock(TQHarmonicString* strings, uint32_t count, int32_t group, int32_t subGroup,
                 const std::vector<int32_t>& members, int32_t b) {
  // This is where the filled slot starts to count. A string finished during this block's fit is
  // passed over and keeps its old length.
  for (int32_t i : members)
    if (startedAndLive(strings[i], b)) ++strings[i].nPositions;
  double table[kTQMaxPositions];
  int32_t indices[kTQMaxPositions];
  // Read after counting, so that block b is covered. The whole group takes part, giving each
  // partial its neighbours from other sub-groups, though just the strings of subGroup are written.
  TQCreateAdjustedAmplitudeTable(strings, count, group, b, table, indices, {.soft = true}, -1);
  for (uint32_t h = 0; h < kTQMaxPositions; ++h) {
    const int32_t i = indices[h];
    if (i < 0) continue;
    TQHarmonicString& s = strings[i];
    if (!startedAndLive(s, b) || s.subGroupId != subGroup) continue;
    const int32_t k = b - s.firstBlock;
    if (k < 0 || static_cast<uint32_t>(k) >= s.nPositions) continue;
    // A partial the correction drops is stored with amplitude 0 while its position stays.
    s.positions[k].amplitude = table[h];
    s.peakAmplitude = std::max(s.peakAmplitude, table[h]);
  }
}

// Whether string s has faded below a quarter of its peak and fundamental F
// lies more than kGlideSemitones from the mean pitch s has held so far. When
// several notes sound, a faded note whose pitch seems to slide is the follow
// step drifting onto a partial of another note (a released E4 pulled onto
// the F4 of a new F3); the note clean-up would split it there anyway, so the
// group ends instead of taking that partial and its place among the notes
// sounding. A note at full strength that moves (a slur) is followed on.
bool fadedAndGlidedAway(const TQHarmonicString& s, float F) {
  if (s.nPositions == 0 || !(F > 0.0f)) return false;
  // With a peak of 1000 a last amplitude of 240 counts as faded and 250 does not.
  if (!(s.positions[s.nPositions - 1].amplitude < kFadedShare * s.peakAmplitude)) return false;
  double sum = 0.0;
  uint32_t n = 0;
  for (uint32_t k = 0; k < s.nPositions; ++k) {
    const float f = TQFundamental(s, k);
    if (!(f > 0.0f)) continue;
    // The mean is taken in semitones so that steps up and down weigh alike. Around a mean of 440
    // Hz the upper limit is about 459.5 Hz.
    sum += getFloatSemitoneFromFrequency(f, 440.0f);
    ++n;
  }
  return n > 0 && std::fabs(getFloatSemitoneFromFrequency(F, 440.0f) - sum / n) > kGlideSemitones;
}

}  // namespace

// Fits the main series at block b. A false result means no position was counted, though weak or
// finished flags and the uncounted slots may have been written. Every string needs room for one
// position past its count. b is read but not changed, and samples stay as they are: whatever is
// subtracted comes out of work.
bool TQLocateNextFrequency(TQHarmonicString* strings, uint32_t count, int32_t group, float, const float* samples,
                           float* work, float**, uint32_t sampleCount, int32_t blockStartSample, uint32_t marginBlocks,
                           HarmonicBlockDescription*, uint32_t, const float* floorTable, const double* loudness,
                           double loudnessFactor, uint32_t gridBlockIndex, int32_t& b, int32_t binBase,
                           int32_t binDivisions, uint32_t rowLength, float lowestFundamental, float highestFundamental,
                           double minimumAmplitude) {
  const int32_t r0 = TQFirstStringWithGroupId(strings, static_cast<int32_t>(count), group, -1);
  if (r0 < 0) return false;
  const uint8_t type = strings[r0].type;
  const uint32_t n = TQMaxPosition(type);
  const float lowF = type == kTQStringHarmonic ? lowestFundamental : kTQMinDrumFrequency;
  const float highF = type == kTQStringHarmonic ? highestFundamental : kTQMaxDrumFrequency;
  // Also required by std::clamp below, whose lower bound must not exceed the upper.
  if (!(lowF <= highF)) return false;

  double table[kTQMaxPositions];
  int32_t indices[kTQMaxPositions];
  // Uncorrected amplitudes of the previous block set both the order of the members and the weights
  // of the starting fundamental.
  TQCreateAdjustedAmplitudeTable(strings, count, group, b - 1, table, indices, {.raw = true}, 0);
  const std::vector<int32_t> members = sortedMembers(strings, table, indices, n, b, -1);

  float weighted = 0.0f, ampSum = 0.0f;
  for (uint32_t h = 0; h < n; ++h) {
    const int32_t i = indices[h];
    if (i < 0) continue;
    const TQHarmonicString& s = strings[i];
    const int32_t k = std::max(0, std::min(static_cast<int32_t>(s.nPositions) - 1, b - s.firstBlock - 1));
    weighted += static_cast<float>(TQFundamental(s, static_cast<uint32_t>(k)) * table[h]);
    ampSum += static_cast<float>(table[h]);
  }
  // Without any amplitude there is no weighted mean to start from.
  if (ampSum == 0.0f || members.empty()) return false;
  const float F0 = weighted / ampSum;
  if (F0 < lowF || F0 > highF) return false;

  setWeakFlags(strings, members, minimumAmplitude);

  // Half the width of the search around F0. Drum modes are searched in an eighth of it.
  float h = F0 / (4.0f * semitoneDivisor);
  if (type != kTQStringHarmonic) h /= 8.0f;
  double lo = F0 - h, hi = F0 + h, d = (hi - lo) / 4.0;
  // For a harmonic string d starts at F0 / (8 x semitoneDivisor) and halves each round. The last
  // round runs at 1/64, which the factor 0.9 keeps from being lost to rounding: four rounds in
  // all. A drum string starts at 1/64 and gets one.
  const double stop = 0.9 * F0 / (64.0 * semitoneDivisor);
  TQHarmonicString& loudest = strings[members.front()];
  MemberMode scoring;
  scoring.scoring = true;
  scoring.sizeFrequency = TQHarmonicOrModeFreq(loudest, F0);

  HarmonicPosition scratch[2];
  double score[2];
  float candidate[2];
  bool fitted[2];
  // Each round tries the points a quarter in from both ends and keeps the half around the better
  // one. From 396 to 404 it tries 398 and 402; if 398 wins, 396 to 400 is left. The body runs at
  // least once, so candidate, score and fitted are set afterwards.
  do {
    candidate[0] = std::clamp(static_cast<float>(lo + d), lowF, highF);
    candidate[1] = std::clamp(static_cast<float>(hi - d), lowF, highF);
    for (int k = 0; k < 2; ++k) {
      scratch[k] = HarmonicPosition{};
      // Fitted into scratch, so the string's own slot stays free until a candidate has won. The
      // cast is allowed because scoring subtracts nothing.
      fitted[k] = continueMember(loudest, candidate[k], b, blockStartSample, marginBlocks, const_cast<float*>(samples),
                                 scoring, scratch[k]);
      score[k] = fitted[k] ? scratch[k].removedPower : 0.0;
    }
    if (score[0] > score[1])
      hi = lo + 2.0 * d;
    else
      lo = hi - 2.0 * d;
    d = (hi - lo) / 4.0;
  } while (d > stop);
  const int chosen = score[0] >= score[1] ? 0 : 1;
  const float F = candidate[chosen];
  // Checked before the slot is written, so the group ends with its strings as they were apart from
  // the weak flags.
  if (g_TQMaxSimultaneousNotes > 1 && type == kTQStringHarmonic && fadedAndGlidedAway(loudest, F)) return false;
  if (fitted[chosen]) {
    loudest.positions[loudest.nPositions] = scratch[chosen];
    loudest.positions[loudest.nPositions].amplitude = scratch[chosen].rawAmplitude;
  } else {
    loudest.flags |= kTQStringFinished;
  }

  const bool several = g_TQMaxSimultaneousNotes > 1 && members.size() > 1;
  if (members.size() > 1) {
    MemberMode mode;
    mode.subtract = several;
    float* buffer = const_cast<float*>(samples);
    if (several) {
      // Partials are removed from a copy, so other groups reading the same samples still find
      // them. With one note or one member work is not touched.
      std::memcpy(work, samples, sizeof(float) * sampleCount);
      buffer = work;
      if (fitted[chosen]) {
        const HarmonicPosition& q = loudest.positions[loudest.nPositions];
        // The winning fit was a scoring one and removed nothing, so the loudest partial is taken
        // out here, with its phase moved back from the block's start to the run's start.
        const double phase = TQ2PIAngleRange(q.phase - (blockStartSample - q.fitStart) * w(q.frequency));
        TQSubtractWaveBlock(work, q.fitStart, q.fitEnd, q.frequency, static_cast<float>(phase),
                            static_cast<float>(q.amplitude), q.offset);
      }
    }
    // Member 0 is the loudest and already done. The others take F as it is, with no search of
    // their own.
    for (size_t m = 1; m < members.size(); ++m) {
      TQHarmonicString& s = strings[members[m]];
      continueMember(s, F, b, blockStartSample, marginBlocks, buffer, mode, s.positions[s.nPositions]);
    }
  }

  // Acceptance against the background floor.
  TQCreateAdjustedAmplitudeTable(strings, count, group, b, table, indices, {.soft = true, .extend = true}, 0);
  const double localLoudness = TQLocalMaxAmp(loudness, gridBlockIndex) * loudnessFactor;
  double amplitudeSum = 0.0, floorSum = 0.0;
  bool audible = false;
  for (uint32_t hh = 0; hh < kTQMaxPositions; ++hh) {
    const int32_t i = indices[hh];
    if (i < 0 || !startedAndLive(strings[i], b)) continue;
    // Still the uncounted slot, which the extended table read as well.
    const HarmonicPosition& q = strings[i].positions[strings[i].nPositions];
    const int32_t k =
        TQSemitoneWfreqFromFrequency(q.frequency, static_cast<float>(binBase), static_cast<float>(binDivisions));
    // A frequency outside the floor table's row has no floor, and the minimum amplitude alone
    // applies.
    const double floor = (k >= 0 && static_cast<uint32_t>(k) < rowLength)
                             ? floorTable[static_cast<size_t>(k) + static_cast<size_t>(gridBlockIndex) * rowLength]
                             : 0.0;
    amplitudeSum += table[hh];
    floorSum += std::max(minimumAmplitude, floor);
    if (table[hh] >= std::max({minimumAmplitude, localLoudness, floor})) audible = true;
  }
  // One partial reaching the minimum, the local loudness and its floor is enough. Failing that,
  // the sums decide: with a minimum of 10, floors of 20 and 5 require 20 + 10 = 30, so amplitudes
  // of 18 and 14 pass together.
  if (!audible && floorSum > amplitudeSum) return false;

  commitBlock(strings, count, group, 0, members, b);
  return true;
}

// Follows the strings of one sub-group without a search or an acceptance test of its own; the
// fundamental is taken from the main series.
bool TQSetNextFrequency(TQHarmonicString* strings, uint32_t count, int32_t group, int32_t subGroup, float,
                        const float* samples, float* work, float**, uint32_t sampleCount, int32_t blockStartSample,
                        uint32_t marginBlocks, HarmonicBlockDescription*, uint32_t, uint32_t, int32_t& b,
                        double minimumAmplitude) {
  const int32_t r0 = TQFirstStringWithGroupId(strings, static_cast<int32_t>(count), group, 0);
  if (r0 < 0) return false;
  const uint32_t n = TQMaxPosition(strings[r0].type);

  double table[kTQMaxPositions];
  int32_t indices[kTQMaxPositions];
  TQCreateAdjustedAmplitudeTable(strings, count, group, b - 1, table, indices, {}, -1);
  const std::vector<int32_t> members = sortedMembers(strings, table, indices, n, b, subGroup);
  setWeakFlags(strings, members, minimumAmplitude);

  const TQHarmonicString& main = strings[r0];
  // Position of the main series at block b, which is why that series has to be committed for b
  // beforehand.
  const float F = TQFundamental(main, static_cast<uint32_t>(std::max(0, b - main.firstBlock)));
  const bool several = g_TQMaxSimultaneousNotes > 1 && members.size() > 1;
  float* buffer = const_cast<float*>(samples);
  if (several) {
    std::memcpy(work, samples, sizeof(float) * sampleCount);
    buffer = work;
  }
  MemberMode mode;
  mode.subtract = several;
  mode.frequencyIsFundamental = group < 0;
  for (int32_t i : members) {
    TQHarmonicString& s = strings[i];
    continueMember(s, F, b, blockStartSample, marginBlocks, buffer, mode, s.positions[s.nPositions]);
  }
  commitBlock(strings, count, group, subGroup, members, b);
  // True when the main series really holds a position for block b.
  return b < main.firstBlock + static_cast<int32_t>(main.nPositions);
}

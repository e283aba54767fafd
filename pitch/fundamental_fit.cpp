// The readings of a block's loudest peak as a harmonic of some fundamental,
// and the check of the chosen reading against the groups already finished.
#include "pitch/fundamental_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "pitch/harmonic_positions.h"
#include "pitch/inharmonicity.h"
#include "pitch/string_amplitudes.h"
#include "song/note_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

namespace {

constexpr uint32_t kMaxCachedFits = 432;       // fitted frequencies shared by the readings of one call
constexpr uint32_t kLastIterationOneNote = 7;  // rounds of fitting when one note is sought
constexpr uint32_t kLastIteration = 48;
constexpr uint32_t kLastMeasuringIteration = 10;  // later rounds only take harmonics strings supply
constexpr uint32_t kHighestMeasuredReading = 7;   // readings above only take harmonics strings supply
constexpr uint32_t kHighestMeasuredReadingOneNote = 4;
constexpr double kDropFraction = 0.1;       // readings below this share of the best are dropped
constexpr float kLowFundamental = 120.0f;   // Hz: below, a reading needs audible low harmonics
constexpr double kOwnFundamentalShare = 0.05;  // of the peak: the least a reading's fitted fundamental holds
constexpr double kLoudnessShare = 0.0625;   // of the loudest finished amplitude nearby
constexpr double kContextSeconds = 1000.0;  // how far back a finished group may have started

// One reading of the peak: the peak is harmonic h of fundamental f / h.
struct Reading {
  bool considered = false;
  bool active = false;
  float fundamental = 0.0f;
  bool fitted[kTQMaxPositions] = {};
  double amplitude[kTQMaxPositions] = {};
  double removed[kTQMaxPositions] = {};
  float phase[kTQMaxPositions] = {};
  int32_t group[kTQMaxPositions] = {};
  double score = 0.0;
};

struct CachedFit {
  float frequency;
  double amplitude;
  float phase;
  double removed;
};

bool cancelled(const TQGetLoudestFundamentalInBlockThreadInfo* worker, uint32_t blockInGrid) {
  return worker && TQProcessingCancelled(*worker, blockInGrid, true);
}

// The not-yet-fitted harmonic next to h: above first when upFirst, else
// below first; 0 when every harmonic is fitted.
uint32_t nextHarmonic(const Reading& r, uint32_t h, bool upFirst) {
  uint32_t below = 0, above = 0;
  for (uint32_t k = h; k-- > 1;)
    if (!r.fitted[k - 1]) {
      below = k;
      break;
    }
  for (uint32_t k = h + 1; k <= kTQMaxPositions; ++k)
    if (!r.fitted[k - 1]) {
      above = k;
      break;
    }
  if (upFirst) return above ? above : below;
  return below ? below : above;
}

// The position of a string at block b, or null when the string does not
// cover it.
const HarmonicPosition* positionAt(const TQHarmonicString& s, int32_t b) {
  const int32_t k = b - s.firstBlock;
  if (!s.positions || k < 0 || static_cast<uint32_t>(k) >= s.nPositions) return nullptr;
  return &s.positions[k];
}

// For an odd peak harmonic h above 2, the distance (1 or 2) of the weaker of
// its two neighbour pairs, whose amplitudes at(k) gives (0 outside).
template <typename Amplitude>
int32_t weakerPair(int32_t h, Amplitude at) {
  return at(h + 1) + at(h - 1) <= at(h + 2) + at(h - 2) ? 1 : 2;
}

bool hasNeighbourPairs(uint32_t h) { return h % 2 == 1 && h > 2; }

// Keeps in table only the harmonics around the peak harmonic h: the two
// neighbours around it, or for an odd h above 2 the stronger of its two
// neighbour pairs; the sum of what is left.
double keepLocalWindow(double* table, uint32_t h) {
  const int32_t n = static_cast<int32_t>(kTQMaxPositions);
  const int32_t hi = static_cast<int32_t>(h);
  const auto at = [&](int32_t k) { return k < 1 || k > n ? 0.0 : table[k - 1]; };
  const int32_t from = std::max(1, hi - (hasNeighbourPairs(h) ? 2 : 1));
  const int32_t to = std::min(n, from + (hasNeighbourPairs(h) ? 4 : 2));
  double kept[kTQMaxPositions] = {};
  for (int32_t k = from; k <= to; ++k) kept[k - 1] = table[k - 1];
  if (hasNeighbourPairs(h)) {
    const int32_t d = weakerPair(hi, at);
    if (hi - d >= 1) kept[hi - d - 1] = 0.0;
    if (hi + d <= n) kept[hi + d - 1] = 0.0;
  }
  double sum = 0.0;
  for (uint32_t k = 0; k < kTQMaxPositions; ++k) {
    table[k] = kept[k];
    sum += kept[k];
  }
  return sum;
}

double loudnessWeighted(const TQFundamentalFit& fit) {
  return adjustMagnitudeForEquivalentLoudness(TQLoudestHarmonicAmp(fit.amplitudes, fit.type), fit.refinedPeakFrequency);
}

int32_t blocksOf(double seconds) {
  const double d = TQCurrentTrack().sampleBlockDuration;
  if (!(d > 0.0)) return 1;
  return std::max(1, static_cast<int32_t>(std::min(seconds / d + 0.5, 2147483647.0)));
}

}  // namespace

void TQClearFundamentalFit(TQFundamentalFit& fit) {
  fit = TQFundamentalFit{};
  fit.groupId = -1;
}

namespace {

// The result fields shared by a fit and a block status record.
template <typename From, typename To>
void copyFitFields(const From& from, To& to) {
  to.fundamental = from.fundamental;
  to.type = from.type;
  to.inharmonicity = from.inharmonicity;
  to.groupId = from.groupId;
  to.peakHarmonic = from.peakHarmonic;
  to.powerUsed = from.powerUsed;
  to.thisPowerUsed = from.thisPowerUsed;
  to.refinedPeakFrequency = from.refinedPeakFrequency;
  std::memcpy(to.rawAmplitudes, from.rawAmplitudes, sizeof to.rawAmplitudes);
  std::memcpy(to.amplitudes, from.amplitudes, sizeof to.amplitudes);
  std::memcpy(to.phases, from.phases, sizeof to.phases);
  std::memcpy(to.removedPowers, from.removedPowers, sizeof to.removedPowers);
}

// A reading of the peak as harmonic h > 1 whose fundamental, once fitted,
// holds next to nothing: a root the partials only imply (three notes of a
// chord read as harmonics 2, 3 and 4 of a note that is not played).
bool impliedFundamental(const Reading& r, uint32_t h, double peakAmplitude) {
  return h > 1 && r.fitted[0] && r.amplitude[0] < kOwnFundamentalShare * peakAmplitude;
}

}  // namespace

void TQFundamentalFitFromBlockInfo(const TQLoudestFundamentalInBlockInfo& info, TQFundamentalFit& fit) {
  copyFitFields(info, fit);
}

void TQFundamentalFitToBlockInfo(const TQFundamentalFit& fit, TQLoudestFundamentalInBlockInfo& info) {
  copyFitFields(fit, info);
}

bool TQGetBestFundamentalFit(float* samples, int32_t block, uint32_t blockInGrid, float peakFrequency,
                             double peakAmplitude, double peakPower, float peakPhase, double, TQFundamentalFit& out,
                             float lowestFundamental, float highestFundamental, uint32_t, uint32_t, float, uint32_t,
                             double minimumAudible, const TQGetLoudestFundamentalInBlockThreadInfo* worker,
                             const TQHarmonicString* strings, uint32_t stringCount) {
  const bool oneNote = g_TQMaxSimultaneousNotes <= 1;
  const uint32_t lastIteration = oneNote ? kLastIterationOneNote : kLastIteration;
  const uint32_t highestMeasured = oneNote ? kHighestMeasuredReadingOneNote : kHighestMeasuredReading;
  std::vector<Reading> readings(kTQMaxPositions + 1);  // index h = 1 .. 48
  std::vector<CachedFit> cache;
  cache.reserve(kMaxCachedFits);

  bool any = false;
  for (uint32_t h = 1; h <= kTQMaxPositions; ++h) {
    Reading& r = readings[h];
    r.fundamental = peakFrequency / static_cast<float>(h);
    r.considered = lowestFundamental <= r.fundamental && r.fundamental <= highestFundamental;
    std::fill(r.phase, r.phase + kTQMaxPositions, kTQNoValue);
    std::fill(r.group, r.group + kTQMaxPositions, -1);
    any = any || r.considered;
  }
  if (!any || !(peakFrequency > 0.0f)) return true;

  for (uint32_t it = 1; it <= lastIteration; it += 2) {
    if (it == 1) {
      for (uint32_t h = 1; h <= kTQMaxPositions; ++h) {
        Reading& r = readings[h];
        if (!r.considered) continue;
        r.active = true;
        r.fitted[h - 1] = true;
        r.amplitude[h - 1] = peakAmplitude;
        r.removed[h - 1] = peakPower;
        r.phase[h - 1] = peakPhase;
      }
    } else {
      for (uint32_t h = kTQMaxPositions; h >= 1; --h) {
        Reading& r = readings[h];
        if (!r.active) continue;
        for (int twice = 0; twice < 2; ++twice) {
          if (cancelled(worker, blockInGrid)) return false;
          const uint32_t k = nextHarmonic(r, h, it % 4 == 3);
          if (k == 0) break;
          r.fitted[k - 1] = true;
          const float fk = TQHarmonicOrModeFreq(k, kTQStringHarmonic, 0.0f, r.fundamental);
          // A finished group holding this harmonic supplies it.
          const float tolerance = std::min(r.fundamental / halfSemitoneDivisor, 100000.0f);
          bool supplied = false;
          for (uint32_t i = 0; i < stringCount && !supplied; ++i) {
            const TQHarmonicString& s = strings[i];
            if (!s.finishedOffMark || s.type != kTQStringHarmonic || s.harmonicNumber != k) continue;
            const HarmonicPosition* p = positionAt(s, block);
            if (!p) continue;
            const float implied = TQFundamental(s, static_cast<uint32_t>(block - s.firstBlock));
            if (!(std::fabs(implied - r.fundamental) <= tolerance)) continue;
            r.amplitude[k - 1] = p->rawAmplitude;
            r.phase[k - 1] = p->phase;
            r.removed[k - 1] = p->removedPower;
            r.group[k - 1] = s.groupId;
            supplied = true;
          }
          if (supplied || it >= kLastMeasuringIteration || h > highestMeasured) continue;
          const float tol = fk / sixteenthSemitoneDivisor;
          const CachedFit* hit = nullptr;
          for (const CachedFit& c : cache)
            if (std::fabs(c.frequency - fk) < tol) {
              hit = &c;
              break;
            }
          if (hit) {
            r.amplitude[k - 1] = hit->amplitude;
            r.phase[k - 1] = hit->phase;
            r.removed[k - 1] = hit->removed;
            continue;
          }
          float phase = kTQNoValue;
          double removed = 0.0;
          const double a = TQStripAmplitudeAtFrequency(samples, block, fk, phase, removed, 0.0f, FitMeasure::Adjusted);
          r.amplitude[k - 1] = a;
          r.phase[k - 1] = phase;
          r.removed[k - 1] = removed;
          if (cache.size() < kMaxCachedFits) cache.push_back({fk, a, phase, removed});
        }
      }
    }

    // Score the readings.
    double best = 0.0;
    for (uint32_t h = kTQMaxPositions; h >= 1; --h) {
      Reading& r = readings[h];
      if (!r.active) continue;
      bool allBelowFitted = true;
      for (uint32_t k = 1; k < h; ++k) allBelowFitted = allBelowFitted && r.fitted[k - 1];
      double adjusted[kTQMaxPositions];
      const double s = TQAdjustAmplitudesToFitSurroundings(r.amplitude, adjusted, kTQStringHarmonic, r.fundamental,
                                                           {.soft = true, .force = h > 1 && !allBelowFitted});
      r.score = (s >= minimumAudible && adjusted[h - 1] >= std::max(s / 128.0, minimumAudible)) ? s : 0.0;
      if (impliedFundamental(r, h, peakAmplitude)) r.score = 0.0;
      double counted = r.score;
      if (r.fundamental < kLowFundamental &&
          !TQFirstHarmonicPositionValid(r.amplitude, kTQStringHarmonic, r.fundamental))
        counted *= 0.5;
      best = std::max(best, counted);
    }
    // The first round holds nothing but the peak in every reading, so
    // only the readings as harmonic 1 can score yet: comparing them
    // would make every peak a fundamental. Readings are compared from
    // the first round in which their neighbours have been fitted.
    if (it == 1) continue;
    if (best == 0.0) break;
    uint32_t left = 0;
    for (uint32_t h = 1; h <= kTQMaxPositions; ++h) {
      Reading& r = readings[h];
      if (!r.active) continue;
      if (r.score < kDropFraction * best)
        r.active = false;
      else
        ++left;
    }
    if (left < 2) break;
  }

  // The best reading whose low harmonics are audible.
  uint32_t chosen = 0;
  for (uint32_t h = kTQMaxPositions; h >= 1; --h) {
    const Reading& r = readings[h];
    if (!r.active || !TQFirstHarmonicPositionValid(r.amplitude, kTQStringHarmonic, r.fundamental)) continue;
    if (impliedFundamental(r, h, peakAmplitude)) continue;
    if (chosen == 0 || r.score > readings[chosen].score) chosen = h;
  }
  if (chosen == 0) return true;

  const Reading& r = readings[chosen];
  out.type = kTQStringHarmonic;
  out.peakHarmonic = chosen;
  out.powerUsed = r.score;
  out.fundamental = r.fundamental;
  out.inharmonicity = 0.0f;
  out.refinedPeakFrequency = peakFrequency;
  std::copy(r.phase, r.phase + kTQMaxPositions, out.phases);
  std::copy(r.removed, r.removed + kTQMaxPositions, out.removedPowers);
  std::copy(r.amplitude, r.amplitude + kTQMaxPositions, out.rawAmplitudes);
  TQAdjustAmplitudesToFitSurroundings(r.amplitude, out.amplitudes, kTQStringHarmonic, r.fundamental, {.soft = true});

  // The group whose supplied harmonics weigh most.
  out.groupId = -1;
  double heaviest = 0.0;
  for (uint32_t k = 0; k < kTQMaxPositions; ++k) {
    const int32_t g = r.group[k];
    if (g < 0) continue;
    double sum = 0.0;
    for (uint32_t j = 0; j < kTQMaxPositions; ++j)
      if (r.group[j] == g) sum += r.amplitude[j];
    if (out.groupId < 0 || sum > heaviest) {
      heaviest = sum;
      out.groupId = g;
    }
  }
  out.thisPowerUsed = keepLocalWindow(out.amplitudes, chosen);
  return true;
}

bool TQGetPeakFreqContext(const float* residual, int32_t block, TQHarmonicString* strings, uint32_t stringCount,
                          float peakFrequency, double peakAmplitude, double peakPower, float peakPhase,
                          TQFundamentalFit& out, const uint8_t* availability, const float* rawLevel,
                          const double* maxAmplitude, double, float* scratch, uint32_t halfGrid, double minimumAudible,
                          uint32_t steps, float lowestFundamental, float highestFundamental, uint32_t sampleCount,
                          float baseSemitone, uint32_t stepsPerSemitone) {
  const int32_t G = static_cast<int32_t>(gridBlock.nBlocksPerGrid);
  const uint32_t g = static_cast<uint32_t>(std::min(G - 1, std::max(0, block - static_cast<int32_t>(halfGrid))));
  const auto fail = [&]() {
    TQClearFundamentalFit(out);
    return false;
  };

  // The worker's reading of the block.
  if (!TQWaitUntilLoudestFundamentalInBlockAvailable(g)) return fail();
  {
    NTLockGuard lock(TQGetLoudestFundamentalInBlockMutex);
    if (!g_TQLoudestFundamentalInBlockInfo || g >= g_TQnLoudestFundamentalInBlockInfo) return fail();
    TQFundamentalFitFromBlockInfo(g_TQLoudestFundamentalInBlockInfo[g], out);
  }

  // Loud enough beside what already sounds here.
  const double loudEnough = std::max(minimumAudible, kLoudnessShare * TQLocalMaxAmp(maxAmplitude, g));
  if (out.powerUsed == 0.0 || loudnessWeighted(out) < loudEnough) return fail();

  // One note sought: a peak of a group already found is no new note.
  if (g_TQMaxSimultaneousNotes <= 1) return out.groupId >= 0 ? fail() : true;

  // Several notes: is the peak a further partial of a finished group?
  const TQFundamentalFit worker = out;
  const int32_t recent = blocksOf(kContextSeconds);
  std::vector<uint8_t> visited(stringCount, 0);
  TQFundamentalFit best;
  TQClearFundamentalFit(best);
  double bestScore = 0.0;
  bool haveBest = false;
  const auto restoreScratch = [&]() { std::memcpy(scratch, residual, sizeof(float) * sampleCount); };

  for (uint32_t si = 0; si < stringCount && worker.groupId >= 0; ++si) {
    const TQHarmonicString& s = strings[si];
    if (!s.finishedOffMark || s.groupId != worker.groupId || s.subGroupId != 0 || visited[si]) continue;
    if (!positionAt(s, block) || block - s.firstBlock > recent) continue;
    double groupTable[kTQMaxPositions];
    int32_t held[kTQMaxPositions];
    TQCreateAdjustedAmplitudeTable(strings, stringCount, s.groupId, block, groupTable, held,
                                   {.soft = true, .extend = true}, -1);
    for (uint32_t j = 0; j < stringCount; ++j)
      if (strings[j].groupId == s.groupId) visited[j] = 1;
    const float Fs = TQFundamental(s, static_cast<uint32_t>(block - s.firstBlock));
    const float near = Fs / halfSemitoneDivisor;
    const uint32_t positions = TQMaxPosition(s.type);
    bool heldBy[kTQMaxPositions];
    for (uint32_t k = 0; k < kTQMaxPositions; ++k) heldBy[k] = held[k] >= 0;

    for (uint32_t k = 1; k <= positions; ++k) {
      if (k == worker.peakHarmonic && heldBy[k - 1] && std::fabs(worker.fundamental - Fs) < near) continue;
      // 1 The series' stretch with the peak in place of position k.
      float B = s.inharmonicity;
      if (s.type == kTQStringHarmonic) {
        float frequencies[kTQMaxPositions] = {};
        double weights[kTQMaxPositions] = {};
        for (uint32_t h = 0; h < kTQMaxPositions; ++h) {
          if (held[h] < 0) continue;
          const HarmonicPosition* p = positionAt(strings[held[h]], block);
          if (!p) continue;
          frequencies[h] = p->frequency;
          weights[h] = p->rawAmplitude;
        }
        frequencies[k - 1] = peakFrequency;
        weights[k - 1] = peakAmplitude;
        float F = Fs;
        B = calcInharmonicityCoefficient(F, frequencies, weights, kTQMaxPositions, {.rewriteFrequencies = true});
      }
      // 2
      const float fk = TQHarmonicOrModeFreq(k, s.type, B, Fs);
      if (fk < gMinimumFrequency) continue;
      if (fk > gMaximumFrequency) break;
      // 3 Does the peak sit on position k, and how well does the
      // group explain it there?
      if (!(std::fabs(TQFundamental(k, s.type, B, peakFrequency) - Fs) < near)) continue;
      restoreScratch();
      // Position k with its two neighbours (1 to 3 for the fundamental);
      // the partials two away are left unmeasured.
      const bool oddPair = s.type == kTQStringHarmonic && hasNeighbourPairs(k);
      const uint32_t from = k == 1 ? 1 : k - 1;
      const uint32_t to = std::min(positions, k == 1 ? 3 : k + 1);
      TQFundamentalFit c;
      TQClearFundamentalFit(c);
      std::fill(c.phases, c.phases + kTQMaxPositions, kTQNoValue);
      for (uint32_t j = from; j <= to; ++j) {
        const float fj = TQHarmonicOrModeFreq(j, s.type, B, Fs);
        if (j == k || !heldBy[j - 1]) {
          float phase = kTQNoValue;
          double removed = 0.0;
          c.rawAmplitudes[j - 1] =
              TQStripAmplitudeAtFrequency(scratch, block, fj, phase, removed, 0.0f, FitMeasure::Adjusted);
          c.phases[j - 1] = phase;
          c.removedPowers[j - 1] = removed;
        } else if (const HarmonicPosition* p = positionAt(strings[held[j - 1]], block)) {
          c.rawAmplitudes[j - 1] = p->rawAmplitude;
          c.phases[j - 1] = p->phase;
          c.removedPowers[j - 1] = p->removedPower;
        }
      }
      if (oddPair) {
        const int32_t kk = static_cast<int32_t>(k);
        const int32_t d = weakerPair(kk, [&](int32_t h) {
          return h < 1 || h > static_cast<int32_t>(kTQMaxPositions) || heldBy[h - 1] ? 0.0 : c.rawAmplitudes[h - 1];
        });
        for (const int32_t h : {kk - d, kk + d})
          if (h >= 1 && h <= static_cast<int32_t>(kTQMaxPositions)) {
            c.rawAmplitudes[h - 1] = 0.0;
            c.removedPowers[h - 1] = 0.0;
            c.phases[h - 1] = kTQNoValue;
          }
      }
      const double score =
          TQAdjustAmplitudesToFitSurroundings(c.rawAmplitudes, c.amplitudes, s.type, Fs, {.soft = true});
      if (score == 0.0 || (haveBest && score <= bestScore)) continue;
      c.fundamental = Fs;
      c.groupId = s.groupId;
      c.inharmonicity = B;
      c.type = s.type;
      c.peakHarmonic = k;
      c.refinedPeakFrequency = fk;
      c.powerUsed = score;
      double kept = 0.0;
      for (uint32_t h = 0; h < kTQMaxPositions; ++h) {
        if (heldBy[h]) {
          c.rawAmplitudes[h] = c.amplitudes[h] = c.removedPowers[h] = 0.0;
          c.phases[h] = kTQNoValue;
        }
        kept += c.amplitudes[h];
      }
      c.thisPowerUsed = kept;
      best = c;
      bestScore = score;
      haveBest = true;
    }
  }

  // The context holds when its position is free in this block and
  // nothing louder already sits there.
  if (haveBest) {
    const int32_t step =
        TQSemitoneWfreqFromFrequency(best.refinedPeakFrequency, baseSemitone, static_cast<float>(stepsPerSemitone));
    if (step >= 0 && static_cast<uint32_t>(step) < steps) {
      const size_t cell = static_cast<size_t>(g) * steps + static_cast<uint32_t>(step);
      if (availability[cell] != 0 && rawLevel[cell] <= best.rawAmplitudes[best.peakHarmonic - 1]) {
        out = best;
        return true;
      }
    }
  }

  // Otherwise the peak is a new note: keep the worker's reading when it
  // was one, else read the peak again without the finished groups.
  if (worker.groupId < 0) {
    out = worker;
    return true;
  }
  restoreScratch();
  TQClearFundamentalFit(out);
  std::fill(out.phases, out.phases + kTQMaxPositions, kTQNoValue);
  out.fundamental = peakFrequency;
  out.type = kTQStringHarmonic;
  out.peakHarmonic = 1;
  out.amplitudes[0] = out.rawAmplitudes[0] = peakAmplitude;
  out.phases[0] = peakPhase;
  out.removedPowers[0] = peakPower;
  TQGetBestFundamentalFit(scratch, block, g, peakFrequency, peakAmplitude, peakPower, peakPhase, 1.0, out,
                          lowestFundamental, highestFundamental, sampleCount, steps, baseSemitone, stepsPerSemitone,
                          minimumAudible, nullptr, nullptr, 0);
  if (out.powerUsed != 0.0 && loudnessWeighted(out) >= loudEnough) return true;
  return fail();
}

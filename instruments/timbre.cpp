// Timbre descriptions, their similarity and likeness, and learning.
#include "instruments/timbre.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "harmonics/group_copies.h"
#include "instruments/instrument_states.h"
#include "runtime/errors.h"
#include "runtime/text.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

namespace {

// Turns short windows of a harmonic group into timbre descriptions, scores them against the stored
// ones and learns new ones. TQCreateTimbreDescFromBlocks measures a window; TQCalcTimbreLikeness
// unpacks each eligible stored timbre with TQFillTempTimbre and scores it with
// TQCalcTimbreSimilarity. Learning runs the same path and stores a window only when nothing in the
// set resembles it closely enough. Searches and learning go through a TQTimbreSet, which stands
// for the global tables when the caller passes none.
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr short kMsgNoRoomForTimbreGroups = 4076;
constexpr short kMsgNoRoomForTimbres = 4085;

// Slot of a harmonic in a description: multiple 3 goes to slot 2, and a harmonic without a
// multiple uses its array index. The result can lie outside the description's arrays, so callers
// check it first.
int harmonicSlot(const HarmonicGroup* g, int h) {
  const int m = g->harmonics[h]->multiple;
  return m == 0 ? h : m - 1;
}

double blockDuration() { return TQCurrentTrack().sampleBlockDuration; }

}  // namespace

// The set points at the global counters themselves, so learning through it changes the global
// counts. Deleting the set leaves the tables alone.
void TQFillDefaultTimbreSet(TQTimbreSet*& set) {
  set = new TQTimbreSet{g_TQTimbreGroupDescs, &g_TQnTimbreGroupDescs, kTQMaxTimbreGroupDescs,
                        g_TQTimbreDescs,      &g_TQnTimbreDescs,      kTQMaxTimbreDescs};
}

// Wraps an angle into [0, period): with period 2, -0.5 becomes 1.5 and 5 becomes 1. A negative
// exact multiple comes out as period itself, which the clamp brings just below it.
double TQAngleRange(double angle, double period) {
  if (angle < 0)
    angle += (std::trunc(-angle / period) + 1) * period;
  else if (angle >= period)
    angle -= std::trunc(angle / period) * period;
  return std::clamp(angle, 0.0, period - 1e-7);
}

// Limits from the mean and standard deviation of the sampled block totals: mean 100 and deviation
// 20 give 90 to 128, which leaves out weak attack or decay blocks and extreme peaks. An empty
// group gives 0 and 0.
void calcRangeOfAmplitudesForInstrumentCharacteristics(const HarmonicGroup* group, double& lo, double& hi) {
  lo = hi = 0;
  if (!group || group->endBlock <= group->startBlock) return;
  double sum = 0, sumSq = 0;
  int n = 0;
  for (int32_t b = group->startBlock; b < group->endBlock; b += g_TQFinalPurifyResolution) {
    const double t = harmonicBlockTotalAmp(group, b, 0);
    sum += t;
    sumSq += t * t;
    ++n;
  }
  const double m = sum / n;
  // Rounding can make the variance of equal totals slightly negative, hence the floor of 0 before
  // the root.
  const double s = std::sqrt(std::max(0.0, sumSq / n - m * m));
  lo = m - 0.5 * s;
  hi = m + 1.4 * s;
}

// Works in three passes: mean amplitudes and phase drift per slot, each slot's phase converted to
// the fundamental's scale, then each harmonic's phase relative to the lower ones. The last pass
// makes phases comparable between windows that start at different times.
bool TQCreateTimbreDescFromBlocks(TQTempTimbreDesc* out, const HarmonicGroup* group, int& block, int width, double lo,
                                  double hi) {
  std::memset(out, 0, sizeof(*out));
  if (!group || width <= 0) return false;
  double accumulator[kTQTimbreHarmonics] = {};
  double rolled[kTQMaxHarmonics] = {};  // 2 pi B times the summed frequency of the blocks before k
  double freqSum = 0, ampSum = 0;
  const double B = blockDuration();
  const int b0 = block;
  const int end = std::min(group->endBlock, b0 + width);
  int count = 0;
  for (int k = b0; k < end; ++k) {
    const double T = harmonicBlockTotalAmp(group, k, 0);
    if (lo >= 0 && hi >= 0 && (T < lo || T > hi)) {
      block = k;
      return false;
    }
    freqSum += harmonicBlockFreq(group, 0, k) * T;
    ampSum += T;
    for (int h = 0; h < group->nHarmonics; ++h) {
      const int s = harmonicSlot(group, h);
      if (s < 0 || s >= kTQTimbreHarmonics) continue;
      count = std::max(count, s + 1);
      // Divides by the full width even when the group ends inside the window, so a window cut
      // short gets lower amplitudes.
      const double a = harmonicBlockAmp(group, h, k, 0) / width;
      out->amplitude[s] += static_cast<float>(a);
      const double phase = harmonicBlockPhase(group, h, k, 0);
      const double phase0 = harmonicBlockPhase(group, h, b0, 0);
      if (phase != kTQNoPhaseValue && phase0 != kTQNoPhaseValue) {
        // Takes off the phase advance expected from the frequencies of the earlier blocks, so d is
        // only the deviation from the first block's phase. It is brought to within half a turn
        // before averaging, as otherwise values either side of the wrap would cancel wrongly.
        double d = TQ2PIAngleRange(phase - rolled[h]) - phase0;
        if (d > kPi) d -= kTwoPi;
        if (d < -kPi) d += kTwoPi;
        accumulator[s] += d * a;
      }
      // Advances even when the block has no phase value, so that later blocks are still compared
      // with the right prediction.
      rolled[h] += kTwoPi * B * harmonicBlockFreq(group, h, k);
    }
  }
  const double f0 = harmonicBlockFreq(group, 0, b0);
  for (int h = 0; h < group->nHarmonics; ++h) {
    const int s = harmonicSlot(group, h);
    if (s < 0 || s >= kTQTimbreHarmonics || out->amplitude[s] == 0) continue;
    const double fh = harmonicBlockFreq(group, h, b0);
    double phase0 = harmonicBlockPhase(group, h, b0, 0);
    if (phase0 == kTQNoPhaseValue) phase0 = 0;
    // The amplitude-weighted mean deviation plus the starting phase, scaled to the fundamental: 3
    // radians of a third harmonic become 1 radian.
    accumulator[s] = fh > 0 ? TQ2PIAngleRange(accumulator[s] / out->amplitude[s] + phase0) * f0 / fh : 0;
  }
  const int n = std::min(count, static_cast<int>(group->nHarmonics));
  for (int h2 = 1; h2 < n; ++h2) {
    const int s2 = harmonicSlot(group, h2);
    if (s2 < 0 || s2 >= kTQTimbreHarmonics || out->amplitude[s2] == 0) continue;
    double phase = 0, weight = 0;
    // On the fundamental's scale the harmonic in slot s2 repeats every 2 pi / (s2 + 1), so
    // differences are taken modulo that and kept within half of it.
    const double P = kTwoPi / (s2 + 1);
    for (int h1 = 0; h1 < h2; ++h1) {
      const int s1 = harmonicSlot(group, h1);
      if (s1 < 0 || s1 >= kTQTimbreHarmonics || out->amplitude[s1] == 0) continue;
      double d = accumulator[s2] - TQAngleRange(accumulator[s1], P);
      if (d > P / 2) d -= P;
      if (d < -P / 2) d += P;
      phase += d * out->amplitude[s1];
      weight += out->amplitude[s1];
    }
    out->phase[s2] = weight != 0 ? static_cast<float>(phase / weight) : 0.0f;
  }
  count = std::min(kTQTimbreHarmonics, count);
  // Trailing slots of at most 1/64 of the largest amplitude are dropped: with a largest of 6400,
  // those up to 100 go. Weak slots below a stronger one stay.
  float largest = 0;
  for (int s = 0; s < count; ++s) largest = std::max(largest, out->amplitude[s]);
  while (count > 0 && out->amplitude[count - 1] <= largest / 64) --count;
  out->nHarmonics = static_cast<uint8_t>(count);
  const double f = ampSum > 0 ? freqSum / ampSum : 0;
  out->pitch = f > 0 ? getSemitoneFromFrequency(static_cast<float>(f), 440) : 0;
  const uint16_t id = group->candidates[0].instrumentId;
  out->instrumentId = id == kTQEmptyInstrumentId ? 0 : id;
  if (!(ampSum > 0)) return false;
  // Divides by an inharmonicity typical of the frequency, about 0.000107 at 440 Hz, so that low
  // and high notes compare. The floor of 1e-5 takes over below about 173 Hz.
  out->inharmonicity =
      static_cast<float>(group->inharmonicity / std::max(1e-5, std::exp(2.54 * std::log(f) - 24.6)));
  return true;
}

float TQTimbreTotalAmp(const TQTempTimbreDesc* desc) {
  float t = 0;
  for (int i = 0; i < desc->nHarmonics; ++i) t += desc->amplitude[i];
  return t;
}

float TQTimbreTotalAmp(const TQTimbreDesc* desc) {
  float t = 0;
  for (int i = 0; i < desc->nHarmonics; ++i) t += desc->amplitude[i];
  return t;
}

// Falls gently to 0.99 at one semitone, to about 0.9 at three and 0.82 at four. Beyond four it is
// 0, which TQCalcTimbreLikeness uses to skip the timbre altogether.
float TQPitchDifferenceTimbreScoreAdjustment(float x) {
  if (x > 4) return 0;
  if (x <= 1) return 1 - x / 100;
  if (x <= 3) return 0.99f - (x - 1) / 22;
  return 0.9f - (x - 3) / 12;
}

float TQQualityScorePenalty(uint8_t level) {
  switch (level) {
    case 1:
      return 0.6f;
    case 2:
      return 0.7f;
    case 3:
      return 0.8f;
    case 4:
      return 0.9f;
    default:
      return 1.0f;
  }
}

// Scales b to a at each of the first six harmonics they share and keeps the scaling with the
// smallest summed amplitude difference D. Trying several keeps one odd harmonic from spoiling the
// match.
float TQCalcTimbreSimilarity(const TQTempTimbreDesc* a, const TQTempTimbreDesc* b, float totalA) {
  const int nA = a->nHarmonics, nB = b->nHarmonics;
  float mB = 0;
  for (int i = 0; i < nB; ++i) mB = std::max(mB, b->amplitude[i]);
  double D = -1;
  bool found = false;
  const int nMax = std::max(nA, nB);
  for (int j = 0; j < std::min(6, nA); ++j) {
    if (a->amplitude[j] == 0 || j >= nB || b->amplitude[j] == 0) continue;
    const double r = static_cast<double>(a->amplitude[j]) / b->amplitude[j];
    double s = 0;
    for (int k = 0; k < nMax; ++k) {
      const double ak = k < nA ? a->amplitude[k] : 0;
      const double bk = k < nB ? b->amplitude[k] : 0;
      // A harmonic that a lacks costs nothing when only one note sounds at a time; otherwise it
      // counts once it reaches 1/32 of b's largest.
      if (ak == 0 && (g_TQMaxSimultaneousNotes == 1 || bk < mB * kTQMinHarmonicAmpForNoteTimbre))
        continue;
      if (k >= nB)
        s += ak;
      else if (k < nA)
        s += std::fabs(ak - r * bk);
      else
        s += r * bk;
    }
    if (!found || s < D) D = s;
    found = true;
  }
  // Nothing to scale by: the two descriptions share no harmonic.
  if (!found) return 0;
  // P is the mean phase difference as a fraction of each harmonic's period, weighted by the larger
  // amplitude.
  double P = 0, W = 0;
  for (int k = 0; k < std::min(nA, nB); ++k) {
    if (a->amplitude[k] == 0 || b->amplitude[k] == 0) continue;
    const double m = std::max(a->amplitude[k], b->amplitude[k]);
    const double period = kTwoPi / (k + 1);
    double d = static_cast<double>(a->phase[k]) - b->phase[k];
    if (d > period / 2) d -= period;
    if (d < -period / 2) d += period;
    P += std::fabs(d) / period * m;
    W += m;
  }
  if (W != 0) P /= W;
  const double T = static_cast<double>(totalA) * 1.2 * 1.2;
  if (!(T > 0)) return 0;
  // Phase and inharmonicity only enlarge D, so equal amplitudes score 1 before the pitch factor.
  // With totalA 100, T is 144: D of 14.4 alone gives 0.9, and an inharmonicity difference of 0.125
  // doubles the loss to give 0.8.
  const double result =
      (T - (P + 1) * D * (8 * std::fabs(static_cast<double>(a->inharmonicity) - b->inharmonicity) + 1)) / T;
  const float pitchDiff = std::fabs(static_cast<float>(a->pitch) - static_cast<float>(b->pitch));
  return static_cast<float>(result * TQPitchDifferenceTimbreScoreAdjustment(pitchDiff));
}

// The timbre's groupDesc must be a valid index into the set. Slots from nHarmonics up keep their
// old contents, so readers must stop at nHarmonics.
void TQFillTempTimbre(TQTempTimbreDesc* out, const TQTimbreDesc* in, const TQTimbreSet* set) {
  out->nHarmonics = in->nHarmonics;
  for (int i = 0; i < in->nHarmonics && i < kTQTimbreHarmonics; ++i) {
    out->amplitude[i] = in->amplitude[i];
    out->phase[i] = in->phase[i];
  }
  out->inharmonicity = in->inharmonicity;
  const TQTimbreGroupDesc* g = set->groupDescs[in->groupDesc];
  out->pitch = g->pitch;
  out->instrumentId = g->instrumentId;
  out->quality = g->quality;
}

// Searches quality levels from 5 down to 1; level 0 takes no part. Without byQuality the scores
// are lowered by level and the highest wins; with it, a better level for an instrument beats a
// higher score.
float TQCalcTimbreLikeness(const TQTempTimbreDesc* desc, int& bestIndex, int onlyInstrument, float* likeness,
                           uint32_t* descIndex, uint8_t* quality, bool byQuality, const TQTimbreSet* set,
                           int testDesc, bool includeDisabled) {
  TQTimbreSet* own = nullptr;
  if (!set) {
    TQFillDefaultTimbreSet(own);
    set = own;
  }
  uint8_t localQuality[kTQMaxInstrumentIds];
  if (!quality) quality = localQuality;
  std::memset(quality, 0, kTQMaxInstrumentIds);
  if (likeness) std::fill(likeness, likeness + kTQMaxInstrumentIds, 0.0f);
  bestIndex = -1;
  float best = 0;
  const float T = TQTimbreTotalAmp(desc);
  const uint32_t nTimbres = *set->nTimbreDescs;
  const uint32_t nGroups = *set->nGroupDescs;
  TQTempTimbreDesc working{};
  for (int q = 5; q >= 1; --q) {
    for (uint32_t i = 0; i < nTimbres; ++i) {
      const TQTimbreDesc* t = set->timbreDescs[i];
      if (t->groupDesc >= nGroups) continue;
      const TQTimbreGroupDesc* g = set->groupDescs[t->groupDesc];
      if (g->quality != q || static_cast<int>(t->groupDesc) == testDesc) continue;
      if (!includeDisabled && (g->flags & 1)) continue;
      TQFillTempTimbre(&working, t, set);
      const uint32_t id = working.instrumentId;
      if (onlyInstrument >= 0 && static_cast<uint32_t>(onlyInstrument) != id) continue;
      if (!includeDisabled && TQInstrumentIdDisabled(id)) continue;
      if (byQuality && id < kTQMaxInstrumentIds && quality[id] > q) continue;
      const TQInstrumentIdDesc* inst = TQInstrumentIdDescFor(id);
      if (!inst || desc->pitch < inst->lowestNote || desc->pitch > inst->highestNote) continue;
      const float diff = std::fabs(static_cast<float>(desc->pitch) - static_cast<float>(working.pitch));
      // In a self test the note's own group is left out above, and only timbres within 2.5
      // semitones compete.
      if (testDesc >= 0 && diff > 2.5f) continue;
      if (TQPitchDifferenceTimbreScoreAdjustment(diff) == 0) continue;
      float s = TQCalcTimbreSimilarity(desc, &working, T);
      if (!byQuality) {
        s *= TQQualityScorePenalty(static_cast<uint8_t>(q));
        if (s > best) {
          quality[id] = static_cast<uint8_t>(q);
          bestIndex = static_cast<int>(i);
          best = s;
        }
      } else if (q > quality[id] || (q == quality[id] && s > best)) {
        quality[id] = static_cast<uint8_t>(q);
        bestIndex = static_cast<int>(i);
        best = s;
      }
      // descIndex is filled only alongside likeness, and entries of instruments whose likeness
      // stays 0 are left untouched.
      if (likeness && id < kTQMaxInstrumentIds && s > likeness[id]) {
        likeness[id] = s;
        if (descIndex) descIndex[id] = t->groupDesc;
      }
    }
    // Stops once the next level cannot win even with a perfect match: after 0.92 at level 5, level
    // 4 could reach only 0.9. Likeness values of other instruments then leave out the lower
    // levels.
    if (q - 1 == 0 || TQQualityScorePenalty(static_cast<uint8_t>(q - 1)) <= best) break;
  }
  delete own;
  return best;
}

void TQResetGroupUsage() {
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) g_TQTimbreGroupDescs[i]->likenessSum = 0;
}

// Bit 0 of flags is what keeps a group out of a likeness search unless includeDisabled is set.
void TQResetGroupFlags() {
  for (uint32_t i = 0; i < g_TQnTimbreGroupDescs; ++i) g_TQTimbreGroupDescs[i]->flags = 0;
}

void TQAddHarmonicGroupFeaturesToTimbreArray(const HarmonicGroup* group, uint8_t quality, float sourceTime,
                                             TQTimbreSet* set) {
  if (!group || group->endBlock <= group->startBlock) return;
  TQTimbreSet* own = nullptr;
  if (!set) {
    TQFillDefaultTimbreSet(own);
    set = own;
  }
  TQResetGroupFlags();
  double lo, hi;
  calcRangeOfAmplitudesForInstrumentCharacteristics(group, lo, hi);
  const double B = blockDuration();
  // Windows start at 50 ms and halve down to 20 ms while none is usable: with 10 ms blocks, 5
  // blocks and then 2.
  int w = std::max(1, static_cast<int>(0.05 / B + 0.5));
  const int wmin = std::max(1, static_cast<int>(0.02 / B + 0.5));
  char16_t trackName[kTQInstrumentNameLength];
  for (uint32_t i = 0; i < kTQInstrumentNameLength; ++i) trackName[i] = TQCurrentTrack().instrumentName[i];
  trackName[kTQInstrumentNameLength - 1] = 0;
  int groupIndex = -1;
  bool first = true, found = false, done = false;
  for (; w >= wmin && !found && !done; w /= 2) {
    int block = group->startBlock;
    while (block <= group->endBlock - w && !done) {
      TQTempTimbreDesc desc;
      if (!TQCreateTimbreDescFromBlocks(&desc, group, block, w, lo, hi)) {
        // A rejected window has moved block to the one out of range, so the next try starts just
        // after it.
        ++block;
        continue;
      }
      found = true;
      if (first) {
        first = false;
        // A note already learnt, with the same pitch, source time and track name, only gets its
        // new instrument and quality. The time is compared exactly, so callers must pass an
        // identical value for the same note.
        for (uint32_t i = 0; i < *set->nGroupDescs; ++i) {
          TQTimbreGroupDesc* g = set->groupDescs[i];
          if (g->pitch == desc.pitch && g->sourceTime == sourceTime && _Uni_strncmp(g->name, trackName, 128) == 0 &&
              Uni_strlen(g->name) == Uni_strlen(trackName)) {
            g->instrumentId = desc.instrumentId;
            g->quality = quality;
            done = true;
            break;
          }
        }
        if (done) break;
      }
      int bestIndex;
      const float s = TQCalcTimbreLikeness(&desc, bestIndex, -1, nullptr, nullptr, nullptr, false, set, -1, true);
      // Windows stored earlier from this note are searched too when its quality is 1 to 5, so a
      // steady note adds few timbres.
      if (s < 0.93f) {
        // The group description is made only for the first window worth storing, so a note that is
        // already well covered adds nothing.
        if (groupIndex < 0) {
          if (*set->nGroupDescs >= set->groupCapacity) {
            Msgs_Report(0, kMsgNoRoomForTimbreGroups);
            break;
          }
          auto* g = new TQTimbreGroupDesc{};
          g->pitch = desc.pitch;
          g->instrumentId = desc.instrumentId;
          g->quality = quality;
          // A trusted note keeps its group, so that it can be tested against
          // the others and learnt again.
          if (quality != 0 && !makeHarmonicGroupCopy(group, &g->group, false)) g->group = nullptr;
          Uni_strncpy(g->name, trackName, 128);
          g->name[128] = 0;
          g->sourceTime = sourceTime;
          groupIndex = static_cast<int>(*set->nGroupDescs);
          set->groupDescs[(*set->nGroupDescs)++] = g;
        }
        if (*set->nTimbreDescs >= set->timbreCapacity) {
          Msgs_Report(0, kMsgNoRoomForTimbres);
          break;
        }
        auto* t = new TQTimbreDesc{};
        t->nHarmonics = desc.nHarmonics;
        std::memcpy(t->amplitude, desc.amplitude, sizeof(t->amplitude));
        std::memcpy(t->phase, desc.phase, sizeof(t->phase));
        t->inharmonicity = desc.inharmonicity;
        t->groupDesc = static_cast<uint32_t>(groupIndex);
        set->timbreDescs[(*set->nTimbreDescs)++] = t;
      }
      block += w;
    }
    if (found) break;
  }
  delete own;
}

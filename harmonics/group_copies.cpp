// Group copies, vibrato and glissando flattening and the heard frequency
// (see group_copies.h).
#include "harmonics/group_copies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "song/note_blocks.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"

// Makes deep copies of harmonic groups and works out the one frequency that stands for a group's
// pitch. calcDetectedFrequency copies the group, runs the two flatteners over the copy and
// averages the pitch of the blocks that are left, so the source is only read. Both flatteners walk
// the fundamental's block frequencies, overwrite them in place and set bits in a flag array
// counted from the group's startBlock. The vibrato pass runs first there, so the glide pass
// already reads its flattened pitches.
HarmonicGroup* g_TQHarmonicGroupCopy[kTQMaxHarmonicGroupCopies] = {};

namespace {

constexpr double kTuning = 440.0;            // Hz
constexpr double kDefaultFrequency = 440.0;  // Hz when nothing else is known
constexpr double kTrimSeconds = 0.1;         // left out at either end of a group
constexpr double kSemitonesAround = 1.0;     // the mean pitch takes blocks this near the guess
constexpr size_t kMaxHalfCycles = 1024;
constexpr double kVibratoHalfCycle = 0.2;      // s: a longer swing is no vibrato
constexpr double kVibratoCentreDivisor = 3.5;  // the swing's centre lies below its mean
// Not below kMinHalfCycles, so a run that goes on after an overflow still counts as a vibrato.
constexpr size_t kHalfCyclesKeptOnOverflow = 3;
constexpr size_t kMinHalfCycles = 3;     // more than two make a vibrato
// With blocks of 0.01 s this is 0.1 semitone from one block to the next.
constexpr double kGlideRate = 0.1;       // s per semitone: a steeper step is a glide
constexpr double kGlideTolerance = 0.7;  // of the two blocks' widths: a jump
constexpr double kMinScoopSemitones = 2.0;
constexpr double kLongGlide = 0.2;  // s
constexpr double kSteadyRun = 0.1;  // s

double F(const HarmonicGroup* g, int32_t b) { return harmonicBlockFreq(g, 0, b); }
// The floor of 1 lets silent blocks count a little and keeps a sum of weights above zero once a
// block has been added.
double weightAt(const HarmonicGroup* g, int32_t b) { return std::max(1.0, harmonicBlockTotalAmp(g, b, 0)); }
double blockDuration() { return TQCurrentTrack().sampleBlockDuration; }

const HarmonicMultiple* harmonicAt(const HarmonicGroup* g, int h) {
  return h >= 0 && h < g->nHarmonics && h < kTQMaxHarmonics ? g->harmonics[h] : nullptr;
}

// Takes the pointer by reference, so the caller's slot reads as empty afterwards. The arrays go
// first, because the record that points to them is freed next.
void releaseCopy(HarmonicGroup*& copy) {
  freeHarmonicGroupMemory(copy, false);
  std::free(copy);
  copy = nullptr;
}

// ---- Vibrato ----

struct HalfCycle {
  // Both ends are inclusive turning points, so neighbours share a block; close() writes them in
  // order and the later centre wins there.
  int32_t first, last;
  double centre;
  bool applied;
};

// Follows the pitch forward and collects the half-cycles between turning points; nothing is
// written until close() finds enough of them. The sums restart with every recorded half-cycle, so
// the centres follow a slow drift of the pitch. Blocks without a frequency are passed over and do
// not end a run.
class VibratoScan {
 public:
  VibratoScan(HarmonicGroup* g, uint8_t* flags) : g_(g), flags_(flags) {}

  // No close() follows the loop, so a run still open at the group's last block keeps its
  // frequencies.
  void run() {
    for (int32_t b = g_->startBlock; b < g_->endBlock; ++b) {
      const double f = F(g_, b);
      if (f == 0) continue;
      if (!havePrevious_) {
        restart();
        accumulate(b, f);
        continue;
      }
      // The mean is that of the running half-cycle. A block further from it than 3 * mean /
      // semitoneDivisor is a jump: it ends the run, and the next block with a frequency starts a
      // new one.
      const double mean = weight_ ? weighted_ / weight_ : f;
      if (std::fabs(f - mean) > mean / (semitoneDivisor / 3.0)) {
        accumulate(b, f);
        close();
        continue;
      }
      bool closeAfter = false;
      // An equal pitch goes on in the same direction: for 220, 221, 221, 220 the turn is noticed
      // at the last block and placed on the second 221.
      const int turn = direction_ > 0 ? (f >= previousF_ ? 0 : -1) : direction_ < 0 ? (f <= previousF_ ? 0 : 1) : 0;
      if (direction_ == 0) {
        if (f > previousF_) direction_ = 1;
        if (f < previousF_) direction_ = -1;
      } else if (turn != 0) {
        // The first turn has no earlier one to measure from, so it only marks where a half-cycle
        // starts. halfCycle() must run before the turn fields below are replaced, since it reads
        // the previous turn from them.
        if (haveTurn_) closeAfter = halfCycle(b);
        haveTurn_ = true;
        turnBlock_ = previousB_;
        turnF_ = f;
        direction_ = turn;
      }
      // Comes after halfCycle(), which clears the sums, so that this block opens the mean of the
      // new half-cycle.
      accumulate(b, f);
      if (closeAfter) close();
    }
  }

 private:
  void restart() {
    direction_ = 0;
    weighted_ = 0;
    weight_ = 0;
    haveTurn_ = false;
    cycles_.clear();
    overflowed_ = false;
  }

  void accumulate(int32_t b, double f) {
    const double w = weightAt(g_, b);
    weighted_ += f * w;
    weight_ += static_cast<uint32_t>(w);
    previousF_ = f;
    previousB_ = b;
    havePrevious_ = true;
  }

  // A turning point at the previous block; true when the run ends here.
  bool halfCycle(int32_t b) {
    const double halfSemitone = turnF_ / (2 * semitoneDivisor);
    // A turn on block 5 and the next one noticed at block 16 give 16 - 5 - 1 = 10 blocks. A swing
    // that is too long or too narrow ends the run, and close() then flattens only what was
    // recorded before it.
    if (secsFromFreqBlock(static_cast<uint32_t>(std::max(0, b - turnBlock_ - 1))) > kVibratoHalfCycle ||
        std::fabs(previousF_ - turnF_) <= halfSemitone)
      return true;
    const double mean = weight_ ? weighted_ / weight_ : previousF_;
    // With a mean of 220 Hz and a swing of 14 Hz the centre is 220 - 14 / 3.5 = 216 Hz.
    cycles_.push_back({turnBlock_, previousB_, mean - std::fabs(turnF_ - previousF_) / kVibratoCentreDivisor, false});
    weighted_ = 0;
    weight_ = 0;
    if (cycles_.size() >= kMaxHalfCycles) {
      overflowed_ = true;
      return true;
    }
    return false;
  }

  void close() {
    // Fewer half-cycles are dropped without a change to the group.
    if (cycles_.size() >= kMinHalfCycles) {
      for (HalfCycle& c : cycles_) {
        if (c.first <= c.last)
          for (int32_t b = c.first; b <= c.last; ++b) {
            setHarmonicBlockFreq(g_, 0, b, static_cast<float>(c.centre));
            flags_[b - g_->startBlock] |= kTQFlattenedVibrato;
          }
        c.applied = true;
      }
    }
    // After an overflow the last half-cycles stay and havePrevious_ remains true, so the run goes
    // on. The next close() writes them again with the same result, since each holds its own
    // centre.
    if (overflowed_) {
      cycles_.erase(cycles_.begin(), cycles_.end() - kHalfCyclesKeptOnOverflow);
      overflowed_ = false;
      return;
    }
    cycles_.clear();
    havePrevious_ = false;
  }

  HarmonicGroup* g_;
  uint8_t* flags_;
  std::vector<HalfCycle> cycles_;
  bool overflowed_ = false;
  bool havePrevious_ = false;
  double previousF_ = 0;
  int32_t previousB_ = 0;
  int direction_ = 0;  // 1 rising, -1 falling
  double weighted_ = 0;
  uint32_t weight_ = 0;
  bool haveTurn_ = false;
  int32_t turnBlock_ = 0;
  double turnF_ = 0;
};

// ---- Glissando ----

class GlideScan {
 public:
  GlideScan(HarmonicGroup* g, uint8_t* flags)
      : g_(g),
        flags_(flags),
        tb_(blockDuration() / kGlideRate),
        minSteady_(freqBlockFromSecs(kSteadyRun)),
        longGlide_(freqBlockFromSecs(kLongGlide)),
        finest_(TQCurrentTrack().hiresBinSpacing) {}

  // Walks backwards in time, so the steady pitch is known before the glide that led into it is
  // met. Outside a glide the blocks feed the steady mean; a steep step starts a glide, and a jump,
  // a change of direction, a sharp drop in level or the group's start ends it. Only endGlide()
  // writes frequencies.
  void run() {
    for (int32_t b = g_->endBlock - 1; b >= g_->startBlock + 1; --b) {
      const double f = F(g_, b);
      if (f == 0) continue;
      // Levels above 255 count as 255, so no drop is seen between two blocks louder than that.
      const uint8_t a = static_cast<uint8_t>(std::min(255.0, weightAt(g_, b)));
      // This is the last block visited, so a glide still running has to end here. The group's
      // first block is neither read nor changed.
      if (b == g_->startBlock + 1) {
        if (glide_)
          endGlide(b, b, f, a);
        else
          remember(f, a);
        continue;
      }
      const double fp = F(g_, b - 1);
      if (fp == 0) continue;
      const double tol = tolerance(f), tolp = tolerance(fp);
      // A jump: the two pitches, each widened by 0.7 of its tolerance, do not meet. With
      // tolerances of 10 Hz each the step has to exceed 14 Hz.
      if (f + kGlideTolerance * tol < fp - kGlideTolerance * tolp ||
          fp + kGlideTolerance * tolp < f - kGlideTolerance * tol) {
        if (glide_)
          endGlide(b, b, f, a);
        else
          remember(f, a);
        continue;
      }
      // Seen backwards: 1 means the earlier block is higher, so a scoop up into a note gives -1.
      const int d = fp > f ? 1 : fp < f ? -1 : 0;
      const bool steep = std::fabs(fp - f) >= f * tb_ / semitoneDivisor;
      if (!glide_) {
        if (havePrevious_ && steep) {
          glide_ = true;
          glideFar_ = b;
          glideDirection_ = d;
          steepSteps_ = 1;
        } else {
          extendSteady(b, f);
        }
      } else if (glideDirection_ == d) {
        // A level at or below half the later block's, such as 50 before 100, ends the glide at b +
        // 1, and the quiet block keeps its pitch.
        if (a <= previousA_ / 2) {
          endGlide(b + 1, b, f, a);
          continue;
        }
        if (steep) ++steepSteps_;
      } else {
        endGlide(b, b, f, a);
        continue;
      }
      remember(f, a);
    }
  }

 private:
  double tolerance(double f) const { return std::min(f / semitoneDivisor, 4.0 * finest_); }

  void remember(double f, uint8_t a) {
    previousF_ = f;
    previousA_ = a;
    havePrevious_ = true;
  }

  // The mean is taken over logarithms, hence in pitch and not in Hz. steadyWeight_ must be above
  // zero.
  double steadyPitch() const { return std::exp(steadyLog_ / steadyWeight_); }

  void extendSteady(int32_t b, double f) {
    // The zero weight is tested first because steadyPitch() divides by it. A pitch too far from
    // the mean starts a new steady run with this block as its latest.
    if (steadyWeight_ == 0 || std::fabs(f - steadyPitch()) > steadyPitch() / semitoneDivisor) {
      steadyLog_ = 0;
      steadyWeight_ = 0;
      steadyLast_ = b;
    }
    const uint32_t w = static_cast<uint32_t>(weightAt(g_, b));
    steadyLog_ += std::log(f) * w;
    steadyWeight_ += w;
    steadyFirst_ = b;
  }

  // Ends the running glide at block e (the current block being b).
  void endGlide(int32_t e, int32_t b, double f, uint8_t a) {
    const int32_t span = glideFar_ - e;
    if (steepSteps_ > 0 && steadyWeight_ > 0 && steadyLast_ - steadyFirst_ + 1 > static_cast<int32_t>(minSteady_)) {
      const double steady = steadyPitch();
      const double distance = std::fabs(getDoubleSemitoneFromFrequency(F(g_, b), kTuning) -
                                        getDoubleSemitoneFromFrequency(steady, kTuning));
      // The glide must span two semitones and also keep the glide rate on average: at 0.1 semitone
      // a block, 5 blocks still need 2 semitones, while 30 blocks need 3.
      if (distance >= std::max(kMinScoopSemitones, (span + 1) * tb_)) {
        const uint8_t mark = kTQFlattenedGlide | (span > static_cast<int32_t>(longGlide_) ? kTQFlattenedLongGlide : 0);
        for (int32_t k = e; k <= glideFar_; ++k) {
          setHarmonicBlockFreq(g_, 0, k, static_cast<float>(steady));
          flags_[k - g_->startBlock] |= mark;
        }
      }
    }
    // Cleared even when nothing was written, so a glide further back needs a steady run of its
    // own.
    steadyLog_ = 0;
    steadyWeight_ = 0;
    glide_ = false;
    steepSteps_ = 0;
    remember(f, a);
  }

  HarmonicGroup* g_;
  uint8_t* flags_;
  // Semitones per block at the glide rate: 0.01 s / 0.1 s gives 0.1.
  double tb_;
  uint32_t minSteady_;
  uint32_t longGlide_;
  double finest_;
  double steadyLog_ = 0;
  uint32_t steadyWeight_ = 0;
  int32_t steadyFirst_ = 0, steadyLast_ = 0;
  bool glide_ = false;
  int32_t glideFar_ = 0;
  int glideDirection_ = 0;
  int steepSteps_ = 0;
  bool havePrevious_ = false;
  double previousF_ = 0;
  uint8_t previousA_ = 0;
};

}  // namespace

// *copy is overwritten without being freed, so it must not own a group on entry.
bool makeHarmonicGroupCopy(const HarmonicGroup* source, HarmonicGroup** copy, bool widen) {
  if (!copy) return false;
  *copy = nullptr;
  if (!source) return false;
  auto* g = static_cast<HarmonicGroup*>(std::malloc(sizeof(HarmonicGroup)));
  if (!g) return false;
  *g = *source;
  // The record's arrays are the source's until the copy's own are made.
  g->frequency = g->centre = nullptr;
  g->stereoPosition = nullptr;
  g->harmonicPool = nullptr;
  g->wfreqPool = g->amplitudePool = nullptr;
  g->instrumentDescription = nullptr;
  for (auto& h : g->harmonics) h = nullptr;
  g->undoId = g_TQNextUndoId++;
  if (source->flags & kTQGroupPercussive) widen = false;
  if (widen) g->nHarmonics = kTQMaxHarmonics;

  const int32_t n = std::max(0, source->endBlock - source->startBlock);
  const uint32_t bins = source->wfreqPool ? static_cast<uint32_t>(n) : 0;
  // An empty group still gets room for one block.
  if (!allocateHarmonicGroupMemory(g, static_cast<uint32_t>(std::max(1, n)), false, source->nLayers, g->nHarmonics,
                                   bins)) {
    std::free(g);
    return false;
  }
  g->nHarmonics = widen ? kTQMaxHarmonics : source->nHarmonics;

  for (int32_t k = 0; k < n; ++k) {
    g->frequency[k] = source->frequency ? source->frequency[k] : 0.0f;
    g->centre[k] = source->centre ? source->centre[k] : 0.0f;
    g->stereoPosition[k] = source->stereoPosition ? source->stereoPosition[k] : 0;
  }
  for (int h = 0; h < g->nHarmonics; ++h) {
    HarmonicMultiple* to = g->harmonics[h];
    if (!to) continue;
    const int from = widen ? TQHarmonicIndexForMultiple(source, h + 1) : h;
    const HarmonicMultiple* src = harmonicAt(source, from);
    if (src) {
      to->multiple = src->multiple;
      to->selected = src->selected;
      to->layerInfo = src->layerInfo;
      to->ratio = src->ratio;
    } else {
      to->multiple = static_cast<uint8_t>(h + 1);
      to->selected = 0;
      to->layerInfo = 0;
      to->ratio = 0;
    }
    const int layers = std::min<int>(harmonicLayers(*to), g->nLayers);
    for (int layer = 0; layer < layers; ++layer) {
      const bool sourceLayer = src && layer < harmonicLayers(*src) && layer < source->nLayers;
      for (int32_t k = 0; k < n; ++k) {
        // Layers lie one after another, n blocks apart, in source and copy alike: block 1 of layer
        // 1 in a group of 4 blocks is element 1 + 1 * 4 = 5.
        const size_t at = static_cast<size_t>(k) + static_cast<size_t>(layer) * n;
        to->amplitudes[at] = sourceLayer && src->amplitudes ? src->amplitudes[at] : 0;
        if (to->phases) to->phases[at] = sourceLayer && src->phases ? src->phases[at] : kTQNoPhase;
      }
    }
    if (to->startWfreq && to->endWfreq) {
      const bool both = src && src->startWfreq && src->endWfreq;
      for (int32_t k = 0; k < n; ++k) {
        to->startWfreq[k] = both ? src->startWfreq[k] : 0;
        to->endWfreq[k] = both ? src->endWfreq[k] : 0;
      }
    }
  }
  *copy = g;
  return true;
}

void freeHarmonicGroupCopy() {
  for (auto*& copy : g_TQHarmonicGroupCopy)
    if (copy) releaseCopy(copy);
}

// Bits are only added to flags, so the caller clears the array first.
void TQFlattenVibrato(HarmonicGroup* group, uint8_t* flags) {
  if (!group || !flags || group->endBlock <= group->startBlock) return;
  VibratoScan(group, flags).run();
}

void TQFlattenGlissando(HarmonicGroup* group, uint8_t* flags) {
  if (!group || !flags || group->endBlock - group->startBlock < 2) return;
  GlideScan(group, flags).run();
}

float calcDetectedFrequency(const HarmonicGroup* group, float guess) {
  HarmonicGroup* copy = nullptr;
  if (!makeHarmonicGroupCopy(group, &copy, false)) return 0.0f;
  const int32_t n = std::max(0, copy->endBlock - copy->startBlock);
  std::vector<uint8_t> flags(static_cast<size_t>(std::max(1, n)), 0);
  TQFlattenVibrato(copy, flags.data());
  TQFlattenGlissando(copy, flags.data());

  const double d = blockDuration();
  // Cuts 0.1 s at either end but at most a quarter of the blocks: with blocks of 0.01 s, 50 blocks
  // lose about 10 at each end and 20 blocks lose 5.
  const int32_t trim = std::min(d > 0 ? static_cast<int32_t>(kTrimSeconds / d) : 0, n / 4);
  const int32_t from = copy->startBlock + trim, to = copy->endBlock - trim;
  // Flattened glides now carry the steady pitch and are left out, or it would count for more
  // blocks than were held. Flattened vibrato does count.
  auto counted = [&](int32_t b) { return F(copy, b) != 0 && !(flags[b - copy->startBlock] & kTQFlattenedGlide); };

  double estimate = guess;
  if (guess == 0) {
    double logs = 0, weights = 0;
    for (int32_t b = from; b < to; ++b) {
      if (!counted(b)) continue;
      const double w = weightAt(copy, b);
      logs += std::log(F(copy, b)) * w;
      weights += w;
    }
    estimate = weights > 0 ? std::exp(logs / weights) : kDefaultFrequency;
  }
  const double s0 = getDoubleSemitoneFromFrequency(estimate, kTuning);
  double S = 0, W = 0;
  for (int32_t b = from; b < to; ++b) {
    if (!counted(b)) continue;
    const double s = getDoubleSemitoneFromFrequency(F(copy, b), kTuning);
    // The second pass drops outliers that pulled the first mean, such as octave slips.
    if (s < s0 - kSemitonesAround || s > s0 + kSemitonesAround) continue;
    const double w = weightAt(copy, b);
    S += s * w;
    W += w;
  }
  releaseCopy(copy);
  // No block lay near the estimate. A given guess then comes back unchanged, and half the weight
  // at 220 Hz with half at 440 Hz gives their mean pitch, about 311 Hz.
  if (W == 0) return static_cast<float>(estimate);
  return static_cast<float>(getFrequencyFromDoubleSemitone(S / W, kTuning));
}

void setAmplitudeInNHarmonicsToFull(int) {}
void setAmplitudeInHarmonicsToPerc(int) {}

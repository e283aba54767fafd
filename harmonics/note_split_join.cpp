// Note splitting and joining after an analysis (see note_split_join.h).
//
// Only a note's first pitch and its harmonic group are examined; notes
// without a group and percussive ones are never split, joined or used as a
// join partner. Group block j of a note lies at its current start + j block
// durations. The note count is read afresh after every split and join: a
// split inserts the second piece right after the note, so it is visited
// next, and a join removes the partner, so the joined note is examined again.
#include "harmonics/note_split_join.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "harmonics/note_attack_tones.h"
#include "harmonics/note_cuts.h"
#include "harmonics/note_ghosts.h"
#include "harmonics/note_low_openings.h"
#include "harmonics/note_measures.h"
#include "harmonics/note_neighbours.h"
#include "harmonics/note_octaves.h"
#include "harmonics/note_onsets.h"
#include "harmonics/note_partial_openings.h"
#include "harmonics/note_roots.h"
#include "harmonics/note_sensitivity.h"
#include "harmonics/note_short_tones.h"
#include "harmonics/note_weak_roots.h"
#include "pitch/harmonic_positions.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/dialog_items.h"
#include "runtime/errors.h"
#include "runtime/progress.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/note_order.h"
#include "song/note_queries.h"
#include "song/note_removal.h"
#include "song/sample_blocks.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/note_detection.h"

namespace {

constexpr short kMsgTidyingNotes = 4071;  // progress text of the clean-up
constexpr float kTuning = 440.0f;         // Hz, the pitch comparisons' A
constexpr float kObviousJump = 0.9f;      // semitones between neighbouring blocks
constexpr float kJoinGap = 0.001f;        // s a continuing piece may start before the first note's end
// s after the first note's end a continuing piece may start: the fit loses
// a held chord tone's partials for 10-25 ms while another note starts over
// them; the gap of a repeated note's re-attack is 30 ms and more (a 35 ms
// allowance joined repeated notes).
constexpr float kJoinGapAfter = 0.025f;
constexpr double kJoinLoudness = 1.5;  // a louder start is a new attack
constexpr float kJoinSemitones = 0.9f;
constexpr float kDriftSemitones = 0.75f;       // a window this far from the reference drifted
constexpr float kDriftEdge = 0.1f;             // s left out at either end of the drift search
constexpr float kDriftLongWindow = 0.25f;      // s
constexpr float kDriftShortWindow = 0.15f;     // s
constexpr float kDriftShortestWindow = 0.05f;  // s
// A legato step to a note a semitone or a tone away that the fit followed
// as one glide: the pitch moves at kGlideLeastRate or faster every
// block for two blocks or more, up to kGlideLongest (a jump within one block
// is left to the other splits), between pitches held (within
// kGlideHeldSpread) for kGlideHeld before and kGlideHeldAfter after that
// lie kDriftSemitones or more apart. The fit's follow step moves a quarter
// of a semitone a block (5.8 ms) at most, so such a step shows as four to
// ten blocks at 25-43 semitones a second; a slide moves ten semitones a
// second or less, and a vibrato (half a semitone either way at 5.5 Hz
// reaches 17 a second only at its fastest) holds no pitch between swings.
constexpr float kGlideLeastRate = 17.0f;       // semitones a second
constexpr float kGlideLongest = 0.06f;         // s
constexpr float kGlideHeld = 0.025f;           // s held before
constexpr float kGlideHeldAfter = 0.025f;      // s held after
constexpr float kGlideHeldSpread = 0.3f;       // semitones
constexpr float kGlideNear = 0.05f;            // s either side of such a step where a note of its pitch doubles a piece
constexpr float kMinTail = 0.12f;              // s: no split this close to the end
constexpr uint32_t kMaxScanStep = 8;           // blocks between scanned blocks at most
constexpr float kLowFundamental = 150.0f;      // Hz: short attack windows are too short
constexpr float kVeryLowFundamental = 75.0f;   // Hz
constexpr float kLowWindowLimit = 0.05f;       // s
constexpr float kVeryLowWindowLimit = 0.1f;    // s
constexpr int kFirstUpperHarmonic = 3;         // the fourth harmonic
constexpr double kQuietUpperShare = 1.0 / 32;  // of the total amplitude
constexpr float kDecayWindow = 0.05f;          // s of attack always kept
constexpr double kDecayLevel = 0.25;           // of the early peak
constexpr float kReattackFallWindow = 0.12f;   // s before a dip searched for the level it fell from
constexpr float kReattackRiseWindow = 0.08f;   // s after a dip searched for the fresh rise
constexpr double kReattackFall = 1.5;          // the level fallen from over the dip
constexpr double kReattackRise = 2.0;          // the level risen to over the dip
constexpr double kReattackFloor = 1.25;        // the rise starts where the level passes this × the dip
constexpr float kReattackLeast = 0.04f;        // s: least piece on either side of a re-attack
// × the dip: the least mean level over the rise window after a rise. Fresh
// strikes of a repeated piano key held 2.0-2.7× their dip there; the level
// of a chord tone bobbing as the fit dropped a partial for a few blocks, or
// as it beat with another tone's partial, held 1.2-1.7×.
constexpr double kReattackHold = 1.75;
// A chord tone struck again while it sounds, judged where notes of other
// pitches start inside it (notes starting within kRestrikeTogether are one
// chord), on the tone's partials that no partial of those notes lies within
// kRestrikeTolerance of. From the lowest level within kRestrikeBefore before
// the onset up to kRestrikeLead after it, the level rises within
// kRestrikeAfter of the onset to kRestrikeRise × that dip and holds
// kRestrikeHold × it on average over the re-attack's rise window, having
// fallen to the dip from kReattackFall × it or more. Over the evaluation's
// rendered piano chords, tones struck again rose 1.7-2.5× and held
// 1.4-2.2×; tones held on under a new chord rose 1.4× at most and held
// 1.1×.
constexpr double kRestrikeTogether = 0.03;   // s
constexpr double kRestrikeTolerance = 0.03;  // relative
constexpr double kRestrikeLeast = 0.06;      // s: least piece on either side
constexpr double kRestrikeBefore = 0.06;     // s
constexpr double kRestrikeLead = 0.02;       // s
constexpr double kRestrikeAfter = 0.06;      // s
constexpr double kRestrikeRise = 1.6;
constexpr double kRestrikeHold = 1.4;
// The rise a re-strike needs passes the level where a re-attack's rise is
// taken to start, so that start is found before the rise's peak.
static_assert(kReattackFloor < kRestrikeRise);
constexpr double kRootShare = 0.05;          // a fundamental below this share of the strongest partial is silent
constexpr double kSoundingShare = 0.25;      // a partial from this share of the strongest one sounds
constexpr float kGhostLead = 0.03f;          // s a host sounds before its ghost starts
constexpr float kGhostWindow = 0.05f;        // s compared either side of a ghost's start
constexpr double kGhostTolerance = 0.03;     // greatest relative miss of a host's harmonic
constexpr double kGhostAttack = 1.5;         // a rise to this × the host's partial is an attack
constexpr int kGhostHighestHarmonic = 8;     // the highest harmonic of a host a ghost may sit on
constexpr float kTailLead = 0.08f;           // s a new note may start before the tail it overtakes
// s the fit may take the new note after the tail was cut: the split finds
// the rise where the new note's sound begins, while the fit settles on its
// pitch later, by up to 100 ms after a bowed or blown attack (a violin's,
// a saxophone's) or a piano's when the old note's partials linger.
constexpr float kTailLag = 0.12f;
constexpr float kSamePitchSemitones = 0.5f;  // pitches this near are one
constexpr double kTailQuieter = 2.0;         // the new note is this much louder than a tail
// s: a note of another's pitch starting this soon after it, while it sounds,
// was found from the same attack. The doubles measured started 0-60 ms
// after the note they double, while the earlier note of a repeated pair has
// ended before the next is struck.
constexpr double kDoubledOnset = 0.08;
constexpr float kShortestNote = 0.06f;       // s: a note shorter than this may be a fragment
constexpr float kFragmentGap = 0.02f;        // s between a fragment and the note it lies against
constexpr float kFragmentSemitones = 1.5f;   // a near pitch
// s a longer note sounds before a quiet piece a step from it that is only
// its pitch wavering: a grace note comes before its note and a note struck
// with another starts with it, not this far inside it.
constexpr double kWaverLead = 0.1;
// A short piece of a note's pitch heard just after the note ended, far
// under the note's attack, is the sound of its release (a string damped, a
// key let go), not a note struck again. s after the note's end such a piece
// may start: the release follows the note at once.
constexpr double kReleaseGap = 0.15;
// How much louder the note's attack is than its release (amplitude, 26 dB).
// Over the evaluation's bass and cello melodies the releases read as notes
// stood 26 to 50 dB under the note's first moments; short notes struck again
// at a near pitch stood within 11 dB of it, and a quiet note played a step
// from the last one within 23 dB.
constexpr double kReleaseQuieter = 20.0;
// s a note may fall silent, under other notes sounding over it, and go on as
// a later piece of its pitch. The held chord tones lost so came back 0.1-0.4 s
// later; allowing 0.2 s or 0.4 s scored alike, so the shorter stands.
constexpr float kCoveredGap = 0.2f;
// The later piece's opening level over the note's closing one (50 ms each)
// above which it was struck again: a tone that went on decaying while it was
// lost comes back no louder than it left.
constexpr double kCoveredLouder = 1.0;
// A later piece that opens louder, or after a longer gap, is joined only
// where the wave at the tone's partials shows it held through the gap.
// s: the least gap so judged; a repeated note's re-attack leaves 30 ms.
constexpr double kHeldLeastGap = 0.05;
// s: the longest gap so judged; held chord tones the fit lost came back up
// to 0.4 s later.
constexpr float kHeldGap = 0.4f;
// The level after the gap over the lowest before and in it above which the
// tone was struck again. Over the evaluation's rendered pieces held chord
// tones rose 0.6-1.7 times (one 3.3, left apart), notes struck again 2.6
// times and more.
constexpr double kHeldRise = 2.0;
constexpr double kHeldPeriods = 4.0;      // the level window spans at least this many periods
constexpr int kHeldHighestHarmonic = 10;  // a note up to this harmonic of the tone may be a partial of it

struct AttackWindow {
  float halfWidth;   // s
  double threshold;  // late over early loudness
};
constexpr std::array<AttackWindow, 4> kAttackWindows = {{{0.3f, 2.5}, {0.15f, 3.0}, {0.08f, 3.0}, {0.05f, 6.0}}};
constexpr int kUpperPassWindows = 2;      // the upper-harmonic pass tries the first two
constexpr double kUpperPassFactor = 2.0;  // with doubled thresholds

TunewrightTrack& track() { return TQCurrentTrack(); }

HarmonicGroup* groupOf(const NotesFound& n) { return n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr; }

// A note the passes may split, join or join onto.
HarmonicGroup* workableGroup(const NotesFound& n) {
  HarmonicGroup* g = groupOf(n);
  return g && !(g->flags & kTQGroupPercussive) ? g : nullptr;
}

double blockDuration() { return track().sampleBlockDuration; }

// Block counts of a length in seconds: rounded, rounded with a minimum of
// one, and truncated.
int32_t r(float seconds) { return static_cast<int32_t>(static_cast<double>(seconds) / blockDuration() + 0.5); }
int32_t r1(float seconds) { return std::max(1, r(seconds)); }
uint32_t t(float seconds) {
  const double v = static_cast<double>(seconds) / blockDuration();
  return static_cast<uint32_t>(std::clamp(v, 0.0, 4294967295.0));
}

float semitone(double f) { return getFloatSemitoneFromFrequency(static_cast<float>(f), kTuning); }
double F(const HarmonicGroup* g, int32_t b) { return harmonicBlockFreq(g, 0, b); }
double A(const HarmonicGroup* g, int32_t b) { return harmonicBlockTotalAmp(g, b, 0); }

bool splitAtBlock(uint32_t i, int32_t block, TQNotePitchMeasure& pitchMeasure) {
  const NotesFound& n = track().notes[i];
  const float time = static_cast<float>(n.harmonicStartTime + block * blockDuration());
  return TQSplitNoteAtTimes(i, {time}, pitchMeasure) >= 0;
}

void resort() { ensureTQNotesInChronologicalOrder(-1, {.assignChords = true}); }

// Runs a function on the interface thread: at once when this is it.
void onInterfaceThread(void (*fn)()) {
  if (InSafeThreadForGUI())
    fn();
  else
    tb::RunOnMainThread(fn);
}

// ---- Pitch drift ----

// Amplitude-weighted mean fundamental over the blocks from, from + step,
// ... below `to`; false when they carry no amplitude.
bool weightedFrequency(const HarmonicGroup* g, int32_t from, int32_t to, int32_t step, double* f) {
  double amplitude = 0, weighted = 0;
  for (int32_t b = from; b < to; b += step) {
    const double a = A(g, b);
    amplitude += a;
    weighted += a * F(g, b);
  }
  if (amplitude == 0) return false;
  *f = weighted / amplitude;
  return true;
}

// Semitone of the fundamental at block b; NaN when the block has none.
float pitchAt(const HarmonicGroup* g, int32_t b) {
  const double f = F(g, b);
  return f > 0 ? semitone(f) : std::nanf("");
}

// Whether the pitches of blocks from .. to-1 all lie within
// kGlideHeldSpread of one another; their mean into *mean.
bool heldPitch(const HarmonicGroup* g, int32_t from, int32_t to, float* mean) {
  float lo = 0, hi = 0, sum = 0;
  for (int32_t b = from; b < to; ++b) {
    const float p = pitchAt(g, b);
    if (std::isnan(p)) return false;
    lo = b == from ? p : std::min(lo, p);
    hi = b == from ? p : std::max(hi, p);
    sum += p;
  }
  *mean = sum / static_cast<float>(to - from);
  return to > from && hi - lo <= kGlideHeldSpread;
}

// The group of note j when j is a note other than i whose group can be
// read (not percussive, a block at least); null otherwise.
const HarmonicGroup* otherReadableGroup(uint32_t i, uint32_t j) {
  const HarmonicGroup* h = workableGroup(track().notes[j]);
  return j != i && h && h->endBlock > h->startBlock ? h : nullptr;
}

// The pitch (semitones) of a group's median fundamental over all its blocks.
float medianPitch(const HarmonicGroup* g) { return semitone(TQMedianFundamental(g, g->startBlock, g->endBlock)); }

// Whether a note other than i whose median pitch lies within
// kSamePitchSemitones of `pitch` sounds at some time in [from, to) (s).
bool pitchSoundsElsewhere(uint32_t i, float pitch, double from, double to) {
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    if (m.harmonicStartTime >= to || m.harmonicEndTime <= from) continue;
    if (std::fabs(medianPitch(h) - pitch) < kSamePitchSemitones)
      return true;
  }
  return false;
}

// The block in the middle of the first legato step in note i that the fit
// followed as a glide (see kGlideLeastRate); -1 when none. A step where a
// note of the pitch on either side already sounds over that side is left
// alone: the piece split off would only double that note (the tail of the
// note before, or the next note, which the fit also found on its own) near
// the step.
int32_t glidedStep(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = groupOf(n);
  const int32_t held = r1(kGlideHeld), heldAfter = r1(kGlideHeldAfter), longest = r1(kGlideLongest);
  const float least = static_cast<float>(kGlideLeastRate * blockDuration());  // semitones a block
  for (int32_t b = g->startBlock + held; b + 1 < g->endBlock - held; ++b) {
    const float p0 = pitchAt(g, b), p1 = pitchAt(g, b + 1);
    if (std::isnan(p0) || std::isnan(p1) || !(std::fabs(p1 - p0) >= least)) continue;
    const float direction = p1 > p0 ? 1.0f : -1.0f;
    int32_t k = b + 1;  // the run's last block
    while (k + 1 < g->endBlock && k - b < longest && (pitchAt(g, k + 1) - pitchAt(g, k)) * direction >= least) ++k;
    float before = 0, after = 0;
    if (k - b >= 2 && k - b <= longest && k + heldAfter <= g->endBlock && heldPitch(g, b - held, b + 1, &before) &&
        heldPitch(g, k, k + heldAfter, &after) && (after - before) * direction >= kDriftSemitones) {
      const int32_t middle = (b + k + 1) / 2;
      const double at = n.harmonicStartTime + (middle - g->startBlock) * blockDuration();
      if (!pitchSoundsElsewhere(i, before, at - kGlideNear, at) && !pitchSoundsElsewhere(i, after, at, at + kGlideNear))
        return middle;
    }
    b = k - 1;  // the run's blocks start no other run
  }
  return -1;
}

// Looks for a legato step in note i that the fit followed as a glide, and
// splits it in the middle of the step; else looks for the pitch drifting
// away from its opening and splits it at the sharpest step near where the
// drift shows (its reference window, 0.1 s into the note, straddles a step
// within a short note's opening). True when split.
bool splitAtDrift(uint32_t i, int32_t step, int32_t m, TQNotePitchMeasure& pitchMeasure) {
  const HarmonicGroup* g = groupOf(track().notes[i]);
  const int32_t L = g->endBlock - g->startBlock;
  if (L < 1) return false;
  const int32_t glide = glidedStep(i);
  if (glide > g->startBlock && splitAtBlock(i, glide, pitchMeasure)) return true;
  const int32_t e = static_cast<int32_t>(std::min<uint32_t>(t(kDriftEdge), static_cast<uint32_t>(L) / 4));
  const int32_t lo = g->startBlock + e, hi = g->endBlock - e;
  if (lo >= hi) return false;
  const int32_t W = std::max(std::min(L / 3, r1(kDriftLongWindow)), r1(kDriftShortestWindow));
  int32_t w = std::min(W, r1(kDriftShortWindow));
  const double finest = track().hiresBinSpacing;
  for (;;) {
    double reference = 0;
    if (weightedFrequency(g, lo, std::min(lo + w, hi), step, &reference)) {
      const float referencePitch = semitone(reference);
      float best = 0;
      int32_t c = -1;
      for (int32_t p = lo + w; p < hi - std::max(m, w); p += step) {
        double f = 0;
        if (!weightedFrequency(g, p, std::min(g->endBlock, p + w), step, &f)) continue;
        const float dist = std::fabs(referencePitch - semitone(f));
        if (dist > best && dist > kDriftSemitones) {
          c = p - 1;
          break;
        }
        if (dist > best && std::fabs(reference - f) > finest) best = dist;
      }
      if (c >= 0) {
        int32_t at = c;
        double largest = 0;
        for (int32_t b = std::max(g->startBlock, c - w); b < std::min(g->endBlock, c + w) - 1; b += step) {
          const double fa = F(g, b), fb = F(g, b + 1);
          if (fa < 0 || fb < 0) continue;
          if (std::fabs(fa - fb) > largest) {
            largest = std::fabs(fa - fb);
            at = b;
          }
        }
        if (at >= g->startBlock && at < g->endBlock && splitAtBlock(i, at, pitchMeasure)) return true;
      }
    }
    if (w >= W) return false;
    w = W;
  }
}

// ---- Rising attacks ----

// Per-block loudness of a group, from its first block: the total amplitude
// and the amplitude from the fourth harmonic up.
struct Loudness {
  std::vector<double> total, upper;
};

Loudness loudnessOf(const HarmonicGroup* g) {
  Loudness l;
  const int32_t L = std::max(0, g->endBlock - g->startBlock);
  l.total.resize(static_cast<size_t>(L));
  l.upper.resize(static_cast<size_t>(L));
  for (int32_t k = 0; k < L; ++k) {
    const int32_t b = g->startBlock + k;
    l.total[k] = A(g, b);
    double u = 0;
    for (int h = kFirstUpperHarmonic; h < g->nHarmonics; ++h) u += harmonicBlockAmp(g, h, b, 0);
    l.upper[k] = u;
  }
  return l;
}

// One attack sub-pass over note i: true when the note was split.
bool splitAtAttack(uint32_t i, int32_t step, int32_t m, bool upper, TQNotePitchMeasure& pitchMeasure) {
  const HarmonicGroup* g = groupOf(track().notes[i]);
  const Loudness loud = loudnessOf(g);
  const int32_t first = g->startBlock, end = g->endBlock;
  const double d = blockDuration();
  const int windows = upper ? kUpperPassWindows : static_cast<int>(kAttackWindows.size());
  for (int32_t b = first; b < end; b += step) {
    const double f = F(g, b);
    for (int w = 0; w < windows; ++w) {
      const int32_t H = r(kAttackWindows[w].halfWidth);
      if (f < kLowFundamental && !(H > kLowWindowLimit / d + 0.5)) continue;
      if (f < kVeryLowFundamental && !(H > kVeryLowWindowLimit / d + 0.5)) continue;
      const int32_t M = std::max(m, 2 * H);
      double best = 0;
      int32_t position = -1;
      for (int32_t p = b + M; p < end - M; p += step) {
        double early = 0, late = 0, total = 0;
        for (int32_t c = std::max(first, p - H); c < std::min(end, p + H); c += step) {
          const double v = upper ? loud.upper[c - first] : loud.total[c - first];
          if (upper) total += loud.total[c - first];
          (c < p ? early : late) += v;
        }
        if (upper && early < total * kQuietUpperShare && late < total * kQuietUpperShare) continue;
        const double ratio = std::max(early, late) / std::max(1.0, std::min(early, late));
        if (late > early && ratio > best) {
          best = ratio;
          position = p - 1;
        }
      }
      const double threshold = kAttackWindows[w].threshold * (upper ? kUpperPassFactor : 1.0);
      if (best > threshold && position >= first && position < end && splitAtBlock(i, position, pitchMeasure)) return true;
    }
  }
  return false;
}

// ---- Re-attacks ----

// Looks for the pitch of note i struck again while it sounds: the level
// falls to a dip and rises afresh to well above it within a short while, as
// a repeated piano key or a tongued wind note does. The attack windows above
// miss these, for the fall before the dip brings their early window close
// to the late one. Splits where the rise leaves the dip; true when split.
bool splitAtReattack(uint32_t i, TQNotePitchMeasure& pitchMeasure) {
  const HarmonicGroup* g = groupOf(track().notes[i]);
  const int32_t L = std::max(0, g->endBlock - g->startBlock);
  std::vector<double> level(static_cast<size_t>(L));
  for (int32_t k = 0; k < L; ++k) level[k] = A(g, g->startBlock + k);
  const int32_t fallWindow = r1(kReattackFallWindow), riseWindow = r1(kReattackRiseWindow);
  const int32_t least = r1(kReattackLeast);
  for (int32_t k = std::max(1, least - 1); k + 1 < L - least; ++k) {
    const double dip = level[k];
    if (!(dip <= level[k - 1] && dip < level[k + 1])) continue;
    const double fell = *std::max_element(level.begin() + std::max(0, k - fallWindow), level.begin() + k);
    const double rose = *std::max_element(level.begin() + k + 1, level.begin() + std::min(L, k + 1 + riseWindow));
    if (fell < kReattackFall * dip || rose < kReattackRise * dip || rose <= 0) continue;
    int32_t s = k + 1;
    while (s < L && level[s] <= kReattackFloor * dip) ++s;
    if (s < least || L - s < least) continue;
    // A fresh stroke holds its level; a partial that the fit drops from the
    // group for a few blocks, or one beating with a partial of another
    // sounding note, bobs back down towards the dip within a few blocks.
    const int32_t held = std::min(L, s + riseWindow);
    if (std::accumulate(level.begin() + s, level.begin() + held, 0.0) < kReattackHold * dip * (held - s)) continue;
    if (splitAtBlock(i, g->startBlock + s, pitchMeasure)) return true;
  }
  return false;
}

// ---- Notes that are not notes ----

// The mean amplitude of harmonic h (0: the fundamental) over a group.
double meanHarmonicAmp(const HarmonicGroup* g, int h) {
  const int32_t L = g->endBlock - g->startBlock;
  if (L <= 0 || h >= g->nHarmonics) return 0;
  double sum = 0;
  for (int32_t b = g->startBlock; b < g->endBlock; ++b) sum += harmonicBlockAmp(g, h, b, 0);
  return sum / L;
}

// Group block of a time in a note, clamped to its group.
int32_t blockAt(const NotesFound& n, const HarmonicGroup* g, double time) {
  const auto b = static_cast<int32_t>(std::floor((time - n.harmonicStartTime) / blockDuration()));
  return std::clamp(b, g->startBlock, g->endBlock - 1);
}

// Mean of a group's harmonic h (-1: all of them) over the blocks at times
// [from, to) of its note; 0 outside it.
// The group blocks [first, end) of a note at times [from, to), within its
// group (empty when the times lie outside it).
std::pair<int32_t, int32_t> blocksIn(const NotesFound& n, const HarmonicGroup* g, double from, double to) {
  const double d = blockDuration();
  const auto first = static_cast<int32_t>(std::ceil((from - n.harmonicStartTime) / d - 1e-6));
  const auto end = static_cast<int32_t>(std::ceil((to - n.harmonicStartTime) / d - 1e-6));
  return {std::max(first, g->startBlock), std::min(end, g->endBlock)};
}

double meanLevel(const NotesFound& n, const HarmonicGroup* g, int h, double from, double to) {
  const auto [first, end] = blocksIn(n, g, from, to);
  double sum = 0;
  int32_t count = 0;
  for (int32_t b = first; b < end; ++b, ++count) sum += h < 0 ? A(g, b) : harmonicBlockAmp(g, h, b, 0);
  return count ? sum / count : 0;
}

// Note i's group has no energy of its own at its fundamental and its lowest
// sounding partial lies an octave or more above: a root the fit implied
// under the partials of other notes (a chord's common subharmonic).
bool impliedRoot(uint32_t i) {
  const HarmonicGroup* g = workableGroup(track().notes[i]);
  if (!g || g->endBlock <= g->startBlock) return false;
  double strongest = 0;
  for (int h = 0; h < g->nHarmonics; ++h) strongest = std::max(strongest, meanHarmonicAmp(g, h));
  if (strongest <= 0) return false;
  if (meanHarmonicAmp(g, 0) >= kRootShare * strongest) return false;
  return g->nHarmonics > 1 && meanHarmonicAmp(g, 1) < kSoundingShare * strongest;
}

// The median fundamental of a group over the blocks at times [from, to) of
// its note (its first block when none lies there): a single block, above
// all a group's first, is often caught between two pitches while the fit
// settles, and would put the group on no harmonic of anything.
double medianFundamental(const NotesFound& n, const HarmonicGroup* g, double from, double to) {
  const auto [first, end] = blocksIn(n, g, from, to);
  const double f = TQMedianFundamental(g, first, end);
  return f > 0 ? f : F(g, blockAt(n, g, from));
}

// ---- Chord tones struck again ----

// The distinct times (s) in (from, to) where notes of a pitch other than
// note i's start; starts within kRestrikeTogether of an earlier one are
// one chord's and not repeated.
std::vector<double> onsetsInside(uint32_t i, double from, double to) {
  const HarmonicGroup* g = groupOf(track().notes[i]);
  const float pitch = medianPitch(g);
  std::vector<double> onsets;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    const double s = m.harmonicStartTime;
    if (s <= from || s >= to) continue;
    if (std::fabs(medianPitch(h) - pitch) < kSamePitchSemitones)
      continue;
    onsets.push_back(s);
  }
  std::sort(onsets.begin(), onsets.end());
  std::vector<double> distinct;
  for (double s : onsets)
    if (distinct.empty() || s - distinct.back() > kRestrikeTogether) distinct.push_back(s);
  return distinct;
}

// The opening fundamentals (Hz) of the notes other than i that start within
// kRestrikeTogether of `onset`.
std::vector<double> startingFundamentals(uint32_t i, double onset) {
  std::vector<double> found;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* o = otherReadableGroup(i, j);
    if (!o) continue;
    const NotesFound& m = track().notes[j];
    if (std::fabs(m.harmonicStartTime - onset) > kRestrikeTogether) continue;
    const double f = medianFundamental(m, o, m.harmonicStartTime, m.harmonicStartTime + kGhostWindow);
    if (f > 0) found.push_back(f);
  }
  return found;
}

// Whether a partial at `partial` Hz lies near a harmonic of one of `others`.
bool nearPartialOf(double partial, const std::vector<double>& others) {
  return std::any_of(others.begin(), others.end(), [&](double other) {
    const double k = std::round(partial / other);
    return k >= 1 && std::fabs(partial / (k * other) - 1.0) <= kRestrikeTolerance;
  });
}

// Looks for note i struck again where a chord starts inside it: the new
// notes' start and the tone's own partials, those they do not explain,
// rise afresh out of a dip after having decayed, as a piano, guitar or
// string chord repeating one of its tones does. A tone held on under the
// new chord keeps decaying there; the partial of a new note lying on one
// of its harmonics rises with that note, and is left out. Splits where the
// rise leaves the dip; true when split.
bool splitAtRestrike(uint32_t i, TQNotePitchMeasure& pitchMeasure) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = groupOf(n);
  const int32_t first = g->startBlock;
  for (double s : onsetsInside(i, n.harmonicStartTime + kRestrikeLeast, n.harmonicEndTime - kRestrikeLeast)) {
    const double f = medianFundamental(n, g, s - kRestrikeBefore, s);
    const auto [d0, d1] = blocksIn(n, g, s - kRestrikeBefore, s + kRestrikeLead);
    const int32_t end = blocksIn(n, g, s, s + kRestrikeAfter).second;
    if (f <= 0 || d1 <= d0 || end <= d1) continue;
    // The level of the partials the new notes leave free, up to the end of
    // the rise window after the onset's window.
    const std::vector<double> others = startingFundamentals(i, s);
    const int32_t last = std::min(g->endBlock, end + r1(kReattackRiseWindow));
    std::vector<double> level(static_cast<size_t>(last - first), 0.0);
    for (int h = 0; h < g->nHarmonics; ++h) {
      if (nearPartialOf((h + 1) * f, others)) continue;
      for (int32_t b = first; b < last; ++b) level[b - first] += harmonicBlockAmp(g, h, b, 0);
    }
    auto at = [&](int32_t b) { return level[b - first]; };
    int32_t dip = d0;
    for (int32_t b = d0; b < d1; ++b)
      if (at(b) < at(dip)) dip = b;
    const double low = at(dip);
    double high = 0, earlier = 0;
    for (int32_t b = dip + 1; b < end; ++b) high = std::max(high, at(b));
    for (int32_t b = first; b < dip; ++b) earlier = std::max(earlier, at(b));
    if (low <= 0 || high < kRestrikeRise * low || earlier < kReattackFall * low) continue;
    int32_t rise = dip + 1;
    while (at(rise) <= kReattackFloor * low) ++rise;  // ends, for the level reaches `high` before `end`
    const int32_t held = std::min(last, rise + r1(kReattackRiseWindow));
    double sum = 0;
    for (int32_t b = rise; b < held; ++b) sum += at(b);
    if (sum < kRestrikeHold * low * (held - rise)) continue;
    if (splitAtBlock(i, rise, pitchMeasure)) return true;
  }
  return false;
}

// Note i starts while a louder note sounds whose harmonic it sits on (the
// same pitch, an octave or another multiple above) and brings no attack of
// its own: the energy at its pitch does not rise as it starts beyond what
// that harmonic of the louder note carried just before. Such a group is a
// partial of the louder note that the fit split off.
bool ghostOfLouderNote(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = workableGroup(n);
  if (!g || g->endBlock <= g->startBlock) return false;
  const double start = n.harmonicStartTime, w = kGhostWindow;
  const double f = medianFundamental(n, g, start, start + w);
  if (f <= 0) return false;
  const double own = meanLevel(n, g, -1, start, start + w);
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    if (m.harmonicStartTime > start - kGhostLead || m.harmonicEndTime <= start + w) continue;
    const double host = medianFundamental(m, h, start, start + w);
    if (host <= 0) continue;
    const int k = static_cast<int>(std::lround(f / host));
    if (k < 1 || k > std::min<int>(kGhostHighestHarmonic, h->nHarmonics)) continue;
    if (std::fabs(f / (k * host) - 1.0) > kGhostTolerance) continue;
    if (meanLevel(m, h, -1, start, start + w) < own) continue;  // not the louder
    const double before = meanLevel(m, h, k - 1, start - w, start);
    if (own <= kGhostAttack * before) return true;
  }
  return false;
}

// Note i is shorter than a musical minimum and lies inside a longer note,
// or against one of a near pitch: a fragment of that note's sound.
bool fragmentOfLongerNote(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = workableGroup(n);
  const float length = n.harmonicEndTime - n.harmonicStartTime;
  if (!g || length >= kShortestNote || g->endBlock <= g->startBlock) return false;
  const float pitch = semitone(F(g, g->startBlock));
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    if (m.harmonicEndTime - m.harmonicStartTime <= length) continue;
    if (m.harmonicStartTime > n.harmonicEndTime + kFragmentGap ||
        m.harmonicEndTime < n.harmonicStartTime - kFragmentGap)
      continue;
    if (m.harmonicStartTime <= n.harmonicStartTime && n.harmonicEndTime <= m.harmonicEndTime + kFragmentGap)
      return true;
    const float other =
        semitone(F(h, blockAt(m, h, std::clamp(n.harmonicStartTime, m.harmonicStartTime, m.harmonicEndTime))));
    if (std::fabs(other - pitch) <= kFragmentSemitones) return true;
  }
  return false;
}

// Note i, shorter than kMinTail, lies a step from a longer note that began
// at least kWaverLead before it and sounds as it starts (or ended within
// kFragmentGap before), and is kTailQuieter times quieter than that note
// was just before: the note's pitch sagging as it dies away or swinging in
// its vibrato, which the fit read as a note of its own (a cello's or
// bass's release, a violin's wide vibrato). A step played after a held
// note opens about as loud as the note it leaves.
bool waverOfLouderNote(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = workableGroup(n);
  const double start = n.harmonicStartTime, length = n.harmonicEndTime - start, w = kGhostWindow;
  if (!g || length >= kMinTail || g->endBlock <= g->startBlock) return false;
  const float pitch = medianPitch(g);
  const double own = meanLevel(n, g, -1, start, start + w);
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    if (m.harmonicStartTime > start - kWaverLead || m.harmonicEndTime < start - kFragmentGap) continue;
    if (m.harmonicEndTime - m.harmonicStartTime <= length) continue;
    const double until = std::min<double>(start, m.harmonicEndTime);
    const float step = std::fabs(semitone(medianFundamental(m, h, until - w, until)) - pitch);
    if (step < kSamePitchSemitones || step > kFragmentSemitones) continue;
    if (meanLevel(m, h, -1, until - w, until) > kTailQuieter * own) return true;
  }
  return false;
}

// A note at `pitch` (semitones, or a step from it) starts while note i
// sounds or up to kReleaseGap after it: i is that note's first moments
// (a re-bowed string opens faintly), not the release of the note before.
bool opensNoteOfItsPitch(uint32_t i, float pitch) {
  const NotesFound& n = track().notes[i];
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    if (m.harmonicStartTime <= n.harmonicStartTime || m.harmonicStartTime > n.harmonicEndTime + kReleaseGap) continue;
    const double from = m.harmonicStartTime;
    if (std::fabs(semitone(medianFundamental(m, h, from, from + kGhostWindow)) - pitch) <= kFragmentSemitones)
      return true;
  }
  return false;
}

// Note i, shorter than kMinTail, starts as a longer note at its pitch (or a
// step from it) ends, or up to kReleaseGap after, and is kReleaseQuieter
// times quieter than that note's attack, and opens no note of its pitch:
// the sound of the note's release, which the fit read as the note struck
// again. A note struck again, however short, opens with an attack of its
// own near the last one's, or goes on as the note it opens.
bool releaseOfNote(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const double start = n.harmonicStartTime, length = n.harmonicEndTime - start, w = kGhostWindow;
  const HarmonicGroup* g = length < kMinTail ? workableGroup(n) : nullptr;
  if (!g || g->endBlock <= g->startBlock) return false;
  const float pitch = medianPitch(g);
  const double own = meanLevel(n, g, -1, start, n.harmonicEndTime);
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    if (m.harmonicEndTime - m.harmonicStartTime <= length || m.harmonicStartTime >= start) continue;
    if (m.harmonicEndTime > start + kFragmentGap || m.harmonicEndTime < start - kReleaseGap) continue;
    const double end = m.harmonicEndTime;
    if (std::fabs(semitone(medianFundamental(m, h, end - w, end)) - pitch) > kFragmentSemitones) continue;
    const double attack = meanLevel(m, h, -1, m.harmonicStartTime, m.harmonicStartTime + w);
    if (attack > kReleaseQuieter * own) return !opensNoteOfItsPitch(i, pitch);
  }
  return false;
}

// The note that fragment i opens: a longer note of the fragment's pitch
// starting inside it or just after it, so that the fragment is that note's
// first moments (its rise, parted from it while the fit settled); -1 when
// none. Such a fragment is joined to the note, which keeps its start, rather
// than removed, which would leave the note starting late.
int64_t noteOpenedByFragment(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = workableGroup(n);
  const float length = n.harmonicEndTime - n.harmonicStartTime;
  const float pitch = semitone(medianFundamental(n, g, n.harmonicStartTime, n.harmonicEndTime));
  for (uint32_t j = i + 1; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    if (m.harmonicStartTime > n.harmonicEndTime + kFragmentGap) break;  // the notes are in start order
    const HarmonicGroup* h = workableGroup(m);
    if (!h || h->endBlock <= h->startBlock || m.harmonicEndTime - m.harmonicStartTime <= length) continue;
    if (m.harmonicStartTime <= n.harmonicStartTime) continue;
    const float other = semitone(medianFundamental(m, h, m.harmonicStartTime, m.harmonicStartTime + kGhostWindow));
    if (std::fabs(other - pitch) < kSamePitchSemitones) return j;
  }
  return -1;
}

// Note i was cut off a note that it continues (it starts where that note
// ends, at the pitch it closes on or a step from it) just as a note of
// another pitch began, or one that the fit took within kTailLag after it,
// and it is quieter than that new note and ends while it sounds:
// the sound of the old note dying away under the new one (or gliding
// towards it as the new one's partials came in), which the splits parted
// there.
bool tailUnderNewNote(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = workableGroup(n);
  if (!g || g->endBlock <= g->startBlock) return false;
  const double start = n.harmonicStartTime, w = kGhostWindow, d = blockDuration();
  // Pitches are read as medians: the first block of a piece cut at a new
  // note's onset is often caught between the two pitches, and so is the
  // first block of the old note.
  const float pitch = medianPitch(g);
  const double own = meanLevel(n, g, -1, start, start + w);
  bool continues = false;
  double newer = 0;
  for (uint32_t j = 0; j < track().nNotes; ++j) {
    const HarmonicGroup* h = otherReadableGroup(i, j);
    if (!h) continue;
    const NotesFound& m = track().notes[j];
    if (m.harmonicStartTime < start && std::fabs(m.harmonicEndTime - start) < d) {
      // The note the tail may continue, at the pitch it closes on, or one
      // it glided from by a step (a string's or voice's pitch sagging as
      // it dies away).
      const double end = m.harmonicEndTime;
      if (std::fabs(semitone(medianFundamental(m, h, end - w, end)) - pitch) <= kFragmentSemitones) continues = true;
      continue;
    }
    if (std::fabs(medianPitch(h) - pitch) < kSamePitchSemitones) continue;
    if (m.harmonicStartTime < start - kTailLead || m.harmonicStartTime > start + kTailLag) continue;
    // A tail dies away under the new note; a piece that sounds on after the
    // new note has ended is the old pitch taken up again.
    if (m.harmonicEndTime < n.harmonicEndTime) continue;
    // The new note's level over its first moments from where the tail
    // starts, or from its own start when the fit took it later.
    const double from = std::max<double>(start, m.harmonicStartTime);
    newer = std::max(newer, meanLevel(m, h, -1, from, from + w));
  }
  return continues && newer > kTailQuieter * own;
}

// Some note other than i and j sounds over the whole of [from, to].
bool soundedOver(uint32_t i, uint32_t j, double from, double to) {
  for (uint32_t k = 0; k < track().nNotes; ++k) {
    const NotesFound& m = track().notes[k];
    if (k != i && k != j && workableGroup(m) && m.harmonicStartTime <= from && m.harmonicEndTime >= to) return true;
  }
  return false;
}

// The later piece of note i's pitch that may continue it after the fit lost
// it for a moment while other notes sounded over it (a held chord tone under
// a melody or under the chord's other tones): it starts from just before
// i's end up to kCoveredGap after and some other note sounds over the whole
// gap; `louder` tells that it opens louder than i closed. piece is -1 when
// there is none. In a gap with nothing else sounding the tone itself had
// stopped.
struct CoveredPiece {
  int64_t piece = -1;
  bool louder = false;
};

CoveredPiece coveredPiece(uint32_t i, float longestGap) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = workableGroup(n);
  if (!g || g->endBlock <= g->startBlock) return {};
  const double end = n.harmonicEndTime, w = kGhostWindow;
  const float pitch = semitone(medianFundamental(n, g, end - w, end));
  const double closing = meanLevel(n, g, -1, end - w, end);
  for (uint32_t j = i + 1; j < track().nNotes; ++j) {
    const NotesFound& m = track().notes[j];
    if (m.harmonicStartTime > end + longestGap) break;  // the notes are in start order
    const HarmonicGroup* h = workableGroup(m);
    if (!h || h->endBlock <= h->startBlock || m.harmonicStartTime < end - kJoinGap) continue;
    const double start = m.harmonicStartTime;
    if (std::fabs(semitone(medianFundamental(m, h, start, start + w)) - pitch) >= kSamePitchSemitones) continue;
    if (!soundedOver(i, j, end, start)) return {};
    return {j, meanLevel(m, h, -1, start, start + w) > kCoveredLouder * closing};
  }
  return {};
}

// The covered piece of note i's pitch that opens no louder than i closed:
// a piece that opens louder was struck again, unless the wave shows the
// tone held through the gap (TQJoinCoveredNotePieces). -1 when there is none.
int64_t coveredContinuation(uint32_t i) {
  const CoveredPiece c = coveredPiece(i, kCoveredGap);
  return c.louder ? -1 : c.piece;
}

// A note and a later piece of its pitch after a gap the fit may have lost
// the tone in, with where to measure the wave.
struct GapCandidate {
  const HarmonicGroup* note;
  const HarmonicGroup* piece;
  double fundamental;              // Hz
  int64_t end, start;              // samples: the note's end, the piece's start
  std::vector<double> neighbours;  // Hz: the other notes sounding about the gap
  bool held = false;
};

// A note of pitch f (Hz) on its own pitch (0) or sitting on one of its
// harmonics 2 to kHeldHighestHarmonic (the harmonic); -1 when neither.
int harmonicOf(double f, double other) {
  if (f <= 0 || other <= 0) return -1;
  if (std::fabs(semitone(other) - semitone(f)) < kSamePitchSemitones) return 0;
  const int k = static_cast<int>(std::lround(other / f));
  return k >= 2 && k <= kHeldHighestHarmonic && std::fabs(other / (k * f) - 1.0) <= kGhostTolerance ? k : -1;
}

double wholeFundamental(const NotesFound& n) {
  return medianFundamental(n, workableGroup(n), n.harmonicStartTime, n.harmonicEndTime);
}

// Under the notes' lock: each note with a later piece of its pitch that
// the covered join left apart because it opens louder, or because the gap
// is longer than kCoveredGap (up to kHeldGap), where the gap is at least
// kHeldLeastGap; both are of one pitch over their whole length, no other
// note of that pitch sounds about the gap, and a note of another pitch,
// not one of its harmonics (a partial the fit split off), sounds over the
// whole gap.
std::vector<GapCandidate> gapCandidates() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  std::vector<GapCandidate> found;
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const CoveredPiece c = coveredPiece(i, kHeldGap);
    if (c.piece < 0) continue;
    const auto j = static_cast<uint32_t>(c.piece);
    const NotesFound& n = track().notes[i];
    const NotesFound& m = track().notes[j];
    const double end = n.harmonicEndTime, start = m.harmonicStartTime;
    if (start - end < kHeldLeastGap || (!c.louder && start - end <= kCoveredGap)) continue;
    const double f = wholeFundamental(n);
    if (harmonicOf(f, wholeFundamental(m)) != 0) continue;
    GapCandidate candidate{workableGroup(n),        workableGroup(m),          f,
                           TQWorkWaveSampleAt(end), TQWorkWaveSampleAt(start), {}};
    bool covered = false, samePitch = false;
    for (uint32_t k = 0; k < track().nNotes; ++k) {
      const NotesFound& o = track().notes[k];
      if (k == i || k == j || !workableGroup(o) || o.harmonicStartTime > start + kGhostWindow ||
          o.harmonicEndTime < end - kGhostWindow)
        continue;
      const double other = wholeFundamental(o);
      const int harmonic = harmonicOf(f, other);
      if (harmonic == 0) samePitch = true;
      if (harmonic < 0 && o.harmonicStartTime <= end && o.harmonicEndTime >= start) covered = true;
      if (harmonic != 0 && other > 0) candidate.neighbours.push_back(other);
    }
    if (covered && !samePitch) found.push_back(std::move(candidate));
  }
  return found;
}

// A note doubling an earlier one: a note of its pitch, found from the same
// attack (starting at most kDoubledOnset before it) and still sounding when
// it starts. Of two found from the same moment the longer is the note. The
// fit at times follows one tone as two groups, and the clean-up's splits and
// back-dating can leave two pieces of one tone starting together; a score
// would show the note twice.
bool doubledReading(uint32_t i) {
  const NotesFound& n = track().notes[i];
  const HarmonicGroup* g = workableGroup(n);
  if (!g || g->endBlock <= g->startBlock) return false;
  const float pitch = semitone(wholeFundamental(n));
  const double start = n.harmonicStartTime, length = n.harmonicEndTime - start;
  for (uint32_t k = 0; k < track().nNotes; ++k) {
    const NotesFound& m = track().notes[k];
    if (k == i || !workableGroup(m) || m.harmonicStartTime > start || m.harmonicStartTime < start - kDoubledOnset ||
        m.harmonicEndTime <= start)
      continue;
    const double other = m.harmonicEndTime - m.harmonicStartTime;
    const bool earlierOrLonger = m.harmonicStartTime < start || other > length || (other == length && k < i);
    if (earlierOrLonger && std::fabs(semitone(wholeFundamental(m)) - pitch) < kSamePitchSemitones) return true;
  }
  return false;
}

// Reads the wave about each candidate's gap and tells whether the tone held.
void measureGaps(std::vector<GapCandidate>& list) {
  const auto rate = TQWorkWaveRate();
  if (rate == 0) return;
  for (GapCandidate& c : list) {
    const auto window = static_cast<uint32_t>(std::max<double>(kGhostWindow, kHeldPeriods / c.fundamental) * rate);
    const int64_t first = std::max<int64_t>(0, c.end - window - 1);
    const std::vector<float> wave = TQReadWorkWave(first, c.start + window + 1);
    if (wave.empty()) continue;
    const double rise =
        TQLevelRiseOverGap(wave, rate, c.fundamental, c.end - first, c.start - first, window, c.neighbours);
    c.held = rise >= 0 && rise <= kHeldRise;
  }
}

// Where a note found to be none belongs to another note: the note it is
// joined to (-1 when none), and the measure of the joined note's pitch.
struct JoinOnto {
  int64_t (*note)(uint32_t);
  TQNotePitchMeasure& pitchMeasure;
};

// Deletes each note of the current track that `notANote` picks, in one
// pass under the lock, its partials going to the notes sounding with it
// when `group` is TQRemovedGroup::Redistributed; where `join` names a note
// the one found belongs to, it is joined to that note instead.
void removeNotes(bool (*notANote)(uint32_t), TQRemovedGroup group, const JoinOnto* join = nullptr) {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  uint32_t i = 0;
  while (i < track().nNotes) {
    if (notANote(i)) {
      const int64_t onto = join ? join->note(i) : -1;
      const uint32_t before = track().nNotes;
      if (onto >= 0) TQJoinNoteOnto(i, static_cast<uint32_t>(onto), join->pitchMeasure);
      if (track().nNotes < before) continue;
      const bool removed =
          group == TQRemovedGroup::Redistributed ? TQRemoveNoteMergingOvertones(i) : TQRemoveNoteAndGroups(i);
      if (removed) continue;
    }
    ++i;
  }
  resort();
}

}  // namespace

void TQRemoveImpliedRoots() { removeNotes(impliedRoot, TQRemovedGroup::Freed); }
void TQRemoveGhostNotes() { removeNotes(ghostOfLouderNote, TQRemovedGroup::Redistributed); }
void TQRemoveNoteFragments(TQNotePitchMeasure& pitchMeasure) {
  const JoinOnto join{noteOpenedByFragment, pitchMeasure};
  removeNotes([](uint32_t i) { return fragmentOfLongerNote(i) || waverOfLouderNote(i) || releaseOfNote(i); },
              TQRemovedGroup::Freed, &join);
}
void TQRemoveNoteTails() { removeNotes(tailUnderNewNote, TQRemovedGroup::Freed); }
void TQRemoveDoubledNotes() { removeNotes(doubledReading, TQRemovedGroup::Redistributed); }

void TQJoinCoveredNotePieces(TQNotePitchMeasure& pitchMeasure) {
  {
    NTLockGuard lock(TQNotesGroupsNoiseMutex);
    uint32_t i = 0;
    while (i < track().nNotes) {
      const int64_t j = coveredContinuation(i);
      const uint32_t before = track().nNotes;
      if (j >= 0) TQJoinNoteOnto(i, static_cast<uint32_t>(j), pitchMeasure);
      if (track().nNotes == before) ++i;  // else the joined note is examined again
    }
    resort();
  }
  // The pieces that open louder: joined where the wave shows the tone held
  // through the gap. The wave is read outside the notes' lock.
  std::vector<GapCandidate> list = gapCandidates();
  measureGaps(list);
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (const GapCandidate& c : list) {
    if (!c.held) continue;
    int64_t a = -1, b = -1;
    for (uint32_t i = 0; i < track().nNotes; ++i) {
      const HarmonicGroup* g = workableGroup(track().notes[i]);
      if (g == c.note) a = i;
      if (g == c.piece) b = i;
    }
    if (a >= 0 && b > a) TQJoinNoteOnto(static_cast<uint32_t>(a), static_cast<uint32_t>(b), pitchMeasure);
  }
  resort();
}

double TQLevelRiseOverGap(const std::vector<float>& x, uint32_t rate, double f, int64_t end, int64_t start,
                          uint32_t window, const std::vector<double>& neighbours) {
  if (rate == 0 || f <= 0 || window < 2 || start <= end) return -1;
  const int64_t half = window / 2;
  std::vector<int64_t> centres = {end - half};
  for (int64_t c = end; c < start; c += half) centres.push_back(c);
  centres.push_back(start + half);
  const std::vector<double> levels = TQPartialLevels(x, rate, f, window, centres, neighbours);
  const double lowest = *std::min_element(levels.begin(), levels.end() - 1);
  if (lowest <= 0 || levels.back() <= 0) return -1;
  return levels.back() / lowest;
}

void TQPerformObviousNoteSplitting(TQNotePitchMeasure& pitchMeasure) {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  const double d = blockDuration();
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const HarmonicGroup* g = workableGroup(track().notes[i]);
    if (!g) continue;
    float p = semitone(F(g, g->startBlock));
    for (int32_t j = g->startBlock + 1; j < g->endBlock; ++j) {
      const float q = semitone(F(g, j));
      if (std::fabs(q - p) >= kObviousJump) {
        const NotesFound& n = track().notes[i];
        TQSplitNoteAtTimes(i, {static_cast<float>(n.harmonicStartTime + j * d)}, pitchMeasure);
        break;
      }
      p = q;
    }
  }
  resort();
}

void TQPerformFinalNoteJoining(TQNotePitchMeasure& pitchMeasure) {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  uint32_t i = 0;
  while (i < track().nNotes) {
    const NotesFound& n = track().notes[i];
    const HarmonicGroup* g = workableGroup(n);
    if (!g || g->endBlock <= g->startBlock) {
      ++i;
      continue;
    }
    const float e = semitone(F(g, g->endBlock - 1));
    const double limit = kJoinLoudness * A(g, g->endBlock - 1);
    float best = -1;
    int64_t partner = -1;
    for (uint32_t j = i + 1; j < track().nNotes; ++j) {
      const NotesFound& o = track().notes[j];
      const HarmonicGroup* h = workableGroup(o);
      if (!h) continue;
      const float s = o.harmonicStartTime, end = n.harmonicEndTime;
      if (end - kJoinGap > s) continue;           // starts well before this note ends
      if (s > end + kJoinGapAfter) break;         // and every later note starts later still
      if (A(h, h->startBlock) > limit) continue;  // a new attack
      const float distance = std::fabs(semitone(F(h, h->startBlock)) - e);
      if (best < 0 || distance < best) {
        best = distance;
        partner = j;
      }
    }
    if (partner >= 0 && best >= 0 && best < kJoinSemitones)
      TQJoinNoteOnto(i, static_cast<uint32_t>(partner), pitchMeasure);
    else
      ++i;
  }
  resort();
}

void TQPerformFinalNoteSplitting(TQNotePitchMeasure& pitchMeasure) {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  const int32_t m = r1(kMinTail);
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    const HarmonicGroup* g = workableGroup(track().notes[i]);
    if (!g) continue;
    const int32_t step =
        static_cast<int32_t>(TQNBlocksForFrequency(static_cast<float>(F(g, g->startBlock)), kMaxScanStep, -1));
    // A split shortens note i; the searches go on over what is left of it.
    splitAtDrift(i, step, m, pitchMeasure);
    splitAtAttack(i, step, m, false, pitchMeasure);
    splitAtAttack(i, step, m, true, pitchMeasure);
    splitAtReattack(i, pitchMeasure);
  }
  // Once every note is split at its own attacks, chord tones struck again
  // with the next chord: a split of one tone shows where a chord starts to
  // the others.
  for (uint32_t i = 0; i < track().nNotes; ++i)
    if (workableGroup(track().notes[i])) splitAtRestrike(i, pitchMeasure);
  resort();
}

void TQUpdateOriginalFrequencies(int trackIndex) {
  const uint32_t tr = trackIndex < 0 ? g_TQCurrentTrack : static_cast<uint32_t>(trackIndex);
  if (tr >= kTQMaxTracks) return;
  TunewrightTrack& tk = tunewrightTracks.track[tr];
  for (uint32_t i = 0; i < tk.nNotes; ++i) {
    HarmonicGroup* g = groupOf(tk.notes[i]);
    if (!g || !g->centre || !g->frequency || g->endBlock <= g->startBlock) continue;
    std::copy(g->frequency, g->frequency + (g->endBlock - g->startBlock), g->centre);
  }
}

bool g_TQSkipNoteCleanUp = false;

bool TQPurifyAudio(TQNotePitchMeasure& measure) { return TQPurifyAudioTraced(measure, {}); }

bool TQPurifyAudioTraced(TQNotePitchMeasure& measure, const std::function<void(const char* pass)>& afterPass) {
  if (!g_TQStraightToNotes || g_TQSkipNoteCleanUp) return true;
  onInterfaceThread([] { Hourglass_On(); });
  char16_t text[256];
  UniLoadString(hInst, kMsgTidyingNotes, text, 256);
  OpenProgressDialog(text);

  // The passes in the order they run: each works on what the last left.
  // The passes that split or join notes measure the notes they change.
  static constexpr std::pair<const char*, void (*)(TQNotePitchMeasure&)> kPasses[] = {
      {"obvious splitting", TQPerformObviousNoteSplitting},
      {"final joining", TQPerformFinalNoteJoining},
      {"final splitting", TQPerformFinalNoteSplitting},
      {"implied roots", [](TQNotePitchMeasure&) { TQRemoveImpliedRoots(); }},
      {"ghost notes", [](TQNotePitchMeasure&) { TQRemoveGhostNotes(); }},
      {"fragments", TQRemoveNoteFragments},
      {"tails", [](TQNotePitchMeasure&) { TQRemoveNoteTails(); }},
      {"covered pieces", TQJoinCoveredNotePieces},
      {"attack tones", [](TQNotePitchMeasure&) { TQJoinAttackTones(); }},
      {"silent roots", [](TQNotePitchMeasure&) { TQRemoveSilentRoots(); }},
      {"weak roots", [](TQNotePitchMeasure&) { TQLowerNotesOntoWeakRoots(); }},
      {"low tone openings", [](TQNotePitchMeasure&) { TQJoinLowToneOpenings(); }},
      {"backdated onsets", TQBackdateNoteOnsets},
      {"partial openings", [](TQNotePitchMeasure&) { TQJoinPartialOpenings(); }},
      {"harmonic ghosts", [](TQNotePitchMeasure&) { TQRemoveHarmonicGhosts(); }},
      {"read an octave high", [](TQNotePitchMeasure&) { TQLowerNotesReadHigh(); }},
      {"doubled notes", [](TQNotePitchMeasure&) { TQRemoveDoubledNotes(); }},
      {"neighbour ghosts", [](TQNotePitchMeasure&) { TQRemoveNeighbourGhosts(); }},
      {"short tones under notes", [](TQNotePitchMeasure&) { TQRemoveShortTonesUnderNotes(); }},
  };
  for (const auto& [name, pass] : kPasses) {
    pass(measure);
    if (afterPass) afterPass(name);
  }
  TQUpdateOriginalFrequencies(-1);
  for (uint32_t i = 0; i < track().nNotes; ++i) {
    measure(&track().notes[i], 0);
    updateNoteTuning(0, static_cast<int32_t>(i));
    track().notes[i].noteFlags &= static_cast<uint8_t>(~kTQNoteSensitivityComputed);
  }
  calcSensitivityForNotes(-1, 0.0f);

  CloseProgressDialog();
  onInterfaceThread([] { Hourglass_Off(); });
  return true;
}

void TQRemoveDecayFromNote(NotesFound* note) {
  HarmonicGroup* g = note ? groupOf(*note) : nullptr;
  if (!g) return;
  const int32_t first = g->startBlock, end = g->endBlock, L = end - first;
  const int32_t skip = std::min(L / 2, r1(kDecayWindow));
  const int32_t span = std::min(L - skip, r1(kDecayWindow));
  const int32_t kept = first + skip + span;  // the attack is always kept
  double peak = 0;
  for (int32_t b = first + skip; b < std::min(end, kept); ++b) peak = std::max(peak, A(g, b));
  int32_t j = end - 1;
  if (j >= kept) {
    while (A(g, j) < peak * kDecayLevel) {
      --j;
      if (j < kept) break;
    }
  }
  const int32_t cut = j + 1;
  if (cut >= end) return;
  const double scale = TQNoteDurationScale(note);
  deleteBlocksFromGroup(g, cut, end - cut);
  const double d = blockDuration();
  const float newEnd = static_cast<float>(note->harmonicStartTime + cut * d * scale);
  note->purifiedEndTime = newEnd;
  note->harmonicEndTime = newEnd;
  note->endTime = newEnd;
  // The unscaled end keeps the duration scale: the group's blocks are
  // unscaled, so the unscaled span is cut blocks long.
  note->origEndTime = static_cast<float>(note->origStartTime + cut * d);
}

void TQRemoveDecayFromNotes() {
  NTLockGuard lock(TQNotesGroupsNoiseMutex);
  for (uint32_t i = 0; i < track().nNotes; ++i) TQRemoveDecayFromNote(&track().notes[i]);
  resort();
}

float TQPurifiedNoteTimeStart(NotesFound* note) {
  if (groupOf(*note)) note->purifiedStartTime = note->harmonicStartTime;
  return note->harmonicStartTime;
}

float TQPurifiedNoteTimeEnd(NotesFound* note) {
  if (groupOf(*note)) note->purifiedEndTime = note->harmonicEndTime;
  return note->harmonicEndTime;
}

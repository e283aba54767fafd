// Clef choice and key-signature estimation (see clef_choice.h). Reads the
// song's notes (song/song_model.h, song/note_queries.h) and places pitches
// on stave lines through calcRawLine.
#include "score/generate/clef_choice.h"

#include <algorithm>
#include <cmath>

#include "score/editor/core/pitch_spelling.h"
#include "score/generate/chord_members.h"
#include "song/harmonic_group.h"
#include "song/note_queries.h"
#include "song/song_model.h"

namespace {

// Raw stave lines (notehead positions; 12 the bottom line of a five-line
// stave, 20 the top line).
constexpr int kLowestWrittenLine = 1;
constexpr int kHighestWrittenLine = 31;
constexpr int kMiddleLine = 16;
constexpr int kHigherClefLowestLine = 7;   // the higher clef of a pair leaves the low notes ...
constexpr int kLowerClefHighestLine = 25;  // ... and the lower one the high notes to the other
// A note further than one ledger line off the stave may change the clef.
constexpr int kLowestUnchangedLine = 9;
constexpr int kHighestUnchangedLine = 23;

// Notes wanting the other clef, less the look-ahead depth, that a clef
// change waits for.
constexpr unsigned kNotesBeforeClefChange = 7;
// Look-ahead depth of calcNextClef at which it stops looking further.
constexpr int32_t kMaxClefLookAhead = 10;

// Above this MIDI pitch a note without a fitting stave clef goes to treble.
constexpr unsigned kTrebleAbovePitch = 59;

// The key estimate: the first notes of each track it reads when no end time
// is given, how much heavier a black key must be than its neighbour to
// count as heard, and the longest duration that weights a note (seconds).
constexpr uint32_t kKeyEstimateNotes = 50;
constexpr double kAccidentalDominance = 1.33;
constexpr float kLongestWeightedDuration = 0.5f;
constexpr int kPitchClasses = 12;

// Depth of the calcNextClef look-ahead in progress; 0 between calls.
int32_t recursionLimit = 0;

// Holds one level of the look-ahead: counts it in on entry and out again
// on every way out, so the depth is 0 once the outermost call returns.
class LookAheadLevel {
 public:
  LookAheadLevel() { ++recursionLimit; }
  ~LookAheadLevel() { --recursionLimit; }
  LookAheadLevel(const LookAheadLevel&) = delete;
  LookAheadLevel& operator=(const LookAheadLevel&) = delete;
};

constexpr Clef kTreble{kClefKindTreble, kClefOctaveNone};
constexpr Clef kBass{kClefKindBass, kClefOctaveNone};
constexpr Clef kNoClef{kClefKindNone, kClefOctaveNone};

// Notes of `track`; 0 for a track the song does not have.
uint32_t noteCount(unsigned track) {
  if (track >= tunewrightTracks.nTracks || track >= kTQMaxTracks) return 0;
  const TunewrightTrack& t = tunewrightTracks.track[track];
  return t.notes ? t.nNotes : 0;
}

// Note `note` of `track` when it is present and written on `stave`.
bool presentOnStave(unsigned track, unsigned note, unsigned stave) {
  const NotesFound& n = tunewrightTracks.track[track].notes[note];
  return n.stave == stave && TQNotePresent(&n, -1, -1.0f);
}

int rawLineOfPitch(unsigned pitch, Clef clef, int key, int8_t transpose) {
  return calcRawLine(static_cast<uint8_t>(transpose + pitch), static_cast<int8_t>(key), clef.kind, clef.octave);
}

int rawLineOfNote(unsigned track, unsigned note, Clef clef, int key, int8_t transpose) {
  return rawLineOfPitch(TQAverageNotePitch(track, note), clef, key, transpose);
}

double rangeCentre(Clef clef, Clef other) {
  int upper = 0, lower = 0;
  setClefBoundaries(clef, other, upper, lower);
  return (upper + lower) / 2.0;
}

// An instrument clef entry as a clef; kinds and octave marks a stave cannot
// carry give no clef.
Clef instrumentClef(const ClefsForInstrument& instrument, int entry) {
  const int32_t kind = instrument.clef[entry];
  const int32_t octave = instrument.octave[entry];
  if (kind < 1 || kind > kClefKindPercussion) return kNoClef;
  return Clef{kind, octave >= kClefOctaveNone && octave <= kClefTwoOctavesAbove ? octave : kClefOctaveNone};
}

}  // namespace

int compareClefPitch(Clef a, Clef b) { return rawLineOfPitch(1, b, 0, 0) - rawLineOfPitch(1, a, 0, 0); }

void setClefBoundaries(Clef clef, Clef other, int& upper, int& lower) {
  const int d = compareClefPitch(clef, other);
  lower = d > 0 ? kHigherClefLowestLine : kLowestWrittenLine;
  upper = d < 0 ? kLowerClefHighestLine : kHighestWrittenLine;
  if (clef.kind == kClefKindTreble && clef.octave == kClefTwoOctavesAbove) upper = kHighestWrittenLine;
  if (clef.kind == kClefKindBass && clef.octave == kClefTwoOctavesBelow) lower = kLowestWrittenLine;
}

bool fitNoteOnClef(unsigned track, Clef clef, Clef other, int key, int8_t transpose, unsigned note, bool bounded) {
  if (clef.kind == kClefKindNone) return false;
  int upper = kHighestWrittenLine, lower = kLowestWrittenLine;
  if (bounded) setClefBoundaries(clef, other, upper, lower);
  const int r = rawLineOfNote(track, note, clef, key, transpose);
  if (r < lower || r > upper) return false;
  // Every head of the chord must have a line of its own: a head beyond
  // 1-31 would be written an octave nearer the stave, a wrong pitch.
  int lowest = 0, highest = 0;
  if (!chordPitchSpan(track, note, &lowest, &highest)) return true;
  return rawLineOfPitch(static_cast<unsigned>(lowest), clef, key, transpose) >= kLowestWrittenLine &&
         rawLineOfPitch(static_cast<unsigned>(highest), clef, key, transpose) <= kHighestWrittenLine;
}

bool compareClefs(Clef a, Clef b, Clef other, int key, int8_t transpose, unsigned track, unsigned note) {
  const double ca = rangeCentre(a, other);
  const double cb = rangeCentre(b, other);
  const int ra = rawLineOfNote(track, note, a, key, transpose);
  const int rb = rawLineOfNote(track, note, b, key, transpose);
  return std::fabs(cb - rb) >= std::fabs(ca - ra);
}

bool compareClefs(Clef a, Clef b, int key, int8_t transpose, unsigned pitch, uint8_t /*unused*/) {
  const int ra = rawLineOfPitch(pitch, a, key, transpose);
  const int rb = rawLineOfPitch(pitch, b, key, transpose);
  return std::abs(kMiddleLine - rb) >= std::abs(kMiddleLine - ra);
}

bool defaultClefBetter(ClefInfo& info, int key, unsigned track, unsigned stave, int8_t transpose) {
  const uint32_t count = noteCount(track);
  if (count == 0) return true;
  const double x = rangeCentre(info.secondary, info.primary);
  const NotesFound* notes = tunewrightTracks.track[track].notes;
  int n = 0, sp = 0, ss = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const NotesFound& note = notes[i];
    if (!presentOnStave(track, i, stave)) continue;
    if (note.notation.restCount == kTQRestCountChordMember || note.voice > 1) continue;
    ++n;
    sp += rawLineOfNote(track, i, info.primary, key, transpose);
    ss += rawLineOfNote(track, i, info.secondary, key, transpose);
  }
  if (n == 0) return true;
  return std::abs(kMiddleLine - sp / n) <= std::fabs(x - ss / n);
}

ClefInfo setupClefs(unsigned track, unsigned stave, int key, int8_t transpose, const ClefsForInstrument* instrument) {
  ClefInfo info{kTreble, kTreble, kBass};
  // A list whose first clef a stave cannot carry counts as no list, as
  // "treble or bass" does.
  const bool ownClefs = instrument && instrument->count > 0 && instrument->clef[0] != kClefKindTrebleOrBass &&
                        instrumentClef(*instrument, 0).kind != kClefKindNone;
  if (ownClefs) {
    info.primary = instrumentClef(*instrument, 0);
    info.secondary = instrument->count >= 2 ? instrumentClef(*instrument, 1) : kNoClef;
  } else if (!defaultClefBetter(info, key, track, stave, transpose)) {
    std::swap(info.primary, info.secondary);
  }

  const uint32_t count = noteCount(track);
  bool fitsPrimary = true, fitsSecondary = true;
  for (uint32_t i = 0; i < count && (fitsPrimary || fitsSecondary); ++i) {
    if (!presentOnStave(track, i, stave)) continue;
    if (!fitNoteOnClef(track, info.primary, info.primary, key, transpose, i, true)) fitsPrimary = false;
    if (!fitNoteOnClef(track, info.secondary, info.secondary, key, transpose, i, true)) fitsSecondary = false;
  }

  // A stave with one clef keeps it: its missing second clef (kind 0) would
  // write no clef at all.
  if (!fitsPrimary && info.secondary.kind != kClefKindNone &&
      (fitsSecondary || !defaultClefBetter(info, key, track, stave, transpose)))
    std::swap(info.primary, info.secondary);
  info.current = info.primary;
  return info;
}

Clef calcNewBestClef(unsigned track, ClefInfo& info, int key, int8_t transpose, int note) {
  const unsigned n = static_cast<unsigned>(note);
  auto fits = [&](Clef clef) { return fitNoteOnClef(track, clef, info.primary, key, transpose, n, true); };
  if (fits(info.primary)) return info.primary;
  if (fits(info.secondary)) return info.secondary;
  if (TQAverageNotePitch(track, n) > kTrebleAbovePitch) {
    if (fits(kTreble)) return kTreble;
    const Clef octaveUp{kClefKindTreble, kClefOctaveAbove};
    if (fits(octaveUp)) return octaveUp;
    return Clef{kClefKindTreble, kClefTwoOctavesAbove};
  }
  if (fits(kBass)) return kBass;
  const Clef octaveDown{kClefKindBass, kClefOctaveBelow};
  if (fits(octaveDown)) return octaveDown;
  return Clef{kClefKindBass, kClefTwoOctavesBelow};
}

Clef calcNextClef(ClefInfo& info, int key, unsigned track, unsigned stave, int8_t transpose, unsigned note) {
  const uint32_t count = noteCount(track);
  if (note >= count) return info.primary;

  const LookAheadLevel level;
  const Clef current = info.current;
  const Clef wanted = calcNewBestClef(track, info, key, transpose, static_cast<int>(note));
  if (!fitNoteOnClef(track, current, current, key, transpose, note, false)) return wanted;

  Clef chosen = current;
  const int line = rawLineOfNote(track, note, current, key, transpose);
  if ((line < kLowestUnchangedLine || line > kHighestUnchangedLine) &&
      compareClefs(wanted, current, info.primary, key, transpose, track, note)) {
    // Change only when the notes that follow want the other clef as well;
    // the deeper the look-ahead, the fewer it waits for (none at all once
    // the depth passes the count, as the unsigned limit then never comes).
    const unsigned limit = kNotesBeforeClefChange - static_cast<unsigned>(recursionLimit);
    chosen = wanted;
    unsigned j = 0;
    for (uint32_t i = note + 1; i < count; ++i) {
      if (!presentOnStave(track, i, stave)) continue;
      if (compareClefs(current, wanted, info.primary, key, transpose, track, i)) {
        chosen = current;
        break;
      }
      if (++j > limit) break;
    }
  }

  // At the deepest level look no further.
  if (recursionLimit >= kMaxClefLookAhead) return chosen;

  for (uint32_t i = note + 1; i < count; ++i) {
    if (!presentOnStave(track, i, stave)) continue;
    const Clef next = calcNextClef(info, key, track, stave, transpose, i);
    if (compareClefs(next, chosen, info.primary, key, transpose, track, note)) return next;
    break;
  }
  return chosen;
}

namespace {

// True when every head of `heads` has a line of its own under `clef`.
bool clefHoldsHeads(Clef clef, int key, int8_t transpose, PitchSpan heads) {
  return clef.kind != kClefKindNone &&
         rawLineOfPitch(static_cast<unsigned>(heads.lowest), clef, key, transpose) >= kLowestWrittenLine &&
         rawLineOfPitch(static_cast<unsigned>(heads.highest), clef, key, transpose) <= kHighestWrittenLine;
}

// `wanted` when it holds the heads (or there are none); otherwise the clef in
// force, the stave's own two, then the octave clefs and last the C clefs,
// whose wider middle holds a chord neither treble nor bass does; `wanted`
// when none holds them.
Clef clefForHeads(const ClefInfo& info, int key, int8_t transpose, PitchSpan heads, Clef wanted) {
  if (heads.highest < heads.lowest || clefHoldsHeads(wanted, key, transpose, heads)) return wanted;
  const Clef candidates[] = {info.current,
                             info.primary,
                             info.secondary,
                             kTreble,
                             kBass,
                             Clef{kClefKindTreble, kClefOctaveAbove},
                             Clef{kClefKindBass, kClefOctaveBelow},
                             Clef{kClefKindTreble, kClefTwoOctavesAbove},
                             Clef{kClefKindBass, kClefTwoOctavesBelow},
                             Clef{kClefKindAlto, kClefOctaveNone},
                             Clef{kClefKindTenor, kClefOctaveNone}};
  for (const Clef& clef : candidates)
    if (clefHoldsHeads(clef, key, transpose, heads)) return clef;
  return wanted;
}

}  // namespace

Clef calcStepClef(ClefInfo& info, int key, unsigned track, unsigned stave, int8_t transpose, unsigned note,
                  PitchSpan heads) {
  return clefForHeads(info, key, transpose, heads, calcNextClef(info, key, track, stave, transpose, note));
}

Clef calcHeldStepClef(const ClefInfo& info, int key, int8_t transpose, PitchSpan heads) {
  return clefForHeads(info, key, transpose, heads, info.current);
}

int calcTonic(unsigned pattern) {
  switch (pattern) {
    case 16: return 0;
    case 64: return 10;
    case 72: return 7;
    case 96: return 5;
    case 100: return 2;
    case 112: return 0;
    case 120: return 7;
    case 124: return 4;
    case 60: return 11;
    case 4: return 8;
    case 36: return 5;
    case 12: return 1;
    case 76: return 10;
    case 28: return 6;
    case 24: return 3;
    case 52: return 8;
    case 108: return 1;
    default: return 3;
  }
}

namespace {

// Pitch classes of the key estimate.
enum PitchClass { kC, kCs, kD, kDs, kE, kF, kFs, kG, kGs, kA, kAs, kB };

// Bits of the accidental pattern: which black keys were heard clearly more
// than a white neighbour.
constexpr unsigned kHeardBFlat = 4;
constexpr unsigned kHeardEFlat = 8;
constexpr unsigned kHeardGSharp = 16;
constexpr unsigned kHeardCSharp = 32;
constexpr unsigned kHeardFSharp = 64;

unsigned accidentalPattern(const double* w) {
  auto heard = [w](int black, int below, int above) {
    return w[black] > kAccidentalDominance * w[below] || w[black] > kAccidentalDominance * w[above];
  };
  unsigned p = 0;
  if (heard(kAs, kA, kB)) p += kHeardBFlat;
  if (heard(kDs, kD, kE)) p += kHeardEFlat;
  if (heard(kGs, kG, kA)) p += kHeardGSharp;
  if (heard(kCs, kC, kD)) p += kHeardCSharp;
  if (heard(kFs, kF, kG)) p += kHeardFSharp;
  return p;
}

// The key (sharps positive) that an accidental pattern stands for; where a
// pattern fits more than one key, the weights of the pitch classes decide.
int rawKeyFromPattern(unsigned p, const double* w) {
  const double C = w[kC], Cs = w[kCs], D = w[kD], Ds = w[kDs], E = w[kE], F = w[kF], Fs = w[kFs], G = w[kG],
               Gs = w[kGs], A = w[kA], As = w[kAs], B = w[kB];
  const int r1 = C <= B ? 5 : -4;
  const int r2 = E >= F ? 5 : (C <= B ? -6 : -5);
  switch (p) {
    case 0: return 0;
    case 4: return -1;
    case 8: return F <= Fs ? 1 : (B <= As ? -2 : -3);
    case 12: return -2;
    case 16: return Ds >= E ? -3 : 0;
    case 20: return Cs >= D ? -4 : -3;
    case 24: return -3;
    case 28: return Cs >= D ? r1 : (Fs < G ? -3 : -6);
    case 32: return Fs < F ? -1 : 2;
    case 36: return Fs < F ? (Gs < A ? -1 : -4) : 2;
    case 44: return Gs < A ? -5 : r1;
    case 48: return As < B ? 3 : -4;
    case 52: return r1;
    case 56: return As < A ? 4 : r1;
    case 60: return Fs >= G ? r2 : (C < B ? 5 : (E > F ? 5 : -4));
    case 64: return 1;
    case 68: return Ds < E ? 2 : -2;
    case 72: return As < B ? 1 : -2;
    case 76: return C < B ? -6 : (Cs >= D ? -5 : -2);
    case 80: return 3;
    case 84: return -6;
    case 88: return As < A ? 4 : -6;
    case 92: return Cs >= D ? r2 : -6;
    case 96: return E < F ? 3 : 2;
    case 100: return Ds < D ? 2 : -5;
    case 104: return (C <= B || E >= F) ? 4 : -5;
    case 108: return Gs < A ? -5 : r2;
    case 112: return C > B ? 4 : 3;
    case 116: return E >= F ? 5 : (C <= B ? -6 : -5);
    case 120: return As < A ? 4 : r2;
    case 124: return C > B ? -5 : (E > F ? 5 : -6);
    default: return 0;
  }
}

bool takesPartInScore(const TunewrightTrack& t) { return static_cast<int8_t>(t.flags) >= 0; }

// A note's span on the timeline: its purified span, or where that is not
// set (-1) its start and end time.
float spanStart(const NotesFound& n) { return n.purifiedStartTime >= 0 ? n.purifiedStartTime : n.startTime; }
float spanEnd(const NotesFound& n) { return n.purifiedEndTime >= 0 ? n.purifiedEndTime : n.endTime; }

// Weight of one note in the key estimate: 1, or on a track with analysis
// values for a note whose sound came from the slices, its loudness times
// its length up to half a second.
float keyWeight(const TunewrightTrack& t, const NotesFound& n) {
  const HarmonicGroup* group = n.nPitches > 0 ? n.pitch[0].harmonicGroup : nullptr;
  if ((t.flags & kTQTrackNoAnalysisValues) || !group || !(group->flags & kTQGroupFromSlices)) return 1.0f;
  const float amplitude = std::max(1.0f, static_cast<float>(n.pitch[0].pitchAmplitude));
  // A note whose end is not after its start adds nothing (never a negative
  // weight that would take away from what other notes heard).
  const float duration = std::max(0.0f, spanEnd(n) - spanStart(n));
  return amplitude * std::min(kLongestWeightedDuration, duration);
}

}  // namespace

void calcKeySignature(const int8_t* intervals, int8_t* keys, bool currentTrackOnly, float from, float to,
                      unsigned* counts) {
  if (counts) std::fill(counts, counts + kPitchClasses, 0u);
  double w[kPitchClasses] = {};
  const uint32_t nTracks = std::min(tunewrightTracks.nTracks, kTQMaxTracks);
  for (uint32_t tr = 0; tr < nTracks; ++tr) {
    const TunewrightTrack& t = tunewrightTracks.track[tr];
    if (!takesPartInScore(t) || (currentTrackOnly && tr != g_TQCurrentTrack) || !t.notes) continue;
    const uint32_t limit = to < 0 ? std::min(t.nNotes, kKeyEstimateNotes) : t.nNotes;
    for (uint32_t i = 0; i < limit; ++i) {
      const NotesFound& n = t.notes[i];
      if (to >= 0 && spanStart(n) > to) break;
      if (from >= 0 && from > spanEnd(n)) continue;
      if (!TQNotePresent(&n, -1, -1.0f) || TQNotePercussion(&n)) continue;
      const float h = keyWeight(t, n);
      const int pitches = std::min<int>(n.nPitches, kTQMaxPitchesInChord);
      for (int p = 0; p < pitches; ++p) {
        const int pc = n.pitch[p].midiPitch % kPitchClasses;
        w[pc] += h;
        if (counts) ++counts[pc];
      }
    }
  }

  const int8_t k = static_cast<int8_t>(rawKeyFromPattern(accidentalPattern(w), w));
  if (!keys) return;
  auto interval = [intervals](uint32_t tr) -> int8_t { return intervals && tr < kTQMaxTracks ? intervals[tr] : 0; };
  if (currentTrackOnly) {
    keys[0] = calcTransposedFromRawKeySig(k, interval(g_TQCurrentTrack), 0);
    return;
  }
  for (uint32_t tr = 0; tr < nTracks; ++tr)
    if (takesPartInScore(tunewrightTracks.track[tr])) keys[tr] = calcTransposedFromRawKeySig(k, interval(tr), 0);
}

// The quantising cascade (newRhythmCode): before the bars are solved, every
// note start of the current track is snapped to a grid of sixteenth-note
// positions laid between the barlines; beat-long groups that divide a beat
// into three (simple time) or two (compound time) become tuplet groups;
// isolated off-beat notes move to the neighbouring stronger position in
// passes of growing step, unless every note starts exactly on the grid (the
// notes were written, not played); every note lasts at least a sixteenth of its bar;
// and the notes stay in start order throughout. Voices are allocated before
// and after, and rests simplified in between (voices.cpp, rests.cpp).
//
// A note's quantised position (sixteenths from the score start, -1 when not
// quantised) is kept in its rhythm-stage scratch field (voiceTrackId).
#include <algorithm>
#include <cmath>
#include <vector>

#include "rhythm/stage/quantising.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/note_queries.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"

namespace {

// Three pieces of state travel through the steps together: a note's position in its scratch field,
// its end position in the ends vector, which shares the note's index, and its tuplet flags. The
// preamble fills them, the syncopation passes change positions only, and the finalizer turns them
// back into times. This marker stands for "no position" in both the field and the vector; as the
// largest unsigned value it must be tested for before positions are compared or divided.
constexpr std::uint32_t kNotQuantised = 0xFFFFFFFFu;
constexpr std::uint8_t kTupletEnds = 0x08;   // first and last note of a tuplet group
// The first note of a group carries both bits, inner notes only this one and the last note only
// the other, unless that last note also opens the next group.
constexpr std::uint8_t kTupletInner = 0x10;  // first and inner notes of a tuplet group
constexpr std::uint8_t kClearedMark = 0x20;
constexpr double g_TQMinSnappingNote = 32.0;  // note value onsets snap to

TunewrightTrack& track() { return *TQNotationWrapper::Instance()->Track(); }
bool present(const NotesFound& n) { return TQNotePresent(&n, -1, -1.0f); }
// Returns a reference into the note itself, so assigning to it overwrites voiceTrackId.
std::uint32_t& pos(NotesFound& n) { return reinterpret_cast<std::uint32_t&>(n.voiceTrackId); }
std::uint32_t pos(const NotesFound& n) { return static_cast<std::uint32_t>(n.voiceTrackId); }
bool marked(const NotesFound& n) { return n.noteFlags & (kTupletEnds | kTupletInner); }

float barlineAt(unsigned i) { return track().barlineTime[i]; }

// Time of a position: bar start plus the fraction of the bar.
float timeOfPosition(std::uint32_t p, unsigned U) {
  // A position on a barline counts as the start of the following bar, so p / U must be below the
  // number of barlines. With U = 16, position 20 gives bar 1 and remainder 4: a quarter of the way
  // from barline 0 to barline 1.
  const unsigned b = p / U, r = p % U;
  const float start = b == 0 ? track().scoreStart : barlineAt(b - 1);
  return start + (barlineAt(b) - start) * r / U;
}

// Swaps neighbours k and k + 1 together with everything that refers to them by index. Reordering
// must go through here, or chord links, end positions and the selection would point at the wrong
// notes.
void exchange(unsigned k, std::vector<std::uint32_t>* ends) {
  TunewrightTrack& t = track();
  const float a = static_cast<float>(k), b = static_cast<float>(k + 1);
  for (unsigned i = 0; i < t.nNotes; ++i) {
    float& base = t.notes[i].chordBaseNote;
    // chordBaseNote holds a note index as a float, so links to either of the two notes are
    // redirected before the notes change places.
    if (base == a)
      base = b;
    else if (base == b)
      base = a;
  }
  std::swap(t.notes[k], t.notes[k + 1]);
  if (ends) std::swap((*ends)[k], (*ends)[k + 1]);
  // The hovered and selected indices are adjusted only when the track being reordered is the
  // current one.
  if (&t == &TQCurrentTrack()) {
    auto fix = [k](std::int32_t& index) {
      if (index == static_cast<std::int32_t>(k))
        index = static_cast<std::int32_t>(k + 1);
      else if (index == static_cast<std::int32_t>(k + 1))
        index = static_cast<std::int32_t>(k);
    };
    fix(g_TQOverNote);
    fix(g_TQOverNoteOther);
    for (std::uint32_t s = 0; g_TQSelectedNotes && s < g_TQnSelectedNotes; ++s) fix(g_TQSelectedNotes[s].note);
  }
}

// Bubble sort, because exchange() can only repair references for adjacent swaps. `after` must be a
// strict comparison: if it were true for equal notes, they would be swapped back and forth without
// end. Equal notes keep their order.
template <typename After>
void exchangeSort(std::vector<std::uint32_t>* ends, After after) {
  TunewrightTrack& t = track();
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (unsigned k = 0; k + 1 < t.nNotes; ++k) {
      if (!after(t.notes[k], t.notes[k + 1])) continue;
      exchange(k, ends);
      swapped = true;
    }
  }
}

void sortByStart(std::vector<std::uint32_t>& ends) {
  exchangeSort(&ends, [](const NotesFound& a, const NotesFound& b) { return a.startTime > b.startTime; });
}

struct TimeSigUnits {
  unsigned U, beats, division;
  bool compound;
};

// With a smallest note of 16, 4/4 gives 16 positions, 4 beats and tuplets of 3; 6/8 gives 12
// positions, 2 beats and tuplets of 2. A numerator of 3 counts as simple time, so 3/8 has three
// beats.
TimeSigUnits units() {
  const TunewrightTrack& t = track();
  const int num = std::max<int>(1, t.timeSigNumerator), den = std::max<int>(1, t.timeSigDenominator);
  TimeSigUnits u;
  u.U = std::max(1u, static_cast<unsigned>(num * static_cast<int>(g_TQSmallestNote) / den));
  u.compound = num > 3 && num % 3 == 0;
  u.beats = u.compound ? num / 3 : num;
  u.division = u.compound ? 2 : 3;
  return u;
}

// Rounds each start and end to the nearest position. The bar counters only move forward, which is
// why the notes must already be in start order.
void computePositions(std::vector<std::uint32_t>& ends, const TimeSigUnits& u) {
  TunewrightTrack& t = track();
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  unsigned sBar = 0, eBar = 0, sUnits = 0, eUnits = 0;
  float sStart = t.scoreStart, eStart = t.scoreStart;
  for (unsigned i = 0; i < t.nNotes; ++i) {
    NotesFound& n = t.notes[i];
    // Testing nb == 0 first keeps barlineAt(nb - 1) from being reached without barlines. A note
    // that ends exactly on the last barline is still quantised; one that ends later is not, and
    // its entry in ends stays as it was.
    if (!present(n) || nb == 0 || n.startTime >= barlineAt(nb - 1) || n.endTime > barlineAt(nb - 1)) {
      pos(n) = kNotQuantised;
      continue;
    }
    // A start on a barline belongs to the bar that begins there, while an end on a barline, in the
    // loop below, stays in the bar that closes there.
    while (sBar < nb && barlineAt(sBar) <= n.startTime) {
      sStart = barlineAt(sBar++);
      sUnits += u.U;
    }
    while (eBar < nb && barlineAt(eBar) < n.endTime) {
      eStart = barlineAt(eBar++);
      eUnits += u.U;
    }
    const float sLen = barlineAt(std::min(sBar, nb - 1)) - sStart;
    const float eLen = barlineAt(std::min(eBar, nb - 1)) - eStart;
    // Adding 0.5 before the truncating cast rounds to the nearest position. In a bar of 2 s with U
    // = 16, a start at 0.55 s gives 4.4 + 0.5 and becomes 4. Starts before the score start are
    // clamped to 0 below.
    const double p = sLen > 0 ? sUnits + u.U * (n.startTime - sStart) / sLen + 0.5 : sUnits;
    const double e = eLen > 0 ? eUnits + u.U * (n.endTime - eStart) / eLen + 0.5 : eUnits;
    pos(n) = static_cast<std::uint32_t>(std::max(0.0, p));
    ends[i] = static_cast<std::uint32_t>(std::max(0.0, e));
  }
}

bool sameVoice(const NotesFound& a, const NotesFound& b) { return a.stave == b.stave && a.voice == b.voice; }

// Takes each quantised note lying on a beat and looks for a note of the same voice on the next
// beat, such that all notes of the voice in between lie on even divisions. In 4/4 with a 2 s bar
// the tolerance is about 0.031 s, so starts at 0, 0.17, 0.33 and 0.5 s form a triplet group.
void findTupletGroups(const TimeSigUnits& u) {
  TunewrightTrack& t = track();
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  if (nb == 0) return;
  unsigned bar = 0;
  float barStart = t.scoreStart;
  float barLength = barlineAt(0) - t.scoreStart;
  const unsigned unitsPerBeat = u.U / u.beats;
  for (unsigned i = 0; i < t.nNotes; ++i) {
    NotesFound& ni = t.notes[i];
    if (!present(ni) || pos(ni) == kNotQuantised) continue;
    // A note up to a 64th of a bar before the barline already counts as the first beat of the next
    // bar, so a slightly early downbeat can still open a group.
    if (bar < nb && barlineAt(bar) < ni.startTime + barLength / 64) {
      barStart = barlineAt(bar);
      ++bar;
      if (bar < nb) barLength = barlineAt(bar) - barStart;
    }
    const float tol = barLength / 64;
    int beat = -1;
    for (unsigned k = 0; k < u.beats; ++k)
      if (std::fabs(barStart + k * barLength / u.beats - ni.startTime) < tol) {
        beat = static_cast<int>(k);
        break;
      }
    if (beat < 0) continue;
    const float nextBeat = barStart + (beat + 1) * barLength / u.beats;
    for (unsigned j = i + 1; j < t.nNotes; ++j) {
      NotesFound& nj = t.notes[j];
      if (!present(nj) || !sameVoice(ni, nj)) continue;
      if (nj.startTime >= nextBeat + tol) break;
      if (nj.startTime <= nextBeat - tol || pos(nj) == kNotQuantised) continue;
      // Kept from before the snapping: the ends are moved first, and the inner notes must still be
      // matched against the distances as they were.
      const float si = ni.startTime, sj = nj.startTime;
      bool fits = true;
      unsigned inner = 0;
      for (unsigned m = i + 1; m < j; ++m) {
        const NotesFound& nm = t.notes[m];
        if (!present(nm) || !sameVoice(ni, nm)) continue;
        bool near = false;
        for (unsigned d = 1; d < u.division; ++d)
          if (std::fabs(si + d * (sj - si) / u.division - nm.startTime) < tol) near = true;
        if (!near) fits = false;
        ++inner;
      }
      // Without an inner note this is just a plain beat, and with one off the divisions it is no
      // tuplet.
      if (!fits || inner == 0) continue;
      // A tuplet group from i to j: its ends snap to whole beats.
      ni.noteFlags |= kTupletEnds | kTupletInner;
      nj.noteFlags |= kTupletEnds;
      for (NotesFound* e : {&ni, &nj}) {
        const unsigned r = pos(*e) % unitsPerBeat;
        // With 4 positions to a beat, position 5 goes down to 4, while 6 and 7 go up to 8.
        pos(*e) = r < unitsPerBeat / 2 ? pos(*e) - r : pos(*e) - r + unitsPerBeat;
        // A group may close on the last barline, whose position has no bar after it; that note
        // keeps its start time.
        if (pos(*e) / u.U < nb) e->startTime = timeOfPosition(pos(*e), u.U);
      }
      const float ni2 = ni.startTime, nj2 = nj.startTime;
      for (unsigned m = i + 1; m < j; ++m) {
        NotesFound& nm = t.notes[m];
        if (!present(nm) || !sameVoice(ni, nm)) continue;
        for (unsigned d = 1; d < u.division; ++d)
          if (std::fabs(si + d * (sj - si) / u.division - nm.startTime) < tol) {
            nm.startTime = ni2 + d * (nj2 - ni2) / u.division;
            break;
          }
        nm.noteFlags |= kTupletInner;
        // Division points are not grid positions, so the inner note gives up its position. Its
        // flag makes the finalizer keep the time set here instead of restoring the harmonic times.
        pos(nm) = kNotQuantised;
      }
      // Ends inside the group snap to its division points.
      for (unsigned m = i; m < j; ++m) {
        NotesFound& nm = t.notes[m];
        if (!present(nm) || !sameVoice(ni, nm)) continue;
        float best = nm.endTime, distance = 1e9f;
        for (unsigned d = 1; d <= u.division; ++d) {
          const float point = ni2 + d * (nj2 - ni2) / u.division;
          if (std::fabs(point - nm.endTime) < distance) {
            distance = std::fabs(point - nm.endTime);
            best = point;
          }
        }
        // An end nearest to the note's own start would leave no length, so the note gets one
        // division. A triplet note starting at 0.167 s and ending at 0.2 s in a beat of 0.5 s ends
        // at 0.333 s.
        if (best <= nm.startTime + 0.0001f) best = nm.startTime + (nj2 - ni2) / u.division;
        float next = nj.startTime;
        for (unsigned q = m + 1; q < j; ++q)
          if (present(t.notes[q]) && sameVoice(ni, t.notes[q])) {
            next = t.notes[q].startTime;
            break;
          }
        nm.endTime = std::min(best, next);
      }
      // The closing note keeps its position, so it can open the next group when the outer loop
      // reaches it.
      break;
    }
  }
}

// The ends of a tuplet group do have a position, but they count as not quantised here so that no
// pass pulls them off their beat.
bool quantised(const NotesFound& n) { return pos(n) != kNotQuantised && !marked(n); }

// Whether every quantised note starts on its grid place: notes written on a
// grid (a MIDI file from a sequencer) rather than played. Their off-beat
// notes are meant where they are and are not moved to a stronger place.
// Note starts and barlines both sit on sample blocks, so a written start
// may lie up to a block from the grid place between two barlines; played
// notes scatter far wider than that.
bool startsLieOnTheGrid(unsigned U) {
  const TunewrightTrack& t = track();
  const double reach = std::max(t.sampleBlockDuration, 0.001) + 1e-4;
  bool any = false;
  for (unsigned i = 0; i < t.nNotes; ++i) {
    const NotesFound& n = t.notes[i];
    if (!quantised(n)) continue;
    if (std::fabs(n.startTime - timeOfPosition(pos(n), U)) > reach) return false;
    any = true;
  }
  // With no quantised note the answer is false; the passes that then run find nothing to move.
  return any;
}

}  // namespace

// Moves all notes of the voice at the position of `note` by `shift`, then repeats this for a
// neighbour left too close, until none is. On return `note` is the index of the last note moved,
// corrected for the swaps made, so that the caller can go on from there.
void TQQuantizeNotesCascade(unsigned int /*track*/, unsigned char stave, unsigned char voice, int& note, int shift,
                            unsigned int U, int step, std::vector<std::uint32_t>& ends) {
  TunewrightTrack& t = track();
  auto inVoice = [&](const NotesFound& n) { return n.stave == stave && n.voice == voice && quantised(n); };
  // One round per note at most, plus one, which bounds the chain.
  for (int guard = 0; guard < static_cast<int>(t.nNotes) + 1; ++guard) {
    const std::uint32_t p0 = pos(t.notes[note]);
    int lastMoved = note;
    for (unsigned k = static_cast<unsigned>(note); k < t.nNotes; ++k) {
      NotesFound& n = t.notes[k];
      if (!inVoice(n)) continue;
      if (pos(n) == p0) {
        pos(n) = static_cast<std::uint32_t>(static_cast<int>(pos(n)) + shift);
        lastMoved = static_cast<int>(k);
      } else if (pos(n) > p0) {
        break;
      }
    }
    // After a move to the left the next note of the voice follows if it lies less than a step
    // after the old position; after a move to the right, the previous one if it lies less than a
    // step before it. Notes already at the new position are passed over, and the chain never
    // crosses a barline.
    int follow = -1;
    if (shift < 0) {
      for (unsigned k = static_cast<unsigned>(note) + 1; k < t.nNotes; ++k) {
        const NotesFound& n = t.notes[k];
        if (!inVoice(n) || pos(n) == static_cast<std::uint32_t>(static_cast<int>(p0) + shift)) continue;
        if (pos(n) < p0 + step && pos(n) / U == p0 / U) follow = static_cast<int>(k);
        break;
      }
    } else {
      for (int k = note - 1; k >= 0; --k) {
        const NotesFound& n = t.notes[k];
        if (!inVoice(n) || pos(n) == static_cast<std::uint32_t>(static_cast<int>(p0) + shift)) continue;
        if (static_cast<int>(pos(n)) > static_cast<int>(p0) - step && pos(n) / U == p0 / U) follow = k;
        break;
      }
    }
    // Sort by position, following the two remembered notes.
    bool swapped = true;
    while (swapped) {
      swapped = false;
      for (unsigned k = 0; k + 1 < t.nNotes; ++k) {
        // A note without a position has no place in this order, so no swap is made with it and the
        // notes on either side of it are not sorted across it.
        if (pos(t.notes[k]) == kNotQuantised || pos(t.notes[k + 1]) == kNotQuantised) continue;
        if (pos(t.notes[k]) <= pos(t.notes[k + 1])) continue;
        exchange(k, &ends);
        swapped = true;
        // These indices must follow their notes through the swap. A follow of -1 matches no index
        // and stays -1.
        for (int* idx : {&note, &lastMoved, &follow}) {
          if (*idx == static_cast<int>(k))
            *idx = static_cast<int>(k + 1);
          else if (*idx == static_cast<int>(k + 1))
            *idx = static_cast<int>(k);
        }
      }
    }
    if (follow < 0) {
      note = lastMoved;
      return;
    }
    note = follow;
  }
}

// One pass for one voice: an isolated note on an odd multiple of the step moves by one step, which
// puts it on a multiple of twice the step. The early exits from the searches rely on the notes
// being in position order.
void TQQuantizeNotesViaSyncopation(int level, unsigned char stave, unsigned char voice,
                                   std::vector<std::uint32_t>& ends) {
  TunewrightTrack& t = track();
  const TimeSigUnits u = units();
  const int unitsPerBeat = static_cast<int>(u.U / u.beats);
  const int maxLevel = calcMaxLevel(unitsPerBeat);
  if (level < 1 || level > maxLevel) return;
  const int step = 1 << (level - 1);
  const bool compoundTop = u.compound && level == maxLevel;
  for (int i = 0; i < static_cast<int>(t.nNotes); ++i) {
    NotesFound& n = t.notes[i];
    if (n.stave != stave || n.voice != voice || !quantised(n)) continue;
    const int p = static_cast<int>(pos(n));
    // At step 1 this selects positions 1, 3, 5 and so on; at step 2 it selects 2, 6, 10. As p is
    // at least one step here, moving left cannot go below 0.
    if (p % (2 * step) != step) continue;
    bool ok = true;
    // Any note of the voice within one step after this one rules the move out.
    for (unsigned k = i + 1; k < t.nNotes; ++k) {
      const NotesFound& m = t.notes[k];
      if (m.stave != stave || m.voice != voice || !quantised(m)) continue;
      const int q = static_cast<int>(pos(m));
      if (q > p + step) break;
      if (q > p) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    const int e = static_cast<int>(ends[i]);
    // A note just before a stronger position that sounds well past it may move even with a note
    // close before it. At step 1 in simple time that is position 3 with an end beyond 5; in 6/8
    // with 6 positions to a beat, position 5 with an end beyond 7.
    const bool held = compoundTop ? (p % unitsPerBeat == unitsPerBeat * 5 / 6 && e > p + unitsPerBeat / 3)
                                  : (p % (4 * step) == 3 * step && e > p + 2 * step);
    if (!held) {
      for (int k = i - 1; k >= 0; --k) {
        const NotesFound& m = t.notes[k];
        if (m.stave != stave || m.voice != voice || !quantised(m)) continue;
        const int q = static_cast<int>(pos(m));
        if (q < p - 2 * step) break;
        if (q < p) {
          ok = false;
          break;
        }
      }
    }
    if (!ok) continue;
    double frac;
    if (compoundTop) {
      frac = static_cast<double>(p % unitsPerBeat) / unitsPerBeat;
    } else {
      const int divisionsPerBeat = std::max(1, static_cast<int>(u.U) / step / static_cast<int>(u.beats));
      // When the divisions come out even, g is four steps, so frac is either 0.25 or 0.75. In 4/4
      // at step 1, position 1 goes back to 0 and position 3 goes on to 4.
      const int g = std::max(1, (4 * static_cast<int>(u.U) / static_cast<int>(u.beats)) / divisionsPerBeat);
      frac = static_cast<double>(p % g) / g;
    }
    // At the top level of compound time with 6 positions to a beat, position 1 (0.17) moves back
    // to 0, while 3 (0.5) and 5 (0.83) move forward to 4 and 6.
    const int shift = frac >= 0.3 ? step : -step;
    int note = i;
    TQQuantizeNotesCascade(g_TQCurrentTrack, stave, voice, note, shift, u.U, step, ends);
    // The cascade may have reordered notes, so the loop resumes from the index it reports rather
    // than from the old one.
    i = note;
  }
}

// Writes the positions back as start times. End times are kept unless the end no longer lies after
// the start; the closing sort is needed because starts have changed and some notes fell back to
// their harmonic times.
void TQQuantizeNotesFinalize(std::vector<std::uint32_t>& ends) {
  TunewrightTrack& t = track();
  const TimeSigUnits u = units();
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  for (unsigned i = 0; i < t.nNotes; ++i) {
    NotesFound& n = t.notes[i];
    if (marked(n)) continue;
    if (pos(n) == kNotQuantised || pos(n) / u.U >= nb) {
      pos(n) = kNotQuantised;
      n.startTime = n.harmonicStartTime;
      n.endTime = n.harmonicEndTime;
      continue;
    }
    if (ends[i] == kNotQuantised) ends[i] = pos(n);
    n.startTime = timeOfPosition(pos(n), u.U);
    // The passes move starts but not ends, so a start can catch up with its end. Position 5 with
    // end 5 gets end 6, one grid unit.
    if (ends[i] <= pos(n)) {
      ends[i] = pos(n) + 1;
      // convertPosToTime is used because the new end may fall on the last barline, which
      // timeOfPosition cannot express.
      n.endTime = convertPosToTime(ends[i], u.U, t.scoreStart, 0);
    }
  }
  sortByStart(ends);
}

// Sorting comes first because both later steps walk the bars forward, and old tuplet flags must go
// before new groups are sought, or their notes would stay shut out of the passes. Groups are
// sought last, since they need the positions.
void TQQuantizeNotesPreamble(std::vector<std::uint32_t>& ends) {
  TunewrightTrack& t = track();
  sortByStart(ends);
  for (unsigned i = 0; i < t.nNotes; ++i) {
    NotesFound& n = t.notes[i];
    if (!present(n))
      pos(n) = kNotQuantised;
    else
      n.noteFlags &= static_cast<std::uint8_t>(~(kTupletEnds | kTupletInner | kClearedMark));
  }
  const TimeSigUnits u = units();
  computePositions(ends, u);
  findTupletGroups(u);
}

float lengthOfSmallestNoteAllowed(float barLength) {
  const TunewrightTrack& t = track();
  const int num = std::max<int>(1, t.timeSigNumerator);
  // A 2 s bar of 4/4 with a smallest note of 16 gives 2 * 4 / (4 * 16) = 0.125 s.
  return barLength * t.timeSigDenominator / (num * static_cast<float>(g_TQSmallestNote));
}

double DetermineLengthOfMinSnappingNote(double time) {
  // Song edits ask this outside the entry points: the track view is shared.
  NTLockGuard lock(TQRhythmMutex());
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  view->SyncToTQ();
  const TunewrightTrack& t = *view->Track();
  if (view->NumBarlines() == 0 || t.timeSigNumerator <= 0 || t.timeSigDenominator <= 0) return 0.0;
  float at = static_cast<float>(time);
  // A time past the music is measured in the bar where the last note ends.
  if (view->NumNotes()) at = std::min(at, view->GetLastNoteTimeEnd());
  const unsigned bar = view->FindEndOfBarBarline(at);
  const double length = view->GetBarEndTime(bar) - view->GetBarStartTime(bar);
  // In 4/4 the divisor is 1 * 4 * 32 * 0.25 = 32, so a 2 s bar gives 0.0625 s.
  return length / ((4.0 / t.timeSigDenominator) * t.timeSigNumerator * g_TQMinSnappingNote * 0.25);
}

// Only lengthens notes, without regard to the note that follows. The bar counter never goes back,
// so the notes are expected in start order; those starting at or after the last barline are left
// alone.
void ensureMinNoteLength() {
  TunewrightTrack& t = track();
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  if (!t.notes || nb == 0) return;
  unsigned bar = 0;
  float barStart = t.scoreStart;
  for (unsigned i = 0; i < t.nNotes; ++i) {
    NotesFound& n = t.notes[i];
    if (!present(n) || n.startTime >= barlineAt(nb - 1)) continue;
    while (bar < nb && barlineAt(bar) <= n.startTime) barStart = barlineAt(bar++);
    const float minimum = lengthOfSmallestNoteAllowed(barlineAt(std::min(bar, nb - 1)) - barStart);
    if (n.endTime < n.startTime + minimum) n.endTime = n.startTime + minimum;
  }
}

// The number of passes for a beat of n positions: the smallest k for which 2^(k-1) reaches n / 4,
// or n / 6 in compound time. In simple time 4 positions give 1 level, 8 give 2 and 16 give 3;
// fewer than 4 give 0, and no pass runs.
int calcMaxLevel(int n) {
  const TunewrightTrack& t = track();
  const Talvest::CTimeSig sig(t.timeSigNumerator, t.timeSigDenominator);
  int m;
  if (sig.isCompound())
    m = n < 6 ? 0 : n / 6;
  else
    m = n < 4 ? 0 : n / 4;
  if (m <= 1) return m;
  int k = 1;
  while ((1 << (k - 1)) < m) ++k;
  return k;
}

void newRhythmCode(std::pair<unsigned int, unsigned int>& range) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  range = {0, view->GetLastBarline()};
  TunewrightTrack& t = *view->Track();
  if (!t.notes || t.nNotes == 0) return;
  ensureMinNoteLength();
  // Voices have to be known before quantising, as both the tuplet search and the passes compare
  // notes of one stave and voice only.
  assignStavesAndVoices(range, 0);
  std::vector<std::uint32_t> ends(t.nNotes, kNotQuantised);
  const TimeSigUnits u = units();
  TQQuantizeNotesPreamble(ends);
  const int num = std::max<int>(1, t.timeSigNumerator), den = std::max<int>(1, t.timeSigDenominator);
  const int levels = calcMaxLevel(static_cast<int>((16 * num / den) / u.beats));
  const unsigned staves = std::max<unsigned>(1, t.nStaves);
  // Small steps come first, so a note that moves lands on a position the next level may pick up
  // again. Each of the two voices of a stave is handled by itself, and the finalizer runs even
  // when the passes are skipped.
  if (!startsLieOnTheGrid(u.U))
    for (unsigned s = 0; s < staves; ++s)
      for (unsigned v = 0; v < 2; ++v)
        for (int level = 1; level <= levels; ++level)
          TQQuantizeNotesViaSyncopation(level, static_cast<unsigned char>(s), static_cast<unsigned char>(v), ends);
  TQQuantizeNotesFinalize(ends);
  simplifyRests(range);
  assignStavesAndVoices(range, 1);
}

// ---- Bar counters and conversions (rest simplification) ----

float convertPosToTime(unsigned position, unsigned U, float barStart, unsigned firstBar) {
  const TunewrightTrack& t = track();
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  unsigned b = position / U, r = position % U;
  // A position on a barline is read as the end of the bar before it, so with U = 16 position 16 is
  // bar 0, remainder 16. This keeps the last barline itself within the real bars.
  if (b > 0 && r == 0) {
    --b;
    r = U;
  }
  if (nb == 0) return barStart;
  // Positions past the last barline are measured in an extension of the last bar.
  float start, end;
  if (b == 0) {
    start = barStart;
    end = barlineAt(std::min(firstBar, nb - 1));
  } else if (firstBar + b < nb) {
    start = barlineAt(firstBar + b - 1);
    end = barlineAt(firstBar + b);
  } else {
    const float last = barlineAt(nb - 1);
    const float len = nb >= 2 ? last - barlineAt(nb - 2) : last - t.scoreStart;
    // With barlines at 2 and 4 s, U = 16 and firstBar 0, position 40 is bar 2, remainder 8: the
    // added bar runs from 4 to 6 s and the result is 5 s.
    start = last + len * (firstBar + b - nb);
    end = start + len;
  }
  return start + (end - start) * r / U;
}

// Rounds to the nearest position, so a time close to the bar's end can return U itself: 1.95 s
// into a 2 s bar with U = 16 gives 16. A bar without length gives 0.
int getBarPosition(float time, unsigned U, float barStart, float barLength) {
  if (!(barLength > 0)) return 0;
  return static_cast<int>(U * (time - barStart) / barLength + 0.5f);
}

void BarCounter::reset(float scoreStart, unsigned firstBar) {
  barStart = scoreStart;
  bar = firstBar;
}

// Moves on to the bar holding `time` and returns that bar's length, or 0 without barlines. It
// never goes back, so times must not decrease between resets. With strictlyBefore a time on a
// barline stays in the bar that ends there, which suits note ends; otherwise it opens the next
// bar.
float BarCounter::advance(float time, bool strictlyBefore) {
  const TunewrightTrack& t = track();
  const unsigned nb = std::min<unsigned>(t.nBarlines, kTQMaxBarlines);
  if (nb == 0) return 0.0f;
  // The counter stops at the last barline: there are no valid times after it.
  while (bar + 1 < nb && (strictlyBefore ? barlineAt(bar) < time : barlineAt(bar) <= time)) barStart = barlineAt(bar++);
  return barlineAt(bar) - barStart;
}

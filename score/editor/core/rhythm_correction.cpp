// Rhythm correction of a bar: the preparation, the search over sets of
// triplets and the test whether a triplet fits (see rhythm_correction.h).
// The shape tests are in rhythm_shapes.cpp.
#include "score/editor/core/rhythm_correction.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "score/doc/record_fields.h"
#include "score/editor/core/editor_core_calls.h"
#include "score/editor/core/tuplet_duration.h"
#include "score/editor/core/voices_in_bar.h"

// The time signature of the bar being worked on. prepareAndSearch sets both, and the triplet test
// and the search nodes read them instead of taking them as arguments.
int Gtsigtop = -1, Gtsigbot = -1;
// The bar's length as barLengthOf gives it; -1 means that there is none to measure against, and
// then no search is made.
int Gbarbeats = -1;
// The best candidate's table and counts. They point at buffers of the running prepareAndSearch, so
// they are valid only during its search; a search node that finds the table pointer null returns
// at once.
BarTableRow* Gbestnri = nullptr;
int* Gbestnnri = nullptr;
int Gbesttotnri = 0;
// The voice times, cost and tie-break value of the best candidate. They must change together,
// since betterThanBest weighs them against each other.
int Gbestvoice[4] = {};
int Gbestscore = 0;
int Gbestnsinglevoicenotes = 0;
// Search nodes entered for the present bar, reset before each search and held against
// kMaxRhythmCalls.
int nMNRCalls = 0;

namespace {

constexpr int kMaxRhythmCalls = 4096;  // search nodes of one bar
constexpr int kMaxTripletDepth = 8;    // triplets added in one candidate, at most
constexpr int kMaxRememberedFingerings = 32;
constexpr int kBarBufferSlack = 512;  // what score generation's bar buffer holds beyond twice the bar

bool live(const noterestid& e) { return e.voice != kNoVoice; }
bool isNote(const noterestid& e) { return e.flags & kNRNote; }
bool small(const noterestid& e) { return e.flags & kNRSmall; }
bool joined(const noterestid& e) { return e.flags & kNRJoined; }
bool beamed(const noterestid& e) { return e.flags & kNRBeamed; }
bool timeless(const noterestid& e) { return e.flags & kNRTimeless; }
bool smallTakingTime(const noterestid& e) { return live(e) && small(e) && !timeless(e); }

int tupletStarts(BarTableRow table[], int counts[], int positions) {
  int n = 0;
  for (int p = 0; p < positions; ++p)
    for (int i = 0; i < counts[p]; ++i)
      if (live(table[p][i]) && table[p][i].tuplet.count != 0) ++n;
  return n;
}

bool anySmallTakingTime(BarTableRow table[], int counts[], int positions) {
  for (int p = 0; p < positions; ++p)
    for (int i = 0; i < counts[p]; ++i)
      if (smallTakingTime(table[p][i])) return true;
  return false;
}

// Positions where grace-size notes that take time sound with full-size
// entries: a candidate that keeps them apart in voices is preferred.
int mixedSizePositions(BarTableRow table[], int counts[], int positions) {
  // A position counts once however many notes it holds. Grace-size notes that take no time set
  // neither flag, so they do not affect the preference.
  int n = 0;
  for (int p = 0; p < positions; ++p) {
    bool smallOne = false, fullOne = false;
    for (int i = 0; i < counts[p]; ++i) {
      if (!live(table[p][i])) continue;
      if (smallTakingTime(table[p][i])) smallOne = true;
      if (!small(table[p][i])) fullOne = true;
    }
    if (smallOne && fullOne) ++n;
  }
  return n;
}

// One walk of canFitTuplet's member search.
struct TripletWalk {
  // The starting entry is the first unit, so the walk begins at 1; the note and rest counts below
  // cover only what follows it.
  int count = 1;
  int memberNotes = 0, memberRests = 0;
  bool unbeamed = false;
  // pairUsed records a unit made of two members of half the length, doubleUsed a member that is
  // worth two units. canFitTuplet accepts neither.
  bool pairUsed = false, doubleUsed = false;
  int lastPosition = 0;
  std::vector<std::pair<noterestid*, int>> fingerings;  // member and the count reached at it
  bool refused = false;                                 // a member lies inside another tuplet
};

// The next member of the triplet that starts with e, at position q, or null.
noterestid* nextMember(BarTableRow table[], int counts[], int positions, int q, const noterestid& e,
                       const noterestid& previous, bool restMet, bool halfPending, bool exact, bool search,
                       int maxVoices, bool* refused) {
  for (int i = 0; i < counts[q]; ++i) {
    noterestid& m = table[q][i];
    // The starting entry is live, so comparing voices also passes over entries that have no voice.
    if (m.voice != e.voice) continue;
    const bool note = isNote(m);
    if (note && isNote(previous)) {
      // Short beamed notes whose stems do not go together belong to different groups, even in one
      // voice.
      if ((beamed(m) || joined(m)) && m.value < 5 && !compatibleStems(&previous, &m, maxVoices)) continue;
      // A note outside the beam cannot follow one inside it, so the end of a beam ends the
      // triplet.
      if (!joined(m) && (beamed(previous) || joined(previous))) continue;
    }
    if (note ? m.value > 6 : m.value > 5) continue;
    // Rests may stand next to each other, but once a rest has been met and a note follows, a
    // further rest is not taken.
    if (!note && isNote(previous) && restMet) continue;
    if (m.dots != e.dots) continue;
    const int step = int(m.value) - int(e.value);
    // One step of value is a factor of two in length: -1 is half the starting entry, +1 is double.
    // The exact pass takes equal values only.
    if (exact ? step != 0 : (step < -1 || step > 1)) continue;
    // A half-length member has to be completed by a second one before anything else may follow.
    if (halfPending && step != -1) continue;
    // An entry that would fit but already lies in another tuplet ends the whole attempt, not just
    // the look at this position. The flag lets the caller tell this from a walk that merely ran
    // out of members.
    if (search && tupletExistsAt(table, counts, positions, q, i)) {
      *refused = true;
      return nullptr;
    }
    if (note && (timeless(m) || small(m))) continue;
    return &m;
  }
  return nullptr;
}

TripletWalk walkTriplet(BarTableRow table[], int counts[], int positions, int position, noterestid& e, bool exact,
                        bool search, int maxVoices) {
  TripletWalk w;
  w.lastPosition = position;
  w.unbeamed = !isNote(e) || (!joined(e) && !beamed(e));
  bool restMet = !isNote(e);
  bool halfPending = false;
  const noterestid* previous = &e;
  // The walk may not skip a position: an empty one, or one without a fitting member of this voice,
  // ends it.
  for (int q = position + 1; q < positions && counts[q] > 0; ++q) {
    noterestid* m = nextMember(table, counts, positions, q, e, *previous, restMet, halfPending, exact, search,
                               maxVoices, &w.refused);
    if (!m) break;
    const int step = int(m->value) - int(e.value);
    // Two halves make one unit. The first only sets halfPending and the second raises the count,
    // so a start followed by two halves stands at 2.
    if (step == -1) {
      if (halfPending) {
        ++w.count;
        w.pairUsed = true;
      }
      halfPending = !halfPending;
    } else {
      w.count += step == 1 ? 2 : 1;
      if (step == 1) w.doubleUsed = true;
    }
    if (isNote(*m)) {
      if (beamed(*m) || joined(*m)) w.unbeamed = false;
      ++w.memberNotes;
    } else {
      ++w.memberRests;
      restMet = true;
    }
    if ((m->fingeringFlags & kNRFingering) && w.fingerings.size() < kMaxRememberedFingerings)
      w.fingerings.emplace_back(m, w.count);
    previous = m;
    w.lastPosition = q;
    // Long or unbeamed members stop at three, because nothing else marks where the group ends. A
    // short beamed group is walked to its end instead, so a beam of four equal notes reaches 4 and
    // is not taken for a triplet.
    if (w.count == 3 && (e.value > 4 || w.unbeamed)) break;
  }
  return w;
}

// Either finger of the fingering byte at b is a 3 or a 5.
bool fingerMayBeTripletNumber(const uint8_t* b) {
  for (int slot = 0; slot < 2; ++slot) {
    const int finger = fingeringSlot(b, slot);
    if (finger == 3 || finger == 5) return true;
  }
  return false;
}

// Whether e continues a beam of equal notes or follows a beamed note as a
// rest: no triplet starts there.
bool continuesGroup(BarTableRow table[], int counts[], int position, const noterestid& e, int maxVoices) {
  if (position == 0) return false;
  // Only the position directly before is looked at, as members of a group stand at consecutive
  // positions.
  const noterestid* previous = table[position - 1];
  for (int i = 0; i < counts[position - 1]; ++i) {
    const noterestid& o = previous[i];
    if (!live(o) || o.voice != e.voice) continue;
    // Without this, the second note of a beam of four would start a walk that ends at exactly
    // three and be accepted.
    if (isNote(e) && joined(e) && e.value <= 4) {
      if (o.value == e.value && !small(o) && (!beamed(o) || o.value > 4 || compatibleStems(&o, &e, maxVoices)))
        return true;
    } else if (!isNote(e)) {
      if (isNote(o) && !joined(o) && o.value <= 4) return true;
    }
  }
  return false;
}

// Tops of 6, 9 and 12 qualify, 3 does not. In such bars canFitTuplet accepts no triplet.
bool isCompoundTime() { return Gtsigtop >= 6 && Gtsigtop % 3 == 0; }

// The comparison of a candidate with the best so far.
bool betterThanBest(int times[4], int cost, int tieBreak) {
  int mine, best;
  if (Gbarbeats == -1) {
    mine = differenceInVoiceTiming(times, -1);
    best = differenceInVoiceTiming(Gbestvoice, -1);
  } else {
    // The stored best times went through the same step before they were kept, so both sides are
    // compared on equal terms.
    equaliseMissingRests(times, Gbarbeats);
    mine = maxVoiceTimingDifference(times, Gbarbeats);
    best = maxVoiceTimingDifference(Gbestvoice, Gbarbeats);
  }
  // With equal timing the tie-break value comes before the cost, so the cost counts only when the
  // timings differ or the tie-break values match.
  if (mine == best && tieBreak != Gbestnsinglevoicenotes) return tieBreak > Gbestnsinglevoicenotes;
  // One point of cost weighs as much as two units of timing difference. A candidate at 10 with
  // cost 1 scores 12 and beats a best of 13 with cost 0.
  const int lhs = mine + 2 * cost, rhs = best + 2 * Gbestscore;
  if (lhs != rhs) return lhs < rhs;
  if (tieBreak != Gbestnsinglevoicenotes) return tieBreak > Gbestnsinglevoicenotes;
  // The comparison is strict, so among full equals the candidate found first stays.
  return sumOfVoiceTiming(times) > sumOfVoiceTiming(Gbestvoice);
}

// correctRhythm's steps after the reading: beams, voices, the search. With
// a time signature the best candidate replaces the table when every voice
// fills the bar exactly and takeBest is set. False when the memory for the
// search could not be had.
bool prepareAndSearch(BarTableRow table[], int counts[], int* positions, int tsigtop, int tsigbot, int stave,
                      bool takeBest) {
  // These have to be set before the search, as isCompoundTime and the search nodes read them.
  Gtsigtop = tsigtop;
  Gtsigbot = tsigbot;
  VoiceSearchTables search;
  std::unique_ptr<BarTableRow[]> best = allocBarTable();
  // The table is still untouched here, so a failure leaves the caller with the bar as it was read.
  if (!best) return false;
  int bestCounts[kBarPositions] = {};
  attachBeams(table, counts, *positions);
  setVoicesMeat(table, counts, positions, tsigtop, tsigbot, stave);
  int times[4], maxEntries = 0;
  barTiming(table, counts, *positions, times, &maxEntries);
  Gbarbeats = barLengthOf(tsigtop, tsigbot);
  if (Gbarbeats != -1) equaliseMissingRests(times, Gbarbeats);
  // The preparation is the first candidate (and, without a time signature,
  // the answer).
  std::copy_n(times, 4, Gbestvoice);
  Gbestnsinglevoicenotes = maxEntries;
  Gbestscore = 0;
  if (Gbarbeats == -1) return true;

  // The pointers are about to refer to buffers local to this call. The previous values are kept so
  // that a search further out gets its own back.
  BarTableRow* const outerBest = Gbestnri;
  int* const outerBestCounts = Gbestnnri;
  Gbestnri = best.get();
  Gbestnnri = bestCounts;
  copyBarTable(Gbestnri, Gbestnnri, table, counts, *positions);
  Gbesttotnri = *positions;
  nMNRCalls = 0;
  makenewRhythm(table, counts, *positions, 0, 0, 0, 0, stave);
  // A best candidate whose voices do not fill the bar is dropped, and the table keeps the prepared
  // state.
  if (takeBest && equalVoiceTiming(Gbestvoice, Gbarbeats) >= 0) {
    copyBarTable(table, counts, Gbestnri, Gbestnnri, Gbesttotnri);
    *positions = Gbesttotnri;
  }
  // The local buffers end with this call, so the globals must not go on pointing at them.
  Gbestnri = outerBest;
  Gbestnnri = outerBestCounts;
  return true;
}

}  // namespace

// This reads the globals that prepareAndSearch set last; with their start values of -1 the answer
// is false.
bool allowedTsig() { return (Gtsigbot == 5 || Gtsigbot == 6) && Gtsigtop >= 2 && Gtsigtop <= 4; }

int correctRhythm(char* data, int from, int to, int object, int tsigtop, int tsigbot, int stave) {
  std::unique_ptr<BarTableRow[]> table = allocBarTable();
  std::unique_ptr<int[]> counts(new (std::nothrow) int[kBarPositions]);
  // For an empty range, missing data or no memory the old end is returned and nothing is
  // rewritten.
  if (!data || !table || !counts || from < 0 || from >= to) return to;
  int positions = 0;
  makeEasyMusic(data, from, to, object, table.get(), counts.get(), &positions);
  // The result can be ignored: on failure the table holds the bar as read, and that is what gets
  // written back.
  prepareAndSearch(table.get(), counts.get(), &positions, tsigtop, tsigbot, stave, true);
  // This is an end position, not a length. A bar from 100 to 300 may grow up to 300 + 200 + 512 =
  // 1012.
  const int capacity = to + (to - from) + kBarBufferSlack;
  return setEasyMusic(data, from, to, table.get(), counts.get(), positions, object, nullptr, true, capacity);
}

bool makenewRhythm(BarTableRow table[], int counts[], int positions, int tsigtop, int tsigbot, int times[4],
                   int* tieBreak, int stave) {
  // The count of positions is a copy and the best candidate is not taken, so the caller's table
  // gets the prepared beams and voices but none of the triplets found. Only the best times and the
  // tie-break value come out, through the globals.
  prepareAndSearch(table, counts, &positions, tsigtop, tsigbot, stave, false);
  std::copy_n(Gbestvoice, 4, times);
  if (tieBreak) *tieBreak = Gbestnsinglevoicenotes;
  return true;
}

void makenewRhythm(BarTableRow table[], int counts[], int positions, int cost, int fromPosition, int fromEntry,
                   int depth, int stave) {
  if (++nMNRCalls > kMaxRhythmCalls || !Gbestnri) return;
  // The allowance grows with the tuplets in the table, up to kMaxTripletDepth. If validation has
  // removed them all, a node at depth 3 exceeds 2 + 0 and ends the branch.
  if (depth > std::min(kMaxTripletDepth, 2 + tupletStarts(table, counts, positions))) return;
  std::unique_ptr<BarTableRow[]> work = allocBarTable();
  if (!work) return;
  int workCounts[kBarPositions];
  copyBarTable(work.get(), workCounts, table, counts, positions);
  const bool bracket = EditorCore_Calls().BracketTuplets();

  // The search goes on from where the parent placed its triplet, so each set is built in reading
  // order and not once for every order of its members. fromEntry applies to the first position
  // only.
  for (int p = std::max(fromPosition, 0); p < positions; ++p) {
    for (int i = p == fromPosition ? std::max(fromEntry, 0) : 0; i < workCounts[p]; ++i) {
      if (!live(work[p][i])) continue;
      int tripletCost = 0;
      bool longMark = false;
      unsigned char count = 0;
      unsigned unitLength = 0, total = 0, lastPosition = 0;
      if (!canFitTuplet(work.get(), workCounts, positions, p, i, &tripletCost, &longMark, count, unitLength, total,
                        lastPosition, true))
        continue;
      addEasyTuplet(&work[p][i].tuplet, count, unitLength, total, lastPosition, bracket);
      // A new triplet can make an earlier one invalid, so all are tested again before going
      // deeper.
      validateTuplets(work.get(), workCounts, positions, depth + 1);
      makenewRhythm(work.get(), workCounts, positions, cost + tripletCost, p, i + 1, depth + 1, stave);
      // This takes back the triplet, whatever validation removed and the fingering flags
      // canFitTuplet cleared, so the next trial starts from this node's own table.
      copyBarTable(work.get(), workCounts, table, counts, positions);
    }
  }

  // This node's own candidate: its table without further triplets.
  int candidatePositions = positions;
  // Voices are assigned anew only when grace-size notes take time. That may change the number of
  // positions, hence the separate count, and the tuplets are tested again because they depend on
  // the voices.
  if (anySmallTakingTime(work.get(), workCounts, positions)) {
    setVoicesMeat(work.get(), workCounts, &candidatePositions, Gtsigtop, Gtsigbot, stave);
    validateTuplets(work.get(), workCounts, candidatePositions, depth + 1);
  }
  int times[4], maxEntries = 0;
  barTiming(work.get(), workCounts, candidatePositions, times, &maxEntries);
  // A table in which no voice has any time is no candidate.
  if (times[0] == 0 && times[1] == 0 && times[2] == 0 && times[3] == 0) return;
  const int tieBreak = maxEntries + mixedSizePositions(work.get(), workCounts, candidatePositions);
  if (!betterThanBest(times, cost, tieBreak)) return;
  copyBarTable(Gbestnri, Gbestnnri, work.get(), workCounts, candidatePositions);
  Gbesttotnri = candidatePositions;
  std::copy_n(times, 4, Gbestvoice);
  Gbestscore = cost;
  Gbestnsinglevoicenotes = tieBreak;
}

bool canFitTuplet(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost, bool* longMark,
                  unsigned char& count, unsigned& unitLength, unsigned& total, unsigned& lastPosition, bool search) {
  // The outputs are written only on success, so callers must not read them after false.
  if (position < 0 || position >= positions || entry < 0 || entry >= counts[position]) return false;
  noterestid& e = table[position][entry];
  if (e.dots != 0 || !live(e) || small(e) || (joined(e) && !beamed(e))) return false;
  if (isNote(e) ? e.value >= 7 : e.value >= 6) return false;
  const int maxVoices = calcMaxVoices(table, counts, positions, true);
  if (continuesGroup(table, counts, position, e, maxVoices)) return false;
  if (search && tupletExistsAt(table, counts, positions, position, entry)) return false;
  if (isCompoundTime()) return false;

  TripletWalk w;
  bool fits = false;
  // The first pass allows half and double lengths, the second equal ones only. Three equal beamed
  // notes followed by a joined one of double length reach 5 in the first pass, but stop at 3 in
  // the second and fit.
  for (int attempt = 0; attempt < 2 && !fits; ++attempt) {
    w = walkTriplet(table, counts, positions, position, e, attempt == 1, search, maxVoices);
    if (w.refused) return false;
    fits = w.count == 3 && !w.pairUsed && !w.doubleUsed;
  }
  // At least one member after the start must be a note: a note followed by two rests is refused.
  if (!fits || w.memberNotes == 0) return false;
  if (w.memberRests > 0 && w.memberNotes * 100 / w.memberRests < 40) return false;
  if (e.value == 6) return false;

  int c = 1;
  // The cost starts at 1. A finger 3 or 5 on a later member lowers it to 0, and on the second
  // unit, the middle of the triplet, to -1, which makes the candidate more attractive. Once at -1
  // it is not raised again. The starting entry's own fingering is not looked at.
  for (auto& [member, countAt] : w.fingerings) {
    bool changed = false;
    for (const uint8_t& b : member->fingering) {
      if (!fingerMayBeTripletNumber(&b)) continue;
      const int before = c;
      if (countAt == 2)
        c = -1;
      else if (c == 1)
        c = 0;
      changed |= c != before;
    }
    // The flag is cleared only while searching, and only after every test has passed, so a repeat
    // test by validateTuplets leaves the fingerings alone.
    if (search && changed) member->fingeringFlags &= ~kNRFingeringKeep;
  }
  *cost = c;
  *longMark = e.value >= 5 || w.unbeamed;
  count = static_cast<unsigned char>(w.count);
  // A duration of 64 gives a unit of 8, and the total is then asked for three units, 24.
  unitLength = static_cast<unsigned>(e.duration / 8);
  total = static_cast<unsigned>(TupletDuration(3, 3 * static_cast<int>(unitLength)));
  lastPosition = static_cast<unsigned>(w.lastPosition);
  return true;
}

void addEasyTuplet(noterestidTuplet* tuplet, unsigned char count, unsigned unitLength, unsigned total,
                   unsigned lastPosition, bool bracket) {
  *tuplet = noterestidTuplet{};
  tuplet->count = count;
  // The unit is stored less one, so it must be at least 1 here; validateTuplets adds the one back
  // when comparing.
  tuplet->unit = static_cast<uint8_t>(unitLength - 1);
  tuplet->actual = total;
  // The extent is the index of the last member's position, not a number of positions;
  // tupletExistsAt relies on that.
  tuplet->extent = lastPosition;
  tuplet->boxWord = bracket ? kNRTupletBracket : 0;
}

bool tupletExistsAt(BarTableRow table[], int counts[], int positions, unsigned position, unsigned entry) {
  if (position >= static_cast<unsigned>(positions) || entry >= static_cast<unsigned>(counts[position])) return false;
  const uint16_t voice = table[position][entry].voice;
  for (unsigned q = 0; q <= position; ++q)
    for (int i = 0; i < counts[q]; ++i) {
      // The entry's own tuplet does not count, only one begun by another entry of the same voice.
      // A start at position 2 with extent 4 covers positions 2 to 4.
      if (q == position && static_cast<unsigned>(i) == entry) continue;
      const noterestid& o = table[q][i];
      if (live(o) && o.voice == voice && o.tuplet.count != 0 && o.tuplet.extent >= position) return true;
    }
  return false;
}

void validateTuplets(BarTableRow table[], int counts[], int positions, int limit) {
  // The starts are counted once beforehand, so removing a tuplet during the pass does not change
  // the test for those after it.
  const int starts = tupletStarts(table, counts, positions);
  for (int p = 0; p < positions; ++p)
    for (int i = 0; i < counts[p]; ++i) {
      noterestid& e = table[p][i];
      if (!live(e) || e.tuplet.count == 0) continue;
      int cost = 0;
      bool longMark = false;
      unsigned char count = 0;
      unsigned unitLength = 0, total = 0, lastPosition = 0;
      // With search off, overlap with other tuplets is not tested and no fingering flag is
      // changed.
      const bool fits =
          canFitTuplet(table, counts, positions, p, i, &cost, &longMark, count, unitLength, total, lastPosition, false);
      // A tuplet stays only if a fresh test yields the same count, unit and total. Clearing the
      // count alone removes it, since zero means no tuplet wherever the tables are read here.
      if (!fits || (longMark && starts < limit) || count != e.tuplet.count || unitLength != e.tuplet.unit + 1u ||
          total != e.tuplet.actual)
        e.tuplet.count = 0;
    }
}

// The shape tests of the rhythm correction (see rhythm_correction.h):
// patterns in a bar table that suggest a misread note value. Each answers
// a proposal and its cost; the triplet search does not use them yet.
#include <algorithm>
#include <cstdlib>

#include "score/editor/core/rhythm_correction.h"

namespace {

// Sizes the value tally in oddBeam and matches its mask of 15, so a neighbour's value cannot index
// past the array. Change the two together.
constexpr int kValueCodes = 16;

bool live(const noterestid& e) { return e.voice != kNoVoice; }
bool isNote(const noterestid& e) { return e.flags & kNRNote; }
// Set on a beamed note that continues a beam from the note before it; the first note of a beam is
// beamed but not joined. The walks in oddBeam rely on this difference.
bool joined(const noterestid& e) { return e.flags & kNRJoined; }
bool beamed(const noterestid& e) { return e.flags & kNRBeamed; }
bool stemmed(const noterestid& e) { return (e.flags & kNRNote) && (e.flags & kNRStemmed); }

bool validEntry(int counts[], int positions, int position, int entry) {
  // The position is checked before counts is indexed with it, so the order of these conditions
  // matters.
  return position >= 0 && position < positions && entry >= 0 && entry < counts[position];
}

// The nearest note of a voice before (step -1) or after (step +1) a
// position, with its position.
noterestid* neighbourNote(BarTableRow table[], int counts[], int positions, int position, int voice, int step,
                          int* at) {
  // The walk starts one step away, so other entries of the starting position are never returned.
  // Within a position the first match in row order wins.
  for (int q = position + step; q >= 0 && q < positions; q += step)
    for (int i = 0; i < counts[q]; ++i)
      if (live(table[q][i]) && isNote(table[q][i]) && table[q][i].voice == voice) {
        *at = q;
        return &table[q][i];
      }
  // at is left as it was when nothing is found.
  return nullptr;
}

// The first live note of a position that is not e.
const noterestid* otherNoteAt(BarTableRow table[], int counts[], int position, const noterestid& e) {
  // The entry is told apart by its address, so e must refer into the table itself; a copy would
  // find its own original.
  for (int i = 0; i < counts[position]; ++i)
    if (&table[position][i] != &e && live(table[position][i]) && isNote(table[position][i])) return &table[position][i];
  return nullptr;
}

}  // namespace

// Tallies the note values in the beam around the entry, then looks for the nearest other value and
// accepts it if it is at least as common as the note's own.
bool oddBeam(BarTableRow table[], int counts[], int positions, int position, int entry, int* value, int* cost) {
  if (!validEntry(counts, positions, position, entry)) return false;
  const noterestid& e = table[position][entry];
  // Codes above 4 are quarters and longer, which carry no beam or flag.
  if (!live(e) || !isNote(e) || e.value > 4) return false;
  const int maxVoices = calcMaxVoices(table, counts, positions, true);
  int values[kValueCodes] = {};
  int groupSize = 1;
  ++values[e.value];
  // Back along the joined notes, then forward along them.
  const noterestid* current = &e;
  // Going back, the current note's own joined mark says whether the beam continues before it, so
  // the walk ends at the first note of the beam.
  for (int at = position; joined(*current);) {
    const noterestid* previous = neighbourNote(table, counts, positions, at, e.voice, -1, &at);
    if (!previous || !compatibleStems(previous, current, maxVoices)) break;
    ++values[previous->value & 15];
    ++groupSize;
    current = previous;
  }
  current = &e;
  // Going forward, the mark to look at is the next note's, so this loop tests it after fetching
  // that note.
  for (int at = position;;) {
    const noterestid* next = neighbourNote(table, counts, positions, at, e.voice, +1, &at);
    if (!next || !joined(*next) || !compatibleStems(current, next, maxVoices)) break;
    ++values[next->value & 15];
    ++groupSize;
    current = next;
  }
  int proposal = -1;
  // The closest value wins. With one on each side at the same distance the more common is taken,
  // and on equal counts the lower code, the shorter value.
  for (int distance = 1; distance <= 3 && proposal < 0; ++distance) {
    const int below = e.value - distance, above = e.value + distance;
    const bool hasBelow = below >= 0 && values[below] > 0, hasAbove = above < kValueCodes && values[above] > 0;
    if (hasBelow && hasAbove)
      proposal = values[above] > values[below] ? above : below;
    else if (hasBelow || hasAbove)
      proposal = hasBelow ? below : above;
  }
  const bool otherValue = std::count_if(values, values + kValueCodes, [](int n) { return n > 0; }) > 1;
  // No other value lies within 3 codes: a lone note is proposed as a quarter, while a note in a
  // group keeps its own value.
  if (proposal < 0) proposal = groupSize == 1 ? 5 : e.value;
  *value = proposal;
  *cost = beamed(e) ? 2 : 4;
  // value and cost are written by now whatever the answer, so callers must go by the return value.
  if (groupSize < 3 && !otherValue) return true;
  // The count comparison protects the majority. In a group of two eighths and a sixteenth, the
  // sixteenth passes with 2 >= 1, but an eighth fails with 1 >= 2.
  return proposal != e.value && values[proposal] >= values[e.value];
}

bool solitaryNote(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost) {
  if (!validEntry(counts, positions, position, entry)) return false;
  const noterestid& e = table[position][entry];
  // With three positions or fewer there is too little to compare stems with, and a chord spanning
  // two lines or more is not considered.
  if (!live(e) || !isNote(e) || positions <= 3 || e.maxLine - e.minLine >= 2) return false;
  for (int i = 0; i < counts[position]; ++i) {
    const noterestid& o = table[position][i];
    // Another note at this position is tolerated only when it covers exactly the same lines.
    if (&o != &e && live(o) && isNote(o) && (o.minLine != e.minLine || o.maxLine != e.maxLine)) return false;
  }
  const int maxVoices = calcMaxVoices(table, counts, positions, true);
  bool alone = true;
  for (int q = 0; q < positions && alone; ++q)
    for (int i = 0; i < counts[q]; ++i) {
      const noterestid& o = table[q][i];
      // Notes without a stem have no say; one stemmed note that agrees, anywhere in the bar,
      // settles the answer.
      if (&o != &e && live(o) && stemmed(o) && compatibleStems(&o, &e, maxVoices)) alone = false;
    }
  *cost = 4;
  const noterestid* beside = otherNoteAt(table, counts, position, e);
  if (beside && stemmed(*beside) && !compatibleStems(beside, &e, maxVoices)) *cost = 2;
  if (alone) {
    // A neighbour with the other stem lying beyond this note's stem end.
    const bool stemUp = !(e.flags & kNRStemDown);
    for (int q : {position - 1, position + 1}) {
      if (q < 0 || q >= positions) continue;
      for (int i = 0; i < counts[q]; ++i) {
        const noterestid& o = table[q][i];
        if (!live(o) || !stemmed(o) || compatibleStems(&o, &e, maxVoices)) continue;
        const int middle = (o.minLine + o.maxLine) / 2;
        if (stemUp ? middle > e.maxLine : middle < e.minLine) *cost = -1;
      }
    }
  }
  return alone;
}

bool dotandaThirdA(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost) {
  if (!allowedTsig() || !validEntry(counts, positions, position, entry)) return false;
  const noterestid& e = table[position][entry];
  // The last position is ruled out because the loop below reads the next one.
  if (!live(e) || !isNote(e) || e.dots != 0 || beamed(e) || position >= positions - 1) return false;
  const int maxVoices = calcMaxVoices(table, counts, positions, true);
  for (int i = 0; i < counts[position + 1]; ++i) {
    const noterestid& o = table[position + 1][i];
    if (!live(o) || !isNote(o) || o.dots != 0 || !compatibleStems(&o, &e, maxVoices)) continue;
    // The 1 allows for rounding: after a quarter of 256, up to 129 passes. The cost is 2 within
    // one unit of half. For anything shorter the difference turns negative and wraps to a large
    // unsigned number, giving 3: 128 costs 2, 64 costs 3.
    if (o.duration > e.duration / 2 + 1) continue;
    *cost = static_cast<unsigned>(o.duration - e.duration / 2 + 1) > 2u ? 3 : 2;
    return true;
  }
  return false;
}

bool dotandaThirdB(BarTableRow table[], int counts[], int positions, int position, int entry, int* cost, int* value) {
  if (!validEntry(counts, positions, position, entry)) return false;
  const noterestid& e = table[position][entry];
  // Value 0 has no shorter code, and the first rule below proposes value - 1.
  if (!live(e) || !isNote(e) || e.dots != 0 || e.value == 0) return false;
  const int maxVoices = calcMaxVoices(table, counts, positions, true);
  // Only this rule depends on the time signature; the two beam rules after it apply in any.
  if (allowedTsig() && position > 0) {
    for (int i = 0; i < counts[position - 1]; ++i) {
      const noterestid& o = table[position - 1][i];
      if (!live(o) || !isNote(o) || o.dots != 1 || !compatibleStems(&o, &e, maxVoices)) continue;
      // Two thirds of a dotted length is the same note without its dot. For a quarter of 256 it
      // must lie between 127 and 254, so a dotted eighth (128) passes and a dotted quarter (256)
      // does not.
      const int twoThirds = o.duration * 2 / 3;
      if (twoThirds < e.duration / 2 - 1 || twoThirds > e.duration - 2) continue;
      *value = e.value - 1;
      *cost = twoThirds == e.duration / 2 ? 2 : 3;
      return true;
    }
  }
  int at = position;
  const noterestid* previous = neighbourNote(table, counts, positions, position, e.voice, -1, &at);
  // A joined note longer than the beamed note before it takes over that note's value, such as an
  // eighth after a sixteenth. This comes before the test against the next note, so the earlier
  // neighbour wins when both are shorter.
  if (joined(e) && previous && previous->dots == 0 && beamed(*previous) && previous->value < e.value) {
    *value = previous->value;
    *cost = 3;
    return true;
  }
  const noterestid* next = neighbourNote(table, counts, positions, position, e.voice, +1, &at);
  // The next note must be joined, otherwise it belongs to another beam and says nothing about this
  // one.
  if (beamed(e) && next && next->dots == 0 && joined(*next) && next->value < e.value) {
    *value = next->value;
    *cost = 3;
    return true;
  }
  return false;
}

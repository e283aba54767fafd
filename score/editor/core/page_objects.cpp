// Operations on the object lists of a page being laid out: same-time marks
// of rests, counting and removing objects (see stave_groups.h).
#include <algorithm>
#include <cstdlib>

#include "score/editor/core/stave_groups.h"

// While this is false, a rest that setSymbolSameTimeFlags shifts is also put in voice 0; when true
// it keeps the voice it had.
bool g_FromTunewrightFormat = false;

namespace {

constexpr int16_t kBelowWrittenState = 6;  // objects not yet written take part in the same-time test

// Covers types 64 to 71 only, so a whole-bar rest (74) is neither moved nor compared.
bool isRestSymbol(const symbol& s) { return s.type >= kSymRest0 && s.type <= kSymRestLast; }
// Clef codes 9 to 11 are left out, while barline kind 8 counts as a clef here.
bool isClefLike(const symbol& s) {
  return (s.type >= kSymClefFirst && s.type <= kSymClefOrdinaryLast) || s.type == kSymBarline8;
}
bool isKeySignature(const symbol& s) { return s.type == kSymKeyFlats || s.type == kSymKeySharps; }
// Both ends are inclusive: 10..20 and 20..30 overlap.
bool overlaps(int left1, int right1, int left2, int right2) { return left1 <= right2 && left2 <= right1; }

}  // namespace

// Works in place, so a rest handled later is compared with the already shifted positions of
// earlier ones.
void setSymbolSameTimeFlags(symbol* symbols, int* nSymbols, note* notes, int* nNotes) {
  const int symbolCount = nSymbols ? *nSymbols : 0;
  const int noteCount = nNotes && notes ? *nNotes : 0;
  for (int s = 0; s < symbolCount; ++s) {
    symbol& rest = symbols[s];
    if (!isRestSymbol(rest)) continue;
    bool found = false;
    int latestStart = 0;
    const auto take = [&](int left) {
      latestStart = found ? std::max(latestStart, left) : left;
      found = true;
    };
    for (int n = 0; n < noteCount; ++n) {
      const note& o = notes[n];
      if (o.staveIndex == rest.staveIndex && o.state < kBelowWrittenState &&
          overlaps(o.left, o.right, rest.left, rest.right))
        take(o.left);
    }
    for (int t = 0; t < symbolCount; ++t) {
      const symbol& o = symbols[t];
      if (t == s || !isRestSymbol(o) || o.staveIndex != rest.staveIndex || o.state >= kBelowWrittenState) continue;
      // Of two rests starting at the same left, the one earlier in the list counts as first, so
      // only the later one gives way.
      const bool startsFirst = o.left < rest.left || (o.left == rest.left && t < s);
      if (startsFirst && overlaps(o.left, o.right, rest.left, rest.right)) take(o.left);
    }
    rest.sameTime = found ? 1 : 0;
    if (!found) continue;
    const int width = rest.right - rest.left;
    // The rest lands one pixel right of the latest overlapping start, its width kept. With notes
    // at 95..110 and 105..118, a rest at 100..120 moves to 106..126.
    rest.left = static_cast<int16_t>(latestStart + 1);
    rest.right = static_cast<int16_t>(rest.left + width);
    if (!g_FromTunewrightFormat) rest.voice = 0;
  }
}

int getNumofObjects(const note* notes, const int* nNotes, const int* nSymbols, int kind) {
  if (kind == 1) return nSymbols ? *nSymbols : 0;
  if (kind >= 2 && kind <= 5) return nNotes ? *nNotes : 0;
  if (kind != 6 || !notes || !nNotes) return 0;
  int heads = 0;
  for (int n = 0; n < *nNotes; ++n) heads += notes[n].nHeads;
  return heads;
}

// For kind 6 the index counts heads across all notes: with nHeads of 2, 1 and 3, index 2 is in the
// second note and index 3 in the third. nNotes bounds only that search; for kinds 1 to 5 the
// caller must keep index below the list's count.
int getStaveNum(const note* notes, const symbol* symbols, int kind, int index, int nNotes) {
  if (index < 0) return 0;
  if (kind == 1) return symbols ? symbols[index].staveIndex : 0;
  if (kind >= 2 && kind <= 5) return notes ? notes[index].staveIndex : 0;
  if (kind != 6 || !notes) return 0;
  for (int n = 0, first = 0; n < nNotes; first += notes[n].nHeads, ++n)
    if (index < first + notes[n].nHeads) return notes[n].staveIndex;
  return 0;
}

// True for the same or neighbouring staves; an object that can't be resolved counts as stave 0.
bool compatibleStaves(const note* notes, const symbol* symbols, int kind1, int index1, int kind2, int index2,
                      int nNotes) {
  return std::abs(getStaveNum(notes, symbols, kind1, index1, nNotes) -
                  getStaveNum(notes, symbols, kind2, index2, nNotes)) <= 1;
}

// Kinds 3 to 5 remove nothing. count1, count2 and index2 are adjusted only for key signatures
// removed along with a clef, not for the object itself.
void removeObject(note* notes, int* nNotes, symbol* symbols, int* nSymbols, int kind, int* index, int kind2,
                  int* index2, int* count1, int* count2) {
  if (!index) return;
  if (kind == 2) {
    if (!notes || !nNotes || *index < 0 || *index >= *nNotes) return;
    std::copy(notes + *index + 1, notes + *nNotes, notes + *index);
    --*nNotes;
  } else if (kind == 6) {
    if (!notes || !nNotes || *index < 0) return;
    for (int n = 0, first = 0; n < *nNotes; first += notes[n].nHeads, ++n)
      if (*index < first + notes[n].nHeads) {
        // The note stays in the list even with no heads left; head searches then pass over it.
        --notes[n].nHeads;
        return;
      }
  } else if (kind == 1) {
    if (!symbols || !nSymbols || *index < 0 || *index >= *nSymbols) return;
    // A copy, because the removals below shift the array under any reference.
    const symbol removed = symbols[*index];
    if (isClefLike(removed)) {
      // The key signatures that belong to it: on its stave, after it and
      // before the stave's next clef.
      int nextStart = -1;
      for (int s = 0; s < *nSymbols; ++s) {
        const symbol& o = symbols[s];
        if (s != *index && o.staveIndex == removed.staveIndex && isClefLike(o) && o.left > removed.left &&
            (nextStart < 0 || o.left < nextStart))
          nextStart = o.left;
      }
      // s stays put after a removal, since the next symbol has moved into its place.
      for (int s = 0; s < *nSymbols;) {
        const symbol& o = symbols[s];
        const bool belongs = s != *index && isKeySignature(o) && o.staveIndex == removed.staveIndex &&
                             o.left > removed.left && (nextStart < 0 || o.right < nextStart);
        if (!belongs) {
          ++s;
          continue;
        }
        std::copy(symbols + s + 1, symbols + *nSymbols, symbols + s);
        --*nSymbols;
        if (count1) --*count1;
        // Keeps the index on the clef when a symbol before it in the list goes; list order need
        // not follow position.
        if (s < *index) --*index;
        if (kind2 == 1) {
          if (count2) --*count2;
          if (index2 && s < *index2) --*index2;
        }
      }
    }
    std::copy(symbols + *index + 1, symbols + *nSymbols, symbols + *index);
    --*nSymbols;
  }
}

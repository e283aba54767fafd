// The alternative ways of forming slice chains (see slice_buffer.h): by the
// frequency a glide predicts, for slices whose micro ids cannot be trusted,
// and by the overlap of the partial bands of percussive slices, which gives
// each chain a micro id of its own; and the cut of a micro-id string in two.
// They mark the slices they take with 8 while they work and with 1 once a
// chain is final, like the main retrieval.
#include <algorithm>
#include <cmath>

#include "harmonics/slice_buffer.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

namespace {

// A slice with either mark is taken: by a finished chain, or by an attempt in the present search.
constexpr uint16_t kMarks = kTQSliceLinkedMain | kTQSliceLinkedAlternative;
constexpr double kLeastBandOverlap = 0.5;  // share of the wider band a percussive link needs

// The stored count is capped at the size of the slice table, so loops over a block stay inside it.
uint32_t slicesIn(const HarmonicGroupsSlice& block) { return std::min<uint32_t>(block.count, kTQMaxSlicesPerBlock); }

bool percussive(const HarmonicGroupSlice& s) { return (s.flags & kTQSlicePercussion) != 0; }

bool unmarked(const HarmonicGroupSlice& s) { return (s.flags & kMarks) == 0; }

void addFlags(HarmonicGroupSlice* const* chain, uint32_t n, uint16_t flags) {
  for (uint32_t k = 0; k < n; ++k)
    if (chain[k]) chain[k]->flags |= flags;
}

// Harmonic slice of a block nearest the predicted frequency among those the
// chain may take; null when none.
HarmonicGroupSlice* nearestTo(HarmonicGroupsSlice& block, double predicted, bool checkId, int32_t id) {
  HarmonicGroupSlice* best = nullptr;
  for (uint32_t j = 0; j < slicesIn(block); ++j) {
    HarmonicGroupSlice& s = block.slices[j];
    // With checkId unset the id is ignored, which lets a chain run on into blocks whose ids are
    // not to be relied on.
    if (percussive(s) || !unmarked(s) || (checkId && s.microId != id)) continue;
    // The comparison is strict, so of two slices equally near the earlier one in the block wins.
    if (!best || std::fabs(s.fundamental - predicted) < std::fabs(best->fundamental - predicted)) best = &s;
  }
  return best;
}

// Follows a glide from the slice that starts it; the chain's length.
uint32_t followGlide(HarmonicGroupSlice** chain, uint32_t maxCount, uint32_t i, uint32_t last, int rate,
                     uint32_t idEnd) {
  HarmonicGroupSlice& first = *chain[0];
  // From idEnd on the ids are not compared. A chain that starts there gets -1, which is never
  // tested, since its later blocks lie past idEnd too.
  const int32_t id = i < idEnd ? first.microId : -1;
  const double slope = rate * static_cast<double>(first.fundamental) * sampleBlockDuration();
  // A step may be anything from a third of the predicted change to all of it, widened by half a
  // bin at both ends. With a slope of 6 and a half step of 1 it must lie in 1 to 7; with a slope
  // of -6, in -7 to -1.
  const double third = slope - slope * 2 / 3;
  const double halfStep = TQCurrentTrack().hiresBinSpacing / 2.0;
  const double lo = slope >= 0 ? third - halfStep : slope - halfStep;
  const double hi = slope >= 0 ? slope + halfStep : third + halfStep;
  double previous = first.fundamental;
  uint32_t count = 1;
  for (uint32_t k = i + 1; k < last && count < maxCount; ++k) {
    // The prediction starts from the frequency last found, so deviations do not add up, but the
    // slope stays that of the first slice. A block without a candidate ends the chain, hence its
    // slices lie in consecutive blocks.
    HarmonicGroupSlice* next = nearestTo(g_TQHarmonicGroupsSlice[k], previous + slope, k < idEnd, id);
    if (!next) break;
    const double d = next->fundamental - previous;
    // Only the nearest slice is tested; when its step does not fit, the chain ends and no other
    // slice of the block is tried.
    if (d < lo || d > hi) break;
    next->flags |= kTQSliceLinkedAlternative;
    chain[count++] = next;
    previous = next->fundamental;
    // The slice that carries the end flag still belongs to the chain; only what follows it is left
    // out.
    if (next->flags & kTQSliceChainEnds) break;
  }
  return count;
}

// Summed width of the bands of a slice's partials.
int32_t bandWidth(const HarmonicGroupSlice& s) {
  // A partial counts only with a start bin above 0, and both its ends are included: bins 10 to 12
  // are 3 wide.
  int32_t w = 0;
  for (const TQSlicePartial& p : s.partials)
    if (p.startBin > 0) w += p.endBin - p.startBin + 1;
  return w;
}

// Compares partials of the same number only and divides by the wider sum, so a narrow band inside
// a broad one scores low: bins 13 to 16 against 10 to 19 give 4 / 10 = 0.4, too little for a link.
double bandOverlap(const HarmonicGroupSlice& a, const HarmonicGroupSlice& b) {
  int32_t overlap = 0;
  for (uint32_t h = 0; h < kTQSliceHarmonics; ++h) {
    const TQSlicePartial& pa = a.partials[h];
    const TQSlicePartial& pb = b.partials[h];
    if (pa.startBin > 0 && pb.startBin > 0)
      overlap += std::max(0, std::min(pa.endBin, pb.endBin) - std::max(pa.startBin, pb.startBin) + 1);
  }
  const int32_t wider = std::max(bandWidth(a), bandWidth(b));
  return wider > 0 ? static_cast<double>(overlap) / wider : 0.0;
}

bool percussiveCandidate(const HarmonicGroupSlice& s, uint32_t block, uint32_t idEnd, int32_t id) {
  return percussive(s) && unmarked(s) && (block >= idEnd || s.microId == id);
}

// Needs n of at least 1 and slices from consecutive blocks, since n is also stored as the string's
// length in blocks. The start is stored relative to the whole song, not to the window. Old first
// and last flags are cleared before the new ends are set; a single slice gets both.
void giveStringId(HarmonicGroupSlice* const* chain, uint32_t n, uint32_t start, int32_t id) {
  for (uint32_t k = 0; k < n; ++k) {
    HarmonicGroupSlice& s = *chain[k];
    s.microId = id;
    s.microIdMark = 0;
    s.microIdStringStart = static_cast<int32_t>(TQSliceWindowStart() + start);
    s.microIdStringLength = static_cast<uint16_t>(n);
    s.flags = static_cast<uint16_t>(s.flags & ~(kTQSliceStringFirst | kTQSliceStringLast));
  }
  chain[0]->flags |= kTQSliceStringFirst;
  chain[n - 1]->flags |= kTQSliceStringLast;
}

// Slices of block b that carry the micro id.
template <typename Visit>
void withId(uint32_t b, int32_t id, Visit visit) {
  HarmonicGroupsSlice& block = g_TQHarmonicGroupsSlice[b];
  for (uint32_t j = 0; j < slicesIn(block); ++j)
    if (block.slices[j].microId == id) visit(block.slices[j]);
}

bool holdsId(uint32_t b, int32_t id) {
  bool found = false;
  withId(b, id, [&](HarmonicGroupSlice&) { found = true; });
  return found;
}

}  // namespace

// Made to be called repeatedly: block is where the search begins and comes back as the block of
// the chain found, which is also returned. Finished chains keep the main mark, so the next call
// passes over them. When nothing is left, the result is -1, count is 0 and block stands at the
// search end.
int32_t retrieveNextMostSignificantAdjacentHarmonicGroupsSlices(HarmonicGroupSlice** chain, uint32_t& count,
                                                                uint32_t maxCount, uint32_t& block, uint32_t minCount,
                                                                int rate, uint32_t /*reserved*/, uint32_t lastStart,
                                                                uint32_t idEnd) {
  count = 0;
  const uint32_t last = TQSliceSearchEnd();
  if (g_TQHarmonicGroupsSlice && chain && maxCount > 0) {
    // Limits only where a chain may start; its later slices may lie anywhere up to the search end.
    lastStart = std::min(lastStart, last);
    for (uint32_t i = block; i < lastStart; ++i) {
      HarmonicGroupsSlice& here = g_TQHarmonicGroupsSlice[i];
      for (uint32_t j = 0; j < slicesIn(here); ++j) {
        HarmonicGroupSlice& first = here.slices[j];
        if (percussive(first) || !unmarked(first)) continue;
        first.flags |= kTQSliceLinkedAlternative;
        chain[0] = &first;
        count = followGlide(chain, maxCount, i, last, rate, idEnd);
        // A chain that is too short keeps its working marks, so its slices are neither start nor
        // link again while this search goes on.
        if (count < minCount) continue;
        addFlags(chain, count, kTQSliceLinkedMain);
        // Must come before block is changed, because the clearing starts at the block where this
        // search began.
        resetHarmonicGroupSliceFlags(kTQSliceLinkedAlternative, block, i + 1);
        block = i;
        return static_cast<int32_t>(i);
      }
    }
  }
  // The last attempt may have left the length of a chain that was too short.
  count = 0;
  if (block < last) resetHarmonicGroupSliceFlags(kTQSliceLinkedAlternative, block, last);
  block = last;
  return -1;
}

// Uses chain as working space for one chain at a time. There is no least length, so a percussive
// slice without a partner becomes a string of one.
void setupMicroIdsForAdjacentPercussionSlicesRetrieval(HarmonicGroupSlice** chain, uint32_t maxCount, uint32_t idEnd,
                                                       uint32_t blocks, uint32_t nextId) {
  if (!g_TQHarmonicGroupsSlice || !chain || maxCount == 0) return;
  blocks = std::min(blocks, g_TQHarmonicGroupSliceBufferSize);
  uint32_t counter = nextId;
  for (uint32_t b = 0; b < blocks; ++b) {
    HarmonicGroupsSlice& here = g_TQHarmonicGroupsSlice[b];
    for (uint32_t j = 0; j < slicesIn(here); ++j) {
      HarmonicGroupSlice& first = here.slices[j];
      if (!percussive(first) || !unmarked(first)) continue;
      const int32_t id = b < idEnd ? first.microId : -1;
      first.flags |= kTQSliceLinkedAlternative;
      chain[0] = &first;
      uint32_t n = 1;
      for (uint32_t k = b + 1; k < blocks && n < maxCount; ++k) {
        HarmonicGroupsSlice& next = g_TQHarmonicGroupsSlice[k];
        HarmonicGroupSlice* best = nullptr;
        double bestScore = 0;
        for (uint32_t m = 0; m < slicesIn(next); ++m) {
          HarmonicGroupSlice& candidate = next.slices[m];
          if (!percussiveCandidate(candidate, k, idEnd, id)) continue;
          // Measured against the latest link, not the first, so the bands may drift slowly along
          // the chain.
          const double score = bandOverlap(*chain[n - 1], candidate);
          if (!best || score > bestScore) best = &candidate, bestScore = score;
        }
        // The overlap must exceed the limit; exactly half ends the chain.
        if (!best || bestScore <= kLeastBandOverlap) break;
        best->flags |= kTQSliceLinkedAlternative;
        chain[n++] = best;
      }
      addFlags(chain, n, kTQSliceLinkedMain);
      resetHarmonicGroupSliceFlags(kTQSliceLinkedAlternative, 0, b + 1);
      // An id already present is kept, and the counter moves only when a new one is given: with
      // nextId 40, chains starting with -1, 12 and -1 get 40, 12 and 41.
      giveStringId(chain, n, b, first.microId != -1 ? first.microId : static_cast<int32_t>(counter++));
    }
  }
  resetHarmonicGroupSliceFlags(kTQSliceLinkedAlternative, 0, 0);
}

// Returns 1 after a split. All tests and searches come before the first write, so on 0 the slices
// are unchanged. The given block is taken as the start of the string, and splitBlock as the last
// block of its first part.
int splitMicroIdsAt(int block, int index, int splitBlock, uint32_t& /*reserved*/) {
  if (!g_TQHarmonicGroupsSlice || block < 0 || splitBlock < block) return 0;
  const uint32_t size = g_TQHarmonicGroupSliceBufferSize;
  if (static_cast<uint32_t>(block) >= size || index < 0 ||
      static_cast<uint32_t>(index) >= slicesIn(g_TQHarmonicGroupsSlice[block]))
    return 0;
  const HarmonicGroupSlice& s = g_TQHarmonicGroupsSlice[block].slices[index];
  const int32_t id = s.microId;
  // Turned into a block index of the window; negative when the string begins before the window.
  const int64_t oldStart = static_cast<int64_t>(s.microIdStringStart) - TQSliceWindowStart();
  const int64_t oldLength = s.microIdStringLength;
  const int64_t stringEnd = std::min<int64_t>(oldStart + oldLength, size);  // exclusive
  const int64_t split = std::min<int64_t>(splitBlock, static_cast<int64_t>(size) - 1);

  // Blocks without the id around the cut go to neither part. For a string in blocks 2 to 9 cut at
  // 5, with the id absent from 5 and 6, a is 4 and after is 7, which gives two strings of length
  // 3. The search stops at block at the latest, as the chosen slice carries the id.
  int64_t a = -1;
  for (int64_t b = split; b >= block && a < 0; --b)
    if (holdsId(static_cast<uint32_t>(b), id)) a = b;
  if (a < 0) return 0;
  int64_t after = -1;
  for (int64_t b = static_cast<int64_t>(splitBlock) + 1; b < stringEnd && after < 0; ++b)
    if (holdsId(static_cast<uint32_t>(b), id)) after = b;
  // With nothing behind the cut there is no second part, so the string stays whole.
  if (after < 0) return 0;

  for (int64_t b = block; b <= a; ++b)
    withId(static_cast<uint32_t>(b), id, [&](HarmonicGroupSlice& x) {
      x.microIdStringLength = static_cast<uint16_t>(a - block + 1);
      // The chain-end flag makes followGlide stop here, so that a glide does not join the two
      // parts again.
      if (b == a) x.flags |= kTQSliceStringLast | kTQSliceChainEnds;
    });
  for (int64_t b = after; b < stringEnd; ++b)
    withId(static_cast<uint32_t>(b), id, [&](HarmonicGroupSlice& x) {
      x.microIdStringStart = static_cast<int32_t>(TQSliceWindowStart() + after);
      // Counts to the string's real end, not to stringEnd, so blocks beyond the buffer remain
      // included. Both parts keep the same micro id and differ by their start and length.
      x.microIdStringLength = static_cast<uint16_t>(oldStart + oldLength - after);
      if (b == after) x.flags |= kTQSliceStringFirst;
    });
  return 1;
}

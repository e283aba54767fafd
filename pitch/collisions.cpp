// Occupancy recording, finishing off stack entries and collisions between
// groups.
#include "pitch/collisions.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "pitch/harmonic_positions.h"
#include "pitch/sine_subtraction.h"
#include "pitch/string_amplitudes.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

// Carries both amplitudes, because TQRemoveHarmonicAndEdge compares the settled one with the raw
// one to decide how strongly a bin is taken.
TQSurroundingHarmonics TQSurroundingFromPosition(const HarmonicPosition& p) {
  return {p.frequency, p.offset, p.phase, p.amplitude, p.rawAmplitude};
}

namespace {

int32_t blockSize() { return static_cast<int32_t>(TQCurrentTrack().sampleBlockSize); }
int32_t blocksPerGrid() { return static_cast<int32_t>(gridBlock.nBlocksPerGrid); }

// The bins of the band f - half .. f + half, ends kept within the analysed
// range, bins within [lowest, highest].
void bandBins(float f, float half, int32_t base, int32_t divisions, int32_t lowest, int32_t highest, int32_t& from,
              int32_t& to) {
  // Both ends are clamped before conversion, so the bin lookup gets only frequencies within the
  // analysed range.
  const float lo = std::clamp(f - half, gMinimumFrequency, gMaximumFrequency);
  const float hi = std::clamp(f + half, gMinimumFrequency, gMaximumFrequency);
  // A band wholly outside lowest..highest gives from > to, so the callers' loops over from..to do
  // nothing.
  from = std::max(lowest, TQSemitoneWfreqFromFrequency(lo, static_cast<float>(base), static_cast<float>(divisions)));
  to = std::min(highest, TQSemitoneWfreqFromFrequency(hi, static_cast<float>(base), static_cast<float>(divisions)));
}

// The grid row of buffer block k.
int32_t gridRow(int32_t k, int32_t margin) { return std::min(blocksPerGrid() - 1, std::max(0, k - margin)); }

// Deletes string i: its positions go back to the pool, later strings move
// down.
void deleteString(TQHarmonicString* strings, uint32_t& count, uint32_t i, HarmonicPositionMemory& pool) {
  // The positions must go back before the shift below overwrites strings[i]. Afterwards index i
  // names the next string, so a caller's loop must not advance i, and references into the array no
  // longer name the same string.
  TQFreeHarmonicPosition(pool, strings[i].positions);
  for (uint32_t j = i + 1; j < count; ++j) strings[j - 1] = strings[j];
  --count;
}

}  // namespace

// Records one partial in one grid row and, with subtract, takes its sine out of samples
// start..end; restore turns both round. A null availability or rawLevel skips that table, and
// level is touched only when rawLevel is given too.
void TQRemoveHarmonicAndEdge(float* samples, int32_t, int32_t lowestBin, int32_t highestBin, uint8_t* availability,
                             float* rawLevel, float* level, int32_t start, int32_t end, const TQSurroundingHarmonics& h,
                             float amplitude, int32_t binBase, int32_t binDivisions, HarmonicRemovalOptions options) {
  const bool subtract = options.subtract, restore = options.restore;
  const float f = h.frequency;
  int32_t from, to;
  if (availability) {
    bandBins(f, std::min(25.0f, f / eighthSemitoneDivisor), binBase, binDivisions, lowestBin, highestBin, from, to);
    // Availability runs from 2 (free) to 0 (taken). With subtract, a partial at 0.95 of its raw
    // amplitude takes 2 steps and closes a free bin, while one at 0.5 takes 1 step and leaves it
    // at 1. Without subtract the step is 2 whatever the amplitudes.
    const int step = (!subtract || h.amplitude > 0.9 * h.rawAmplitude) ? 2 : 1;
    for (int32_t k = from; k <= to; ++k)
      availability[k] = restore ? static_cast<uint8_t>(std::min(2, availability[k] + step))
                                : static_cast<uint8_t>(std::max(0, availability[k] - step));
  }
  if (rawLevel) {
    // The half width is f / 2 / semitoneDivisor up to 25, stays at 25 for a while, then follows f
    // / 4 / semitoneDivisor once that is larger. If the first term is 40 the result is 25; if it
    // is 60 the result is 30.
    const float half = std::max(f / 4.0f / semitoneDivisor, std::min(25.0f, f / 2.0f / semitoneDivisor));
    bandBins(f, half, binBase, binDivisions, lowestBin, highestBin, from, to);
    const float raw2 = static_cast<float>(2.0 * h.rawAmplitude), lev = static_cast<float>(0.7 * h.amplitude);
    for (int32_t k = from; k <= to; ++k) {
      if (restore) {
        rawLevel[k] = std::max(0.0f, rawLevel[k] - raw2);
        if (level) level[k] = std::max(0.0f, level[k] - lev);
      } else {
        // Taking the maximum keeps overlapping partials from adding up: raw amplitudes 10 and 8 on
        // the same bin leave 20, not 36.
        rawLevel[k] = std::max(rawLevel[k], raw2);
        if (level) level[k] = std::max(level[k], lev);
      }
    }
  }
  // When only one note is sought the samples stay untouched. Restoring passes the negated
  // amplitude, so it cancels an earlier subtraction only with the same frequency, phase, offset
  // and amplitude.
  if (subtract && g_TQMaxSimultaneousNotes > 1)
    TQSubtractWaveBlock(samples, start, end, f, h.phase, restore ? -amplitude : amplitude, h.offset);
}

// Works in two passes under the strings lock: the first settles amplitudes, the second records and
// subtracts with them, so their order matters. Strings shorter than minPositions are deleted, so
// count may shrink and string indices held by the caller may go stale.
void TQFinishOffStringStack(const TQStringStack& entry, TQHarmonicString* strings, uint32_t& count, float* samples,
                            float*, uint32_t, int32_t firstBlock, int32_t endBlock, HarmonicPositionMemory& pool,
                            int32_t extraBlocks, uint8_t* availability, float* rawLevel, float* level,
                            double* maxRawAmplitude, double* maxAmplitude, uint32_t minPositions, int32_t lowestBin,
                            uint32_t rowLength, int32_t marginBlocks, int32_t binBase, int32_t binDivisions) {
  NTLockGuard lock(TQHarmonicStringsMutex);
  const int32_t N = blockSize();
  const int32_t highestBin = static_cast<int32_t>(rowLength) - 1;

  // Settle the amplitudes of the entry's series block by block.
  const int32_t until = std::max(endBlock + extraBlocks, static_cast<int32_t>(minPositions) + entry.startBlock);
  // The range reaches at least minPositions blocks past the entry's start. With endBlock 20,
  // extraBlocks 2, startBlock 18 and minPositions 6 it ends before block 24, not 22.
  for (int32_t i = std::max(firstBlock, entry.startBlock); i < until; ++i) {
    double table[kTQMaxPositions];
    int32_t indices[kTQMaxPositions];
    TQCreateAdjustedAmplitudeTable(strings, count, entry.groupId, i, table, indices, {.soft = true}, -1);
    for (uint32_t h = 0; h < kTQMaxPositions; ++h) {
      const int32_t s = indices[h];
      // The table covers the whole group, so slots without a string and strings of other subgroups
      // are passed over.
      if (s < 0 || strings[s].subGroupId != entry.subGroupId) continue;
      const int32_t k = i - strings[s].firstBlock;
      // The string may begin after block i or end before it; the sign is tested first because the
      // cast would turn a negative k into a huge index.
      if (k >= 0 && static_cast<uint32_t>(k) < strings[s].nPositions) strings[s].positions[k].amplitude = table[h];
    }
  }

  // Record every partial; delete the short strings.
  for (uint32_t i = 0; i < count;) {
    TQHarmonicString& s = strings[i];
    if (s.groupId != entry.groupId || s.subGroupId != entry.subGroupId) {
      ++i;
      continue;
    }
    // TQCheckForCollision accepts only strings with this mark as candidates.
    s.finishedOffMark = 1;
    const bool longEnough = s.nPositions >= minPositions;
    for (uint32_t p = 0; p < s.nPositions; ++p) {
      const int32_t k = s.firstBlock + static_cast<int32_t>(p);
      const bool inGrid = firstBlock <= k && k < endBlock && availability;
      // Buffer blocks start marginBlocks ahead of the grid rows: with a margin of 4, block 7 is
      // row 3, and block 2 is held at row 0.
      const size_t row = static_cast<size_t>(gridRow(k, marginBlocks));
      const HarmonicPosition& pos = s.positions[p];
      // A short string still takes its bins here but leaves the samples alone. Blocks outside the
      // grid pass null tables, yet a long string's sine is subtracted there too.
      TQRemoveHarmonicAndEdge(samples, 0, lowestBin, highestBin, inGrid ? availability + row * rowLength : nullptr,
                              inGrid && rawLevel ? rawLevel + row * rowLength : nullptr,
                              inGrid && level ? level + row * rowLength : nullptr, k * N, (k + 1) * N,
                              TQSurroundingFromPosition(pos), static_cast<float>(pos.amplitude), binBase, binDivisions,
                              {.subtract = longEnough});
      if (inGrid && longEnough) {
        if (maxRawAmplitude) maxRawAmplitude[row] = std::max(maxRawAmplitude[row], pos.rawAmplitude);
        if (maxAmplitude) maxAmplitude[row] = std::max(maxAmplitude[row], pos.amplitude);
      }
    }
    if (!longEnough)
      deleteString(strings, count, i, pool);
    else
      ++i;
  }
}

namespace {

// The sum of the three largest entries of a 48-entry table.
double topThree(double* table) {
  // Reorders the caller's table, so the harmonic order is lost afterwards.
  std::partial_sort(table, table + 3, table + kTQMaxPositions, std::greater<double>());
  return table[0] + table[1] + table[2];
}

}  // namespace

// Compares the entry's latest fundamental with the first fundamental of finished-off strings
// starting in blocks b..b + K. On a match either the finished group is removed and its sound put
// back, or the entry yields: it stops now, or at a block remembered in collisionBlock.
TQCollisionResult TQCheckForCollision(float* samples, float*, int32_t firstBlock, int32_t endBlock, int32_t b,
                                      TQHarmonicString* strings, uint32_t& count, uint32_t,
                                      HarmonicPositionMemory& pool, TQStringStack* stack, int32_t entryIndex,
                                      uint8_t* availability, float* rawLevel, float* level, double* maxRawAmplitude,
                                      double* maxAmplitude, int32_t lowestBin, uint32_t rowLength, int32_t marginBlocks,
                                      int32_t binBase, int32_t binDivisions, int32_t* removedEnd) {
  if (entryIndex < 0 || g_TQMaxSimultaneousNotes == 1) return kTQNoCollision;
  TQStringStack& E = stack[entryIndex];
  if (E.groupId < 0) return kTQNoCollision;
  // An earlier call has already settled where this entry ends: with collisionBlock 12 it goes on
  // at block 11 and stops at 12.
  if (E.collisionBlock >= 0) return E.collisionBlock <= b ? kTQCollisionStop : kTQNoCollision;

  const int32_t s0i = TQFirstStringWithGroupId(strings, static_cast<int32_t>(count), E.groupId, E.subGroupId);
  if (s0i < 0) return kTQNoCollision;
  const TQHarmonicString& S0 = strings[s0i];
  const float F = TQFundamental(S0, S0.nPositions > 0 ? S0.nPositions - 1 : 0);
  const float collisionWidth = F / g_TQFreqAccuracyDivisor;
  const float nearWidth = F / quarterSemitoneDivisor;
  const int32_t N = blockSize();
  const int32_t L = static_cast<int32_t>(TQCalcSampleSizeForFrequency(F, false));
  // The look-ahead grows with the sample size used for F. L = 8192 and N = 1024 give 7168 / 1.5 /
  // 1024 + 0.5 = 5.17, so K is 5; L no larger than N gives 0.
  const int32_t K = N > 0 ? static_cast<int32_t>((L - N) / 1.5 / N + 0.5) : 0;

  // The nearest finished-off candidate starting within the look-ahead.
  int32_t cand = -1;
  // Starting at the width limit lets one strict comparison both reject distant strings and keep
  // the nearest; on a tie the earlier string stays.
  float best = collisionWidth;
  for (uint32_t i = 0; i < count; ++i) {
    const TQHarmonicString& s = strings[i];
    if (!s.finishedOffMark || s.firstBlock < b || s.firstBlock > b + K || s.type != S0.type) continue;
    if (E.subGroupId == 0 && !(s.flags & kTQStringPeakHarmonic)) continue;
    // A subgroup entry collides only with subgroups of its own group, never with the main series.
    if (E.subGroupId > 0 && (s.groupId != E.groupId || s.subGroupId == 0)) continue;
    const float distance = std::fabs(TQFundamental(s, 0) - F);
    if (distance < best) {
      best = distance;
      cand = static_cast<int32_t>(i);
    }
  }
  if (cand < 0) return kTQNoCollision;
  const TQHarmonicString& C = strings[cand];
  // Copied out because the deletions below shift the array under C.
  const int32_t collidingGroup = C.groupId;
  const int32_t candFirst = C.firstBlock;

  // A candidate at nearWidth or farther lets the entry go on. A nearer one stops it at once if it
  // starts at b; otherwise a main entry remembers the starting block, while a subgroup entry keeps
  // -1 and is checked afresh next time.
  auto yield = [&]() {
    if (best >= nearWidth) return kTQNoCollision;
    if (candFirst <= b) return kTQCollisionStop;
    E.collisionBlock = E.subGroupId == 0 ? candFirst : -1;
    return kTQNoCollision;
  };

  bool sameHarmonic = false;
  for (uint32_t i = 0; i < count; ++i)
    if (strings[i].groupId == E.groupId && strings[i].subGroupId == E.subGroupId &&
        strings[i].harmonicNumber == C.harmonicNumber)
      sameHarmonic = true;
  if (!sameHarmonic) return yield();

  if (E.subGroupId == 0) {
    double theirs[kTQMaxPositions] = {}, ours[kTQMaxPositions] = {}, table[kTQMaxPositions];
    int32_t indices[kTQMaxPositions];
    // With K at 0 or a single position no block is read, theirs stays zero, and the loudness test
    // cannot make the entry yield.
    const int32_t theirBlocks = std::min(static_cast<int32_t>(C.nPositions) - 1, K);
    for (int32_t k = 0; k < theirBlocks; ++k) {
      TQCreateAdjustedAmplitudeTable(strings, count, collidingGroup, candFirst + k, table, indices, {}, -1);
      for (uint32_t h = 0; h < kTQMaxPositions; ++h) theirs[h] = std::max(theirs[h], table[h]);
    }
    // Our span is cut by the blocks still to come before the candidate: 10 positions, K = 5 and a
    // start 2 blocks ahead give 10 - 3 - 1 = 6, so positions 6 to 9 are read.
    const int32_t fromPos = std::max(0, static_cast<int32_t>(S0.nPositions) - std::max(0, K - (candFirst - b)) - 1);
    for (int32_t p = fromPos; p < static_cast<int32_t>(S0.nPositions); ++p) {
      TQCreateAdjustedAmplitudeTable(strings, count, E.groupId, S0.firstBlock + p, table, indices, {}, -1);
      for (uint32_t h = 0; h < kTQMaxPositions; ++h) ours[h] = std::max(ours[h], table[h]);
    }
    // The finished group survives only if more than twice as loud: 21 against 10 makes the entry
    // yield, 20 against 10 does not.
    if (topThree(theirs) > 2.0 * topThree(ours)) return yield();
  }

  // Remove the colliding group. The block records' smallest raw amplitudes
  // are rewritten after the strings lock is released: the search never
  // holds both locks.
  int32_t end = 0;
  std::vector<std::pair<size_t, double>> smallestRawByRow;
  {
    NTLockGuard lock(TQHarmonicStringsMutex);
    const int32_t N2 = N;
    const int32_t highestBin = static_cast<int32_t>(rowLength) - 1;
    for (uint32_t i = 0; i < count;) {
      TQHarmonicString& s = strings[i];
      const bool inLookAhead = s.firstBlock >= b && s.firstBlock <= b + K;
      // A main entry removes the whole colliding group, a subgroup entry only those strings that
      // start within the look-ahead.
      if (s.groupId != collidingGroup || (E.subGroupId > 0 && !inLookAhead)) {
        ++i;
        continue;
      }
      for (uint32_t p = 0; p < s.nPositions; ++p) {
        const int32_t k = s.firstBlock + static_cast<int32_t>(p);
        const bool inGrid = firstBlock <= k && k < endBlock && availability;
        const size_t row = static_cast<size_t>(gridRow(k, marginBlocks));
        const HarmonicPosition& pos = s.positions[p];
        TQRemoveHarmonicAndEdge(samples, 0, lowestBin, highestBin, inGrid ? availability + row * rowLength : nullptr,
                                inGrid && rawLevel ? rawLevel + row * rowLength : nullptr,
                                inGrid && level ? level + row * rowLength : nullptr, k * N2, (k + 1) * N2,
                                TQSurroundingFromPosition(pos), static_cast<float>(pos.amplitude), binBase,
                                binDivisions, {.subtract = true, .restore = true});
        if (!inGrid) continue;
        // Recompute the block's maxima from the other groups' finished-off strings.
        if (maxRawAmplitude) maxRawAmplitude[row] = 0.0;
        if (maxAmplitude) maxAmplitude[row] = 0.0;
        // Stays -1 when no other finished-off string covers the block.
        double smallestRaw = -1.0;
        for (uint32_t j = 0; j < count; ++j) {
          const TQHarmonicString& o = strings[j];
          if (!o.finishedOffMark || o.groupId == collidingGroup) continue;
          const int32_t q = k - o.firstBlock;
          if (q < 0 || static_cast<uint32_t>(q) >= o.nPositions) continue;
          const HarmonicPosition& op = o.positions[q];
          if (maxRawAmplitude) maxRawAmplitude[row] = std::max(maxRawAmplitude[row], op.rawAmplitude);
          if (maxAmplitude) maxAmplitude[row] = std::max(maxAmplitude[row], op.amplitude);
          if (smallestRaw < 0.0 || op.rawAmplitude < smallestRaw) smallestRaw = op.rawAmplitude;
        }
        smallestRawByRow.emplace_back(row, smallestRaw);
      }
      // Must be read before the deletion, since s then refers to the string moved into its slot.
      end = std::max(end, s.firstBlock + static_cast<int32_t>(s.nPositions));
      deleteString(strings, count, i, pool);
    }
  }
  {
    NTLockGuard blockLock(TQGetLoudestFundamentalInBlockMutex);
    for (const auto& [row, smallestRaw] : smallestRawByRow)
      if (g_TQLoudestFundamentalInBlockInfo && row < g_TQnLoudestFundamentalInBlockInfo)
        g_TQLoudestFundamentalInBlockInfo[row].lowestAcceptedAmplitude = smallestRaw;
  }
  const int32_t G = blocksPerGrid();
  // Flags the rows from the removed group's end to the grid's end. With G = 16, a margin of 4 and
  // end = 10 that starts at row 6; an end of 20 or more flags nothing.
  if (end < G + marginBlocks)
    TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, std::max(0, end - marginBlocks), G, false);
  // Written only on removal; the other results leave the caller's value as it was.
  if (removedEnd) *removedEnd = end;
  return kTQCollisionRemoved;
}

// The quicksort of the spectral candidate searches: no recursion and no
// allocation, pending ranges on a fixed stack of 1000. The first record of
// a range is the pivot; records are moved whole into the hole from the right
// end and the left end in turn, then the pivot into its place; the left and
// the right part are pushed (the right part is taken next). Rather than go
// deeper than the stack, the sort gives up and answers false, leaving the
// records partly sorted. Used by pitch/probability_tables.cpp and
// pitch/ultra_hires_search.cpp, and with 768 ranges by the purification
// (harmonics/purification.cpp).
#pragma once

#include <cstdint>

constexpr int kTQMaxQuicksortLevels = 1000;  // pending ranges at most

// Sorts records[0 .. n) so that before(a, b) holds for no later a and
// earlier b, with at most Levels pending ranges; false when abandoned.
template <int Levels, typename T, typename Before>
bool TQExplicitStackQuicksortWithLevels(T* records, uint32_t n, Before before) {
  if (!records || n < 2) return true;
  struct Range {
    int64_t lo, hi;
  };
  Range stack[Levels];
  int top = 0;
  stack[0] = {0, static_cast<int64_t>(n) - 1};
  while (top >= 0) {
    if (top == Levels - 1) return false;
    const Range r = stack[top--];
    const T pivot = records[r.lo];
    int64_t lo = r.lo, hi = r.hi;
    while (lo < hi) {
      while (lo < hi && !before(records[hi], pivot)) --hi;
      if (lo < hi) records[lo++] = records[hi];
      while (lo < hi && !before(pivot, records[lo])) ++lo;
      if (lo < hi) records[hi--] = records[lo];
    }
    records[lo] = pivot;
    // Ranges of fewer than two records need no sorting and take no place.
    if (lo - 1 > r.lo) stack[++top] = {r.lo, lo - 1};
    if (r.hi > lo + 1) stack[++top] = {lo + 1, r.hi};
  }
  return true;
}

template <typename T, typename Before>
bool TQExplicitStackQuicksort(T* records, uint32_t n, Before before) {
  return TQExplicitStackQuicksortWithLevels<kTQMaxQuicksortLevels>(records, n, before);
}

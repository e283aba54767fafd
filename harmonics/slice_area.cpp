// Sizes of the slice area, the high-resolution buffer, the group flag reset
// over the displayed store and the longest run of a chain (see slice_area.h).
#include "harmonics/slice_area.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "song/harmonic_group.h"
#include "song/note_queries.h"
#include "spectrum/frequency_grid.h"

// Holds the high-resolution buffer and derives its size from two time windows and the grid length.
// setupHiresBuffer works the sizes out anew on each call and compares them with those remembered
// from the last allocation, so it can be called again after the track or the grid changes. The
// flag reset and the run count are independent of the buffer.
double* g_TQHiresBuffer = nullptr;

namespace {

constexpr double kLongWindow = 0.15;   // seconds: A
constexpr double kShortWindow = 0.04;  // seconds: B

// Rows and bins the buffer was made for.
size_t g_rows = 0;
// Kept because the pointer alone does not tell its extent; both are 0 whenever there is no buffer.
size_t g_bins = 0;

}  // namespace

void initialiseHarmonicGroupSliceAreaParameters(uint32_t& alwaysOne, uint32_t& alwaysZero1, uint32_t& alwaysZero2,
                                                uint32_t& longWindow, uint32_t& shortWindow, uint32_t& margin,
                                                uint32_t& carriedRows, uint32_t& carriedAndGridRows) {
  // At least one block each, so long blocks cannot shrink a window to nothing. With 26 and 7
  // blocks the margin is 33 and the carried rows 66.
  const uint32_t a = std::max<uint32_t>(1, freqBlockFromSecs(kLongWindow));
  const uint32_t b = std::max<uint32_t>(1, freqBlockFromSecs(kShortWindow));
  alwaysOne = 1;
  alwaysZero1 = 0;
  alwaysZero2 = 0;
  longWindow = a;
  shortWindow = b;
  margin = a + b;
  carriedRows = 2 * (a + b);
  carriedAndGridRows = carriedRows + gridBlock.nBlocksPerGrid;
}

bool setupHiresBuffer() {
  uint32_t alwaysOne, alwaysZero1, alwaysZero2, longWindow, shortWindow, margin, carriedRows, carriedAndGridRows;
  initialiseHarmonicGroupSliceAreaParameters(alwaysOne, alwaysZero1, alwaysZero2, longWindow, shortWindow, margin,
                                             carriedRows, carriedAndGridRows);
  const size_t rows = static_cast<size_t>(carriedAndGridRows) + margin;
  const size_t bins = gridBlock.nHiresBins;
  // Rows and bins are compared separately, not by their product. Freeing clears the pointer, which
  // sends the next test into the allocation.
  if (g_TQHiresBuffer && (rows != g_rows || bins != g_bins)) freeHiresBuffer();
  if (!g_TQHiresBuffer) {
    // malloc may answer a size of 0 with null, which would look like running out of memory; hence
    // at least one element.
    g_TQHiresBuffer = static_cast<double*>(std::malloc(std::max<size_t>(1, rows * bins) * sizeof(double)));
    if (!g_TQHiresBuffer) return false;
    g_rows = rows;
    g_bins = bins;
  }
  // Also runs when the buffer is kept, so nothing from an earlier analysis remains in it.
  std::fill(g_TQHiresBuffer, g_TQHiresBuffer + rows * bins, 0.0);
  return true;
}

void freeHiresBuffer() {
  std::free(g_TQHiresBuffer);
  g_TQHiresBuffer = nullptr;
  g_rows = g_bins = 0;
}

void resetHarmonicGroupFlags(uint16_t mask) {
  HarmonicGroup* store = g_TQDrawInstrumentHarmonicGroups ? g_TQInstrumentHarmonicGroup : g_TQHarmonicGroup;
  // The count must come from the same store as the pointer, or the loop would run past the end or
  // stop short.
  const uint32_t n = g_TQDrawInstrumentHarmonicGroups ? g_TQNInstrumentHarmonicGroups : g_TQNHarmonicGroups;
  if (!store) return;
  for (uint32_t i = 0; i < n; ++i) store[i].flags = static_cast<uint16_t>(store[i].flags & ~mask);
}

uint32_t longestContinuousRun(HarmonicGroupSlice* const* slices, uint32_t n) {
  uint32_t best = 0, run = 0;
  for (uint32_t i = 0; slices && i < n; ++i) {
    // A null ends the run: present, null, present, present, null counts 1, 0, 1, 2, 0, and the
    // best is 2.
    run = slices[i] ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

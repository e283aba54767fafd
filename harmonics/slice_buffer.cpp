// The slice buffer of the polyphonic analysis, the hi-res search limits and
// the main chain retrieval by micro id (see slice_buffer.h).
#include "harmonics/slice_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "song/noise_groups.h"
#include "song/note_queries.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

// The slice records and the noise floats are parallel arrays indexed by window block, allocated
// and freed together, and the block count is 0 whenever they are absent. Allocation comes first,
// then the records are filled, then chain retrieval walks them and marks each slice it takes.
// Those marks are the only memory between retrieval calls, so a second walk over the same slices
// needs resetHarmonicGroupSliceFlags first.
HarmonicGroupsSlice* g_TQHarmonicGroupsSlice = nullptr;
float* g_TQHarmonicNoiseSlice = nullptr;
uint32_t g_TQHarmonicGroupSliceBufferSize = 0;
bool g_TQFirstGridBlock = false;
// Deallocation leaves this value alone; the search end still becomes 0 then, because it is capped
// by the buffer size.
uint32_t g_TQSafeLastBlockInMem = 0;
double g_TQMaxGapBetweenStrings = 0.025;
float g_TQMaxNoteDuration = 30.0f;

namespace {

constexpr uint32_t kSearchHarmonics = 8;
constexpr float kLowestSearchFrequency = 20.6f;     // Hz
constexpr float kHighestSearchFrequency = 3226.0f;  // Hz
constexpr float kTopSearchFrequency = 6452.0f;      // Hz

void clearSliceWindow() {
  TunewrightTrack& t = TQCurrentTrack();
  t.sliceFirstBlockInMem = 0;
  t.sliceEndBlockInMem = 0;
}

// Slices without a micro id count as already taken, so they neither start nor continue a chain in
// either pass.
bool sliceCarries(const HarmonicGroupSlice& s, uint16_t mark) { return (s.flags & mark) != 0 || s.microId == -1; }

bool percussive(const HarmonicGroupSlice& s) { return (s.flags & kTQSlicePercussion) != 0; }

// The first slice of a block that continues a chain of this micro id and kind.
HarmonicGroupSlice* continuation(HarmonicGroupsSlice& block, uint16_t mark, const HarmonicGroupSlice& first) {
  const uint32_t n = std::min<uint32_t>(block.count, kTQMaxSlicesPerBlock);
  for (uint32_t j = 0; j < n; ++j) {
    HarmonicGroupSlice& s = block.slices[j];
    if (sliceCarries(s, mark) || percussive(s) != percussive(first)) continue;
    // The first match wins. A second slice with the same id in this block stays unmarked and can
    // start a chain of its own later.
    if (s.microId == first.microId) return &s;
  }
  return nullptr;
}

}  // namespace

uint32_t TQNoiseFloatsPerSlice() { return static_cast<uint32_t>(128 * kTQNoiseResolution); }

// With blocks of 5.805 ms, 30 s gives 5167 entries.
uint32_t TQMaxChainBlocks() {
  const double d = sampleBlockDuration();
  return d > 0 ? static_cast<uint32_t>(g_TQMaxNoteDuration / d) : 0;
}

uint32_t TQSliceWindowStart() {
  const int32_t s = TQCurrentTrack().sliceFirstBlockInMem;
  return s > 0 ? static_cast<uint32_t>(s) : 0;
}

uint32_t TQSliceSearchEnd() {
  const uint32_t start = TQSliceWindowStart();
  // The safe block is absolute, so the window start is taken off, with a guard against unsigned
  // wrap. A safe block of 600 and a start of 32 give 568, which a buffer of 528 blocks then cuts
  // to 528.
  const uint32_t end = g_TQSafeLastBlockInMem > start ? g_TQSafeLastBlockInMem - start : 0;
  return std::min(end, g_TQHarmonicGroupSliceBufferSize);
}

bool allocateHarmonicGroupsSliceMemory() {
  deallocateHarmonicGroupsSliceMemory();
  // Set before anything can fail, so the flag is true even when the allocation returns false.
  g_TQFirstGridBlock = true;
  uint32_t blocks = freqBlockFromSecs(kHarmonicGroupSliceBufferDuration);
  if (blocks == 0) return false;
  const uint32_t grid = gridBlock.nBlocksPerGrid;
  // Rounds up to whole grids: 517 blocks with grids of 16 leave a remainder of 5, so 11 are added
  // to reach 528.
  if (grid > 0 && blocks % grid != 0) blocks += grid - blocks % grid;
  // Zeroed memory matters here: a record not yet written has a count of 0 and therefore reads as a
  // block without slices.
  g_TQHarmonicGroupsSlice = static_cast<HarmonicGroupsSlice*>(std::calloc(blocks, sizeof(HarmonicGroupsSlice)));
  g_TQHarmonicNoiseSlice =
      static_cast<float*>(std::calloc(static_cast<size_t>(blocks) * TQNoiseFloatsPerSlice(), sizeof(float)));
  // One of the two arrays may have been obtained, so both go through the common release, which
  // accepts null pointers.
  if (!g_TQHarmonicGroupsSlice || !g_TQHarmonicNoiseSlice) {
    deallocateHarmonicGroupsSliceMemory();
    return false;
  }
  // Published only once both arrays exist, since the loops over the window are bounded by this
  // size.
  g_TQHarmonicGroupSliceBufferSize = blocks;
  return true;
}

void deallocateHarmonicGroupsSliceMemory() {
  std::free(g_TQHarmonicGroupsSlice);
  std::free(g_TQHarmonicNoiseSlice);
  g_TQHarmonicGroupsSlice = nullptr;
  g_TQHarmonicNoiseSlice = nullptr;
  g_TQHarmonicGroupSliceBufferSize = 0;
  clearSliceWindow();
}

// The lower search limit is half the minimum frequency but not under 20.6 Hz: a minimum of 30 Hz
// gives 20.6, one of 60 Hz gives 30.
void initialiseHarmonicGroupSearchParameters(double& step, double& stepPerHarmonic, double& origin, uint32_t& harmonics,
                                             uint32_t& topBlock, uint32_t& stepCount, float& lowest, float& highest,
                                             uint32_t& minBlock, uint32_t& maxBlock) {
  const TunewrightTrack& t = TQCurrentTrack();
  minBlock = hiresFreqBlockFromFreq(gMinimumFrequency, true);
  maxBlock = hiresFreqBlockFromFreq(gMaximumFrequency, true);
  // The track keeps its hi-res base frequency in ftBinSpacing, as the
  // spectrum's own bin conversions read it.
  origin = t.ftBinSpacing;
  harmonics = kSearchHarmonics;
  lowest = std::max(kLowestSearchFrequency, 0.5f * gMinimumFrequency);
  highest = kHighestSearchFrequency;
  topBlock = std::min(maxBlock, hiresFreqBlockFromFreq(std::min(kTopSearchFrequency, gMaximumFrequency), true));
  step = t.hiresBinSpacing;
  stepPerHarmonic = step / harmonics;
  // Counted from 0 Hz, not from the origin: 3226 Hz at 0.25 Hz per harmonic step gives 12904. A
  // step of 0 gives no steps.
  stepCount = stepPerHarmonic > 0 ? static_cast<uint32_t>(highest / stepPerHarmonic) : 0;
}

// Each call returns one chain: the first unmarked slice from the cursor on becomes its start, and
// later blocks are searched for the same micro id and the same percussive or harmonic kind. The
// chain holds pointers into the buffer, so it is valid only while the records stay in place.
int32_t retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(HarmonicGroupSlice** chain, uint32_t& count,
                                                             uint32_t maxCount, uint32_t& block, ChainGaps gaps,
                                                             uint32_t end, ChainMark chainMark, int band) {
  count = 0;
  const uint32_t maxGap = gaps == ChainGaps::Bridged ? freqBlockFromSecs(g_TQMaxGapBetweenStrings) : 0;
  uint32_t searchEnd = end ? end : TQSliceSearchEnd();
  searchEnd = std::min(searchEnd, g_TQHarmonicGroupSliceBufferSize);
  const uint16_t mark = chainMark == ChainMark::Alternative ? kTQSliceLinkedAlternative : kTQSliceLinkedMain;
  if (!g_TQHarmonicGroupsSlice || !chain || maxCount == 0) {
    // Moving the cursor to the end tells a looping caller that nothing is left.
    if (block < searchEnd) block = searchEnd;
    return -1;
  }

  for (uint32_t i = block; i < searchEnd; ++i) {
    HarmonicGroupsSlice& here = g_TQHarmonicGroupsSlice[i];
    const uint32_t n = std::min<uint32_t>(here.count, kTQMaxSlicesPerBlock);
    for (uint32_t j = 0; j < n; ++j) {
      HarmonicGroupSlice& first = here.slices[j];
      if (sliceCarries(first, mark)) continue;
      // The band is checked only here, on the starting slice; the chain may later drift out of it.
      // Percussive slices start chains whatever the band.
      if (!percussive(first) && band >= 0 && getSemitoneFromFrequency(first.fundamental, 440.0f) / 6 != band) continue;
      first.flags |= mark;
      // Slices swallowed in the last block are counted too, so count can be above 0 when -1 is
      // returned. Callers must go by the return value.
      if (count < maxCount) chain[count++] = &first;
      // In the last block of the search nothing can follow: its slices are
      // swallowed one after another and the search is over.
      if (i + 1 == searchEnd) continue;

      // The run needed before a gap excludes the starting slice: a minimum of 9 blocks takes 10
      // linked slices. After a bridged gap the minimum becomes that gap's length and the run
      // restarts at 1.
      uint32_t minRun = freqBlockFromSecs(kTQMinRunBeforeGap);
      uint32_t run = 0, gap = 0;
      const uint32_t allowed = percussive(first) ? 0 : maxGap;
      for (uint32_t k = i + 1; k < searchEnd; ++k) {
        HarmonicGroupSlice* next = continuation(g_TQHarmonicGroupsSlice[k], mark, first);
        if (next) {
          // Tested before marking, so the slice that no longer fits stays free to start the next
          // chain.
          if (count >= maxCount) break;
          next->flags |= mark;
          chain[count++] = next;
          if (gap > 0) {
            run = 1;
            minRun = gap;
          } else {
            ++run;
          }
          // A slice flagged as a chain end still belongs to the chain; only what follows is cut
          // off.
          if (k + 1 == searchEnd || (next->flags & kTQSliceChainEnds)) break;
          gap = 0;
        } else {
          ++gap;
          if (gap > allowed || run < minRun || k + 1 == searchEnd || count >= maxCount) break;
          // Entered before it is known whether the string resumes. If it does not, the loop below
          // strips these nulls again, so the chain ends on a real slice.
          chain[count++] = nullptr;
        }
      }
      while (count > 0 && !chain[count - 1]) --count;
      // The cursor stays on the starting block, not behind the chain, because other strings may
      // start in the same block. The marks keep this one from being found again.
      block = i;
      return static_cast<int32_t>(i);
    }
  }
  if (block < searchEnd) block = searchEnd;
  return -1;
}

void resetHarmonicGroupSliceFlags(uint16_t mask, uint32_t first, uint32_t end) {
  if (!g_TQHarmonicGroupsSlice) return;
  if (end == 0) end = TQSliceSearchEnd();
  end = std::min(end, g_TQHarmonicGroupSliceBufferSize);
  for (uint32_t i = first; i < end; ++i) {
    HarmonicGroupsSlice& b = g_TQHarmonicGroupsSlice[i];
    for (uint32_t j = 0; j < std::min<uint32_t>(b.count, kTQMaxSlicesPerBlock); ++j)
      b.slices[j].flags = static_cast<uint16_t>(b.slices[j].flags & ~mask);
  }
}

// Later slices of the block change address, so chain pointers to them then refer to a different
// slice. Chains over this block must be retrieved anew or adjusted.
void deleteHarmonicGroupInSlice(HarmonicGroupsSlice* slices, uint32_t index) {
  if (!slices) return;
  const uint32_t n = std::min<uint32_t>(slices->count, kTQMaxSlicesPerBlock);
  if (index >= n) return;
  // The ranges overlap, hence memmove. Deleting the last slice moves 0 bytes, and the vacated slot
  // keeps its old content beyond the count.
  std::memmove(static_cast<void*>(&slices->slices[index]), &slices->slices[index + 1],
               (n - index - 1) * sizeof(HarmonicGroupSlice));
  slices->count = static_cast<uint8_t>(n - 1);
}

void deleteAndRedistributeHarmonicGroupSliceAmplitude(HarmonicGroupsSlice* slices, uint32_t index, float*, float*,
                                                      uint32_t) {
  deleteHarmonicGroupInSlice(slices, index);
}

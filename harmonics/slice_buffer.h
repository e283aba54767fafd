// The slice buffer of the polyphonic analysis and the linking of its slices
// into chains. The grid driver (pitch/) writes one HarmonicGroupsSlice per
// sample block into a window of about three seconds that moves with the
// analysis; block b of the current track lives at record
// b - sliceFirstBlockInMem of the track (song/song_model.h). Each slice
// carries the micro id of the harmonic string it belongs to; a chain is the
// run of slices with one micro id in consecutive blocks, which group creation
// (harmonics/group_creation.h) turns into a harmonic group and a note, and
// the audibility filter (harmonics/audibility.h) judges. A chain is an array
// of slice pointers, one per block from its first block, with null entries
// for bridged gaps and never a trailing one. Everything here runs on the
// analysis thread; the buffer has no lock of its own.
#pragma once

#include <cstdint>
#include <type_traits>

#include "harmonics/slice_records.h"

constexpr float kHarmonicGroupSliceBufferDuration = 3.0f;  // seconds the window covers
constexpr double kTQMinRunBeforeGap = 0.05;                // seconds linked before a gap is bridged

// Slice flag bits of the linking and forming passes beside those of the
// slice record.
constexpr uint16_t kTQSliceLastOfGroup = 0x0080;  // the group made from the chain gets 0x90
constexpr uint16_t kTQSliceKeep = 0x0200;         // belongs to a chain of a formed range

extern HarmonicGroupsSlice* g_TQHarmonicGroupsSlice;  // one record per block of the window
extern float* g_TQHarmonicNoiseSlice;                 // kTQNoiseFloatsPerSlice floats per block
extern uint32_t g_TQHarmonicGroupSliceBufferSize;     // blocks of the window
extern bool g_TQFirstGridBlock;                       // set by the allocation: the next grid is the first
extern uint32_t g_TQSafeLastBlockInMem;               // absolute block up to which slices are complete
extern double g_TQMaxGapBetweenStrings;               // seconds bridged inside a chain [0.025]
extern float g_TQMaxNoteDuration;                     // seconds of the longest chain [30.0]

// Entries of a chain array: the blocks of g_TQMaxNoteDuration, truncated (0
// without a block duration).
uint32_t TQMaxChainBlocks();

// Floats of the harmonic-noise slice of one block: 128 per semitone band
// resolution step.
uint32_t TQNoiseFloatsPerSlice();

// Frees the old buffer and allocates one of kHarmonicGroupSliceBufferDuration
// rounded up to whole grids, with its noise slices; clears the track's slice
// window and sets g_TQFirstGridBlock. False when the track has no block
// duration or either array cannot be had (both are then absent).
bool allocateHarmonicGroupsSliceMemory();
// Frees both arrays and clears the track's slice window.
void deallocateHarmonicGroupsSliceMemory();

// The window start and the search end (g_TQSafeLastBlockInMem less the window
// start, within the buffer) of the current track, in window blocks.
uint32_t TQSliceWindowStart();
uint32_t TQSliceSearchEnd();

// The hi-res search limits of the current track: the hi-res step (Hz per
// bin) and a step per harmonic, the hi-res origin (Hz), 8 harmonics, the top
// bin searched, the number of harmonic steps up to `highest`, the lowest and
// highest searched frequencies, and the bins of the analysed frequency range.
void initialiseHarmonicGroupSearchParameters(double& step, double& stepPerHarmonic, double& origin, uint32_t& harmonics,
                                             uint32_t& topBlock, uint32_t& stepCount, float& lowest, float& highest,
                                             uint32_t& minBlock, uint32_t& maxBlock);

// Whether a chain may bridge gaps of up to g_TQMaxGapBetweenStrings once
// enough blocks are linked.
enum class ChainGaps { Kept, Bridged };
// Which linking pass a chain belongs to: the slices it takes lack that
// pass's mark (kTQSliceLinkedMain or kTQSliceLinkedAlternative) and get it.
enum class ChainMark { Main, Alternative };

// The next chain by micro id from window block `block` up to `end` (0: the
// search end), taking slices that lack the mark and marking them; band
// >= 0 starts chains only on harmonic slices of that half-octave band. Returns
// the chain's first window block and stores it in `block`, or -1 when no
// chain starts before the end (block then becomes the end, unless it lay
// past it already). count receives the chain's entries, at most maxCount.
int32_t retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(HarmonicGroupSlice** chain, uint32_t& count,
                                                             uint32_t maxCount, uint32_t& block, ChainGaps gaps,
                                                             uint32_t end, ChainMark mark, int band);

// Walks the chains of the main linking pass (mark 1, every band) from window
// block 0, calling visit(first block, length) for each that starts before
// `end`; chain receives each chain's entries in turn. A visit that answers
// false ends the walk.
template <typename Visit>
void TQForEachChain(HarmonicGroupSlice** chain, uint32_t maxCount, ChainGaps gaps, uint32_t end, Visit visit) {
  uint32_t cursor = 0, n = 0;
  for (;;) {
    const int32_t s =
        retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(chain, n, maxCount, cursor, gaps, 0, ChainMark::Main, -1);
    if (s < 0 || static_cast<uint32_t>(s) >= end) return;
    if constexpr (std::is_same_v<decltype(visit(0u, 0u)), bool>) {
      if (!visit(static_cast<uint32_t>(s), n)) return;
    } else {
      visit(static_cast<uint32_t>(s), n);
    }
  }
}

// Clears mask in the flags of every slice of window blocks first .. end - 1
// (end 0: the search end).
void resetHarmonicGroupSliceFlags(uint16_t mask, uint32_t first, uint32_t end);

// Removes slice `index` of a block, moving the later ones down; an index at
// or beyond the count changes nothing.
void deleteHarmonicGroupInSlice(HarmonicGroupsSlice* slices, uint32_t index);
// The same; the amplitude arrays are the callers' and are not used.
void deleteAndRedistributeHarmonicGroupSliceAmplitude(HarmonicGroupsSlice* slices, uint32_t index, float* values,
                                                      float* otherValues, uint32_t count);

// The next chain by predicted frequency, for slices whose micro ids cannot
// be trusted: from window block `block` up to lastStart, a harmonic slice
// without marks starts a chain that follows the frequency moving by
// rate x f x block duration per block (only slices of its own micro id
// while blocks are below idEnd). A chain of at least minCount entries is
// marked 1 and its first block returned (and stored in `block`); -1 (block
// then becomes the search end) when none is long enough.
int32_t retrieveNextMostSignificantAdjacentHarmonicGroupsSlices(HarmonicGroupSlice** chain, uint32_t& count,
                                                                uint32_t maxCount, uint32_t& block, uint32_t minCount,
                                                                int rate, uint32_t reserved, uint32_t lastStart,
                                                                uint32_t idEnd);
// Links the percussive slices of window blocks 0 .. blocks - 1 into chains
// by the overlap of their partials' bands and gives each chain one micro id
// (its first slice's, else the next from nextId) with its string start and
// length.
void setupMicroIdsForAdjacentPercussionSlicesRetrieval(HarmonicGroupSlice** chain, uint32_t maxCount, uint32_t idEnd,
                                                       uint32_t blocks, uint32_t nextId);
// Cuts the micro-id string of slice `index` of window block `block` in two
// around splitBlock: the part up to splitBlock ends its chains there and the
// part after it becomes a string of its own with the same id. 1 when cut,
// else 0; `reserved` is not written.
int splitMicroIdsAt(int block, int index, int splitBlock, uint32_t& reserved);

// Bands of harmonic h of a slice around the hi-res bin of its frequency:
// the distances (at least 1) to its end and start bins and to its deviation
// bins, and the setters that place those bins at a distance w.
int32_t calcWfreqBandwidthAbove(const HarmonicGroupSlice& slice, uint32_t h);
int32_t calcWfreqBandwidthBelow(const HarmonicGroupSlice& slice, uint32_t h);
int32_t calcWfreqStdDeviationAbove(const HarmonicGroupSlice& slice, uint32_t h);
int32_t calcWfreqStdDeviationBelow(const HarmonicGroupSlice& slice, uint32_t h);
void setStartwfreqFromBandwidthBelow(HarmonicGroupSlice& slice, uint32_t h, int32_t w);
void setEndwfreqFromBandwidthAbove(HarmonicGroupSlice& slice, uint32_t h, int32_t w);
void setStdDevStartwfreqFromStdDeviationBelow(HarmonicGroupSlice& slice, uint32_t h, int32_t w);
void setStdDevEndwfreqFromStdDeviationAbove(HarmonicGroupSlice& slice, uint32_t h, int32_t w);

// The hi-res bin of harmonic h of a slice (`centre`, or computed when it is
// -1); unless centreOnly, lo and hi receive the partial's deviation bins.
int32_t getWfreqBandwidth(const HarmonicGroupSlice& slice, uint32_t h, int32_t& lo, int32_t& hi, uint8_t centreOnly,
                          int32_t centre, bool refresh);

// search_records.h - the records shared by the dominant-harmonic search, its
// fundamental workers, the fundamental fit, the string continuation, the
// collision handling and the string amplitude steps: harmonic strings and
// their per-block positions, the position pool, the stack of groups being
// followed, the block descriptions the grid driver turns into slices, the
// per-block status records through which the search and the workers hand
// candidates to each other, and the per-worker records.
//
// The block states (0 idle .. 6 done) move only through
// TQSetLoudestFundamentalBlockFlags, under TQGetLoudestFundamentalInBlockMutex
// (song/song_model.h). The waits poll a block's state every millisecond and
// give up when the search has been aborted (a worker failed), so no wait is
// unbounded.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/threads/threads.h"

constexpr uint32_t kTQMaxHarmonicStrings = 1536;    // strings per search, slots of the pool
constexpr uint32_t kTQMaxBlockDescriptions = 1536;  // descriptions per grid block
constexpr uint32_t kTQMaxPositions = 48;            // positions of a harmonic series
constexpr uint32_t kTQMaxFundamentalWorkers = 64;

constexpr float kTQNoValue = -999999.0f;  // "none" in a phase or an offset

// String flags.
constexpr uint8_t kTQStringFinished = 0x01;
constexpr uint8_t kTQStringCounted = 0x02;
constexpr uint8_t kTQStringPeakHarmonic = 0x08;
constexpr uint8_t kTQStringWeak = 0x40;
constexpr uint8_t kTQStringDiscarded = 0x80;

// String types.
constexpr uint8_t kTQStringHarmonic = 1;
constexpr uint8_t kTQStringDrum = 2;

// Mark of a block description already grouped by the grid driver.
constexpr uint8_t kTQDescriptionGrouped = 0x40;

// Block states.
enum : uint8_t {
  kTQBlockIdle = 0,
  kTQBlockWantedNotSampled = 1,
  kTQBlockWanted = 2,
  kTQBlockClaimed = 3,
  kTQBlockPeakAvailable = 4,
  kTQBlockState5 = 5,
  kTQBlockDone = 6,
};

// One block of one string.
struct HarmonicPosition {
  double sortAmplitude;
  float frequency;      // Hz
  float offset;         // kTQNoValue none
  float phase;          // radians at the block's first sample; kTQNoValue until measured
  double amplitude;     // fitted, then the group's corrected table amplitude
  double rawAmplitude;  // fitted, before adjustment
  double removedPower;  // per sample
  int32_t reference;    // -1 at creation
  int32_t fitStart;     // buffer sample indices, end exclusive
  int32_t fitEnd;
  uint32_t count;  // measurement records held: always 1
};

// One harmonic followed across blocks.
struct TQHarmonicString {
  HarmonicPosition* positions;
  uint32_t nPositions;
  int32_t firstBlock;
  int32_t startBlock;
  double referenceAmplitude;
  double peakAmplitude;
  uint8_t flags;
  uint32_t stringId;
  int32_t groupId;
  int32_t subGroupId;
  uint8_t harmonicNumber;  // 1 .. 48, or the drum mode 1 .. 6
  float fundamental;
  float inharmonicity;
  uint8_t type;  // kTQStringHarmonic or kTQStringDrum
  uint8_t finishedOffMark;
  double carriedAmplitude;
  int32_t handOnBlock;
};

// The position pool of one search: kTQMaxHarmonicStrings slots of
// positionsPerSlot positions each.
struct HarmonicPositionMemory {
  HarmonicPosition* storage;
  uint8_t* used;
  uint32_t nSlots;
  uint32_t positionsPerSlot;
};

// Allocates a pool of nSlots slots of positionsPerSlot positions; false
// (pool empty) when memory runs out. The positions are zeroed unless the
// caller writes every position before reading it (zeroed false).
bool TQCreateHarmonicPositionMemory(HarmonicPositionMemory& pool, uint32_t nSlots, uint32_t positionsPerSlot,
                                    bool zeroed = true);
void TQFreeHarmonicPositionMemory(HarmonicPositionMemory& pool);
// The first free slot in ascending order, marked used; null when none.
HarmonicPosition* TQAllocHarmonicPosition(HarmonicPositionMemory& pool);
// Marks the slot holding positions free (nothing for a pointer outside it).
void TQFreeHarmonicPosition(HarmonicPositionMemory& pool, HarmonicPosition* positions);

// One entry of the stack of groups being followed.
struct TQStringStack {
  int32_t startBlock;
  int32_t nextBlock;
  double referenceAmplitude;
  double referencePower;
  int32_t groupId;
  int32_t subGroupId;
  int32_t collisionBlock;  // -1 none
};

// One string position in one grid block.
struct HarmonicBlockDescription {
  float frequency;
  float phase;
  float offset;
  double amplitude;
  double removedPower;
  double amplitude2;
  uint8_t mark;  // kTQDescriptionGrouped
  // Copy of the owning string's fields, the fundamental replaced by the one
  // implied at this position.
  uint32_t stringId;
  int32_t groupId;
  int32_t subGroupId;
  uint8_t harmonicNumber;
  float fundamental;
  float inharmonicity;
  uint8_t type;
  uint8_t finishedOffMark;
  double carriedAmplitude;
  int32_t handOnBlock;
};

// Strings handed from grid to grid (guarded by TQHarmonicStringsMutex), and
// the id counters (never reset).
extern TQHarmonicString g_TQNextGridHarmonicStrings[kTQMaxHarmonicStrings];
extern uint32_t g_TQnNextGridHarmonicStrings;
extern TQHarmonicString g_TQPrevGridHarmonicStrings[kTQMaxHarmonicStrings];
extern uint32_t g_TQnPrevGridHarmonicStrings;
extern uint32_t g_TQHarmonicStringId;
extern int32_t g_TQHarmonicStringGroupId;

// The status record of one grid block.
struct TQLoudestFundamentalInBlockInfo {
  uint8_t state;
  float peakFrequency;  // Hz, 0 no candidate
  float peakAmplitude;
  float fundamental;
  uint8_t type;
  float inharmonicity;
  int32_t groupId;  // -1 none
  uint32_t peakHarmonic;
  double lowestAcceptedAmplitude;  // -1 none
  double powerUsed;
  double thisPowerUsed;
  float refinedPeakFrequency;
  double rawAmplitudes[kTQMaxPositions];
  double amplitudes[kTQMaxPositions];
  float phases[kTQMaxPositions];
  double removedPowers[kTQMaxPositions];
  // Counts the times the block was asked for, taken back or claimed: a
  // worker stores what it found only while the block still carries the
  // count of its claim, so a result computed before the search asked for
  // the block again is never taken for the new one.
  uint32_t claim;
};

// The grid's status records (one per grid block, set up by the search) and
// their number; the abort switch that ends every wait when a worker failed.
extern TQLoudestFundamentalInBlockInfo* g_TQLoudestFundamentalInBlockInfo;
extern uint32_t g_TQnLoudestFundamentalInBlockInfo;
extern std::atomic<bool> g_TQLoudestFundamentalSearchAborted;

// Allocates zeroed status records for n blocks (freeing earlier ones) and
// clears the abort switch; false when memory runs out.
bool TQCreateLoudestFundamentalBlockInfo(uint32_t n);
void TQFreeLoudestFundamentalBlockInfo();

// Sets the state of blocks first .. end - 1 (first < 0: every block; end -1:
// first + 1). State 2 is given to every k-th block (k the blocks in 25 ms),
// state 1 to those between. States 4 and above are refused (0, nothing
// changed) while any block of the range is below state 3; otherwise they are
// written and the blocks after first still waiting unsampled (state 1, or 5
// for state 6) are closed with first's record and no candidate. A block
// still waiting unsampled when states 0 to 3 are written over it first takes
// the lowest accepted amplitude its closing would have given it (that of
// the sampled block before it), whether or not that block's worker had
// finished. States 0 to 3 count a claim on every block of the range. 1 when
// done. The lock is taken unless alreadyLocked.
int TQSetLoudestFundamentalBlockFlags(uint8_t state, int32_t first, int32_t end, bool alreadyLocked);

// Block-state changes come in two kinds, each with its own waiters: work
// for the workers (blocks wanted, or a stop asked for), and results for the
// search (a peak or a fundamental ready, or a worker stopped). A worker
// looking for work is not woken by every result of the others, nor the
// search by every claim.
enum class TQBlockEvent : uint8_t { kWork, kResult };
// The count of changes of a kind so far, and a wait of at most ms
// milliseconds for it to move on from `seen`: how every wait on a block (and
// an idle worker) sleeps between its looks.
uint64_t TQBlockStateGeneration(TQBlockEvent kind);
void TQWaitForBlockStateChange(TQBlockEvent kind, uint64_t seen, unsigned ms);
// Wakes every wait of that kind now.
void TQNotifyBlockStateWaiters(TQBlockEvent kind);

// Wait until a block's state is above 3 (a peak is available) or above 5
// (its fundamental is done); true when it got there, false when the search
// was aborted or the block does not exist.
bool TQWaitUntilLoudestPeakInBlockAvailable(uint32_t blockInGrid);
bool TQWaitUntilLoudestFundamentalInBlockAvailable(uint32_t blockInGrid);

// The record of one fundamental worker.
struct TQGetLoudestFundamentalInBlockThreadInfo {
  uint32_t index;
  uint32_t firstBlockOffset;  // 0
  uint32_t blockStep;         // 1
  std::atomic<uint8_t> stop;  // 0 running, 1 stop requested, 2 stopped
  uint32_t claim;             // the claim count of the block being computed
  uint32_t halfGrid;          // G / 2
  float bandWidth;            // Hz
  uint32_t nBands;
  double minAudibleAmplitude;
  double relativeThreshold;
  uint32_t firstStep;  // 0
  uint32_t nSteps;     // eighth-semitone steps W
  float minFrequency;
  float maxFundamental;  // 3226 Hz
  uint32_t nSamples;
  float baseSemitone;         // s0
  uint32_t stepsPerSemitone;  // 8
  uint32_t positionsPerSlot;  // 2G
  float* residual;
  TQHarmonicString* strings;
  uint8_t* availability;  // per grid block and step; 2 free
  float* rawLevel;
  double* maxRawAmplitude;  // per grid block
  double* maxAmplitude;     // per grid block
  uint32_t* nStrings;
};

extern TQGetLoudestFundamentalInBlockThreadInfo g_TQGetLoudestFundamentalInBlockThreadInfo[kTQMaxFundamentalWorkers];

// True when the worker was asked to stop, the block's state is outside
// 3 .. 5, or the block was asked for again since the worker claimed it; the
// block lock is taken around the test when lock is true.
bool TQProcessingCancelled(const TQGetLoudestFundamentalInBlockThreadInfo& info, uint32_t blockInGrid, bool lock);

// Purification of harmonic groups: re-deriving the groups of the current
// track's notes from the recorded wave. The block purifier refines a
// group's fundamental against the wave (modes 0 and 1) or refits one
// harmonic's amplitude, phase and centre and subtracts what it explained, so
// that weaker harmonics are fitted on the remainder (modes 2 to 4). A
// purification thread walks a span of track blocks in steps and drives the
// refits over the notes sounding in each step, holding
// TQNotesGroupsNoiseMutex for each step. The signal primitives are
// harmonics/filter_kernels.h; the clean-up passes harmonics/purification_cleanup.h.
// Nothing in the program starts a purification thread yet.
#pragma once

#include <atomic>
#include <cstdint>

#include "harmonics/filter_kernels.h"
#include "runtime/threads/threads.h"
#include "song/harmonic_group.h"

constexpr uint32_t kTQMaxPurifyThreads = 64;
constexpr uint32_t kTQMaxHarmonicIndexes = 768;  // ranked harmonics per step
constexpr uint16_t kTQGroupPurified = 0x0400;    // flag of a group a thread visited

// One purification thread's task; the starter owns it and keeps it alive
// until the thread has ended.
struct TQPurifyThreadParams {
  uint32_t firstBlock;  // track blocks [firstBlock, endBlock)
  uint32_t endBlock;
  uint32_t mode;       // 0 .. 4
  uint32_t slot;       // index into g_TQpPurifyThread
  float** firstWaves;  // per overlay layer; mode 4 also removes accepted partials from them
  float** workWaves;   // per overlay layer; read by every fit, reduced by every subtraction
  float** spareWaves;  // not read
  uint32_t reserved;
  uint32_t step;                // blocks per iteration
  int32_t windowDivisor;        // mode 1
  std::atomic<float> progress;  // 0 .. 1, written by the thread
};

// One ranked harmonic of a step.
struct TQHarmonicIndex {
  uint32_t harmonic;
  uint32_t note;
  double ranking;
  double loudness;
  float fundamental;
};

// Running threads by slot. A starter creates the thread suspended, stores it
// in its slot, then resumes it; the finishing thread deletes it and clears
// the slot.
extern std::atomic<NTThread*> g_TQpPurifyThread[kTQMaxPurifyThreads];
// Set when Escape is found pressed; every thread stops at its next step.
extern std::atomic<uint8_t> g_HMCancelPurification;

// The thread body: params is a TQPurifyThreadParams.
void TQPurifyThread(void* params);

// One mode of the block purifier over `count` blocks from note-relative
// block `first` of a group (see the .cpp for each mode). noteSample is the
// playback sample of the note's start; spectrum may be null (mode 0 then
// transforms each block's samples itself).
void TQPurifyAudioInHarmonicGroupBlock(HarmonicGroup* group, int32_t first, int32_t noteSample, int layer,
                                       float** firstWaves, float** workWaves, float** spareWaves,
                                       const dComplex* spectrum, float timeScale, uint32_t mode, int harmonic,
                                       TQFilterFFTCache* cache, uint32_t& next, uint32_t& used, uint32_t count,
                                       int32_t windowDivisor, const double* table, float weight);

// Largest ranking first, on equal rankings the higher fundamental; false
// when its 768 pending ranges would overflow (entries partly sorted).
bool quickSortHarmonicIndexes(TQHarmonicIndex* entries, uint32_t n);

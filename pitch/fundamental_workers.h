// fundamental_workers.h - the worker threads that find, ahead of the
// dominant-harmonic search (pitch/dominant_search.h), the strongest new tone
// of each wanted sample block of the grid: the loudest spectral peak of the
// block's residual samples, refined to a precise frequency by fitting
// sinusoids, then the best fundamental that explains it
// (pitch/fundamental_fit.h). The search asks for blocks by setting their
// state to wanted, waits for a block's result and reads it from the block's
// status record (pitch/search_records.h).
//
// The workers live for one grid's search. Each keeps its scratch memory for
// its life and fits on its own snapshot of the residual, taken under
// TQHarmonicStringsMutex (the lock under which the search changes the
// residual); it takes TQGetLoudestFundamentalInBlockMutex only to claim a
// block, to test for cancellation and to store results, and never holds
// both locks. A worker whose scratch memory cannot be had sets
// g_TQLoudestFundamentalSearchAborted, which ends every wait of the search.
#pragma once

#include <cstdint>

#include "pitch/search_records.h"
#include "runtime/threads/threads.h"

// What every worker of a search shares (the per-worker record's fields
// beside the index, the offsets and the stop byte).
struct TQFundamentalWorkerShared {
  uint32_t halfGrid;  // G / 2
  float bandWidth;    // Hz per spectrum band
  uint32_t nBands;    // nb: bands of the peak spectrum
  double minAudibleAmplitude;
  double relativeThreshold;   // r
  uint32_t nSteps;            // eighth-semitone steps W
  float minFrequency;         // Fmin
  float maxFundamental;       // 3226 Hz
  uint32_t nSamples;          // samples of the search buffer (without padding)
  float baseSemitone;         // s0
  uint32_t stepsPerSemitone;  // 8
  uint32_t positionsPerSlot;  // 2G
  float* residual;            // padded by TQSearchBufferPadding zeros
  TQHarmonicString* strings;
  uint8_t* availability;  // per grid block and step
  float* rawLevel;
  double* maxRawAmplitude;  // per grid block
  double* maxAmplitude;
  uint32_t* nStrings;
};

// Zero samples kept after a search buffer, so that a fit of the last block
// of the right-hand context (and the look at the block after it) stays
// inside the buffer.
uint32_t TQSearchBufferPadding();

// Workers for a search: min(64, max(1, cores - 1 when at most two notes are
// sought, else cores)), then at most 2 when at most two notes are sought,
// else at most the blocks per grid.
uint32_t TQLoudestFundamentalWorkerCount(uint32_t cores, int32_t notesSought, uint32_t blocksPerGrid);

// Starts n workers on the grid's status records (which must exist). False
// when none could be started; the search is then aborted.
bool TQStartLoudestFundamentalWorkers(const TQFundamentalWorkerShared& shared, uint32_t n);
// Asks every worker to stop and returns once each has released its memory.
void TQStopLoudestFundamentalWorkers();

// The thread body of one worker; info is its record.
void TQGetLoudestFundamentalInBlockThread(void* info);

// Called, when set, by a worker after it claims a block and again after it
// stores the block's peak: nothing in the program sets it; a test sets a
// pause there to make the workers fall behind the search, whose result must
// not change with it.
extern void (*g_TQFundamentalWorkerPause)();

// The running workers, their thread objects and wake-up semaphores.
extern uint32_t g_TQnGetLoudestFundamentalInBlockThreads;
extern NTThread* g_TQpGetLoudestFundamentalInBlockThread[kTQMaxFundamentalWorkers];
extern MPSemaphoreID g_TQGetLoudestFundamentalInBlockThreadSemaphore[kTQMaxFundamentalWorkers];

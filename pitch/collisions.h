// collisions.h - the dominant-harmonic search's stack of groups: recording a
// finished group's partials in the per-block occupancy tables (and taking
// them out of the samples), deleting strings too short to keep, and deciding
// what happens when two groups drift onto the same pitch.
//
// Finishing off holds TQHarmonicStringsMutex for its whole run; the collision
// check takes it only while it removes a group. Both change the strings
// array and its count, which the fundamental workers read under that lock.
#pragma once

#include <cstdint>

#include "pitch/search_records.h"

// A partial as the occupancy operations see it: the frequency-to-raw-
// amplitude fields of a HarmonicPosition.
struct TQSurroundingHarmonics {
  float frequency;
  float offset;  // -999999 none
  float phase;
  double amplitude;
  double rawAmplitude;
};
TQSurroundingHarmonics TQSurroundingFromPosition(const HarmonicPosition& p);

// How TQRemoveHarmonicAndEdge treats its partial: restore takes back what
// an earlier call recorded; subtract moves the sinusoid out of (or, with
// restore, back into) the samples and moves the availability by 1, not 2,
// when the partial's amplitude is at most 0.9 x its raw amplitude.
struct HarmonicRemovalOptions {
  bool subtract = false;
  bool restore = false;
};

// Records (or with restore takes back) one partial in one block:
// availability, raw-level and level rows (each may be null) over the
// partial's band of bins within [lowestBin, highestBin], and, with subtract
// when several notes are sought, its sinusoid in the samples over
// [start, end).
void TQRemoveHarmonicAndEdge(float* samples, int32_t unusedBin, int32_t lowestBin, int32_t highestBin,
                             uint8_t* availability, float* rawLevel, float* level, int32_t start, int32_t end,
                             const TQSurroundingHarmonics& partial, float amplitude, int32_t binBase,
                             int32_t binDivisions, HarmonicRemovalOptions options);

// Settles the amplitudes of a stack entry's group, records its partials in
// the tables (taking long strings out of the samples) and deletes strings
// with fewer than minPositions positions.
void TQFinishOffStringStack(const TQStringStack& entry, TQHarmonicString* strings, uint32_t& count, float* samples,
                            float* unusedBuffer, uint32_t unused, int32_t firstBlock, int32_t endBlock,
                            HarmonicPositionMemory& pool, int32_t extraBlocks, uint8_t* availability, float* rawLevel,
                            float* level, double* maxRawAmplitude, double* maxAmplitude, uint32_t minPositions,
                            int32_t lowestBin, uint32_t rowLength, int32_t marginBlocks, int32_t binBase,
                            int32_t binDivisions);

// What a collision check decided.
enum TQCollisionResult : int32_t {
  kTQNoCollision = 0,       // go on following the entry
  kTQCollisionStop = 1,     // the entry yields to a louder group at this block
  kTQCollisionRemoved = 2,  // the colliding group was removed; see removedEnd
};

// Checks stack[entryIndex] at block b against finished-off groups starting
// within the look-ahead. When the colliding group is removed, *removedEnd
// receives the block after its last position (kept apart from the result so
// that an end block of 0 or 1 cannot read as a code).
TQCollisionResult TQCheckForCollision(float* samples, float* unusedBuffer, int32_t firstBlock, int32_t endBlock,
                                      int32_t b, TQHarmonicString* strings, uint32_t& count, uint32_t unused,
                                      HarmonicPositionMemory& pool, TQStringStack* stack, int32_t entryIndex,
                                      uint8_t* availability, float* rawLevel, float* level, double* maxRawAmplitude,
                                      double* maxAmplitude, int32_t lowestBin, uint32_t rowLength, int32_t marginBlocks,
                                      int32_t binBase, int32_t binDivisions, int32_t* removedEnd);

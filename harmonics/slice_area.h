// The slice area of the polyphonic analysis and its high-resolution buffer.
// The slice area's sizes come from two fixed windows in sample blocks of the
// current track: A blocks of 0.15 s and B blocks of 0.04 s; the grid driver
// (pitch/) carries K = 2 (A + B) rows of g_TQHiresBuffer from one grid to
// the next and fills the new grid's G rows after them. The buffer holds
// 3 (A + B) + G rows of gridBlock.nHiresBins amplitudes (row r, bin b at
// r x bins + b). The loaders set it up before an analysis starts and the
// analysis thread frees it when it ends; nothing else touches it.
#pragma once

#include <cstdint>

#include "harmonics/slice_records.h"

extern double* g_TQHiresBuffer;

// The slice area's sizes in sample blocks: longWindow A, shortWindow B,
// margin A + B, carriedRows K = 2 (A + B) and carriedAndGridRows K + G. The
// first three places hold no size: alwaysOne is 1, alwaysZero1 and
// alwaysZero2 are 0.
void initialiseHarmonicGroupSliceAreaParameters(uint32_t& alwaysOne, uint32_t& alwaysZero1, uint32_t& alwaysZero2,
                                                uint32_t& longWindow, uint32_t& shortWindow, uint32_t& margin,
                                                uint32_t& carriedRows, uint32_t& carriedAndGridRows);
// Gives the buffer 3 (A + B) + G rows of the current bin count, allocating it
// anew when it is absent or its size changed (another sample rate, block
// size or grid), and zeroes it. False, with no buffer, when memory runs out.
bool setupHiresBuffer();
// Frees the buffer; nothing when there is none.
void freeHiresBuffer();

// Clears the bits of mask in the flags of every group of the displayed store.
void resetHarmonicGroupFlags(uint16_t mask);
// Length of the longest run of consecutive non-null pointers; 0 when all are
// null.
uint32_t longestContinuousRun(HarmonicGroupSlice* const* slices, uint32_t n);

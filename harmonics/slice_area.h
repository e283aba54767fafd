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

// p1 = 1, p2 = 0, p3 = 0, p4 = A, p5 = B, p6 = A + B, p7 = K = 2 (A + B),
// p8 = K + G.
void initialiseHarmonicGroupSliceAreaParameters(uint32_t& p1, uint32_t& p2, uint32_t& p3, uint32_t& p4,
                                                uint32_t& p5, uint32_t& p6, uint32_t& p7, uint32_t& p8);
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

// grid_driver.h - the polyphonic analysis of one grid. The analysis thread
// (audio_io/analysis_read.cpp) calls createHarmonicGroupSlicesFromHiresGridBlock
// once per grid of sample blocks, after the grid's frequency table. The
// driver keeps the slice window (harmonics/slice_buffer.h), the harmonic-
// noise slices and the high-resolution buffer (harmonics/slice_area.h) in
// step with the grids: it turns the slices of the grid three grids back into
// harmonic groups and notes (harmonics/group_creation.h), shifts the
// windows, and fills the new grid's slices, by the time-domain search
// (pitch/dominant_search.h) or, in the monophonic rip-cut mode, from the
// hi-res spectrum (pitch/mono_slice_fill.h). At the last grid it forms the
// groups of the remaining blocks and releases the slice buffer. Everything
// here runs on the analysis thread.
#pragma once

#include <cstdint>

#include "harmonics/slice_records.h"
#include "pitch/search_records.h"

// Driver state: the grid's index in the analysis, how many grids group
// forming trails the newest, grids handed on so far, and whether the latest
// grid was the last. g_TQFirstRecordingBlock is the analysis's first block.
extern uint32_t g_TQNextGridIndex;
extern uint32_t g_TQFilterMarginGrids;
extern uint32_t g_TQNGridsCopied;
extern bool g_TQLastGridBlock;
extern int32_t g_TQFirstRecordingBlock;

// One grid: last is true for the final grid of the analysis, gridFirstBlock
// the grid's first sample block.
void createHarmonicGroupSlicesFromHiresGridBlock(bool last, uint32_t gridFirstBlock);

// Forms the groups and notes of the blocks still in the slice window and
// releases the slice buffer: what the last grid does, and what the analysis
// thread asks for when its reading ended before a last grid (nothing when
// the buffer is gone already).
void TQFormRemainingHarmonicGroups();

// Analyses the grid blockOffset blocks into the raw buffer's read (the
// driver passes 0) and writes its slices.
void TQFillHarmonicGroupSlicesHD(uint32_t gridFirstBlock, uint32_t blockOffset);

// Writes the slices of one analysed block from its groupings (at most 16).
void TQCreateHarmonicGroupSlices(uint32_t blockInGrid, const TQHarmonicGrouping* groupings, uint32_t count,
                                 const HarmonicBlockDescription* descriptions);

// Sorts a block's descriptions loudest first and groups them by string
// group id into at most 16 groupings; the number of groupings.
uint32_t TQGroupBlockDescriptions(HarmonicBlockDescription* descriptions, uint32_t count,
                                  TQHarmonicGrouping* groupings);

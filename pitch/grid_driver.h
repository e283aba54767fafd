// grid_driver.h - the polyphonic detection's share of one grid. The
// analysis driver (audio_io/analysis_driver.h) runs a grid in two steps and
// forms, between and after them, the harmonic groups and notes of the blocks
// each step hands back (harmonics/group_creation.h): this stage never forms
// them itself. It keeps the slice window (harmonics/slice_buffer.h), the
// harmonic-noise slices and the high-resolution buffer
// (harmonics/slice_area.h) in step with the grids: the first step counts the
// grid and names the blocks three grids back whose slices are complete; the
// second shifts the windows and fills the new grid's slices, by the
// time-domain search (pitch/dominant_search.h) or, in the monophonic rip-cut
// mode, from the hi-res spectrum (pitch/mono_slice_fill.h). After the last
// grid it names the blocks left, whose groups close the window
// (TQCloseSliceWindow). Everything here runs on the analysis thread.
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

// Blocks whose slices are complete, handed back to the analysis driver,
// which forms their harmonic groups and notes. closesWindow: they are the
// last of the analysis, and once their groups are formed the slice window
// closes (TQCloseSliceWindow).
struct TQGroupsDue {
  bool due = false;
  uint32_t first = 0, end = 0;  // absolute sample blocks [first, end)
  uint32_t safeLast = 0;        // the slices are complete up to this block
  bool closesWindow = false;
};

// The first step of a grid (gridFirstBlock: its first sample block): counts
// the grid (the first of an analysis opens the slice window at its block)
// and answers the blocks two grids behind the newest, whose groups are
// formed before the windows move.
TQGroupsDue TQStartGridSlices(uint32_t gridFirstBlock);
// The second step: the previous grid's fill thread is joined, the windows
// move on and the new grid's slices are written. last is true for the final
// grid of the analysis; its fill is waited for, and the answer is the blocks
// left in the window (not due when the fill did not finish).
TQGroupsDue TQFillGridSlices(bool last, uint32_t gridFirstBlock);

// The blocks still in the slice window, up to the track's last block: what
// the driver forms when the reading ended before a grid marked last (not
// due when the buffer is gone already or slices do not become notes).
TQGroupsDue TQRemainingHarmonicGroups();
// Releases the slice buffer and the strings carried from grid to grid,
// once the last groups are formed.
void TQCloseSliceWindow();

// Analyses the grid blockOffset blocks into the raw buffer's read and
// writes its slices (TQFillGridSlices passes 0); in the mode where slices
// do not become notes it paints the groupings into the grid's power
// spectrum instead, and the analysis driver passes each grid's offset in
// the read.
void TQFillHarmonicGroupSlicesHD(uint32_t gridFirstBlock, uint32_t blockOffset);

// Writes the slices of one analysed block from its groupings (at most 16).
void TQCreateHarmonicGroupSlices(uint32_t blockInGrid, const TQHarmonicGrouping* groupings, uint32_t count,
                                 const HarmonicBlockDescription* descriptions);

// Sorts a block's descriptions loudest first and groups them by string
// group id into at most 16 groupings; the number of groupings.
uint32_t TQGroupBlockDescriptions(HarmonicBlockDescription* descriptions, uint32_t count,
                                  TQHarmonicGrouping* groupings);

// hires_detail.h - the power of one high-resolution bin at the pointer for
// the status bar's "P: A:" detail in the high-resolution display. The
// analysis keeps its own high-resolution rows only for the blocks around
// the grid it works on and only while it runs, so the main thread reads the
// blocks from the current track's high-resolution work files ("ft+" with
// its index "fi+", song/hires_blocks.h), which hold every block analysed.
#pragma once

#include <cstdint>

struct TQHiresDetail {
  double power = -1.0;     // the bin's power at the block; < 0: not known
  double weighted = -1.0;  // the power weighted by how it stands out; -1 near the ends
};

// The detail of the bin holding frequency (Hz) at block. Unknown (power -1)
// when the track has no high-resolution files, the block lies outside them,
// the frequency outside the bins or a record cannot be read.
TQHiresDetail TQHiresDetailAt(int64_t block, float frequency);

// Rewriting the current track's high-resolution frequency-table blocks
// (the "ft+" work file of song/hires_blocks.h) after a pitch or volume edit
// of notes: the phase-vocoder edit calls it once the edited notes' detected
// frequencies are in the frequency-table window, with the lists saved
// before the edit in frequencyBlockCopy (spectrum/frequency_grid.h). Each
// block keeps its size, so the blocks are rewritten in place.
#pragma once

#include <cstdint>

// Blocks [firstBlock, endBlock): with shiftFrequencies every bin moves by
// the ratio of the block's first detected frequency now to that before the
// edit; a nonzero amplitudeFactor scales the block's amplitudes. False when
// the hi-res files are not open, no block buffer can be had, or a block
// cannot be read or written back.
bool updateHiresFTFrequenciesAndAmplitudes(uint32_t firstBlock, uint32_t endBlock, bool shiftFrequencies,
                                           float amplitudeFactor);

// Empty stave systems: a stave left empty for a whole system keeps time
// with the others by the bars of another stave that has music in that
// system. The score's MIDI writer and playback time such systems by it;
// rescoring gives a stave's empty system the bars of its replacement.
#pragma once

#include <cstdint>

// The replacement for the system of `stave` that begins after the k-th
// end-of-system marker, k being the markers before `offset`: the first
// other stave (1 up to the stave count - 1) whose system k is not empty,
// and the offset where its bars begin (raised to starts[stave] when starts
// is given). False when every other stave is empty there too.
bool getEmptyStaveReplacement(int stave, int32_t offset, int* replacementStave, int32_t* replacementOffset,
                              const int32_t* starts);

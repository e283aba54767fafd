// A piece as a Standard MIDI File (format 1, 480 ticks a quarter note): a
// first track with the tempo and the time signature, then one track for
// each part (the melody or the chords on channel 1, an accompaniment on
// channel 2) with its program. Time 0 is the downbeat of the first bar; a
// pickup ends that bar, after rests, as notation programs write one. The
// score harness opens this file in the program (its control road) and
// keeps it beside the rendering.
#pragma once

#include <string>

#include "bench/pieces/piece_generator.h"

namespace bench {

constexpr int kPieceMidiTicks = 480;  // ticks a quarter note

// Writes the file through a temporary file renamed over `path`; false
// when it cannot be written.
bool WritePieceMidi(const std::string& path, const Piece& piece);

}  // namespace bench

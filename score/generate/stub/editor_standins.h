// Stand-ins for the score editor's record-level helpers that score
// generation calls while their owners (pitch spelling, the line accidental
// table of the score reader, the stave shift values) are still being built:
// how a MIDI pitch is spelt under a key, on which stave line it stands under
// a clef, which lines a key signature alters, and the small horizontal shift
// of the current stave. They answer as the real ones will; the real ones
// replace this file and its companion editor_standins.cpp when they land.
#pragma once

#include <cstdint>

// The alteration (-2 double flat .. 2 double sharp) with which a pitch is
// spelt under a key signature (sharps positive).
int calcAcc(uint8_t pitch, int8_t key);
// The stave line of the pitch spelt under the key, for a clef kind (1-8
// shift it against the treble clef; any other kind places notes as treble
// does) and an octave mark (1 +7, 2 -7, 3 +14, 4 -14); middle C in the
// treble clef is line 10, the stave's bottom line 12 and its top line 20.
// Not folded: it may lie outside 1..31.
int calcRawLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark);
// calcRawLine folded by whole octaves into the writable lines 1..31.
int calcLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark);

// Fills entries 1..31 of a line accidental table with +1 on the lines whose
// letter a key of `count` sharps (sharps true) or flats raises or lowers
// under the clef code (the clef kind less one), 0 elsewhere; entry 0 is not
// touched.
void UpdateAccidentals(short* table, int sharps, int count, int clefCode);

// Small horizontal distance of the current stave, in pixels (set by the
// writer of score records for each stave; at least 1).
extern int SlightShift;

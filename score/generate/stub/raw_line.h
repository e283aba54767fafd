// Stand-in for two of the pitch-spelling helpers of the score editor's core
// (score/editor/core/pitch_spelling.h): the raw stave line of a pitch and
// the transposition of a key signature, which the clef choice and the key
// estimate of score generation need. Deleted when the real helpers are
// merged; the real ones answer the same questions with the same signatures.
#pragma once

#include <cstdint>

// The stave line of `pitch` spelt under `key` (sharps positive), for a clef
// kind (1-8 move the line by -2, 0, +2 ... +12 against treble, any other
// kind places notes as treble does) and an octave mark (1 +7, 2 -7, 3 +14,
// 4 -14). Line 12 is the bottom line of a five-line treble stave, middle C
// line 10. Not folded: the result may lie outside 1..31.
int calcRawLine(uint8_t pitch, int8_t key, int clefKind, int octaveMark);

// The key signature `key` after transposing by `semitones` (by their
// negation when `invert` is non-zero); six sharps and seven sharps or six
// and five flats are chosen by the direction of the count as given.
int8_t calcTransposedFromRawKeySig(int8_t key, int8_t semitones, uint8_t invert);

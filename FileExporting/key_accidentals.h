// The accidentals a key signature puts on the lines of a stave: a table of
// 32 entries indexed by stave line (1 to 31 used, 12 the bottom line of a
// five-line stave), +1 where the key sharpens the line's letter, -1 where
// it flattens it, 0 elsewhere. Score playback reads the pitch of a head
// without its own accidental from it, and the score editor's respelling
// keeps one per bar for the old and the new spelling.
#pragma once

#include <cstdint>

inline constexpr int kLineAccidentalEntries = 32;

// Fills entries 1 to 31 of table for a key of count sharps (sharps
// non-zero) or flats under clefCode (0 G clef on the first line, 1 treble,
// 2 to 5 the C clefs from the first to the fourth line, 6 baritone, 7
// bass; any other code places the letters as the treble clef does).
// Entry 0 is left alone; counts above 7 count as 7.
void UpdateAccidentals(int16_t* table, int sharps, int count, int clefCode);

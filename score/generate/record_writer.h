// The writer of score records: score generation's clef memory, the clef in
// force on each channel, which a score opened or made afresh starts from.
// The shell resets it at start-up, and the score document when it opens a
// score (through the calls the shell installs).
#pragma once

// Sets the clef memory of every channel to the treble clef (lastclef 2)
// without an octave mark (lastclefshift 0).
void resetClefMemory();

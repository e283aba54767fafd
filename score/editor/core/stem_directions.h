// Stem directions of the notes of a stave channel: after a note's pitches
// change, the stems of the beamed run around it are recomputed from the
// note positions. The record edits and the respelling of a stave ask it
// for one note, score generation for a whole stave read back for
// rescoring.
#pragma once

// Recomputes the stem directions of the beamed run around the note record
// at offset of channel.
void updateNoteTailDirection(int channel, int offset);
// Recomputes the stem directions of every note of stave `stave` (the
// first stave is 1), redrawing it when asked.
void updateNoteTailDirectionsInStave(int stave, bool redraw);

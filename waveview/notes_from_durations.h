// notes_from_durations.h - the wave view's notation of notes from their
// notation blocks (rhythm/solver/note_notation.h): each note lists the tied
// pieces it is spelt as and the rests before it. These helpers tell the
// stave walk of the notation area whether a beam or tuplet runs on past a
// note and where it began, so that a group cut by the left edge of the
// window is still drawn from its start.
#pragma once

// Whether, after the last piece of `note` of `track`, a beam or a tuplet
// begun in its pieces is still open.
bool withinBeamOrTuplet(int track, int note);
// The start time of the note where the beam and the tuplet that end in the
// pieces of `note` began, searching back through the notes of the same
// stave and voice; the note's own start when neither began earlier.
float findStartTimeOfBeamOrTuplet(int track, int note, int stave, int voice);

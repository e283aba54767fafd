// notes_from_durations.h - the wave view's notation of notes from their
// notation blocks (rhythm/solver/note_notation.h): each note lists the tied
// pieces it is spelt as and the rests before it. These helpers tell the
// stave walk of the notation area whether a beam or tuplet runs on past a
// note and where it began, so that a group cut by the left edge of the
// window is still drawn from its start. drawNotesFromDuration
// (notes_drawing.cpp) draws one note's pieces or the rests before it.
#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"

// Whether, after the last piece of `note` of `track`, a beam or a tuplet
// begun in its pieces is still open.
bool withinBeamOrTuplet(int track, int note);
// The start time of the note where the beam and the tuplet that end in the
// pieces of `note` began, searching back through the notes of the same
// stave and voice; the note's own start when neither began earlier.
float findStartTimeOfBeamOrTuplet(int track, int note, int stave, int voice);

struct Clef;
struct TQNoteNotation;

// The number of entries of a stave's accidental state, indexed by line.
constexpr int kTQAccidentalLines = 32;

// What one call of drawNotesFromDuration draws.
struct NotesFromDurationOptions {
  bool plainHeads = false;   // the chord as red plain heads at its start (a bar without a rhythm)
  bool drawRests = false;    // the rests before the note instead of the note's pieces
  bool measureOnly = false;  // nothing drawn; beam and tuplet groups and stem directions still follow
  bool newGroup = false;     // new beam and tuplet groups (the first note of a stave's voice)
};

// Draws the pieces of one note's notation block (or, with drawRests, the
// rests before it) on a stave of the notation area: heads with accidentals
// and leger lines, stems, flags or beams, dots, ties and tuplet brackets,
// placed on the wave view's time axis from originX (the screen x of time
// 0). bandTop is the stave band's top y; key counts sharps (flats
// negative); accidentals is the stave's state by line, carried from note to
// note and reset at barlines; xOffset is the horizontal scroll (negative,
// pixels). options say what is drawn (NotesFromDurationOptions). Beam and
// tuplet groups, and the right end of the last piece, carry from call to
// call. Returns the width taken from the x origin.
int drawNotesFromDuration(TQNoteNotation* notation, int stave, int voice, int nVoicesInBar, int key, int transposition,
                          const Clef* clef, float duration, int track, int note, int16_t* accidentals, int originX,
                          int bandTop, RGBColor colour, double songEnd, int xOffset,
                          const NotesFromDurationOptions& options);

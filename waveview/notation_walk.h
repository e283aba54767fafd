// notation_walk.h - the music of one notated track in the wave view's
// notation area: per stave its lines and barlines, the clef it starts with,
// and the notes and rests of every voice drawn note by note
// (drawNotesFromDuration, waveview/notes_from_durations.h) on the wave
// view's time axis, whole-bar rests after the track's end. The notation
// area's painter calls it per notated track into the notation world.
#pragma once

#include "FileExporting/midi_programs.h"
#include "runtime/graphics/colours.h"

struct Clef;
namespace MacGdiplus {
class Graphics;
}

// Draws the staves of `track` from screen x to right; y is the track's
// band top before the vertical scroll, originX the screen x of time 0 and
// clipLeft the left edge of the repainted rectangle. clefs receives each
// stave's starting clef (room for the track's staves). shownStart and
// shownEnd are the visible times; notes before them are still measured so
// that beams, ties and accidentals carry in. referenceTrack's barlines
// reach past the track's end with whole-bar rests.
void drawTQNotation(unsigned track, int x, int right, int y, RGBColor colour, Clef* clefs,
                    const ClefsForInstrument* instrument, int transposition, int restDrop, int originX, int clipLeft,
                    double songEnd, double shownStart, double shownEnd, unsigned referenceTrack,
                    MacGdiplus::Graphics* g);

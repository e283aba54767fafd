// stave_line_pitches.h - the semitone scale of a clef as the performance
// area draws its staves: the MIDI pitches on a clef's five lines, whether a
// pitch lies on one, the y of the lines the paint marks, and the span of
// pitches that need leger lines. The clef is an instrument's first clef
// (FileExporting/midi_programs.h; kind 12 is a treble and bass pair); the
// transposition is the track's display transposition in semitones.
#pragma once

#include "FileExporting/midi_programs.h"

// The y values of a clef's marked stave lines (-1 until set): the top
// line, the second line from the bottom and the bottom line (less 1), and
// for a treble and bass pair the bass stave's top, fourth and bottom line
// (less 1).
struct TQClefCoords {
  int top = -1;
  int secondFromBottom = -1;
  int bottom = -1;
  int bassTop = -1;
  int bassFourth = -1;
  int bassBottom = -1;
};

bool noteIsOnStaveLine(const ClefsForInstrument* instrument, signed char transposition, int pitch);
// Records y in coords when pitch + transposition is one of the marked lines.
void setStaveYValueForNote(const ClefsForInstrument* instrument, signed char transposition, int pitch, int y,
                           TQClefCoords* coords);
// The bottom and top line pitches less the transposition.
void calcStaveLines(const ClefsForInstrument* instrument, signed char transposition, int* bottom, int* top);
// The semitones from..to that need leger lines for pitch (from > to when
// none do), and parity: whether the transposition moves notes by an even
// number of letter steps.
void calcLegerLines(const ClefsForInstrument* instrument, signed char transposition, int pitch, int* from, int* to,
                    bool* parity);

// The writer of score records: turns the page object lists of one laid-out
// system into stave start records, system markers, page texts, chord,
// symbol and text records in the temporary channels, with one object box per
// written object in readScan. It keeps the clef memory, the clef in force on
// each channel, which a score opened or made afresh starts from.
#pragma once

#include "score/editor/core/page_objects.h"

// Writes one system (page staves first..last-1) into the temporary
// channels. 1 when written; 0 when a channel could not grow (it keeps what
// was written).
int MakeInternalFormat(symbol* symbols, int nSymbols, note* notes, int nNotes, slurtie* slurties, hairpin* hairpins,
                       text16* texts16, int* nTexts16, text256* texts256, int* nTexts256, guitarframe* frames,
                       int* nFrames, stave* staves, int first, int last);
// Writes the page texts into channel 0; 0 when it could not grow.
int MakeInternalBaseStave(text16* texts16, int* nTexts16, text256* texts256, int* nTexts256);
// Length in 128th notes of a note of value code `value` with `dots` dots.
int CalcshdsqUnits(int value, int dots);

// Sets the clef memory of every channel to the treble clef (lastclef 2)
// without an octave mark (lastclefshift 0).
void resetClefMemory();

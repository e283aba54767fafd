// The writer of score records: turns the page object lists of one laid-out
// system into stave start records, system markers, page texts, chord,
// symbol and text records in the temporary channels, with one object box per
// written object in readScan. It keeps the clef memory, the clef in force on
// each channel, which a score opened or made afresh starts from.
//
// The page pipeline calls MakeInternalFormat once per system; the records of
// symbols, chords and attached objects are written by symbol_records.cpp,
// chord_records.cpp and attached_records.cpp over the working state of
// writer_work.h.
#pragma once

#include <cstdint>

#include "score/doc/page_reading_control.h"
#include "score/editor/core/page_objects.h"

// Per channel, the clef code of the last clef written and its octave mark;
// they persist from system to system and page to page.
extern int32_t lastclef[16];
extern int32_t lastclefshift[16];
// readsome (page_reading_control.h) becomes 1 once a system has been
// written.
// Setting: tuplet groups carry the bracket mark.
extern bool BracketTuplets;

// The page box table holds kMaxBoxes boxes; an object that finds it full is
// not written. Message shown once per page when that happens.
inline constexpr short kMsgPageObjectsLeftOut = 4083;

// Writes one system (page staves first..last-1) into the temporary
// channels. 1 when written; 0 when a channel could not grow (it keeps what
// was written).
int MakeInternalFormat(symbol* symbols, int nSymbols, note* notes, int nNotes, slurtie* slurties, hairpin* hairpins,
                       text16* texts16, int* nTexts16, text256* texts256, int* nTexts256, guitarframe* frames,
                       int* nFrames, stave* staves, int first, int last);
// Writes the page texts (title, composer, lyricist, copyright, subtitle,
// general text) into channel 0; 0 when it could not grow. Their boxes are
// held back until FinishPageBoxes: the page walk reaches channel 0 last.
int MakeInternalBaseStave(text16* texts16, int* nTexts16, text256* texts256, int* nTexts256);
// Completes the page's boxes in the order the page walk visits the records:
// after the systems, the page-end marker of each stave channel
// 1..channels-1 (one placeholder box each; the score-end marker takes
// none), then the page texts'
// boxes held back by MakeInternalBaseStave.
void FinishPageBoxes(int channels);
// Drops the page texts' boxes held back for a page that is abandoned.
void DropHeldPageTextBoxes();
// Length in 128th notes of a note of value code `value` with `dots` dots.
int CalcshdsqUnits(int value, int dots);
// The same with a quarter note worth `base`.
int CalcUnits(int value, int dots, int base);

// Sorts the head bytes from..to of one chord record: by staff position for
// stave types 0 and 2, by string for type 1 (tablature); other types are
// left alone. When `selection` is given (the editor's per-head selection
// flags, 32 entries), each exchange of bytes k and k + 1 also exchanges
// entries k - 5 and k - 4, so a selection made on the heads follows them.
void sortNotes(char* record, int from, int to, int staveType, int8_t* selection = nullptr);

// Sets the clef memory of every channel to the treble clef (lastclef 2)
// without an octave mark (lastclefshift 0).
void resetClefMemory();

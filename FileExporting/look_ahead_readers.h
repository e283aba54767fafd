// The look-ahead readers of the export score reader: questions about a
// record that can only be answered by reading on from it (how many notes a
// beam or a tuplet spans, how long the next note or a slur lasts, whether a
// note can be tied). Each makes the reader of its kind at the asking
// reader's record, takes over its state, walks forward until it knows, and
// answers. The score document's record decoders (score/doc/
// ql_doc_interface.cpp) ask them while they decode a beam, tuplet, slur or
// note for an export.
#pragma once

#include <cstdint>

#include "FileExporting/beat_counter.h"

class CQLReader;  // the export score reader that asks

// Notes of the voice under the beam that starts at the reader's record.
int ReadAheadBeamLength(const CQLReader& reader, int stave, int voice);
// Notes and rests under the first tuplet read from the reader's record.
int ReadAheadTupletLength(const CQLReader& reader, int stave, int voice);
// The logical duration of the first note of the voice at or after the
// reader's record; 0 when the staff segment ends first.
CBeatCounter ReadAheadNextNoteDuration(const CQLReader& reader, int stave, int voice);
// The duration the first slur read covers; false when it cannot be measured
// (the caller keeps the slur's written extent).
bool ReadAheadSlurDuration(const CQLReader& reader, int stave, int voice, CBeatCounter* duration);
// Whether the note on staffStep can be tied to the next note of its voice.
bool ReadAheadCanNoteBeTied(const CQLReader& reader, int stave, int8_t staffStep, int voice);

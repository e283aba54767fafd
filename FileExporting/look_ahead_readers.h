// The look-ahead questions of the score document's record decoders: facts
// about a record that can only be learnt by reading on from it (how many
// notes a beam or a tuplet spans, how long the next note or a slur lasts,
// whether a note can be tied). The decoders (score/doc/
// ql_doc_interface.cpp) ask them through the free functions below while
// they decode a beam, tuplet, slur or note for an export.
//
// The readers that answer belong to the export (export_lookahead.h), which
// sits above the score document, so it installs them here at start-up
// (LookAhead_InstallReaders, from shell/startup.cpp); a question asked
// before that stops the program naming the interface. Test programs get the
// readers that cannot look ahead (look_ahead_readers_null.h): beams and
// tuplets count no notes (the decoders then drop the beam or mark the
// tuplet invalid), the next note lasts nothing, slurs keep their written
// extent and no note can be tied.
#pragma once

#include <cstdint>

#include "FileExporting/beat_counter.h"

class CQLReader;  // the export score reader that asks

class ILookAheadReaders {
 public:
  virtual ~ILookAheadReaders() = default;
  virtual int BeamLength(const CQLReader&, int stave, int voice) = 0;
  virtual int TupletLength(const CQLReader&, int stave, int voice) = 0;
  virtual CBeatCounter NextNoteDuration(const CQLReader&, int stave, int voice) = 0;
  virtual bool SlurDuration(const CQLReader&, int stave, int voice, CBeatCounter* duration) = 0;
  virtual bool CanNoteBeTied(const CQLReader&, int stave, int8_t staffStep, int voice) = 0;
};

// Installs the readers; null puts back a test program's readers that cannot
// look ahead, or leaves the program's slot empty.
void LookAhead_InstallReaders(ILookAheadReaders* readers);

// Notes of the voice under the beam that starts at the reader's record.
int ReadAheadBeamLength(const CQLReader& reader, int stave, int voice);
// Notes and rests under the first tuplet read from the reader's record.
int ReadAheadTupletLength(const CQLReader& reader, int stave, int voice);
// The logical duration of the first note at or after the reader's record;
// 0 when the staff segment ends first.
CBeatCounter ReadAheadNextNoteDuration(const CQLReader& reader, int stave, int voice);
// The duration the first slur read covers; false when it cannot be measured
// (the caller keeps the slur's written extent).
bool ReadAheadSlurDuration(const CQLReader& reader, int stave, int voice, CBeatCounter* duration);
// Whether the note on staffStep can be tied to the next note of its voice.
bool ReadAheadCanNoteBeTied(const CQLReader& reader, int stave, int8_t staffStep, int voice);

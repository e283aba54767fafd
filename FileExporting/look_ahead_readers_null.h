// look_ahead_readers_null.h - NullLookAheadReaders: the look-ahead readers
// of a program without the export's readers, which cannot look ahead; for
// test programs. look_ahead_readers_null.cpp installs them in every test
// program that links the export library; a test that installs the real
// readers puts these back with LookAhead_InstallReaders(nullptr).
#pragma once

#include "FileExporting/look_ahead_readers.h"

class NullLookAheadReaders : public ILookAheadReaders {
 public:
  // Beams and tuplets count no notes, the next note lasts nothing, slurs
  // keep their written extent and no note can be tied.
  int BeamLength(const CQLReader&, int, int) override { return 0; }
  int TupletLength(const CQLReader&, int, int) override { return 0; }
  CBeatCounter NextNoteDuration(const CQLReader&, int, int) override { return CBeatCounter(); }
  bool SlurDuration(const CQLReader&, int, int, CBeatCounter*) override { return false; }
  bool CanNoteBeTied(const CQLReader&, int, int8_t, int) override { return false; }
};

// Installs the readers that LookAhead_InstallReaders(nullptr) puts back.
void LookAhead_InstallNullReaders(ILookAheadReaders* readers);

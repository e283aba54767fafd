// Stub of the look-ahead readers (see FileExporting/look_ahead_readers.h).
// The export score reader they read on with is not built yet, so none of
// them can look ahead: beams and tuplets count no notes (the decoders then
// drop the beam or mark the tuplet invalid), the next note lasts nothing,
// slurs keep their written extent and no note can be tied. The issue that
// builds the look-ahead readers deletes this file.
#include "FileExporting/look_ahead_readers.h"

int ReadAheadBeamLength(const CQLReader&, int, int) { return 0; }
int ReadAheadTupletLength(const CQLReader&, int, int) { return 0; }
CBeatCounter ReadAheadNextNoteDuration(const CQLReader&, int, int) { return CBeatCounter(); }
bool ReadAheadSlurDuration(const CQLReader&, int, int, CBeatCounter*) { return false; }
bool ReadAheadCanNoteBeTied(const CQLReader&, int, int8_t, int) { return false; }

// Stub of the note definitions (see FileExporting/note_definitions.h).
// CNoteDef is not built yet: no pitch can be spelled and no note's pitch
// worked out, so the decoders refuse a tablature note they would need it
// for. The issue that builds the note definitions deletes this file.
#include "FileExporting/note_definitions.h"

bool NoteDef_SpellPitch(int, int*, int*) { return false; }
int NoteDef_SemitonesFromQLDocValues(int, int) { return -1; }

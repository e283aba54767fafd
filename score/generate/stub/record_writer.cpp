// Stub of the writer of score records (see score/generate/record_writer.h).
// Score generation is not built yet and keeps no clef memory, so there is
// nothing to reset. The issue that builds the writer of score records
// deletes this file.
#include "score/generate/record_writer.h"

void resetClefMemory() {}

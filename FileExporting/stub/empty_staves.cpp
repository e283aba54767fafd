// Stub of the empty stave systems (see FileExporting/empty_staves.h). They
// are not built yet: no replacement is found for an empty system, so its
// time is not kept. The issue that builds the empty stave systems deletes
// this file.
#include "FileExporting/empty_staves.h"

bool getEmptyStaveReplacement(int, int32_t, int*, int32_t*, const int32_t*) { return false; }

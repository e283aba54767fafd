// Stub of picture, movie and audio export (see score/doc/picture_export.h).
// Of it only the free disc space is asked for so far, and the score side
// does not measure it yet: the page data and the backup give no low-space
// warning. The issue that builds picture export deletes this file.
#include "score/doc/picture_export.h"

int64_t freeDiscSpace() { return -1; }

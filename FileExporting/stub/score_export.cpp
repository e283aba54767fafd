// Stub of the score's export writers (see FileExporting/score_export.h).
// The NIFF writer is not built yet: it reports that it is not available and
// writes nothing. The issue that builds it deletes this file.
#include "FileExporting/score_export.h"

#include "runtime/not_available.h"


bool SaveNIFFFile(const char16_t*) {
  NotAvailable("SaveNIFFFile");
  return false;
}

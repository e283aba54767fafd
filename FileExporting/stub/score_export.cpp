// Stub of the score's export writers (see FileExporting/score_export.h).
// The MusicXML and NIFF writers are not built yet: each reports that it is
// not available and writes nothing.
// The issues that build them delete this file.
#include "FileExporting/score_export.h"

#include "runtime/not_available.h"

char16_t MidFileChecked[kPathMax], XMLFileChecked[kPathMax], NIFFileChecked[kPathMax];

bool SaveMusicXMLFile(const char16_t*) {
  NotAvailable("SaveMusicXMLFile");
  return false;
}
bool SaveNIFFFile(const char16_t*) {
  NotAvailable("SaveNIFFFile");
  return false;
}

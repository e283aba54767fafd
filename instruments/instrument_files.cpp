// The instrument files' save (see instrument_files.h).
#include "instruments/instrument_files.h"

#include "runtime/files.h"
#include "runtime/save_file.h"

// The save result is kept so that a failure can be reported with its reason before it becomes a
// plain false.
bool TQWriteFileViaTemporary(const char16_t* path, const std::function<bool(FILE*)>& write) {
  const FileSaveResult saved = File_SaveReplacing(path, write);
  if (!saved.saved()) File_ReportSaveFailure(kMsgFileBufferWriteFailed, path, saved);
  return saved.saved();
}

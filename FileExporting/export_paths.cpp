// The files Save writes again, one per export format, and the message of
// a file an export cannot make; see score_export.h.
#include "FileExporting/score_export.h"

#include <string>

#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/text.h"

char16_t MidFileChecked[kPathMax], XMLFileChecked[kPathMax], NIFFileChecked[kPathMax];

void ReportExportNotOpened(const char16_t* path) {
  char16_t message[256] = {};
  Msgs_Lookup(kMsgFileOpenFailed, message, 256);
  Error_Report(0, (std::u16string(message) + Uni_FromUTF8(Filename_SemiPosixToPosix(path).c_str())).c_str());
}

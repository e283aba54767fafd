// Loading a whole file for bounded parsing; see byte_reader.h.
#include "score/doc/byte_reader.h"

#include "runtime/files.h"

// Sizes the buffer from the file's extent and fills it in one read; an empty file succeeds without
// reading, and a failure leaves the buffer empty.
bool readWholeFile(const char16_t* path, std::vector<uint8_t>& out, bool report) {
  out.clear();
  FILE* f = File_Open(path, kFileAccessRead, report, 0);
  if (!f) return false;
  const long length = File_ReadExtent(f);
  bool ok = length >= 0;
  if (ok) {
    out.resize(static_cast<size_t>(length));
    ok = length == 0 || File_ReadBytes(f, out.data(), length) == 0;
  }
  File_Close(f);
  if (!ok) out.clear();
  return ok;
}

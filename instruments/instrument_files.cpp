#include "instruments/instrument_files.h"

#include <string>

#include "runtime/files.h"
#include "runtime/paths.h"

bool TQWriteFileViaTemporary(const char16_t* path, const std::function<bool(FILE*)>& write) {
  const std::u16string temp = std::u16string(path) + u".tmp";
  FILE* f = File_Open(temp.c_str(), kFileAccessWrite, true, 0);
  if (!f) return false;
  bool ok = write(f);
  ok = ok && std::ferror(f) == 0;
  ok = File_Close(f) == nullptr && ok;
  if (ok) {
    File_Rename(temp.c_str(), path);
    ok = !File_Exists(temp.c_str()) && File_Exists(path);
  }
  if (!ok && File_Exists(temp.c_str())) File_Delete(temp.c_str());
  return ok;
}

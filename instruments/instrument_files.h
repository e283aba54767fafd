// instrument_files.h - how the instrument files are written: saved whole or
// not at all (runtime/save_file.h), so that a failed write keeps the earlier
// file, and a failure is reported once with the path and the system's
// reason.
#pragma once

#include <cstdio>
#include <functional>

// Saves path through File_SaveReplacing, handing the open temporary file to
// write. False, path untouched and message 664 shown with the path and the
// reason, when the file could not be made, write returned false or a write
// or the close failed.
bool TQWriteFileViaTemporary(const char16_t* path, const std::function<bool(FILE*)>& write);

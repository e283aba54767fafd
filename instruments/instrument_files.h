// instrument_files.h - how the instrument files are written: into a
// temporary file beside the target, renamed over it only once every byte is
// written and the file closed, so that a failed write keeps the earlier file.
#pragma once

#include <cstdio>
#include <functional>

// Opens "<path>.tmp" (with the file layer's failure alert), hands it to
// write, closes it and renames it over path. False, the temporary removed
// and path untouched, when it could not be created, write returned false or
// a write or the close failed.
bool TQWriteFileViaTemporary(const char16_t* path, const std::function<bool(FILE*)>& write);

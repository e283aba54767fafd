// look_ahead_readers_null.cpp - installs NullLookAheadReaders before main
// in the test programs that link the export library (see
// look_ahead_readers_null.h).
#include "FileExporting/look_ahead_readers_null.h"

namespace {
NullLookAheadReaders g_null;
[[maybe_unused]] const bool g_installed = (LookAhead_InstallNullReaders(&g_null), true);
}  // namespace

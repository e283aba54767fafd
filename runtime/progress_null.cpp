// progress_null.cpp - installs NullProgressDialog before main in the test
// programs that link the runtime (see progress_null.h).
#include "runtime/progress_null.h"

namespace {
NullProgressDialog g_null;
[[maybe_unused]] const bool g_installed = (Progress_InstallNullDialog(&g_null), true);
}  // namespace

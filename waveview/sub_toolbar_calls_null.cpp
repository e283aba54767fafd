// sub_toolbar_calls_null.cpp - installs NullSubToolbarCalls before main in
// the test programs that link the wave view (see sub_toolbar_calls_null.h).
#include "waveview/sub_toolbar_calls_null.h"

namespace {
NullSubToolbarCalls g_null;
[[maybe_unused]] const bool g_installed = (TQInstallNullSubToolbarCalls(&g_null), true);
}  // namespace

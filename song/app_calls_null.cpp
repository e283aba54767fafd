// app_calls_null.cpp - installs NullAppCalls before main in the test programs
// that link the song engine (see app_calls_null.h).
#include "song/app_calls_null.h"

namespace {
NullAppCalls g_null;
[[maybe_unused]] const bool g_installed = (App_InstallNullCalls(&g_null), true);
}  // namespace

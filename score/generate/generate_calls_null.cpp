// generate_calls_null.cpp - installs NullGenerateCalls before main in the test
// programs that link score generation (see generate_calls_null.h).
#include "score/generate/generate_calls_null.h"

namespace {
NullGenerateCalls g_null;
[[maybe_unused]] const bool g_installed = (Generate_InstallNullCalls(&g_null), true);
}  // namespace

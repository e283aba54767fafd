// harmonics_calls_null.cpp - installs NullHarmonicsCalls before main in the
// test programs that link the harmonic groups (see harmonics_calls_null.h).
#include "harmonics/harmonics_calls_null.h"

namespace {
NullHarmonicsCalls g_null;
[[maybe_unused]] const bool g_installed = (Harmonics_InstallNullCalls(&g_null), true);
}  // namespace

// spectrum_calls_null.cpp - installs NullSpectrumCalls before main in the
// test programs that link the spectral analysis (see spectrum_calls_null.h).
#include "spectrum/spectrum_calls_null.h"

namespace {
NullSpectrumCalls g_null;
[[maybe_unused]] const bool g_installed = (Spectrum_InstallNullCalls(&g_null), true);
}  // namespace

// waveview_calls_null.cpp - installs NullWaveviewCalls before main in the test programs
// that link the song model (see waveview_calls_null.h).
#include "song/waveview_calls_null.h"

namespace {
NullWaveviewCalls g_null;
[[maybe_unused]] const bool g_installed = (Waveview_InstallNullCalls(&g_null), true);
}  // namespace

// model_calls_null.cpp - installs NullSongModelCalls before main in the
// test programs that link the song model (see model_calls_null.h).
#include "song/model_calls_null.h"

namespace {
NullSongModelCalls g_null;
[[maybe_unused]] const bool g_installed = (SongModel_InstallNullCalls(&g_null), true);
}  // namespace

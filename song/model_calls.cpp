// model_calls.cpp - the installed calls of the song model (see
// model_calls.h).
#include "song/model_calls.h"

namespace {
ISongModelCalls g_idle;
ISongModelCalls* g_calls = &g_idle;
}  // namespace

void SongModel_InstallCalls(ISongModelCalls* calls) { g_calls = calls ? calls : &g_idle; }
ISongModelCalls& SongModel_Calls() { return *g_calls; }

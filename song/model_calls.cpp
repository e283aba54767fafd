// model_calls.cpp - the installed calls of the song model (see
// model_calls.h).
#include "song/model_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<ISongModelCalls> g_calls("ISongModelCalls");
}  // namespace

void SongModel_InstallCalls(ISongModelCalls* calls) { g_calls.Install(calls); }
void SongModel_InstallNullCalls(ISongModelCalls* calls) { g_calls.InstallBase(calls); }
ISongModelCalls& SongModel_Calls() { return g_calls.Get(); }

// audio_io_calls.cpp - the installed calls of the audio input (see
// audio_io_calls.h).
#include "audio_io/audio_io_calls.h"

#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IAudioIoCalls> g_calls("IAudioIoCalls");
}  // namespace

void AudioIo_InstallCalls(IAudioIoCalls* calls) { g_calls.Install(calls); }
void AudioIo_InstallNullCalls(IAudioIoCalls* calls) { g_calls.InstallBase(calls); }
IAudioIoCalls& AudioIo_Calls() { return g_calls.Get(); }

// audio_io_calls.cpp - the installed calls of the audio input (see
// audio_io_calls.h).
#include "audio_io/audio_io_calls.h"

namespace {
IAudioIoCalls g_notAvailable;
IAudioIoCalls* g_calls = &g_notAvailable;
}  // namespace

void AudioIo_InstallCalls(IAudioIoCalls* calls) { g_calls = calls ? calls : &g_notAvailable; }
IAudioIoCalls& AudioIo_Calls() { return *g_calls; }

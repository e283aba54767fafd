// audio_io_calls_null.cpp - installs NullAudioIoCalls before main in the test
// programs that link the audio input (see audio_io_calls_null.h).
#include "audio_io/audio_io_calls_null.h"

namespace {
NullAudioIoCalls g_null;
[[maybe_unused]] const bool g_installed = (AudioIo_InstallNullCalls(&g_null), true);
}  // namespace

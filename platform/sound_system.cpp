// Quiet start of the sound libraries (see sound_system.h).
//
// ALSA reports every failed lookup of its configuration (a machine with
// no card: "cannot find card '0'", "Unknown PCM ...") through one process-
// wide error handler, which we replace with one that drops the report; the
// failure itself still comes back to PortAudio and RtMidi as an error code.
// JACK prints its connection failures through its own error and
// information functions. libjack is a dependency of PortAudio's JACK host
// API, not of this program, so its functions are looked up in the running
// process: when PortAudio was built without JACK there is nothing to quiet.
#include "platform/sound_system.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <portaudio.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

namespace sound_system {

namespace {

void DropAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void DropJackMessage(const char*) {}

using JackMessageSetter = void (*)(void (*)(const char*));

void QuietenJack() {
  // A server that is not running is not started for us: probing for one
  // must not leave a sound server behind.
  setenv("JACK_NO_START_SERVER", "1", 0);
  for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
    if (auto set = reinterpret_cast<JackMessageSetter>(dlsym(RTLD_DEFAULT, name))) set(DropJackMessage);
}

}  // namespace

void QuietenProbing() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(DropAlsaReport);
    QuietenJack();
  });
}

bool StartPortAudio() {
  QuietenProbing();
  return Pa_Initialize() == paNoError;
}

}  // namespace sound_system

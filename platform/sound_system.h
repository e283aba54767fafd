// The start of the sound libraries under the audio and MIDI stand-ins
// (audio_input.h, audio_output.h, midi_port.h). Their probing of devices
// that are not there - ALSA's configuration errors for a card that does
// not exist, JACK's attempts to reach or start a server - is kept off the
// standard error: the program says in one line of its own what it found.
// Only the stand-ins include this header.
#pragma once

namespace sound_system {

// Silences ALSA's error handler and JACK's error and information output,
// and keeps JACK from starting a server of its own. Idempotent; called
// before PortAudio or RtMidi first looks for devices.
void QuietenProbing();

// Pa_Initialize after QuietenProbing; false when PortAudio cannot start.
// Every successful call is matched by PortAudio's own reference count.
bool StartPortAudio();

}  // namespace sound_system

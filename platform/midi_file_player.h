// The MIDI file player that plays the score: FluidSynth's file player on a
// synthesiser loaded once with the General MIDI SoundFont, rendering into
// the sound output stand-in (audio_output.h). The score's playback writes
// a Standard MIDI File and plays it here from its start; it measures the
// time played from when PlayFile returned. Subsystem code includes this
// header, never FluidSynth's.
#pragma once

#include <cstdint>
#include <string>

namespace midi_file_player {

// Loads the SoundFont into the synthesiser, once for the process (a later
// call answers from the first). False, with the reason, when it cannot be
// loaded: MIDI files cannot be played then.
bool LoadSynth(const std::string& soundFont, std::string* error);
bool SynthLoaded();

// Plays the file from its start (stopping what plays). False, with the
// reason, when the synthesiser is not loaded, the file is not a MIDI file
// or no output device could be opened; nothing plays then.
bool PlayFile(const std::string& path, std::string* error);
// Stops the file and silences every note.
void Stop();
// True from PlayFile until Stop, also once the file has played to its end.
bool Active();
// True once the player has reached the file's end.
bool Finished();
// Frames rendered since PlayFile (at audio_output::kRate a second).
uint64_t FramesRendered();

}  // namespace midi_file_player

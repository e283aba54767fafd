// MIDI synthesis for the audio side, over FluidSynth with a General MIDI
// SoundFont: rendering a list of timed notes into a buffer of samples (the
// evaluation of the analysis renders its test pieces this way) and
// rendering a MIDI file (the score's audio export). It plays nothing on a
// device, so the headless form is the same code. Subsystem code includes this header,
// never FluidSynth's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace midisynth {

// One note: MIDI channel (0-15; 9 is percussion), General MIDI program
// (0-127, set on the channel as the note starts), key (0-127), velocity
// (1-127), and its span in seconds.
struct Note {
  int channel;
  int program;
  int key;
  int velocity;
  double start;
  double end;
};

// The Debian General MIDI SoundFont (timgm6mb-soundfont).
inline constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Renders the notes with the SoundFont at the sample rate into `seconds` of
// mono 16-bit samples (the mean of the synthesiser's two channels), after
// `gain` (FluidSynth's master gain). False, with the reason in error, when
// the synthesiser or the SoundFont cannot be had; out is then empty.
bool RenderNotes(const std::string& soundFont, const std::vector<Note>& notes, uint32_t rate, double seconds,
                 double gain, std::vector<int16_t>& out, std::string& error);

// Renders a Standard MIDI File with the SoundFont at the sample rate into
// interleaved stereo 16-bit samples, from its start until it has played to
// its end and `tail` seconds more have let the last notes ring out, at most
// `maxSeconds` in all. False, with the reason in error, when the
// synthesiser, the SoundFont or the file cannot be had; out is then empty.
bool RenderFile(const std::string& soundFont, const std::string& midiPath, uint32_t rate, double tail,
                double maxSeconds, std::vector<int16_t>& out, std::string& error);

}  // namespace midisynth

// The MIDI file player over FluidSynth (see midi_file_player.h). The
// player's clock is the synthesiser's sample count, so the file plays in
// step with the frames the sound output takes, device or memory.
#include "platform/midi_file_player.h"

#include <fluidsynth.h>

#include <atomic>
#include <mutex>

#include "platform/audio_output.h"

namespace midi_file_player {

namespace {

// Plays a MIDI file by letting a FluidSynth synthesiser fill the buffers that the sound output
// asks for. LoadSynth must succeed first; PlayFile then attaches a player and starts the output,
// whose thread calls render. The lock is shared between render and the control calls, so Stop ends
// the output before taking it: waiting for the output's thread while holding the lock could
// deadlock with a render that wants it.
struct State {
  std::mutex lock;  // guards the synthesiser and the player
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  bool tried = false;
  std::string loadError;
  fluid_player_t* player = nullptr;
  std::atomic<uint64_t> frames{0};
};

State& state() {
  static State s;
  return s;
}

void render(float* interleaved, int frames) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.synth) return;
  // Left goes to offset 0 and right to offset 1, both in steps of 2, which interleaves them in one
  // buffer. Writing also moves the sample-timed player on.
  fluid_synth_write_float(s.synth, frames, interleaved, 0, 2, interleaved, 1, 2);
  s.frames += uint64_t(frames);
}

// Ends the player; the caller holds the lock.
void dropPlayer(State& s) {
  if (!s.player) return;
  // The player goes first so that it sends no new notes; the synthesiser is then silenced and
  // reset for the next file.
  fluid_player_stop(s.player);
  delete_fluid_player(s.player);
  s.player = nullptr;
  fluid_synth_all_notes_off(s.synth, -1);
  fluid_synth_all_sounds_off(s.synth, -1);
  fluid_synth_system_reset(s.synth);
}

}  // namespace

bool LoadSynth(const std::string& soundFont, std::string* error) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // One attempt is made per process: later calls return the first result, even for another
  // SoundFont.
  if (s.tried) {
    if (error && !s.synth) *error = s.loadError;
    return s.synth != nullptr;
  }
  s.tried = true;
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  s.settings = new_fluid_settings();
  if (s.settings) {
    fluid_settings_setnum(s.settings, "synth.sample-rate", audio_output::kRate);
    fluid_settings_setstr(s.settings, "player.timing-source", "sample");
    fluid_settings_setint(s.settings, "synth.reverb.active", 1);
    s.synth = new_fluid_synth(s.settings);
  }
  if (!s.synth || fluid_synth_sfload(s.synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    s.loadError = "the General MIDI SoundFont " + soundFont + " could not be loaded";
    if (s.synth) delete_fluid_synth(s.synth);
    s.synth = nullptr;
    if (error) *error = s.loadError;
    return false;
  }
  return true;
}

bool SynthLoaded() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.synth != nullptr;
}

bool PlayFile(const std::string& path, std::string* error) {
  Stop();
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.synth) {
      if (error) *error = s.tried ? s.loadError : "the synthesiser is not loaded";
      return false;
    }
    if (!fluid_is_midifile(path.c_str())) {
      if (error) *error = path + " is not a MIDI file";
      return false;
    }
    s.player = new_fluid_player(s.synth);
    if (!s.player || fluid_player_add(s.player, path.c_str()) != FLUID_OK || fluid_player_play(s.player) != FLUID_OK) {
      if (error) *error = "the MIDI file " + path + " could not be played";
      // Also covers a player that could not be created, since dropPlayer returns at once on null.
      dropPlayer(s);
      return false;
    }
    s.frames = 0;
  }
  // Started outside the lock, because render needs it as soon as the output runs.
  if (!audio_output::Start(render, error)) {
    std::lock_guard<std::mutex> guard(s.lock);
    dropPlayer(s);
    return false;
  }
  return true;
}

void Stop() {
  audio_output::Stop();
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  dropPlayer(s);
}

bool Active() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.player != nullptr;
}

bool Finished() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // The player is kept after the file ends, so this stays true until Stop or PlayFile removes it.
  return s.player && fluid_player_get_status(s.player) == FLUID_PLAYER_DONE;
}

uint64_t FramesRendered() { return state().frames; }

}  // namespace midi_file_player

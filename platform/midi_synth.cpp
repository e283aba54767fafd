// Rendering timed notes through FluidSynth (see midi_synth.h).
#include "platform/midi_synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace midisynth {

namespace {

// One note-on or note-off at a sample position.
struct Event {
  // Counted from the start of the rendering, at the output rate.
  uint64_t sample;
  bool on;
  // program matters for a note-on only; a note-off carries 0 there.
  int channel, program, key, velocity;
};

struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct PlayerDeleter {
  void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

// A synthesiser on its own settings with the SoundFont loaded, rendering
// at rate after gain; settings are adjusted by `more` before the
// synthesiser is made. False, with the reason, when any step fails.
struct Synth {
  // Members are destroyed in reverse order, so the synthesiser goes before the settings it was
  // made from, as FluidSynth requires.
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
};
template <typename More>
bool MakeSynth(const std::string& soundFont, uint32_t rate, double gain, More more, Synth& s, std::string& error) {
  s.settings.reset(new_fluid_settings());
  if (!s.settings) {
    error = "the synthesiser's settings could not be made";
    return false;
  }
  fluid_settings_setnum(s.settings.get(), "synth.sample-rate", rate);
  fluid_settings_setnum(s.settings.get(), "synth.gain", gain);
  // Runs after the rate and gain are set, so it can override them, and before the synthesiser is
  // made, which reads its settings then.
  more(s.settings.get());
  s.synth.reset(new_fluid_synth(s.settings.get()));
  if (!s.synth) {
    error = "the synthesiser could not be made";
    return false;
  }
  // The 1 has the channels' presets assigned anew from the font just loaded.
  if (fluid_synth_sfload(s.synth.get(), soundFont.c_str(), 1) == FLUID_FAILED) {
    error = "the SoundFont " + soundFont + " could not be loaded";
    return false;
  }
  return true;
}

}  // namespace

bool RenderNotes(const std::string& soundFont, const std::vector<Note>& notes, uint32_t rate, double seconds,
                 double gain, std::vector<int16_t>& out, std::string& error) {
  out.clear();
  // Written as a negation so that NaN is refused too.
  if (rate == 0 || !(seconds > 0.0)) {
    error = "nothing to render";
    return false;
  }
  Synth made;
  const auto plain = [](fluid_settings_t* settings) {
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
  };
  if (!MakeSynth(soundFont, rate, gain, plain, made, error)) return false;
  fluid_synth_t* synth = made.synth.get();

  std::vector<Event> events;
  for (const Note& n : notes) {
    // A note with a bad channel, key or span is left out and the others still render. Program and
    // velocity are clamped instead; velocity stays at least 1 because a note-on of 0 means
    // note-off in MIDI.
    if (n.channel < 0 || n.channel > 15 || n.key < 0 || n.key > 127 || !(n.end > n.start)) continue;
    // Rounds to the nearest sample, with times before zero moved to zero: 0.5 s at 22050 gives
    // 11025.
    const auto at = [rate](double t) { return static_cast<uint64_t>(std::max(0.0, t) * rate + 0.5); };
    events.push_back(
        {at(n.start), true, n.channel, std::clamp(n.program, 0, 127), n.key, std::clamp(n.velocity, 1, 127)});
    events.push_back({at(n.end), false, n.channel, 0, n.key, 0});
  }
  // Offs before ons at one instant, so a repeated key sounds again.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.sample != b.sample ? a.sample < b.sample : (!a.on && b.on);
  });

  const uint64_t total = static_cast<uint64_t>(seconds * rate);
  out.assign(total, 0);
  std::vector<float> left, right;
  uint64_t done = 0;
  size_t next = 0;
  // Each pass sends the events that are due, then renders up to the next event, so a note starts
  // on its exact sample. With the first note at 11025 the blocks are 4096, 4096 and 2833 frames.
  // Events at or beyond total are never sent.
  while (done < total) {
    while (next < events.size() && events[next].sample <= done) {
      const Event& e = events[next++];
      if (e.on) {
        fluid_synth_program_change(synth, e.channel, e.program);
        fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
      } else {
        fluid_synth_noteoff(synth, e.channel, e.key);
      }
    }
    const uint64_t until = next < events.size() ? std::min<uint64_t>(total, events[next].sample) : total;
    // Every event due by now has been consumed, so the next lies ahead and n is at least 1; the
    // cap bounds the two buffers.
    const int n = static_cast<int>(std::min<uint64_t>(until - done, 4096));
    if (n <= 0) continue;
    left.assign(n, 0.0f);
    right.assign(n, 0.0f);
    fluid_synth_write_float(synth, n, left.data(), 0, 1, right.data(), 0, 1);
    for (int i = 0; i < n; ++i) {
      // Takes the mean of both channels, so 0.6 and 0.2 give 0.4 and the sample 13107. Clamping
      // comes before the cast, as loud chords can pass full scale and would not fit 16 bits.
      const double v = std::lround((left[i] + right[i]) * 0.5 * 32767.0);
      out[done + i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    done += static_cast<uint64_t>(n);
  }
  return true;
}

bool RenderFile(const std::string& soundFont, const std::string& midiPath, uint32_t rate, double tail,
                double maxSeconds, std::vector<int16_t>& out, std::string& error) {
  out.clear();
  if (rate == 0 || !(maxSeconds > 0.0)) {
    error = "nothing to render";
    return false;
  }
  Synth made;
  // The player follows the samples written, not the wall clock, so the file
  // renders as fast as it can. FluidSynth's own gain of 0.2 leaves a piano
  // score very quiet.
  const auto offline = [](fluid_settings_t* settings) {
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
  };
  if (!MakeSynth(soundFont, rate, 0.5, offline, made, error)) return false;
  fluid_synth_t* synth = made.synth.get();
  if (!fluid_is_midifile(midiPath.c_str())) {
    error = midiPath + " is not a MIDI file";
    return false;
  }
  // Declared after made, so the player is deleted before the synthesiser it drives.
  std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth));
  if (!player || fluid_player_add(player.get(), midiPath.c_str()) != FLUID_OK ||
      fluid_player_play(player.get()) != FLUID_OK) {
    error = "the MIDI file " + midiPath + " could not be played";
    return false;
  }
  const uint64_t most = static_cast<uint64_t>(maxSeconds * rate);
  const uint64_t tailFrames = static_cast<uint64_t>(std::max(0.0, tail) * rate);
  constexpr int kBlock = 1024;
  std::vector<int16_t> block(2 * kBlock);
  uint64_t frames = 0, after = 0;
  while (frames < most) {
    // The player reports its end some time after the last event; the
    // ticks tell at once (once the file is loaded and its length known).
    const int total = fluid_player_get_total_ticks(player.get());
    // A total of 0 means the length is not known yet and counts as still playing; otherwise the
    // loop could end before the file was loaded.
    const bool playing = fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING &&
                         (total <= 0 || fluid_player_get_current_tick(player.get()) < total);
    // The tail is counted in whole blocks: 1 s at 44100 takes 44 blocks of 1024, or 45056 frames,
    // unless maxSeconds cuts it short.
    if (!playing && after >= tailFrames) break;
    const int n = static_cast<int>(std::min<uint64_t>(kBlock, most - frames));
    // Both channels share one buffer, left from offset 0 and right from offset 1, each with stride
    // 2, which interleaves them.
    if (fluid_synth_write_s16(synth, n, block.data(), 0, 2, block.data(), 1, 2) != FLUID_OK) {
      error = "the synthesiser could not render";
      out.clear();
      return false;
    }
    out.insert(out.end(), block.begin(), block.begin() + 2 * n);
    frames += static_cast<uint64_t>(n);
    if (!playing) after += static_cast<uint64_t>(n);
  }
  fluid_player_stop(player.get());
  return true;
}

}  // namespace midisynth

// Renders a piece with its timbre (see piece_render.h).
#include "bench/pieces/piece_render.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bench/pieces/piano_sampler.h"
#include "bench/pieces/piece_midi.h"
#include "bench/pieces/piece_runner.h"
#include "bench/pieces/wave_file.h"
#include "platform/midi_synth.h"

namespace bench {

namespace {

constexpr double kSoundFontGain = 0.5;  // FluidSynth's master gain, lowered while it clips
constexpr double kPeak = 0.5;           // of full scale: every rendering's loudest sample

// A sample at either limit counts as clipped, since one cut off there cannot be told from one that
// just reaches it.
bool Clips(const std::vector<int16_t>& samples) {
  return std::any_of(samples.begin(), samples.end(), [](int16_t v) { return v >= 32767 || v <= -32768; });
}

}  // namespace

bool RenderPiece(const PieceSpec& spec, const std::string& pianoFolder, std::vector<int16_t>& out,
                 std::string& error) {
  const Piece& p = spec.piece;
  const double seconds = p.endSeconds() + kRenderTail;
  // No SoundFont path means the sampled piano. It gets kPeak directly, so this branch returns
  // without the levelling at the end.
  if (spec.source.path == nullptr) {
    PianoSampler piano;
    if (!piano.Open(pianoFolder.empty() ? PianoSampler::DefaultFolder() : pianoFolder, error)) return false;
    std::vector<SampledNote> notes;
    for (const PieceNote& n : p.notes)
      notes.push_back({n.key, n.velocity, p.secondsAt(n.beat), p.secondsAt(n.beat + n.sounding)});
    return piano.Render(notes, kRenderRate, seconds, kPeak, out, error);
  }
  std::vector<midisynth::Note> notes;
  for (const PieceNote& n : p.notes)
    notes.push_back({n.part, n.part == 0 ? p.leadProgram : p.accompanimentProgram, n.key, n.velocity,
                     p.secondsAt(n.beat), p.secondsAt(n.beat + n.sounding)});
  double gain = kSoundFontGain;
  // The gains tried are 0.5, 0.3, 0.18 and 0.108; the last rendering is kept even if it clips.
  // This has to happen before the levelling, which cannot restore a wave already cut off.
  for (int attempt = 0; attempt < 4; ++attempt, gain *= 0.6) {
    if (!midisynth::RenderNotes(spec.source.path, notes, kRenderRate, seconds, gain, out, error)) return false;
    if (!Clips(out)) break;
  }
  // Every source at the same level, as a recording is levelled.
  int loudest = 0;
  for (const int16_t v : out) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  // A silent rendering is left as it is, which also avoids dividing by zero.
  if (loudest > 0) {
    // Quiet renderings are raised and loud ones lowered: a loudest sample of 8192 gives a scale of
    // about 2. No result goes beyond 16384, so the cast back to 16 bits fits.
    const double scale = kPeak * 32767.0 / loudest;
    for (int16_t& v : out) v = static_cast<int16_t>(std::lround(v * scale));
  }
  return true;
}

bool WritePieceFiles(const PieceSpec& spec, const std::string& pianoFolder, const std::string& folder,
                     std::string* stem, double* seconds, std::string* error) {
  std::vector<int16_t> samples;
  if (!RenderPiece(spec, pianoFolder, samples, *error)) return false;
  *stem = folder + "/" + FileStem(spec);
  *seconds = static_cast<double>(samples.size()) / kRenderRate;
  // The MIDI file is tried only once the wave is written; if it fails, the wave stays in the
  // folder.
  if (!WriteMonoWave(*stem + ".wav", samples, kRenderRate) || !WritePieceMidi(*stem + ".mid", spec.piece)) {
    *error = "cannot write the piece's files in " + folder;
    return false;
  }
  return true;
}

}  // namespace bench

// The rendering of a piece with its timbre: through FluidSynth with the
// SoundFont (platform/midi_synth.h), or through the sampled piano
// (piano_sampler.h), into mono 16-bit samples from the start of the lead-in
// until a second after the last note ends, the loudest at half of full
// scale whatever the source. The harnesses write the result
// as a wave file (wave_file.h) and analyse it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/pieces/piece_sets.h"

namespace bench {

constexpr uint32_t kRenderRate = 44100;  // samples a second
constexpr double kRenderTail = 1.0;      // seconds after the last note

// False, with the reason, when the SoundFont or the samples cannot be had.
// `pianoFolder` is where the piano samples are (PianoSampler::DefaultFolder
// when empty).
bool RenderPiece(const PieceSpec& spec, const std::string& pianoFolder, std::vector<int16_t>& out,
                 std::string& error);

// Renders the piece and writes it as STEM.wav, with its MIDI file STEM.mid
// (piece_midi.h), in `folder`; STEM is the path without the extension and
// `seconds` the wave's length. False, with the reason, when either cannot
// be had.
bool WritePieceFiles(const PieceSpec& spec, const std::string& pianoFolder, const std::string& folder,
                     std::string* stem, double* seconds, std::string* error);

}  // namespace bench

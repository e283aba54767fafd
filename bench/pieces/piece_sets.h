// The two sets of evaluation pieces. A timbre is a sound source (a General
// MIDI SoundFont played by FluidSynth, or the sampled grand piano of
// piano_sampler.h) with the instrument's General MIDI program. The tuning
// set, seeds 1000 to 4999, plays its pieces on TimGM6mb and MuseScore
// General; the held-out set, seeds 5000 to 8999, on FluidR3, the Csound GM
// bank and the sampled piano. Rules are tuned on the first and the second
// is reported. Each set walks a list of slots (texture, instrument, source)
// that covers melodies on every melody instrument and chords on the piano,
// the guitar and strings with each of its sources; the seed picks the slot
// (seed minus the set's first seed, modulo the slots) and draws the music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/pieces/piece_generator.h"

namespace bench {

enum class PieceSet { Tuning, HeldOut };

// Where a timbre's sound comes from: a SoundFont file, or the sampled piano
// (path empty).
struct SoundSource {
  const char* tag;   // short name for piece names and tables
  const char* path;  // the SoundFont, nullptr for the sampled piano
};

// One piece of a run: its seed and set, what plays it and the piece.
struct PieceSpec {
  PieceSet set = PieceSet::Tuning;
  uint64_t seed = 0;
  SoundSource source{};
  Piece piece;
  std::string name;  // "t1003 violin melody [MuseScore]" and the like
};

const char* SetName(PieceSet set);
// The set a seed belongs to; false when it is in neither range.
bool SetOfSeed(uint64_t seed, PieceSet* set);
// The first seed of a set and the seeds a run takes when none are given
// (one of each slot).
uint64_t FirstSeed(PieceSet set);
uint64_t DefaultSeedCount(PieceSet set);

// The piece of a seed with its timbre; false when the seed is in neither set.
bool MakePieceSpec(uint64_t seed, PieceSpec* spec);

// What a run takes: the sets, an optional range of seeds (both ends
// included; without it each set's default seeds), and the pieces whose
// name contains `only`.
struct Selection {
  bool tuning = true, heldOut = true;
  bool seedRange = false;
  uint64_t firstSeed = 0, lastSeed = 0;
  std::string only;
};
std::vector<PieceSpec> SelectPieces(const Selection& selection);

}  // namespace bench

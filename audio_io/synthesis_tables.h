// The shared pieces of the additive synthesis of harmonic groups: the angle
// to sine-table index, the raised-sine crossfade tables that blend the
// segments of neighbouring blocks, the choice of table per harmonic, the
// stored (unscaled) amplitude and stereo position of a block, and the
// smallest stored amplitude that is worth synthesising. The group synthesis
// (audio_io/harmonic_synthesis.h), the purification of harmonic groups
// (harmonics/purification*.h) and the pitch detection read them.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"

constexpr int kTQCrossmixSlots = 8;        // slot 7 stays empty
constexpr int kTQCrossmixFilledSlots = 7;  // slot i holds round(n / 2^i) points

// Index 0 .. 65535 of an angle in the sine table.
int TQ16BitAngleRange(double angle);

// Fills slots[0 .. 7] with raised-sine ramps of n, n/2 ... n/64 points
// (entry j of a ramp of l: (sin(((j + 1) / l - 0.5) pi) + 1) / 2); a slot
// whose length rounds to 0, and slot 7, stay null. False when memory runs
// out (the slots are then all null).
bool createCrossmixTables(uint32_t n, double** slots);
void freeCrossmixTables(double** slots);
// The table (slot from layerInfo bits 3-5) and its fraction 1 / 2^slot of
// a block for a harmonic; no table and 0 when the slot is empty.
void crossmixTableForHarmonic(const HarmonicMultiple* harmonic, double* const* slots, double*& table, float& fraction);

// Stored amplitude of a block (clamped into the group) and layer; 0 for no
// group, a harmonic or layer out of range, or a track (other than -1) not in
// the song.
double harmonicBlockAmpSV(const HarmonicGroup* group, uint32_t harmonic, uint32_t block, int layer, int track);
// Stereo position of a block clamped into the group; 0 without one.
int harmonicBlockStereoPosition(const HarmonicGroup* group, uint32_t block);
// out[i] = the amplitude of block i of the group in the track's units.
void copyHarmonicAmpsTo(float* out, const HarmonicGroup* group, uint8_t harmonic, int layer, int track);
// 4: the smallest stored amplitude that is synthesised.
double TQCalcMinAudibleHarmonicAmpSV();

// Stores an amplitude (limited to 0 .. 65535, truncated) at a block and layer
// of a harmonic; nothing unless group, block, harmonic, layer and track are
// all in range.
void setHarmonicBlockAmpSV(HarmonicGroup* group, uint32_t harmonic, uint32_t block, float amplitude, int layer,
                           int track);

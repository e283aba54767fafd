// harmonic_positions.h - small shared operations of the polyphonic detection:
// the frequency of a harmonic or drum mode of a fundamental and back,
// eighth-semitone steps, the fit length and sample stride for a frequency,
// amplitude-table queries and string-table lookups.
//
// They read the current track's sample rate and samples per block
// (song/song_model.h) and the grid's blocks per grid (spectrum/
// frequency_grid.h). The frequency-tolerance divisors are the song model's.
#pragma once

#include <cstdint>

#include "pitch/search_records.h"

// Drum modes of a type-2 string: frequency ratios to the fundamental.
constexpr uint32_t g_TQNDrumModes = 6;
extern const float g_TQDrumMode[g_TQNDrumModes];
constexpr float kTQMinDrumFrequency = 32.0f;           // Hz
constexpr float kTQMaxDrumFrequency = 250.0f;          // Hz
constexpr float g_TQFreqAccuracyDivisor = 34.634308f;  // accepted deviation of a fundamental
constexpr float g_TQA440PhaseMargin = 3.1415927f;      // half-width of a precise-phase search at 440 Hz

// Positions of a string type: 48 for a harmonic series, 6 drum modes.
uint32_t TQMaxPosition(uint8_t type, bool flag = false);

// The frequency of position (1-based) of a type-1 series with inharmonicity B
// or of a type-2 drum, on fundamental F; 0 for other types.
float TQHarmonicOrModeFreq(uint32_t position, uint8_t type, float B, float F);
float TQHarmonicOrModeFreq(const TQHarmonicString& string, float F);
// The fundamental implied by frequency f at a position; 0 for other types.
float TQFundamental(uint32_t position, uint8_t type, float B, float f);
// The fundamental implied by the frequency of the string's k-th position.
float TQFundamental(const TQHarmonicString& string, uint32_t k);

// Fractional semitone s0 + w / d as a frequency (A = 440 Hz), and back to a
// step w (truncated).
float TQSemitoneWfreqFrequency(float w, float s0, float d);
int32_t TQSemitoneWfreqFromFrequency(float f, float s0, float d);

// 2 pi f / R / 1.5: the phase advance per sample divided by 1.5.
double TQPurifyPhaseIncrement(float f);

// Samples to fit at f: 64 periods, at most 65 ms, at most half a grid.
uint32_t TQCalcSampleSizeForFrequency(float f, bool flag = false);
// Blocks spanning `periods` periods of f (12 for -1), as a power of two, at
// most max(1, maxBlocks).
uint32_t TQNBlocksForFrequency(float f, uint32_t maxBlocks, int32_t periods);
// Sample stride of the fitting measures at f.
uint32_t TQGetIncForFrequency(float f, bool flag = false);

// Largest of a 48-entry amplitude table's positions of the type, >= 0.
double TQLoudestHarmonicAmp(const double* table, uint8_t type);
// False only when the first harmonics of a low fundamental stay inaudible.
bool TQFirstHarmonicPositionValid(const double* table, uint8_t type, float F);
// Largest of values[] within 25 ms of grid block g, never the last block.
double TQLocalMaxAmp(const double* values, uint32_t g);

// Index of the first string of a group (and sub-group when >= 0); -1 none.
int32_t TQFirstStringWithGroupId(const TQHarmonicString* strings, int32_t n, int32_t group, int32_t subGroup);
// 1 + the largest sub-group id of the group's strings; 0 when none.
int32_t TQGetNextSubGroupId(const TQHarmonicString* strings, int32_t n, int32_t group);

// Switch of the skeleton mode of the dominant threads: never set.
extern bool g_TQUsingDominantThreadsSkeleton;

// Small helpers over frequency-table peaks and harmonic inventories that
// the analysis keeps for pitch correction and for comparing the harmonics
// of two moments: a polynomial interpolation through a few points, the test
// whether a frequency sits on a whole semitone, moving the energy of
// off-pitch peaks onto a neighbouring peak, and the share of a harmonic
// inventory that changed.
#pragma once

#include <cstdint>

constexpr uint32_t kTQMaxHarmonicInfo = 32;

// An inventory of harmonics.
struct TQHarmonicInfo {
  int32_t count;
  double frequency[kTQMaxHarmonicInfo];  // Hz
  uint32_t amplitude[kTQMaxHarmonicInfo];
};

// Neville's interpolation through the n points (xs distinct), starting from
// the point nearest x; *error receives the last correction.
double interpolateValue(const double* xs, const double* ys, uint32_t n, double x, double* error);

// The frequency rounds to a whole semitone (an even half semitone).
bool perfectPitch(float frequency, float tuning);

// Gives the amplitude of each off-pitch peak of a block to its nearest
// neighbour above (Up) or below (Down) within half a semitone; with copy the
// original amplitudes follow.
void shiftOffPitchesUp(uint32_t block, bool copy);
void shiftOffPitchesDown(uint32_t block, bool copy);

// The share (0 .. 1) of the two inventories' amplitude that was gained or
// lost from before to after; *relativeChange = (B - A) / A of their sums
// (0 when before is silent).
float harmonicChange(const TQHarmonicInfo* before, const TQHarmonicInfo* after, float* relativeChange);

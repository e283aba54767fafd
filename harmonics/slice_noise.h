// The noise bands of one block of the slice window: what the hi-res
// spectrum holds beside the harmonics of the block's slices, written into the
// block's harmonic-noise slice (g_TQHarmonicNoiseSlice, slice_buffer.h) by
// the polyphonic detection's rip-cut fill (pitch/mono_slice_fill.h), and the
// background level of harmonics that the spectral search scales its
// thresholds by. Instrument recognition makes its noise groups from these
// bands (instruments/noise_analysis.h).
#pragma once

#include <cstdint>

struct HarmonicGroupsSlice;

// Noise bands of one block (the floats of its harmonic-noise slice that hold
// values).
constexpr int kTQNoiseBands = 256;

// Background level of the harmonic search (pitch/): written by every block's
// noise bands, 0 until then.
extern float g_TQBackgroundNoiseForHarmonicsAmp;

// The kTQNoiseBands noise bands of one block: the spectrum's search bins less the
// bandwidths of the block's slices (widened where the spectrum stands above
// the background `max(floor, noiseRow)` or below 1 kHz), as the mean of
// each band's remaining bins; bands below 600 Hz, or more than half
// claimed, are 0. work holds the masked spectrum afterwards.
void addHarmonicNoiseFromHiresBuffer(const HarmonicGroupsSlice* slices, const double* spectrum, double* work,
                                     float* noiseBands, double floor, const double* noiseRow);
// The noise row of a block in the rip-cut mode: silence over `bins`.
void calcNoiseAmps(double* noiseRow, uint32_t bins);

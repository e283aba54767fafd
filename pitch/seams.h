// seams.h - what the polyphonic detection calls in subsystems that are not
// built yet. Each keeps the name its owner will give it and is defined weak
// in pitch/seams.cpp, so the owner's definition takes its place when it
// lands.
#pragma once

#include <cstdint>

// The smallest audible stored amplitude and the playback sample of a block
// are the audio output's.
#include "audio_io/playback_timebase.h"
#include "audio_io/synthesis_tables.h"

// The frequency in Hz of one harmonic of a slice is the harmonic group
// queries' harmonicBlockSliceFreq.
#include "harmonics/slice_queries.h"

// The background level of harmonics (instrument recognition writes it from
// each block's noise); 0 until it does.
extern float g_TQBackgroundNoiseForHarmonicsAmp;

// Instrument recognition's noise measures of the rip-cut fill. The noise
// row of one block from a look window of blocks; not available: the row is
// silence (what the rip-cut mode, the only one that calls it, asks of it).
void calcNoiseAmps(const double* magnitudes, double* work, double* noiseRow, uint32_t first, uint32_t end,
                   uint32_t firstBin, uint32_t endBin, double floor, int32_t& row);
// The residual noise of a block beside its slices, per noise band, into its
// harmonic-noise slice; not available: the noise slice is left as it is.
struct HarmonicGroupsSlice;
void addHarmonicNoiseFromHiresBuffer(HarmonicGroupsSlice* slices, const double* magnitudes, double* work,
                                     float* noiseSlice, double floor, const double* noiseRow);

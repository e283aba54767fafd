// seams.h - what the polyphonic detection calls in subsystems that are not
// built yet. Each keeps the name its owner will give it and is defined weak
// in pitch/seams.cpp, so the owner's definition takes its place when it
// lands.
#pragma once

#include <cstdint>

// Smallest stored harmonic amplitude counted as audible (audio output's
// rule: 4.0).
double TQCalcMinAudibleHarmonicAmpSV();

// The playback sample index of a sample block (audio output); 0 until it
// exists, so nothing is taken to lie inside the track.
uint32_t playbackSampleFromHarmonicGroupSampleBlock(uint32_t block, uint32_t groupStart, double speed);

// The frequency in Hz of one harmonic of a slice is the harmonic group
// queries' harmonicBlockSliceFreq.
#include "harmonics/slice_queries.h"

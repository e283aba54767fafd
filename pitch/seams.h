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

// Noise synthesis: a noise group (the unpitched part of a sound, an
// amplitude per half-semitone band and sample block) rendered into a float
// wave buffer. Gaussian white noise is transformed into spectra frame by
// frame, each band's bins are weighted by the band's amplitude envelope,
// and the spectra are transformed back and added to the wave. Nothing in
// the program's playback renders noise groups yet.
#pragma once

#include <cstdint>

#include "song/noise_groups.h"

// A standard normal deviate (polar method); every other call answers the
// second deviate of the pair drawn before.
double gaussian_rand();
// The frame length for a bin width: the smallest power of two not below
// the whole part of playback rate / binHz / 2.
uint32_t TQNoiseFrameLength(float binHz);
// The bin width a group needs: 43 Hz when its top band ends above 300 Hz,
// 22 Hz above 120 Hz, else 12 Hz.
float TQNoiseBinWidth(const NoiseGroup* group);
// A copy of the group with a new undo id; 1.
int createNoiseGroupForPlayback(NoiseGroup* source, NoiseGroup* copy);
// Adds the group over buffer blocks [bufferFirstBlock, bufferEndBlock)
// (absolute blocks; the buffer holds those blocks at the playback rate);
// with selectedOnly an unselected group adds nothing. 1.
int superimposeWaveWithNoiseGroup(float* wave, NoiseGroup* group, uint32_t bufferFirstBlock,
                                  uint32_t bufferEndBlock, bool selectedOnly, uint8_t unused);

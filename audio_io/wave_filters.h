// wave_filters.h - band filters for waves: a windowed-sinc kernel designer,
// the FFT overlap-add convolution of a float wave with such a kernel
// (TQFilterWave), and the removal of a percussion section's band from the
// current track's percussion wave ("ssk", pitch/skeleton_wave.h), written
// back into that file (TQFilterSkeletonWaves).
//
// The wave view's editing removes a section's band when the section is
// deleted, and filters the samples of the sections it copies to the
// clipboard. Interface thread; the percussion wave is read through
// TQLoadWAVSamplesIntoBuffer (which takes the wave-file lock) and written
// back directly.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// The transform size of the filter: the smallest power of two, at least 2,
// not below half a tenth of a second of playback samples (4096 at 44100 Hz).
uint32_t TQFilterInputDataSize();

// Fills kernel[0 .. M] (M even) with a band-reject filter that keeps what
// lies below lowCutoff and above highCutoff (Hz); a cutoff of 0 or less
// drops its half. bandPass turns it into the band-pass filter of the same
// band. window 1 is Blackman, 2 Hamming, anything else none.
void TQCreateWaveFilterKernel(double lowCutoff, double highCutoff, uint32_t M, double sampleRate, double* kernel,
                              uint32_t window, bool bandPass);

// Filters count samples in place at the current track's sample rate:
// bandPass keeps the band lowCutoff .. highCutoff, otherwise removes it. The
// filtered wave stays aligned with the input. False (wave untouched) when no
// memory is left or the track has no sample rate.
bool TQFilterWave(float* wave, uint32_t count, float lowCutoff, float highCutoff, bool bandPass);

// Removes the section's band (for no section, the percussion selection
// g_TQSkeletonSelection's) from the current track's percussion wave over
// the section's time, with 10 ms fades into the filtered part at both ends.
// Nothing happens for a negative time or frequency, a
// percussion wave that does not open, or a range shorter than one sample
// block of the track.
void TQFilterSkeletonWaves(const TQSkeletonSection* section);

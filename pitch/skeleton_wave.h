// skeleton_wave.h - the track's skeleton wave: a mono work wave (extension
// "ssk") holding a reduced copy of the track's sound from which percussion
// is found and played. The wave loader creates it empty when a wave is
// loaded (audio_io/wave_loader.cpp); TQUpdateSkeletonFile appends samples
// to it. Both open and close the file within the call and take no lock.
#pragma once

#include <cstdint>

class CWaveFile;

// The writer of the skeleton wave, replaced by every creation, and the
// samples written to it since then (the append's write position).
extern CWaveFile* g_TQSkeletonWaveFile;
extern int32_t g_TQSkeletonWaveFileNextSample;

// Creates the current track's skeleton wave empty: the track's format, one
// channel. 0 on success, 1 on failure.
int TQCreateSkeletonFile();

// Appends samples[start .. end) (floats in 16-bit units, converted to the
// track's 8 or 16 bits) and patches the header. 1 when appended, 0
// otherwise; the sample count moves on only when the samples were written.
int TQUpdateSkeletonFile(const float* samples, int32_t start, int32_t end);

// Additive synthesis of harmonic groups: a group added, harmonic by
// harmonic, to a float wave buffer from the 65536-entry sine table. Groups
// whose phases are known are played block by block as constant-frequency
// segments starting at each block's stored phase, neighbouring segments
// blended by raised-sine crossfades (createHarmonicWave_Turbo); a group
// without them follows its pitch sample by sample with amplitude and
// frequency ramps across each block (createHarmonicWave). The wave buffer is
// planar floats in 16-bit sample scale (channel c of sample s at s + c x the
// buffer's length), positioned by the playback timebase
// (audio_io/playback_timebase.h); synthesis only adds into it. The song
// render, the phase-vocoder edits and the group playback of harmonics/ call
// in here. No lock is taken.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"

// Adds one constant-frequency segment starting at `start` (sample of the
// buffer) with the phase of its first sample; fades of blockLength x
// fraction samples overlap the neighbouring segments.
int crossmixSamplesToWaveform(float* wave, int32_t bufferLength, int32_t start, int32_t blockLength,
                              int32_t segmentLength, float frequency, float phase, double amplitude, int8_t stereo,
                              uint32_t channels, const double* table, float fraction);
// Whether the harmonic's last blocks that are too quiet to hear are played
// (the song render merges every block) or left out.
enum class QuietEndBlocks { LeftOut, Played };
// One harmonic and layer from its stored phases over buffer blocks
// [bufferFirst, bufferEnd) (the group's own block numbering).
void createHarmonicWave_Turbo(float* wave, HarmonicGroup* group, uint32_t harmonic, uint32_t track,
                              uint32_t bufferFirst, uint32_t bufferEnd, float durationScale, uint32_t layer,
                              uint32_t amplitudeFactor, uint32_t channels, QuietEndBlocks quietEnd, double** slots);
// One harmonic following its pitch, carrying runningPhase; fadeMode bit 0
// fades in before the first block, bit 1 out in the last.
void createHarmonicWave(float* wave, HarmonicGroup* group, uint32_t harmonic, uint32_t track, uint32_t bufferFirst,
                        uint32_t bufferEnd, bool keepPhasedStart, double& runningPhase, uint8_t fadeMode,
                        HarmonicGroup* previous, HarmonicGroup* next, uint32_t previousOffset, uint32_t nextOffset,
                        uint32_t firstLimit, uint32_t endLimit, float durationScale, uint32_t layer,
                        uint32_t amplitudeFactor, double** slots);
// What of a group superimposeWaveWithHarmonicGroup sounds: only its
// selected harmonics, and whether a harmonic that follows the pitch keeps
// the stored phases of its start (keepPhasedStart of createHarmonicWave).
struct GroupWaveOptions {
  bool selectedOnly = false;
  bool keepPhasedStart = false;
};
// The whole group (or its selected harmonics), by stored phases when its
// fundamental has them wherever it sounds, else following its pitch; 1.
int superimposeWaveWithHarmonicGroup(float* wave, HarmonicGroup* group, uint32_t track, uint32_t bufferFirst,
                                     uint32_t bufferEnd, uint8_t fadeMode, double* phases, HarmonicGroup* previous,
                                     HarmonicGroup* next, uint32_t previousOffset, uint32_t nextOffset,
                                     float durationScale, uint32_t layer, uint32_t amplitudeFactor, uint32_t channels,
                                     double** slots, GroupWaveOptions options);
// The playback volume (255 full) of the group's instrument on the current
// track; 0 for no group.
uint8_t TQInstrumentPlaybackVolume(const HarmonicGroup* group);

// Fraction of a sample block by which overlay layer `layer` of a group's
// wave is shifted: 1: -1/6, 2: +1/6, 3: -1/3, 4: +1/3, 5: -1/2, 6: +1/2,
// any other 0.
double TQGetSkeletonWaveShift(int layer);

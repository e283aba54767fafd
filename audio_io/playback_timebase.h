// The playback timebase of resynthesis: the playback wave format (the
// current track's format forced to 16-bit mono PCM) and the conversion of a
// harmonic group's sample block into a playback sample index. The group
// synthesis, the purification of harmonic groups and the pitch detection's
// transforms place their samples with it.
#pragma once

#include <cstdint>

#include "song/song_model.h"

// The playback format; TQSetupWavePlaybackFormatForTrack sets it.
extern tWAVEFORMATEX g_TQPlaybackFreqWaveInfo;
// The sample blocks [start, end) that playback and rendering cover.
extern uint32_t g_TQPlaybackStartBlock;
extern uint32_t g_TQPlaybackEndBlock;

// Copies the current track's wave format and forces 16-bit mono PCM.
void TQSetupWavePlaybackFormatForTrack();
// Samples per second of playback: the playback format's rate, or the
// current track's while no playback format has been set up.
double TQPlaybackRate();
// harmonicGroupSampleBlockStartTime(block, base, scale) x the playback
// rate, rounded half away from zero.
int32_t playbackSampleFromHarmonicGroupSampleBlock(uint32_t block, uint32_t base, double scale);
// The sample block (from block `base`) in which a playback sample lies.
uint32_t sampleBlockFromPlaybackSample(uint32_t sample, uint32_t base);
// The first playback sample of a block, counted from block `base`.
uint32_t playbackSampleFromSampleBlock(uint32_t block, uint32_t base);
// Playback samples in one block of the current track at a duration scale.
uint32_t nPlaybackSamplesInHarmonicGroupSampleBlock(uint32_t block, uint32_t offset, double scale);

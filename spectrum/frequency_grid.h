// The analysis grid and the frequency-table block records.
//
// A track's audio is cut into sample blocks of N samples and read a grid of
// B = 2^(L-1) blocks at a time; the grid's spectra are computed at L levels,
// from one block long to the whole grid long. initialiseFrequencyTable
// derives N, the block duration, L, B, the high-resolution bins and the
// log-frequency range from the current track's sample rate and allocates
// the grid's buffers; the frequency table keeps one LoudestFrequencies and
// one DetectedFrequencies record per block in a window of blocks that each
// track holds in memory (song/song_model.h); the records and the grid's
// description are the song's (song/frequency_records.h). The polyphonic
// detection fills gridBlock.hiresMagnitudes; spectrum/produce_table.h fills
// the rest.
#pragma once

#include <cstdint>

#include "song/frequency_records.h"
#include "song/sample_blocks.h"
#include "song/song_model.h"

constexpr uint32_t knSpectrumSegments = 2;  // grids read per analysis read

// The frequency-table part of a track, copied before an edit.
struct TQFrequencyBlockCopy {
  LoudestFrequencies* ftLoudest;
  LoudestFrequencies* ftOriginalLoudest;
  DetectedFrequencies* ftDetected;
  uint32_t ftFirstBlockInMem;
  uint32_t ftEndBlockInMem;
  double sampleBlockDuration;
  uint32_t nSampleBlocks;
};
extern TQFrequencyBlockCopy frequencyBlockCopy;

extern float gLowestFrequencyToHaveAccurateSemitoneResolution;  // Hz
extern float g_TQLoghalfsemitone;                               // log10 of one grid step
extern uint32_t g_TQbackgroundNoiseThreshold;                   // block energy
constexpr float kTQLog10Semitone = 0.0250858f;                  // log10(2) / 12

void initialiseFrequencyTable();
void deinitialiseFrequencyTable();
// Whether TQAllocateAndInitialiseFTMemory starts the current track's table
// afresh (the monophonic passes on a track without blocks), freeing its
// blocks and the copy of an edited note's blocks (freeFrequencyBlock). The
// copy of that note's groups goes with the copy of its blocks; it belongs
// to the layers above, so the caller frees it (freeHarmonicGroupCopy).
bool TQFTMemoryStartsAfresh();
bool TQAllocateAndInitialiseFTMemory(uint32_t firstBlock, uint32_t nBlocks, bool initialise);
// Frees the table blocks of the current track, or of every track, and the
// copy of an edited note's blocks; the caller frees the copy of the note's
// groups with them.
void freeFrequencyBlock(bool allTracks);
// Frees the copy of an edited note's blocks (rememberOriginalBlocks).
void freeFrequencyBlockCopy();
void resetFreqBlockMagnitudes(int32_t firstBlock);
// Clears the note search's marks on the peaks (shared, next to a cut) from
// firstBlock (-1: the first block in memory) to the track's end; the
// blocks' own flags stay.
void resetFreqBlockFlags(int32_t firstBlock);

uint32_t samplesReadForFTGrid();
uint32_t bytesReadForFTGrid();
uint32_t minSamplesToReadFTGrid();
uint32_t minBytesToReadFTGrid();
float minDurationToReadFTGrid();
float extraDurationToReadFTGrid();
uint32_t FTToWaveformDisplacementSamples();
uint32_t FTToWaveformDisplacementBytes();
float FTToWaveformDisplacementDuration();

// The FT block record of a block of the current track's window, or null
// when the block is outside it.
LoudestFrequencies* ftBlock(uint32_t block);
LoudestFrequencies* ftOrigBlock(uint32_t block);
DetectedFrequencies* ftDetectedBlock(uint32_t block);

// Lowest note frequency (A = 440 Hz) whose gap to the next note, divided by
// divisor, is at least binSpacing; 40000 when none.
float getMinimumAccurateFrequency(float binSpacing, float divisor);

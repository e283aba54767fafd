// Producing the frequency table: one call per grid read of the analysis
// loop (and of the whole-wave analysis). In the polyphonic mode in use it
// only advances the current track's analysed block count; the rip-cut mode
// adds the multi-resolution spectrum of every grid merged into the
// high-resolution magnitudes, and the monophonic mode turns those into
// loudness-weighted log-frequency peaks per block, cleans them with the
// filters of spectrum/cleanup_filters.h and stores them in the block
// records of spectrum/frequency_grid.h.
#pragma once

#include <cstdint>

constexpr uint32_t kTQFrequencyTableFailed = 0xFFFFFFFFu;  // the block memory could not be prepared

// Answers the first sample of the next read, or kTQFrequencyTableFailed
// when the block memory cannot be prepared.
uint32_t produceFrequencyTable(uint32_t firstSample);

// The same read in three steps, for the analysis driver
// (audio_io/analysis_driver.h), which runs the pitch detection's painting
// of each grid between the grids' spectra: the read's blocks, the
// spectrum of the grid `offset` blocks into the read, and the monophonic
// passes with the first sample of the next read.
struct TQFrequencyTableRead {
  uint32_t firstBlock = 0;     // the read's first sample block
  uint32_t nBlocks = 0;        // sample blocks in the read
  uint32_t blocksPerGrid = 0;  // the grids' step through the read
};
// False when the block memory cannot be prepared.
bool TQStartFrequencyTableRead(uint32_t firstSample, TQFrequencyTableRead& read);
void produceFrequencyTableGrid(const TQFrequencyTableRead& read, uint32_t offset);
uint32_t TQFinishFrequencyTableRead(const TQFrequencyTableRead& read);
void MergeFrequencyBlock(uint32_t gridStartBlock, uint32_t firstCoarseBin, uint32_t endCoarseBin);
// The within-class squared error of a histogram split: the sum over the
// classes [first, split) and [split, end) of (i - class mean)^2 x h[i]; an
// empty class has the mean 65,536.
double GetMSE(uint32_t first, uint32_t split, uint32_t end, const double* h);
// The split of histogram bins [0, count) with the least GetMSE, 0 when no
// split's error is below 2^24 or there are fewer than three bins; with
// showProgress a progress dialog follows the search.
uint32_t TQGetGreyThreshold(const double* histogram, uint32_t count, bool showProgress);
double VerticallyFilteredBlock(const double* magnitudes, uint32_t index, uint32_t low, uint32_t high, uint32_t bin);
// Below 250 Hz, lowers the skirts that spread from a peak into a deep
// valley of blocks [firstBlock, firstBlock + nBlocks) of the grid's
// high-resolution magnitudes to what the same bins hold in the blocks
// around (within 0.08 s), so that the energy stays at the peak.
struct TQGridBlock;
void ConcentrateGridBlockSpreadAmplitudes(TQGridBlock* grid, uint32_t firstBlock, uint32_t nBlocks);

// The mains-hum frequencies found by the last monophonic read.
bool withinFoundMainsHum(float frequency);

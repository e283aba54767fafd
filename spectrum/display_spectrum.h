// The display spectrum and the multi-resolution spectrum slices.
//
// The display spectrum is a strip of magnitude columns, one per short step
// of the wave, that the wave view paints as a spectrogram; the monophonic
// reading loop extends it after every read (createBasicFFTSpectrum), trims
// its front as older audio leaves the window (clearBasicFFTSpectrumTo), and
// the track's end clears it. The spectrum slices fill one level of the
// grid's multi-resolution spectrum (spectrum/frequency_grid.h) for the
// rip-cut analysis of spectrum/produce_table.h. Both read the raw samples
// of the read in progress (spectrum/raw_samples.h).
#pragma once

#include <cstdint>

#include "song/sample_blocks.h"

struct TQDisplaySpectrum {
  uint32_t* columns;  // column-major, height values each
  float binWidth;     // Hz per value: (rate / 2) / height
  uint32_t nColumns;
  uint32_t height;
  uint32_t step;         // samples between columns
  uint32_t firstSample;  // track sample of column 0
};
extern TQDisplaySpectrum g_TQDisplaySpectrum;

int createBasicFFTSpectrum(uint32_t firstSample);
int createSpectrumData(uint32_t step, uint32_t firstSample);
void clearBasicFFTSpectrum(bool freeColumns);
void clearBasicFFTSpectrumTo(uint32_t sample);
uint32_t freqBlockToFFTBlock(uint32_t block);
uint32_t fftBlockToFreqBlock(uint32_t column);

// Fills n magnitudes per slice for slices first .. end-1 of one level
// (slice j of level l is 2^l sample blocks long, its values at
// spectrum[(j - first) x n]); answers the sum of the values written.
double createSpectrumDataSlice(uint32_t n, double* spectrum, dComplex* phases, uint32_t firstSlice, uint32_t endSlice,
                               uint32_t level);

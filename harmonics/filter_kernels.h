// Signal primitives of harmonic-group purification (harmonics/purification.h):
// a windowed-sinc band-pass kernel, the resonance power of a run of samples
// in a narrow band (spectra multiplied, with a cache of kernel spectra), the
// residual power and subtraction of a sine whose frequency glides while its
// phase meets given values at both ends of a run, the subtraction and
// addition of sine partials that fade in and out over crossfade tables, and
// a few stored-amplitude helpers. Samples are floats in 16-bit units at the
// current track's rate; runs are playback sample indices
// (audio_io/playback_timebase.h); sines come from the 16-bit sine table.
// A phase of -999999 means none; an offset of -999999 counts as 0.
#pragma once

#include <cstdint>

#include "song/harmonic_group.h"
#include "song/sample_blocks.h"  // dComplex

// Complex arithmetic of the filters. A quotient by 0 is 0.
dComplex operator*(const dComplex& a, const dComplex& b);
dComplex operator*(const dComplex& a, double r);
dComplex operator-(const dComplex& a, const dComplex& b);
dComplex operator/(const dComplex& a, const dComplex& b);
dComplex& operator*=(dComplex& a, const dComplex& b);

// One cached kernel spectrum: its centre frequency, then bins 1 .. 2048 as
// (real, imaginary) floats.
constexpr uint32_t kTQFilterCacheBins = 2048;
constexpr uint32_t kTQFilterCacheRecords = 1024;
struct TQFilterFFTCache {
  float frequency;
  float bins[2 * kTQFilterCacheBins];
};

enum TQFilterWindow { kTQWindowNone = 0, kTQWindowBlackman = 1, kTQWindowHamming = 2 };

// Band-pass kernel of M + 1 taps around f (M even); returns the centre tap.
double* TQCreateFilterKernel(double f, uint32_t M, double rate, double* kernel, int window, bool wide);

// Mean magnitude of the run's spectrum X (TQCreateSampleFFTForConvolution)
// through the band-pass at f, four times over; peak gets the interpolated
// peak frequency (0 when at an edge or too far from f).
long double TQGetResonancePower_UsingWindowedSincBandFilter(const dComplex* X, int32_t start, int32_t end, double f,
                                                            double bandwidth, TQFilterFFTCache* cache, uint32_t& next,
                                                            uint32_t& used, float& peak);

// Gliding sine from (fStart, pStart) to (fEnd, pEnd) over one block.
double TQGetInterpolatedSubtractionPower(const float* samples, int32_t start, int32_t end, float fStart, float fEnd,
                                         float pStart, float pEnd, float amplitude, float offset, int32_t stride);
void TQInterpolateSubtractWaveBlock(float* samples, int32_t start, int32_t end, float fStart, float fEnd, float pStart,
                                    float pEnd, float amplitude, float offset);
void TQInterpolateSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float fStart,
                                       float fEnd, float pStart, float pEnd, float amplitude, float offset);

// Crossfaded partials over a run of `blocks` blocks; the fades reach half
// of the crossfade length (blocks' samples x weight) past either end.
void TQCrossmixSubtractWaveBlock(float* samples, int32_t start, int32_t end, float frequency, float phase,
                                 float amplitude, float offset, uint32_t blocks, const double* table, float weight);
void TQCrossmixSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float frequency,
                                    float phase, float amplitude, float offset, uint32_t blocks, const double* table,
                                    float weight);
void TQCrossmixInterpolateSubtractWaveBlock(float* samples, int32_t start, int32_t end, float fStart, float fEnd,
                                            float pStart, float pEnd, float amplitude, float offset, uint32_t blocks,
                                            const double* table, float weight);
void TQCrossmixInterpolateSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float fStart,
                                               float fEnd, float pStart, float pEnd, float amplitude, float offset,
                                               uint32_t blocks, const double* table, float weight);
void TQCrossmixAddWaveBlock(float* samples, int32_t start, int32_t end, float frequency, float phase, float amplitude,
                            uint32_t blocks, const double* table, float weight);

// out[i] = the stored amplitude of block i of a layer (unscaled).
void copyHarmonicAmpSVsTo(float* out, const HarmonicGroup* group, int harmonic, int layer, int track);
// Stores a new amplitude of harmonic h at track block B of a note starting
// at noteStart, and adds what it removed back into the residual wave.
void TQSetNewHarmonicBlockAmpAndAdjustSkeleton(uint32_t noteStart, HarmonicGroup* group, int harmonic, uint32_t block,
                                               float* residual, int unused, int layer, double newAmplitude,
                                               const double* table, float weight);

// The band-pass kernel set of the kernel-cache filter: nothing fills it
// yet, and without kernels the filter writes nothing and returns 0.
extern uint32_t g_TQKernelNFrequencies;
extern float* g_TQKernelFrequencies;
extern float* g_TQKernelFreqFroms;
extern float* g_TQKernelFreqTos;
extern dComplex** g_TQBandPassKernelFFTs;

// Filters a count-point spectrum through the chosen kernel of the set into
// count / 2 samples; returns count.
uint32_t TQFilterWaveWithKernelCache(const dComplex* spectrum, float* output, float f, uint32_t count, dComplex* work,
                                     dComplex* product, float& from, float& to, int direction);
// One amplitude shared by n blocks gliding from block to block; the
// residual power, or -1 when the samples are too quiet to fit.
double TQCheckInterpolatedAmpMultiplePhaseFit(const float* samples, const int32_t* starts, const float* frequencies,
                                              const float* nextFrequencies, const float* phases,
                                              const float* nextPhases, uint32_t n, double& amplitude, float offset,
                                              int32_t stride);
void TQCreateFilterBuffer(float frequency, float* output, const dComplex* spectrum, float* filtered, uint32_t length,
                          dComplex* work, dComplex* product, int32_t copyCount, float& from, float& to, int& increment,
                          int direction);

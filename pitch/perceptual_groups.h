// perceptual_groups.h - divides one magnitude spectrum of hi-res bins (one
// sample block, or the mean of a few) into perceptual groups: harmonic
// series, each a fundamental with up to 48 harmonics that are sets of bins,
// and drums, each with up to six membrane modes. The monophonic slice fill
// (pitch/mono_slice_fill.h) runs it first in a preliminary mode on averaged
// spectra, to learn which fundamentals are likely, then in the final mode on
// each block. The per-bin scores come from pitch/spectral_scores.h. Pure
// computation on the arrays given; no lock.
#pragma once

#include <cstdint>

constexpr uint32_t kTQMaxPerceptualGroups = 16;  // groups of one spectrum
constexpr uint32_t kTQMaxHarmonicPerceptualGroups = 14;
constexpr uint32_t kTQMaxWfreqListEntries = 128;  // bins listed per harmonic
constexpr uint32_t kTQWfreqHarmonics = 48;

// Group flags.
constexpr uint16_t kTQWfreqPercussive = 0x8000;
constexpr uint16_t kTQWfreqContained = 0x4000;  // lies mostly inside another group

// One perceptual group. Bin numbers are hi-res bins; the fundamental is an
// absolute bin (frequency / step).
struct HarmonicWfreqRanges {
  int32_t fundamentalBin;
  int32_t firstBin[kTQWfreqHarmonics];  // -1 when empty
  int32_t lastBin[kTQWfreqHarmonics];   // -2 when empty
  double amplitude[kTQWfreqHarmonics];  // sum of the harmonic's magnitudes; a mode's amplitude
  float position[kTQWfreqHarmonics];    // magnitude-weighted mean bin; a mode's peak bin
  uint16_t flags;
  int32_t list[kTQWfreqHarmonics][kTQMaxWfreqListEntries];  // -b: bin b shared
  uint32_t listCount[kTQWfreqHarmonics];
};

// Adds bin to harmonic h's list: false when the list is full, true when
// added or already there.
bool addWfreqToList(HarmonicWfreqRanges* group, int32_t h, int32_t bin);
// Drops the entries of list k outside harmonic k's range (signed compare).
void restrictWfreqListToRange(HarmonicWfreqRanges* ranges, int32_t k);
// Moves the entries of list k outside harmonic k's range to list m of target.
void transferWfreqListOutsideRange(HarmonicWfreqRanges* ranges, int32_t k, HarmonicWfreqRanges* target, int32_t m);

// The groups of one spectrum (0 .. 16). The per-fundamental arrays run over
// absolute bins up to nFund, the per-bin arrays over hi-res bins up to hi.
// In the preliminary mode (final false) fundamentalScores and
// percussiveScores are outputs; in the final mode they are the priors.
uint32_t locatePerceptualGroupsInSlice(const double* spectrum, const double* percussiveSpectrum,
                                       const uint8_t* unusedMap, double* fundamentalScores, double* candidateScores,
                                       double* peakPerFundamental, double* percussiveScores,
                                       double* percussiveCandidates, float* harmonicScore, float* percussiveScore,
                                       int8_t* harmonicNumber, uint8_t* coverage, int32_t* spacing,
                                       int32_t* fundamentalOfBin, float* drumFrequency, uint8_t* binFlags,
                                       HarmonicWfreqRanges* groups, uint32_t passCount, double noiseFloor, int32_t lo,
                                       int32_t hi, int32_t nFund, bool final);

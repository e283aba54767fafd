// spectral_scores.h - the scoring stage of the monophonic spectral path: for
// one magnitude spectrum of hi-res bins, which harmonic series each bin
// belongs to and how strongly (locateHarmonicSpectralScores), and which drum
// (a membrane with six modes) each bin belongs to and how strongly
// (locatePercussiveSpectralScores with retrieveDrumModesFitAt). The
// perceptual grouping (pitch/perceptual_groups.h) turns these per-bin
// answers into groups.
//
// Bins: a hi-res bin b indexes the spectrum rows; its absolute bin is
// b + baseOffset with baseOffset = (int)(base / step + 0.5), base and step
// being the current track's hi-res base frequency and step. Per-fundamental
// arrays are indexed by absolute bin. All operations are pure computations
// on the arrays given and take no lock.
#pragma once

#include <cstdint>

// Bin flags of the harmonic scoring.
constexpr uint8_t kTQBinHalfSeries = 0x1;  // the fundamental is half the stored spacing
constexpr uint8_t kTQBinPercussive = 0x2;  // the percussive score wins (perceptual grouping)

extern uint8_t g_TQPerceptualAlgorithmOptimisedForSpeed;  // 1, never changed

// The hi-res step and base of the current track (Hz) and the absolute bin
// of hi-res bin 0.
double TQHiresStep();
double TQHiresBase();
int32_t TQHiresBaseOffset();

// Scores every bin lo .. hi - 1 as a member of a harmonic series: score,
// fundamental (absolute spacing bin, -1 none), harmonic number (0 none) and
// flags. prior holds the fundamental scores of an earlier pass (read from
// pass 1 on); spacing holds two cells per absolute spacing (2 hi cells).
void locateHarmonicSpectralScores(const double* spectrum, const double* prior, float* harmonicScore,
                                  int8_t* harmonicNumber, int32_t* spacing, int32_t* fundamental, uint8_t* flags,
                                  int32_t lo, int32_t hi, int32_t nFund, int32_t pass, double threshold);

// Scores every bin lo .. hi - 1 as part of a drum between 32 and 250 Hz:
// score, mode coverage (bins the modes span) and drum frequency (Hz, -1
// none). Nothing is scored in the monophonic rip-cut mode.
void locatePercussiveSpectralScores(const double* spectrum, const double* percussiveScores, float* percussiveScore,
                                    uint8_t* coverage, float* drumFrequency, int32_t lo, int32_t hi,
                                    const float* harmonicScore, const int32_t* unusedFundamental, double plateauLevel);

// The six membrane modes of a drum at f (peak, first and last bin and
// amplitude of each; peak -1 and last -2 for a missing mode); the total of
// their amplitudes, 0 when no drum fits.
double retrieveDrumModesFitAt(const double* spectrum, float f, int32_t* peak, int32_t* first, int32_t* last,
                              double* amplitude, int32_t lo, int32_t hi, const double* percussiveScores,
                              double plateauLevel);

// The background level of a spectrum: a fixed quiet loudness.
double calcBackgroundLocalAmp(const double* spectrum, int32_t block, int32_t bin, int32_t lo, int32_t hi);

// Marks (bit 0x1) the blocks and bins of broad spreads that stay level over
// a few blocks and more than 7 bins; blocks without any below 250 Hz are
// cleared.
void LocateHeavyPercussiveAmplitudeSpreads(const double* magnitudes, uint8_t* marks, int32_t blocks, int32_t widest,
                                           int32_t lo, int32_t hi);

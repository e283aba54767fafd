// The spectral route to pitch candidates: on the hi-res magnitude spectrum
// of one block instead of the time-domain fits. Peak picking with harmonic
// tables finds the spectral peaks and explains each as a fundamental whose
// harmonics fall on other peaks; the ultra-hi-res candidate list resamples
// the spectrum to sub-bins, scores fundamental hypotheses by products of
// harmonic amplitudes and lists candidate fundamentals with their
// amplitudes. The extraction of a whole group from one list entry is
// pitch/hires_extraction.h. The search limits come afresh from
// initialiseHarmonicGroupSearchParameters (harmonics/slice_buffer.h); every
// absolute threshold scales with the background level of harmonics
// (g_TQBackgroundNoiseForHarmonicsAmp, harmonics/slice_noise.h). No
// state is kept between calls; nothing in the analysis calls these yet.
//
// A uwfreq is a frequency in units of stepPerHarmonic (an eighth of a hi-res
// bin).
#pragma once

#include <cstdint>

#include "pitch/probability_tables.h"

// The hi-res search limits of the current track, fetched afresh
// (initialiseHarmonicGroupSearchParameters, harmonics/slice_buffer.h).
struct TQHarmonicSearchLimits {
  double step = 0, stepPerHarmonic = 0, origin = 0;
  uint32_t harmonics = 0, topBlock = 0, stepCount = 0, minBlock = 0, maxBlock = 0;
  float lowest = 0, highest = 0;
  TQHarmonicSearchLimits();
};

// One candidate fundamental.
struct TQUwfreqList {
  uint32_t uwfreq;
  double amplitude;
  uint8_t flags;      // kTQUwfreqWeak
  uint8_t strongest;  // zero-based strongest harmonic
};
constexpr uint8_t kTQUwfreqWeak = 4;

// stepCount rows of 48 fractional bins of the harmonics of each candidate
// fundamental (-1 outside the search); the caller frees *table with free().
// False when there is nothing to allocate or memory runs out.
bool setupUltraHiresDataWfreqMultipleIndexTable(float** table);

// Picks up to max peaks from the spectrum (their regions are zeroed).
uint32_t createHarmonicPeaks(double* spectrum, TQHarmonicPeaks* peaks, uint32_t max);
// Keeps the peaks at least 1 / divisor of the loudest (and the background).
void removeWeakHarmonicPeaks(TQHarmonicPeaks* peaks, uint32_t& count, double divisor);
// The harmonics of f0 carried by the peaks (in rising frequency) from
// peak `start`: the number found without a gap from harmonic 1.
uint32_t createHarmonicTableFromPeakAmplitudes(uint32_t start, float f0, float tolerance, const TQHarmonicPeaks* peaks,
                                               uint32_t count, TQHarmonicPeakTable* table, uint32_t n);
// Explains each peak by its best fundamental, then orders the peaks by it.
void resolvePeakAmplitudes(TQHarmonicPeaks* peaks, uint32_t count, TQHarmonicPeakTable* table);

bool sortUwfreqListIntoUwfreqOrder(TQUwfreqList* list, uint32_t count);
bool sortUwfreqListIntoAmpOrder(TQUwfreqList* list, uint32_t count);

// The one candidate of a monophonic block: fundamental sums (stepCount) and
// the harmonic table (stepCount x 8) are outputs. 1 when written.
int createUltraHiresFilters_Monophonic(const double* spectrum, double* sums, double* table, TQUwfreqList* list,
                                       uint32_t unused);
// Candidates of a block on R sub-bins per bin (resampled and work arrays of
// R x bins doubles); the number kept.
uint32_t createUltraHiresFilters(const double* spectrum, double* resampled, double* work, TQUwfreqList* list,
                                 uint32_t maxEntries, uint32_t R);

// Shared with the group extraction: over the candidate sums F in [lo, hi),
// the window of candidates (within half steps) with the largest sum among
// those above windowFloor, its walk centroid rounded to a step (uc; with
// halfStep on the half-step grid), the range widened around both within
// [extendLo, extendHi) while the sums keep low, and that range's sums of
// F^4 and u F^4.
struct TQCandidateCentre {
  uint32_t b = 0, uc = 0;
  int64_t k0 = 0, k1 = -1;
  double power = 0, powered = 0;
};
TQCandidateCentre TQFindCandidateCentre(const double* F, uint32_t lo, uint32_t hi, uint32_t extendLo, uint32_t extendHi,
                                        uint32_t half, double windowFloor, bool halfStep, double stepPerHarmonic);

// fundamental_fit.h - what a block's loudest peak is. A fundamental worker
// (pitch/fundamental_workers.h) has found and fitted the loudest spectral
// peak of a block; TQGetBestFundamentalFit tries every reading of it as
// harmonic h of a fundamental f / h, fits the neighbouring harmonics of the
// promising readings on the worker's copy of the residual and keeps the
// reading that explains the most. TQGetPeakFreqContext, run by the
// dominant-harmonic search, takes that result and asks whether the peak
// rather belongs to a group already finished in this grid (a further
// partial set of a sounding note); otherwise it keeps or refits the
// worker's reading as a new note.
#pragma once

#include <cstdint>

#include "pitch/search_records.h"

// What both operations deliver: the result fields of a block status record.
struct TQFundamentalFit {
  float fundamental;  // Hz
  uint8_t type;       // kTQStringHarmonic or kTQStringDrum; 0 none
  float inharmonicity;
  int32_t groupId;        // existing group the peak belongs to, -1 a new note
  uint32_t peakHarmonic;  // the harmonic or mode number the peak is
  double powerUsed;       // what the whole reading explains
  double thisPowerUsed;   // what is attributed to this candidate
  float refinedPeakFrequency;
  double rawAmplitudes[kTQMaxPositions];
  double amplitudes[kTQMaxPositions];
  float phases[kTQMaxPositions];  // kTQNoValue when not measured
  double removedPowers[kTQMaxPositions];
};

// Empties a fit: fundamental 0, group -1, no type, tables and powers 0.
void TQClearFundamentalFit(TQFundamentalFit& fit);
// Copies the result fields of a status record into a fit and back.
void TQFundamentalFitFromBlockInfo(const TQLoudestFundamentalInBlockInfo& info, TQFundamentalFit& fit);
void TQFundamentalFitToBlockInfo(const TQFundamentalFit& fit, TQLoudestFundamentalInBlockInfo& info);

// The best reading of the peak at peakFrequency in sample-buffer block
// `block` (grid block blockInGrid). Readings are fitted on `samples` (the
// caller's own copy); `strings` are finished-off strings of groups already
// sounding, which supply harmonics they hold. worker, when given, is asked
// before every harmonic whether the block was cancelled. False only on
// cancellation; a peak no reading explains leaves powerUsed 0.
bool TQGetBestFundamentalFit(float* samples, int32_t block, uint32_t blockInGrid, float peakFrequency,
                             double peakAmplitude, double peakPower, float peakPhase, double unused,
                             TQFundamentalFit& out, float lowestFundamental, float highestFundamental,
                             uint32_t sampleCount, uint32_t steps, float baseSemitone, uint32_t stepsPerSemitone,
                             double minimumAudible, const TQGetLoudestFundamentalInBlockThreadInfo* worker,
                             const TQHarmonicString* strings, uint32_t stringCount);

// The search's reading of its candidate in `block`: waits for the worker's
// fit of the block, then checks it against the groups already finished
// (several notes sought) or refuses a peak attached to one (one note
// sought). availability and rawLevel are the grid's occupancy rows (steps
// per grid block), maxAmplitude the largest finished-off amplitude per
// grid block. Fits happen on scratch, refilled from residual as needed.
// True when out describes an acceptable candidate; false clears it.
bool TQGetPeakFreqContext(const float* residual, int32_t block, TQHarmonicString* strings, uint32_t stringCount,
                          float peakFrequency, double peakAmplitude, double peakPower, float peakPhase,
                          TQFundamentalFit& out, const uint8_t* availability, const float* rawLevel,
                          const double* maxAmplitude, double unusedRelativeThreshold, float* scratch, uint32_t halfGrid,
                          double minimumAudible, uint32_t steps, float lowestFundamental, float highestFundamental,
                          uint32_t sampleCount, float baseSemitone, uint32_t stepsPerSemitone);

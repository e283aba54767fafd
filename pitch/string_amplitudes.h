// string_amplitudes.h - the amplitude side of following harmonic strings:
// the amplitude of a partial fitted over every block its fit range touches,
// the table of a group's 48 partial amplitudes at one block and its
// correction so that no partial stands out implausibly from its neighbours,
// the quick amplitude probe of one frequency, and the test that a frequency
// sits on a local amplitude peak. Used by the string continuation, the
// collision handling, the dominant-harmonic search and the fundamental
// workers; each writes only the tables, strings and samples it is given.
#pragma once

#include <cstdint>

#include "pitch/search_records.h"

// Switch that passes amplitudes through the correction unchanged when one
// note is sought: never set.
extern bool g_TQSingleHarmonic;

// One amplitude shared by a partial over the blocks its fit range touches
// (positions[p] is block b; current, when given, is the partial's position
// for block b, measured with the window around the block). Subtracts the
// chosen sinusoid when asked. Returns the residual power.
double TQGetPreciseAmplitudeFromString(float* samples, int32_t b, const HarmonicPosition* positions, uint32_t n,
                                       uint32_t p, uint32_t measurement, double& amplitude,
                                       const HarmonicPosition* current, int32_t stride, bool subtract, bool adjusted);

// Corrects a 48-entry amplitude table in[] into out[]; the sum of the
// corrected partials (before the fundamental's correction), 0 when the table
// is rejected (out[] then untouched) or cleared.
double TQAdjustAmplitudesToFitSurroundings(const double* in, double* out, uint8_t type, float fundamental, bool soft,
                                           bool force);

// A group's amplitudes at one block, from its strings (of one sub-group when
// subGroup >= 0), corrected unless raw. indices[] receives the string of each
// harmonic (-1 none). With setFundamental every string of the group takes
// the amplitude-weighted fundamental at the block.
double TQCreateAdjustedAmplitudeTable(TQHarmonicString* strings, uint32_t count, int32_t group, int32_t block,
                                      double* out, int32_t* indices, bool soft, bool extend, bool raw,
                                      bool setFundamental, int32_t subGroup);

// Fits the partial at frequency in a block's run; removedPower receives the
// power per sample it explains. Subtracts it when asked. Returns the
// amplitude.
double TQStripAmplitudeAtFrequency(float* samples, int32_t block, float frequency, float& phase, double& removedPower,
                                   bool subtract, float sizeFrequency, bool sizeFlag, bool adjusted);

// True when neither f - f/divisions nor f + f/divisions fits louder than
// amplitude; false for amplitude 0.
bool TQFrequencyOnPeak(float* samples, int32_t block, int32_t unused, float frequency, double amplitude, float phase,
                       float divisions, int32_t unused2, int32_t unused3, int32_t unused4);

// Always true.
bool TQIsFrequencyStartBlock(const float* samples, int32_t block, float a, float b);

// Makes room in a descending list of at most 16 positions for an amplitude:
// the index of the cleared entry, or -1 when the list is full and nothing
// is lower.
int TQGetHarmonicPositionIndexForGroupAmp(double amplitude, HarmonicPosition* positions, uint32_t& count);

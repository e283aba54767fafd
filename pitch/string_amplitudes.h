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

// Which power an amplitude search minimises: the plain residual after the
// sinusoid, or the adjusted one that also charges the model's own power
// beyond what it removed (TQSinusoidSums::residual and ::adjusted).
enum class FitMeasure { Residual, Adjusted };

// How TQGetPreciseAmplitudeFromString fits: with subtract the chosen
// sinusoid comes out of the samples.
struct StringAmplitudeOptions {
  bool subtract = false;
  FitMeasure measure = FitMeasure::Residual;
};

// One amplitude shared by a partial over the blocks its fit range touches
// (positions[p] is block b; current, when given, is the partial's position
// for block b, measured with the window around the block). Returns the
// residual power.
double TQGetPreciseAmplitudeFromString(float* samples, int32_t b, const HarmonicPosition* positions, uint32_t n,
                                       uint32_t p, uint32_t measurement, double& amplitude,
                                       const HarmonicPosition* current, int32_t stride, StringAmplitudeOptions options);

// How an amplitude table is corrected: soft cuts a partial standing out to
// 1.4 x its neighbours, and not at all when the cut would be small, instead
// of to them; force corrects the table even when its first partial is not
// a plausible fundamental.
struct AmplitudeAdjustOptions {
  bool soft = false;
  bool force = false;
};

// Corrects a 48-entry amplitude table in[] into out[]; the sum of the
// corrected partials (before the fundamental's correction), 0 when the table
// is rejected (out[] then untouched) or cleared.
double TQAdjustAmplitudesToFitSurroundings(const double* in, double* out, uint8_t type, float fundamental,
                                           AmplitudeAdjustOptions options);

// How TQCreateAdjustedAmplitudeTable reads a group: soft as in
// AmplitudeAdjustOptions; extend lets a string that ends just before the
// block count, with the position just past its last block (the one being
// filled); raw leaves the amplitudes uncorrected; with setFundamental every
// string of the group takes the amplitude-weighted fundamental at the block.
struct AmplitudeTableOptions {
  bool soft = false;
  bool extend = false;
  bool raw = false;
  bool setFundamental = false;
};

// A group's amplitudes at one block, from its strings (of one sub-group when
// subGroup >= 0), corrected unless raw. indices[] receives the string of each
// harmonic (-1 none).
double TQCreateAdjustedAmplitudeTable(TQHarmonicString* strings, uint32_t count, int32_t group, int32_t block,
                                      double* out, int32_t* indices, AmplitudeTableOptions options, int32_t subGroup);

// Fits the partial at frequency in a block's run (sized for sizeFrequency
// when not 0); removedPower receives the power per sample it explains.
// Returns the amplitude.
double TQStripAmplitudeAtFrequency(const float* samples, int32_t block, float frequency, float& phase,
                                   double& removedPower, float sizeFrequency, FitMeasure measure);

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

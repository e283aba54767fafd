// Recognition parameters, frequency ranges and the loudness tables of the
// analysis. Before a track is analysed the frequency-table set-up
// (spectrum/frequency_grid.h) fixes the preferred sample-block duration, the
// semitone divisions and the analysed, displayed and editable frequency
// ranges through TQCalculateRecognitionParameters and TQSetupFrequencyRanges.
// At engine start-up the equal-loudness power and magnitude ratios and the
// fundamental booster are tabulated per whole hertz (20 .. 14,999 Hz); the
// polyphonic detection, purification and timbre code weight magnitudes
// through adjustMagnitudeForEquivalentLoudness.
#pragma once

#include <cstdint>

#include "song/note_blocks.h"

// Parameters (process-wide).
extern float gPreferredFFTSampleDuration;  // seconds per sample block wanted [0.03125]
extern float g_TQSemitoneDivisions;        // frequency-table bins per semitone [2.0]
extern float gMinimumFrequency;            // Hz, lowest analysed [0]
extern float gMaximumFrequency;            // Hz, highest analysed [0]
extern int32_t g_TQDisplay_MinFrequency;   // Hz [30]
extern int32_t g_TQDisplay_MaxFrequency;   // Hz [4434]
// Puts the parameters above back to the bracketed values the program starts
// with, as before any track's recognition set-up. Safe to call again.
void TQResetRecognitionParameters();
// The editor's frequency bounds g_TQEditor_MinFrequency and
// g_TQEditor_MaxFrequency are the song's (song/note_blocks.h); the
// recognition parameters set them.

// Tables indexed by whole hertz; entries 20 .. 14,999 are filled.
constexpr int kTQLoudnessTableSize = 15000;
constexpr int kTQLoudnessTableFirst = 20;
extern float equivalentLoudnessPowerRatioTable[kTQLoudnessTableSize];
extern float equivalentLoudnessRatioTable[kTQLoudnessTableSize];
extern double fundamentalHarmonicsBoosterTable[kTQLoudnessTableSize];
constexpr double fundamentalHarmonicsBoosterPowerMultiplier = 0.5;

// One row of the equal-loudness contours: the loudness level in phon that a
// 70 dB tone at freq is heard at is a + 70 b + 4900 c.
struct TQEquivalentLoudnessRow {
  uint16_t freq;  // Hz
  float a, b, c;
};
constexpr int kTQEquivalentLoudnessRows = 43;
extern const TQEquivalentLoudnessRow equivalentLoudnessParameters[kTQEquivalentLoudnessRows + 1];

// Writes the semitone divisions (1.0) and the preferred block duration: 1/64 s
// on a single-core machine capturing one simultaneous note, else 1/128 s.
// The minimum frequency and the three integers are not used.
void TQCalculateRecognitionParameters(float* minimumFrequency, float* semitoneDivisions, float* preferredDuration,
                                      int a = 0, int b = 0, int c = 0);
void TQSetupFrequencyRanges(bool driverMode);

void TQCalculateEquivalentLoudnessPowerRatios();
void TQCalculateFundamentalHarmonicsBoosters();

double adjustMagnitudeForEquivalentLoudness(double magnitude, float frequency);
double reverseAdjustMagnitudeForEquivalentLoudness(double magnitude, float frequency);
double adjustMagnitudeToBoostFundamentalHarmonics(double magnitude, float frequency);
double reverseAdjustMagnitudeToBoostFundamentalHarmonics(double magnitude, float frequency);

// The table index of a frequency: truncated and clamped to 20 .. 14,999.
int loudnessTableIndex(double frequency);

float minFrequencyFromPrefsValue(int v);
float pitchAccuracyFromPrefsValue(int v);
float timingAccuracyFromPrefsValue(int v);

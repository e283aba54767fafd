// Recognition parameters and loudness tables (see recognition.h).
#include "spectrum/recognition.h"

#include <cmath>

#include "runtime/start_values.h"
#include "runtime/threads/threads.h"
#include "spectrum/analysis_modes.h"

// Holds the process-wide analysis parameters, sets them for a run, and weights magnitudes by how
// loud a frequency sounds. The two table builders fill one entry per whole hertz from 20 up to
// 14,999. The four adjust functions then look up an entry through loudnessTableIndex, so the
// builders have to run first: until then the entries are zero and the reverse functions divide by
// zero. The preference mappings at the end are plain lookups that share no state with the rest.
float gPreferredFFTSampleDuration = 0.03125f;
float g_TQSemitoneDivisions = 2.0f;
float gMinimumFrequency = 0.0f;
float gMaximumFrequency = 0.0f;
int32_t g_TQDisplay_MinFrequency = 30;
int32_t g_TQDisplay_MaxFrequency = 4434;

namespace {
// The six variables above have constant initialisers, so they hold their literals before any
// constructor runs and can be passed here as start values. The editor bounds are not in the list,
// so a reset leaves them as TQSetupFrequencyRanges last set them.
const StartValues kStart(gPreferredFFTSampleDuration, g_TQSemitoneDivisions, gMinimumFrequency, gMaximumFrequency,
                         g_TQDisplay_MinFrequency, g_TQDisplay_MaxFrequency);
}  // namespace

void TQResetRecognitionParameters() { kStart.Restore(); }

float equivalentLoudnessPowerRatioTable[kTQLoudnessTableSize];
float equivalentLoudnessRatioTable[kTQLoudnessTableSize];
double fundamentalHarmonicsBoosterTable[kTQLoudnessTableSize];

const TQEquivalentLoudnessRow equivalentLoudnessParameters[kTQEquivalentLoudnessRows + 1] = {
    {20, -217.2f, 3.669f, -0.00927f},   {25, -167.2f, 3.145f, -0.00782f},
    {30, -135.7f, 2.801f, -0.00677f},   {35, -113.2f, 2.538f, -0.00589f},
    {40, -96.3f, 2.326f, -0.00514f},    {45, -83.2f, 2.155f, -0.00454f},
    {50, -73.0f, 2.021f, -0.00408f},    {55, -65.1f, 1.917f, -0.00371f},
    {60, -58.7f, 1.835f, -0.00343f},    {70, -49.1f, 1.722f, -0.00305f},
    {80, -42.5f, 1.652f, -0.00285f},    {90, -37.4f, 1.603f, -0.00275f},
    {100, -33.5f, 1.57f, -0.00268f},    {120, -27.0f, 1.512f, -0.0026f},
    {140, -22.7f, 1.473f, -0.00255f},   {160, -19.4f, 1.444f, -0.00249f},
    {180, -16.9f, 1.422f, -0.00245f},   {200, -14.7f, 1.404f, -0.00241f},
    {250, -10.8f, 1.362f, -0.0023f},    {300, -8.1f, 1.325f, -0.00218f},
    {350, -6.1f, 1.29f, -0.00204f},     {400, -4.7f, 1.259f, -0.00188f},
    {600, -1.8f, 1.155f, -0.00116f},    {800, -0.5f, 1.064f, -0.00048f},
    {1000, 0.0f, 1.0f, 0.0f},           {1500, 1.4f, 0.944f, 0.0006f},
    {2000, 3.3f, 0.924f, 0.001f},       {2500, 5.3f, 0.928f, 0.00118f},
    {3000, 6.9f, 0.937f, 0.0012f},      {3500, 7.9f, 0.946f, 0.00113f},
    {4000, 7.9f, 0.954f, 0.00098f},     {4500, 7.1f, 0.963f, 0.0008f},
    {5000, 5.3f, 0.973f, 0.00059f},     {6000, -0.5f, 1.011f, 0.00014f},
    {7000, -7.5f, 1.075f, -0.00035f},   {8000, -13.3f, 1.159f, -0.00089f},
    {9000, -16.5f, 1.242f, -0.00145f},  {10000, -16.8f, 1.314f, -0.00203f},
    {11000, -14.8f, 1.377f, -0.00269f}, {12000, -12.7f, 1.45f, -0.0035f},
    {13000, -13.9f, 1.566f, -0.00454f}, {14000, -22.7f, 1.777f, -0.00591f},
    {15000, -43.0f, 2.146f, -0.00772f}, {0, 0.0f, 0.0f, 0.0f},
};

void TQCalculateRecognitionParameters(float*, float* semitoneDivisions, float* preferredDuration, int, int, int) {
  // A monophonic run keeps whatever values the caller passed in; neither output is written.
  if (TQMonophonic) return;
  *semitoneDivisions = 1.0f;
  const bool slowMachine = g_NumberOfProcessorCores < 2 && g_TQMaxSimultaneousNotes == 1;
  *preferredDuration = slowMachine ? 0.015625f : 0.0078125f;
}

void TQSetupFrequencyRanges(bool driverMode) {
  if (!TQMonophonic) {
    gMinimumFrequency = 20.6f;
    // The lower ceiling needs the monophonic cut together with either quick rip or driver mode;
    // neither of those two lowers it alone. In a monophonic run both limits stay as they were,
    // while the display and editor bounds below are set regardless.
    gMaximumFrequency = (g_TQRipCutMonophonic && (g_TQQuickRip || driverMode)) ? 4310.0f : 24000.0f;
  }
  g_TQDisplay_MinFrequency = 20;
  g_TQDisplay_MaxFrequency = 4434;
  g_TQEditor_MinFrequency = 21;
  g_TQEditor_MaxFrequency = 4186;
}

void TQCalculateEquivalentLoudnessPowerRatios() {
  int r = 0;
  for (int f = kTQLoudnessTableFirst; f < kTQLoudnessTableSize; ++f) {
    while (r <= 40 && equivalentLoudnessParameters[r + 1].freq <= f) ++r;
    const TQEquivalentLoudnessRow& lo = equivalentLoudnessParameters[r];
    const TQEquivalentLoudnessRow& hi = equivalentLoudnessParameters[r + 1];
    const float below = static_cast<float>(hi.freq - f);
    const float above = static_cast<float>(f - lo.freq);
    const float span = static_cast<float>(hi.freq - lo.freq);
    const float a = (lo.a * below + hi.a * above) / span;
    const float b = (lo.b * below + hi.b * above) / span;
    const float c = (lo.c * below + hi.c * above) / span;
    const float level = a + 70.0f * b + 4900.0f * c;
    equivalentLoudnessPowerRatioTable[f] = static_cast<float>(std::pow(10.0, (level - 70.0) / 10.0));
    // Loudness doubles for each 10 phon above 40. At 1000 Hz the level is 70, which gives 2^3 = 8;
    // the factor 0.125 brings that back to 1, so 1000 Hz is the unit of both ratio tables.
    const float power = static_cast<float>(std::pow(2.0, (level - 40.0) / 10.0));
    equivalentLoudnessRatioTable[f] = std::sqrt(power * 0.125f);
  }
}

void TQCalculateFundamentalHarmonicsBoosters() {
  const double m = fundamentalHarmonicsBoosterPowerMultiplier;
  const double top = std::log10(15000.0);
  const double base = std::pow(10.0, m * top * top);
  for (int f = kTQLoudnessTableFirst; f < kTQLoudnessTableSize; ++f) {
    const double l = std::log10(static_cast<double>(f));
    double boost = base / std::pow(10.0, m * l * l);
    // The two factors combine to 2^(38 - f): 2 at 37 Hz, 4 at 36 Hz and 2^18 at 20 Hz.
    if (f <= 37) boost *= std::pow(2.0, 40 - f) * 0.25;
    fundamentalHarmonicsBoosterTable[f] = boost;
  }
}

int loudnessTableIndex(double frequency) {
  if (!(frequency >= kTQLoudnessTableFirst)) return kTQLoudnessTableFirst;  // NaN too
  // Clamping comes before the cast because converting a double that does not fit an int is
  // undefined.
  if (frequency >= kTQLoudnessTableSize - 1) return kTQLoudnessTableSize - 1;
  return static_cast<int>(frequency);
}

double adjustMagnitudeForEquivalentLoudness(double magnitude, float frequency) {
  return magnitude * equivalentLoudnessRatioTable[loudnessTableIndex(frequency)];
}

double reverseAdjustMagnitudeForEquivalentLoudness(double magnitude, float frequency) {
  // Undoes the forward adjustment when given the same frequency, since both then read the same
  // table entry.
  return magnitude / equivalentLoudnessRatioTable[loudnessTableIndex(frequency)];
}

double adjustMagnitudeToBoostFundamentalHarmonics(double magnitude, float frequency) {
  return magnitude * fundamentalHarmonicsBoosterTable[loudnessTableIndex(frequency)];
}

double reverseAdjustMagnitudeToBoostFundamentalHarmonics(double magnitude, float frequency) {
  return magnitude / fundamentalHarmonicsBoosterTable[loudnessTableIndex(frequency)];
}

float minFrequencyFromPrefsValue(int v) {
  static const float values[] = {30.9f, 43.7f, 61.8f, 87.4f, 123.6f};
  // The range test guards the array, and any other preference value yields 0. Neighbouring entries
  // lie about half an octave apart, so 30.9 reaches 123.6, two octaves up, in four steps.
  return v >= 0 && v < 5 ? values[v] : 0.0f;
}

float pitchAccuracyFromPrefsValue(int v) {
  static const float values[] = {1.0f, 2.0f, 4.0f};
  return v >= 0 && v < 3 ? values[v] : 0.0f;
}

float timingAccuracyFromPrefsValue(int v) {
  static const float values[] = {0.03125f, 0.015625f, 0.0078125f};
  return v >= 0 && v < 3 ? values[v] : 0.0f;
}

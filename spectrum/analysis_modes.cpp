// Definitions of the analysis's switches and running values (see
// analysis_modes.h).
#include "spectrum/analysis_modes.h"

#include "runtime/start_values.h"

// Holds the analysis's switches and levels as plain globals and can put them all back to their
// initial values. The filters read them at each call, so a change takes effect on the next one.
bool TQMonophonic = false;

int32_t g_TQMaxSimultaneousNotes = 1;
bool g_TQRipCutMonophonic = false;
// This ordinary definition takes precedence over the weak one in analysis_seams.cpp when both are
// linked.
bool g_TQQuickRip = false;
bool g_TQStraightToNotes = true;

bool g_TQRemoveLowAmplitudes = true;
bool g_TQRemoveBassNoise = true;
bool g_TQRemoveBackgroundHum_Alg1_5 = false;
bool g_TQRemoveExcessiveAttackNoise = true;
bool g_TQRemoveAttackInterference = false;
bool g_TQStripSurroundingAmplitudes = true;
bool g_TQRemoveAmplitudeBlips = true;
bool g_TQRemoveWeakNoteTrails = true;
bool g_TQRemoveNoteJoins = true;
bool g_TQTeaching = false;
bool g_TQIgnoreMainsHum = false;
bool g_TQAutoAdjustInputLevel = true;
bool g_TQUsePowerSpectrum = false;
bool g_TQHorizontalMerge = true;
bool g_TQVerticalMerge = false;

float g_TQIgnoreSpikesThreshold = 0.6666667f;
float g_TQAmplitudeChangeLimiter = 25.0f;
float g_TQAmplitudeBoost = 1.0f;
double g_TQbackgroundNoiseThresholdPerc = 0.015;
// g_TQTeaching picks between this and the next value. At 45 and a scale of 255 the cutoff level is
// 114.
float gFFTSecondaryCutoff_Reading = 45.0f;
float gFFTSecondaryCutoff_Teaching = 45.0f;
// removeLowAmplitudes applies this limit only when TQMonophonic is set.
float g_TQMaxNoiseFrequency = 200.0f;

double g_TQLastMaxAmp = 0.0;
double g_TQLastFlatMaxAmp = 0.0;
double g_TQLastMaxPower = 0.0;
uint8_t g_TQCutoffLevel = 0;

namespace {
// A new switch must be added to this list too, or TQResetAnalysisModes leaves it unchanged. The
// globals have constant initialisers, so they already hold their values when this object is
// constructed.
const StartValues kStart(TQMonophonic, g_TQMaxSimultaneousNotes, g_TQRipCutMonophonic, g_TQQuickRip,
                         g_TQStraightToNotes, g_TQRemoveLowAmplitudes, g_TQRemoveBassNoise,
                         g_TQRemoveBackgroundHum_Alg1_5, g_TQRemoveExcessiveAttackNoise, g_TQRemoveAttackInterference,
                         g_TQStripSurroundingAmplitudes, g_TQRemoveAmplitudeBlips, g_TQRemoveWeakNoteTrails,
                         g_TQRemoveNoteJoins, g_TQTeaching, g_TQIgnoreMainsHum, g_TQAutoAdjustInputLevel,
                         g_TQUsePowerSpectrum, g_TQHorizontalMerge, g_TQVerticalMerge, g_TQIgnoreSpikesThreshold,
                         g_TQAmplitudeChangeLimiter, g_TQAmplitudeBoost, g_TQbackgroundNoiseThresholdPerc,
                         gFFTSecondaryCutoff_Reading, gFFTSecondaryCutoff_Teaching, g_TQMaxNoiseFrequency,
                         g_TQLastMaxAmp, g_TQLastFlatMaxAmp, g_TQLastMaxPower, g_TQCutoffLevel);
}  // namespace

void TQResetAnalysisModes() { kStart.Restore(); }

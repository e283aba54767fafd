// Definitions of the analysis's switches and running values (see
// analysis_modes.h).
#include "spectrum/analysis_modes.h"

bool TQMonophonic = false;

int32_t g_TQMaxSimultaneousNotes = 1;
bool g_TQRipCutMonophonic = false;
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
float gFFTSecondaryCutoff_Reading = 45.0f;
float gFFTSecondaryCutoff_Teaching = 45.0f;
float g_TQMaxNoiseFrequency = 200.0f;

double g_TQLastMaxAmp = 0.0;
double g_TQLastFlatMaxAmp = 0.0;
double g_TQLastMaxPower = 0.0;
uint8_t g_TQCutoffLevel = 0;

void TQResetAnalysisModes() {
  TQMonophonic = false;
  g_TQMaxSimultaneousNotes = 1;
  g_TQRipCutMonophonic = false;
  g_TQQuickRip = false;
  g_TQStraightToNotes = true;
  g_TQRemoveLowAmplitudes = true;
  g_TQRemoveBassNoise = true;
  g_TQRemoveBackgroundHum_Alg1_5 = false;
  g_TQRemoveExcessiveAttackNoise = true;
  g_TQRemoveAttackInterference = false;
  g_TQStripSurroundingAmplitudes = true;
  g_TQRemoveAmplitudeBlips = true;
  g_TQRemoveWeakNoteTrails = true;
  g_TQRemoveNoteJoins = true;
  g_TQTeaching = false;
  g_TQIgnoreMainsHum = false;
  g_TQAutoAdjustInputLevel = true;
  g_TQUsePowerSpectrum = false;
  g_TQHorizontalMerge = true;
  g_TQVerticalMerge = false;
  g_TQIgnoreSpikesThreshold = 0.6666667f;
  g_TQAmplitudeChangeLimiter = 25.0f;
  g_TQAmplitudeBoost = 1.0f;
  g_TQbackgroundNoiseThresholdPerc = 0.015;
  gFFTSecondaryCutoff_Reading = 45.0f;
  gFFTSecondaryCutoff_Teaching = 45.0f;
  g_TQMaxNoiseFrequency = 200.0f;
  g_TQLastMaxAmp = 0.0;
  g_TQLastFlatMaxAmp = 0.0;
  g_TQLastMaxPower = 0.0;
  g_TQCutoffLevel = 0;
}

// Measures of the display spectrum that the monophonic passes share: per
// column a normalised total magnitude and the share of energy above the
// voice's lower harmonics (createAmplitudeHistogram, built on
// getHarmonicFrequency), the time of a column, and a straight-line fit.
#pragma once

#include <cstdint>

extern double* g_TotalMagnitude;     // per display column, 0 .. g_TotalAmpMaxValue
extern double* g_TopHarmonicsRatio;  // per display column
extern uint32_t g_TQnHistogramColumns;
extern double g_TotalAmpMaxValue;
extern float g_TQTotMagIgnoreSpikesThreshold;

float getHarmonicFrequency(uint32_t column, uint32_t peaks);
bool createAmplitudeHistogram();
float secsFromFFTBlock(uint32_t column);
double yequals(double slope, double x, double intercept);
void getAmplitudeGradientAndDeviation(const double* x, const double* y, uint32_t n, double& slope, double& intercept,
                                      double& deviation);

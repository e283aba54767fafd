// amp_phase_fit.h - fitting the phase and amplitude of one partial of known
// frequency to a run of samples, by interval-halving searches over the
// residual-power measures of pitch/sine_subtraction.h: two probes at lo + d
// and hi - d with d a quarter of the interval, keeping the half that holds
// the better probe. Phase is searched first with a fixed trial amplitude
// (the residual is least at the component's phase whatever amplitude is
// tried), then amplitude with the phase found. Nothing here keeps state;
// the string-following code and the purification fit call it from several
// threads on their own buffers.
#pragma once

#include <cstdint>

extern float g_TQAmpAccuracy;  // stop width of the multi-block amplitude fit (1.0)

// Full form. A phase of -999999 is searched (stored wrapped into [0, 2 pi));
// an amplitude > 0 is taken as given, otherwise searched (the offset then
// becomes 0). Returns the residual power of the last search, -1 when no
// search ran.
double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, int32_t centre, float f1, float f2,
                                   float& phase, double& amplitude, float& offset, int32_t stride, bool adjusted);
// Window form: one frequency, not adjusted.
double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency,
                                   float& phase, double& amplitude, float& offset, int32_t stride);
// Run form: centred on the run.
double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, float frequency, float& phase,
                                   double& amplitude, float& offset, int32_t stride);
// Glide form: from f1 to f2, centred on the run.
double TQCheckFrequencyAmpPhaseFit(const float* samples, int32_t start, int32_t end, float f1, float f2, float& phase,
                                   double& amplitude, float& offset, int32_t stride);

// One amplitude shared by count sample blocks, each with its own start,
// frequency and phase. The summed residual power, or -1 (amplitude 0) when
// the samples are too quiet to fit.
double TQCheckAmpMultiplePhaseFit(const float* samples, const int32_t* blockStarts, const float* phases,
                                  const float* frequencies, uint32_t count, double& amplitude, float offset,
                                  int32_t stride);

// A phase near a guess, searched within a half-width that grows with the
// frequency above 220 Hz; -1000 when the edge check is on and the search only
// ever moved one way. Not wrapped.
float TQGetPrecisePhase(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency, float margin,
                        float guess, int32_t stride, bool checkEdges);

// Lowers amplitude wherever subtracting it would leave an error above 1.1 x
// base.
void TQCorrectMaxTestAmp(float& amplitude, float base, const float* samples, int32_t start, int32_t end,
                         float frequency, float phase, float offset, int32_t stride);
void TQCorrectMaxTestAmp(float& amplitude, float base, const float* samples, int32_t start, int32_t end, float f1,
                         float f2, float phase, float offset, int32_t stride);

// sine_subtraction.h - the time-domain toolkit of the polyphonic detection: a
// partial is modelled as amplitude x sin(phase) + offset over a run of
// samples [start, end); these operations measure the power left after taking
// such a sinusoid out (plain, adjusted, Hann-windowed and gliding forms) and
// take accepted sinusoids out of the working samples.
//
// Samples are floats in 16-bit units. Sines come from the song's 65536-entry
// table (song/engine.h, built at engine start), indexed by the phase wrapped
// into [0, 2 pi). The measures take a stride s: they visit every s-th sample
// and multiply the sum by s. The three windowed operations keep a Hann window
// of half a grid of samples each; a call with null samples rebuilds it (the
// grid driver does so once per grid, before any worker runs). The amplitude
// and phase searches that drive these measures are pitch/amp_phase_fit.h.
#pragma once

#include <cstdint>

#include "song/sample_blocks.h"  // dComplex

// stride x sum of x^2.
double TQGetWavePower(const float* samples, int32_t start, int32_t end, int32_t stride);
// Residual power after a fixed-frequency sinusoid (the float before the
// stride is not used).
double TQGetSubtractionPower(const float* samples, int32_t start, int32_t end, float frequency, float phase,
                             float amplitude, float unused, int32_t stride);
// Residual power after a sinusoid gliding from f1 to f2 with an offset.
double TQGetSubtractionPower(const float* samples, int32_t start, int32_t end, float f1, float f2, float phase,
                             float amplitude, float offset, int32_t stride);
// Residual power plus half of the amount by which the model's own power
// exceeds what it removed: a model too loud for the signal costs more.
double TQGetAdjustedSubtractionPower(const float* samples, int32_t start, int32_t end, float frequency, float phase,
                                     float amplitude, float unused, int32_t stride);
// Windowed forms around the centre sample; null samples rebuild the window.
double TQGetSubtractionPowerCurved(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency,
                                   float phase, float amplitude, float unused, int32_t stride);
double TQGetAdjustedSubtractionPowerCurved(const float* samples, int32_t start, int32_t end, int32_t centre,
                                           float frequency, float phase, float amplitude, float unused, int32_t stride);

// The sums every residual measure of one sinusoid over a run is made of:
// over the visited samples x (every stride-th, weighted by the Hann window
// in the curved form), x^2, x s, x c, s^2, c^2 and s c, where s and c are
// the table sine and cosine of the sinusoid's phase at the sample. A search
// then tries any amplitude at that phase exactly, and other phases (phi
// added to every sample's phase) to the table's resolution, without
// visiting the samples again.
struct TQSinusoidSums {
  double xx = 0.0, xs = 0.0, xc = 0.0, ss = 0.0, cc = 0.0, sc = 0.0;
  int32_t stride = 1;
  // stride x the residual power after amplitude a at phase offset phi.
  double residual(double a, double phi = 0.0) const;
  // The adjusted form: residual plus half of what the model's own power
  // exceeds what it removed.
  double adjusted(double a, double phi = 0.0) const;
  TQSinusoidSums& operator+=(const TQSinusoidSums& other);
};
// The sums of TQGetSubtractionPower's run (phase at start).
TQSinusoidSums TQSinusoidSumsOf(const float* samples, int32_t start, int32_t end, float frequency, float phase,
                                int32_t stride);
// The sums of TQGetSubtractionPowerCurved's windowed run (phase at the first
// sample the window covers).
TQSinusoidSums TQSinusoidSumsCurved(const float* samples, int32_t start, int32_t end, int32_t centre, float frequency,
                                    float phase, int32_t stride);

// Subtractions (every sample of [start, end)).
void TQSubtractWaveBlock(float* samples, int32_t start, int32_t end, float frequency, float phase, float amplitude,
                         float offset);
void TQSubtractWaveBlock(float* samples, int32_t start, int32_t end, float f1, float f2, float phase, float amplitude,
                         float offset);
void TQSubtractWaveBlockCurved(float* samples, int32_t start, int32_t end, int32_t centre, float frequency, float phase,
                               float amplitude, float offset);
void TQSubtractWaveBlockDbl(float* first, float* second, int32_t start, int32_t end, float frequency, float phase,
                            float amplitude, float offset);

// Octave buffer of a frequency: the first i < n - 1 whose edge (rate >> (b +
// 1 + i)) the frequency reaches, else n - 1.
int TQStartBufferForFrequency(uint32_t n, float frequency, uint32_t firstShift);

// Hann-windowed magnitude spectrum of a power-of-two run: out[j] = |bin j + 1|
// for j < n / 2.
void TQUpdateSpectrumForDominantFiltering(float* out, const float* samples, int32_t start, int32_t end, dComplex* work,
                                          dComplex* result, double* window);
// Transform of a run zero-padded to the next power of two >= 2n (at most
// 4096 points), widened by n / 6 on both sides where the track allows.
void TQCreateSampleFFTForConvolution(dComplex* result, const float* samples, int32_t start, int32_t end);

// Copies count samples (no averaging is applied).
void TQAverageFilterWave(const float* source, float* destination, int32_t count, int32_t unused);
// Returns start.
int TQFirstSampleWithFrequency(const float* samples, int32_t start, int32_t end, float a, float b, float c, float d,
                               int32_t e);
// Does nothing.
void TQWriteSampleBufferToWav(const float* samples, int32_t start, int32_t end);

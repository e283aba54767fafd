// The audio side's vector layer: allocation of double, float and complex
// vectors, Hann windows, complex-by-real scaling, magnitudes, and complex
// FFTs. Every FFT of the program goes through VCDp_FFT or VCFl_FFT, which run
// on the platform's FFT stand-in (platform/fft.h) with this program's own
// convention:
//   forward  out[k] = conj(DFT(in)[k])            (the positive-exponent transform
//                                                  for real input)
//   inverse  out[k] = conj(DFT(in)[k]) / n, k >= 1; out[0] = DFT(in)[0] / n
// with DFT(x)[k] = sum x[m] e^(-2 pi i k m / n). A forward transform followed
// by an inverse returns the input (element 0 conjugated). n is a power of two.
// The transforms are safe to run on any number of threads at once.
#pragma once

#include <cstdint>

#include "song/sample_blocks.h"  // dComplex

struct fComplex {
  float re;
  float im;
};

// Largest transform size seen so far, as a base-2 logarithm (double and
// single precision). Kept for callers that size work by it; the plans behind
// it are never replaced.
extern uint32_t g_setupSizeD;
extern uint32_t g_setupSize;

double* VD_vector(uint32_t n);
float* VF_vector(uint32_t n);
fComplex* VCF_vector(uint32_t n);
dComplex* VCD_vector(uint32_t n);
dComplex* VCD_vector0(uint32_t n);
void V_free(void* vector);

void VD_Hanning(double* out, uint32_t n);
void VF_Hanning(float* out, uint32_t n);
void VCD_mulReV(dComplex* out, const dComplex* in, const double* factors, uint32_t n);
void VCF_mulReV(fComplex* out, const fComplex* in, const float* factors, uint32_t n);
void VF_sqrt(float* out, const float* in, uint32_t n);
void VF_CtoAbs(float* out, const fComplex* in, uint32_t n);
double cd_abs(dComplex z);
double cd_arg(dComplex z);

// direction > 0 forward, otherwise inverse. out may be in.
void VCDp_FFT(dComplex* out, const dComplex* in, uint32_t n, int direction);
void VCFl_FFT(fComplex* out, const fComplex* in, uint32_t n, int direction);

// Has no effect and answers not-a-number (its one caller ignores it).
float VFp_spectrum(float* out, uint32_t outSize, const float* in, uint32_t inSize, const float* window);

// Complex FFTs for the audio side, over FFTW in single and double precision.
//
// One plan is made per transform size and direction, the first time that size
// is asked for, under a lock; a plan is never replaced or destroyed while the
// process runs, so any number of threads may transform at once (FFTW's
// new-array execution is safe to run concurrently on one plan). The spectrum
// layer's vector calls (spectrum/vector_maths.h) put the program's own sign
// convention and scaling on top; this layer computes the plain transform:
//   forward  X[k] = sum x[m] e^(-2 pi i k m / n)
//   backward x[m] = sum X[k] e^(+2 pi i k m / n)   (not scaled)
// There is nothing to show, so the headless form is the same code.
#pragma once

#include <cstddef>

namespace fft {

// Interleaved complex values, layout-compatible with FFTW's.
struct Complex {
  float re;
  float im;
};
struct ComplexD {
  double re;
  double im;
};

// Transforms n points (any n >= 1; powers of two are fastest) from in to out.
// in and out may be the same array. forward picks the negative exponent.
// Returns false only when no plan can be made or no memory is left; out is
// then untouched.
bool Transform(const Complex* in, Complex* out, std::size_t n, bool forward);
// The same in double precision, with plans of its own.
bool Transform(const ComplexD* in, ComplexD* out, std::size_t n, bool forward);

// Number of plans made so far (one per size, direction and precision);
// plans are never replaced, so this only grows.
std::size_t PlanCount();

// Aligned buffers of n complex values for callers that transform often;
// FreeBuffer accepts null.
Complex* AllocBuffer(std::size_t n);
void FreeBuffer(Complex* buffer);

}  // namespace fft

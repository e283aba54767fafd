// inharmonicity.h - fits the stiff-string model of a harmonic series to
// measured harmonic frequencies: harmonic k of fundamental f sounds at
// k f (1 + B (k^2 - 1)). Used by the live fundamental fit with a known
// fundamental and by the monophonic spectral passes with the fundamental
// still to be found. Reentrant; reads only the current track's hi-res
// frequency step.
#pragma once

#include <cstdint>

// Returns B (0, or between step / (f x 504) and 1.5e-5 x f^0.459). frequencies
// [i] is harmonic i + 1 (0 when not found), weights[i] its weight (0 when not
// found). A fundamental of 0 asks for it to be fitted too; leave-one-out fits
// (from 4 usable harmonics on) drop an outlier when that lowers the error.
struct InharmonicityOptions {
  // Every entry of frequencies becomes the model frequency.
  bool rewriteFrequencies = false;
  // The fundamental and frequencies are in hi-res steps, not in Hz.
  bool fundamentalInHiresBins = false;
};
float calcInharmonicityCoefficient(float& fundamental, float* frequencies, const double* weights, uint32_t n,
                                   InharmonicityOptions options);

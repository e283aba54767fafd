// spectrum_calls_null.h - NullSpectrumCalls: the spectral analysis's calls as
// a program without the harmonic groups answers them: no group copy to
// free; for test programs. spectrum_calls_null.cpp installs one in every
// test program that links the spectral analysis; a test derives from it to
// change some answers.
#pragma once

#include "spectrum/spectrum_calls.h"

class NullSpectrumCalls : public ISpectrumCalls {
 public:
  void FreeHarmonicGroupCopy() override {}
};

// Installs the calls that Spectrum_InstallCalls(nullptr) puts back.
void Spectrum_InstallNullCalls(ISpectrumCalls* calls);

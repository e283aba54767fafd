// pitch_calls_null.h - NullPitchCalls: the polyphonic detection's calls as a
// program without instrument recognition answers them: no noise is measured
// and the noise row is silence, for test programs. pitch_calls_null.cpp
// installs one in every test program that links the pitch detection; a test
// derives from it to change some answers.
#pragma once

#include "pitch/pitch_calls.h"

class NullPitchCalls : public IPitchCalls {
 public:
  float BackgroundNoiseForHarmonicsAmp() override { return 0.0f; }
  void CalcNoiseAmps(const double* magnitudes, double* work, double* noiseRow, uint32_t first, uint32_t end,
                     uint32_t firstBin, uint32_t endBin, double floor, int32_t& row) override;
  void AddHarmonicNoiseFromHiresBuffer(HarmonicGroupsSlice*, const double*, double*, float*, double,
                                       const double*) override {}
};

// Installs the calls that Pitch_InstallCalls(nullptr) puts back.
void Pitch_InstallNullCalls(IPitchCalls* calls);

// pitch_calls.h - what the polyphonic detection asks of the layers above it.
//
// The pitch detection fills the harmonic group slices beneath the harmonic
// groups and instrument recognition, and cannot call them: the analysis
// driver (audio_io/analysis_driver.h) forms the groups of the slices the
// detection hands back. What it still asks is the noise of instrument
// recognition's noise analysis (instruments/noise_analysis.h), through an
// IPitchCalls that the top of the engine installs at start-up
// (TQInstallEngineCalls in song/engine.h, implemented in
// song/analysis_calls.cpp). Test programs answer with NullPitchCalls
// (pitch_calls_null.h).
#pragma once

#include <cstdint>

struct HarmonicGroupsSlice;

class IPitchCalls {
 public:
  virtual ~IPitchCalls() = default;

  // ---- Instrument recognition: noise ----
  // g_TQBackgroundNoiseForHarmonicsAmp: the background level of harmonics
  // that instrument recognition measures from each block's noise.
  virtual float BackgroundNoiseForHarmonicsAmp() = 0;
  // calcNoiseAmps: the noise row of one block from a look window of
  // blocks [first, end); in the rip-cut mode, the only one that calls it,
  // the row is silence (gridBlock.nHiresBins zeros).
  virtual void CalcNoiseAmps(const double* magnitudes, double* work, double* noiseRow, uint32_t first, uint32_t end,
                             uint32_t firstBin, uint32_t endBin, double floor, int32_t& row) = 0;
  // addHarmonicNoiseFromHiresBuffer: the residual noise of a block beside
  // its slices, per noise band, into its harmonic-noise slice.
  virtual void AddHarmonicNoiseFromHiresBuffer(HarmonicGroupsSlice* slices, const double* magnitudes, double* work,
                                               float* noiseSlice, double floor, const double* noiseRow) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void Pitch_InstallCalls(IPitchCalls* calls);
IPitchCalls& Pitch_Calls();

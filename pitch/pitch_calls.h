// pitch_calls.h - what the polyphonic detection asks of the layers above it.
//
// The pitch detection fills the harmonic group slices beneath the harmonic
// groups and instrument recognition, and cannot call them. The top of the
// engine installs an IPitchCalls here at start-up (TQInstallEngineCalls in
// song/engine.h, implemented in song/analysis_calls.cpp); the noise calls
// are answered by instrument recognition's noise analysis
// (instruments/noise_analysis.h). Test programs answer with NullPitchCalls
// (pitch_calls_null.h).
#pragma once

#include <cstdint>

struct HarmonicGroupsSlice;

class IPitchCalls {
 public:
  virtual ~IPitchCalls() = default;

  // ---- The harmonic groups (harmonics/group_creation.h) ----
  // createHarmonicGroups: turns the slices of absolute blocks [first, end)
  // into harmonic groups and notes; 0 when there was nothing to form.
  virtual int CreateHarmonicGroups(uint32_t first, uint32_t end, uint32_t safeLast) = 0;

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

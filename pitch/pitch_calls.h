// pitch_calls.h - what the polyphonic detection asks of the layers above it.
//
// The pitch detection fills the harmonic group slices beneath the harmonic
// groups and instrument recognition, and cannot call them. The top of the
// engine installs an IPitchCalls here at start-up (TQInstallEngineCalls in
// song/engine.h, implemented in song/analysis_calls.cpp); until one is
// installed every call answers "not available"; the noise calls are
// answered by instrument recognition's noise analysis
// (instruments/noise_analysis.h).
#pragma once

#include <cstdint>

struct HarmonicGroupsSlice;

class IPitchCalls {
 public:
  virtual ~IPitchCalls() = default;

  // ---- The harmonic groups (harmonics/group_creation.h) ----
  // createHarmonicGroups: turns the slices of absolute blocks [first, end)
  // into harmonic groups and notes; 0 while there is nothing to form them.
  virtual int CreateHarmonicGroups(uint32_t /*first*/, uint32_t /*end*/, uint32_t /*safeLast*/) { return 0; }

  // ---- Instrument recognition: noise ----
  // g_TQBackgroundNoiseForHarmonicsAmp: the background level of harmonics
  // that instrument recognition measures from each block's noise; 0
  // while it does not.
  virtual float BackgroundNoiseForHarmonicsAmp() { return 0.0f; }
  // calcNoiseAmps: the noise row of one block from a look window of
  // blocks [first, end); in the rip-cut mode, the only one that calls it,
  // the row is silence (gridBlock.nHiresBins zeros), also the answer
  // while nothing is installed.
  virtual void CalcNoiseAmps(const double* magnitudes, double* work, double* noiseRow, uint32_t first, uint32_t end,
                             uint32_t firstBin, uint32_t endBin, double floor, int32_t& row);
  // addHarmonicNoiseFromHiresBuffer: the residual noise of a block beside
  // its slices, per noise band, into its harmonic-noise slice; while
  // nothing is installed the noise slice is left as it is.
  virtual void AddHarmonicNoiseFromHiresBuffer(HarmonicGroupsSlice* /*slices*/, const double* /*magnitudes*/,
                                               double* /*work*/, float* /*noiseSlice*/, double /*floor*/,
                                               const double* /*noiseRow*/) {}
};

// Installs the calls; null puts back the "not available" answers.
void Pitch_InstallCalls(IPitchCalls* calls);
IPitchCalls& Pitch_Calls();

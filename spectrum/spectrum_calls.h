// spectrum_calls.h - what the spectral analysis asks of the layers above it.
//
// The spectrum sits beneath the harmonic groups and cannot call them. The
// top of the engine installs an ISpectrumCalls here at start-up
// (TQInstallEngineCalls in song/engine.h, implemented in
// song/analysis_calls.cpp; see runtime/installed_calls.h). The call starts
// no stage of the analysis: the driver above runs the stages and hands each
// its input. Test programs answer with NullSpectrumCalls
// (spectrum_calls_null.h).
#pragma once

class ISpectrumCalls {
 public:
  virtual ~ISpectrumCalls() = default;

  // ---- The harmonic groups (harmonics/group_copies.h) ----
  // freeHarmonicGroupCopy: frees the copy of an edited note's groups, which
  // goes with the copy of its frequency-table blocks
  // (freeFrequencyBlockCopy).
  virtual void FreeHarmonicGroupCopy() = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void Spectrum_InstallCalls(ISpectrumCalls* calls);
ISpectrumCalls& Spectrum_Calls();

// spectrum_calls.h - what the spectral analysis asks of the layers above it.
//
// The spectrum sits beneath the harmonic groups and the song's MIDI export,
// and cannot call them. The top of the engine installs an ISpectrumCalls
// here at start-up (TQInstallEngineCalls in song/engine.h, implemented in
// song/analysis_calls.cpp; see runtime/installed_calls.h). Neither call
// starts a stage of the analysis: the driver above runs those and hands
// each its input. Test programs answer with NullSpectrumCalls
// (spectrum_calls_null.h).
#pragma once

#include <cstdint>

struct NotesFound;

class ISpectrumCalls {
 public:
  virtual ~ISpectrumCalls() = default;

  // ---- The harmonic groups (harmonics/group_copies.h) ----
  // freeHarmonicGroupCopy: frees the copy of an edited note's groups, which
  // goes with the copy of its frequency-table blocks
  // (freeFrequencyBlockCopy).
  virtual void FreeHarmonicGroupCopy() = 0;

  // ---- The song's MIDI export ----
  // TQNoteMIDIVolume: a note's MIDI velocity (1 .. 127) of the current
  // track, by which the monophonic clean-up tells quiet notes.
  virtual uint8_t NoteMIDIVolume(const NotesFound* note) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void Spectrum_InstallCalls(ISpectrumCalls* calls);
ISpectrumCalls& Spectrum_Calls();

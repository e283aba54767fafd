// spectrum_calls_null.h - NullSpectrumCalls: the spectral analysis's calls as
// a program without the harmonic groups and the song's engine answers them:
// no group copy to free and every note's MIDI velocity 0; for test
// programs. spectrum_calls_null.cpp installs one in every test program that
// links the spectral analysis; a test derives from it to change some
// answers.
#pragma once

#include "spectrum/spectrum_calls.h"

class NullSpectrumCalls : public ISpectrumCalls {
 public:
  void FreeHarmonicGroupCopy() override {}
  uint8_t NoteMIDIVolume(const NotesFound*) override { return 0; }
};

// Installs the calls that Spectrum_InstallCalls(nullptr) puts back.
void Spectrum_InstallNullCalls(ISpectrumCalls* calls);

// spectrum_calls_null.h - NullSpectrumCalls: the spectral analysis's calls as
// a program without the wave loader and the song's engine answers them: no
// wave is loaded or analysed, no track named, no capture stopped, no wave
// file or frequency-table block known and every note's MIDI velocity 0; for
// test programs. spectrum_calls_null.cpp installs one in every test program
// that links the spectral analysis; a test derives from it to change some
// answers.
#pragma once

#include "spectrum/spectrum_calls.h"

class NullSpectrumCalls : public ISpectrumCalls {
 public:
  bool LoadWaveformFilePre(bool) override { return false; }
  int LoadWaveformFile(const char16_t*) override { return 0; }
  bool WaveLoadInProgress() override { return false; }
  void StopOpeningWaveImmediately() override {}
  char16_t* WaveFile() override { return nullptr; }
  uint32_t FirstFTBlockRead() override { return 0; }
  void TunewrightWave() override {}
  void SetTQInstrumentName(const uint16_t*, int, bool) override {}
  void FreeHarmonicGroupCopy() override {}
  bool StopCapturingWave() override { return false; }
  uint8_t NoteMIDIVolume(const NotesFound*) override { return 0; }
};

// Installs the calls that Spectrum_InstallCalls(nullptr) puts back.
void Spectrum_InstallNullCalls(ISpectrumCalls* calls);

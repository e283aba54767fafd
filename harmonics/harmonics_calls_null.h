// harmonics_calls_null.h - NullHarmonicsCalls: the harmonic groups' calls as
// a program without the song's engine, audio output and instrument
// recognition answers them: no phases recalculated, the frequency effects
// leave the frequency as it is, nothing is played, rendered or written and
// no instrument characteristics are measured; for test programs.
// harmonics_calls_null.cpp installs one in every test program that links
// the harmonic groups; a test derives from it to change some answers.
#pragma once

#include "harmonics/harmonics_calls.h"

class NullHarmonicsCalls : public IHarmonicsCalls {
 public:
  void RecalcNotePhases(HarmonicGroup*, const HarmonicGroup*, int32_t, const NotesFound*) override {}
  double FreqFuncAddVibrato(double, double, double f, double, double) override { return f; }
  double FreqFuncSlideUp(double, double, double f, double, double) override { return f; }
  double FreqFuncSlideDown(double, double, double f, double, double) override { return f; }
  bool GetWaveFormatFromIndex(int, tWAVEFORMATEX*) override { return false; }
  void StopWave() override {}
  bool PhaseVocoder_ExtractBlocks(int32_t, int32_t, HarmonicGroup*, SongRenderOptions) override { return false; }
  bool PlayWave(float, float, WavePlayOptions) override { return false; }
  bool PlayingWave(bool) override { return false; }
  bool UpdateWaveFile(const float*, uint32_t, uint32_t, uint32_t, bool) override { return false; }
  bool SameInstrumentTypeFromId(uint16_t, uint16_t) override { return false; }
  bool CalcRangeOfAmplitudesForInstrumentCharacteristics(const HarmonicGroup*, double*, double*) override {
    return false;
  }
  bool CalcMeanAndStdDeviationOfInstrumentCharacteristic(const HarmonicGroup*, int, double*, double*, double, double,
                                                         int) override {
    return false;
  }
};

// Installs the calls that Harmonics_InstallCalls(nullptr) puts back.
void Harmonics_InstallNullCalls(IHarmonicsCalls* calls);

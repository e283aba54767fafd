// A one-track song for the polyphonic detection's tests: 44.1 kHz, 256-sample
// blocks, 16 blocks per grid, two notes at once, on the engine's base
// fixture with the sine tables made, and a
// synthesiser of harmonic test tones.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "song/engine.h"
#include "song/engine_test_fixture.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

class PitchTest : public EngineTest {
 protected:
  static constexpr uint32_t kRate = 44100;
  static constexpr uint32_t kBlock = 256;
  static constexpr uint32_t kGrid = 16;

  void SetUp() override {
    EngineTest::SetUp();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.waveFormat.formatTag = 1;
    t.waveFormat.channels = 1;
    t.waveFormat.samplesPerSec = kRate;
    t.waveFormat.bitsPerSample = 16;
    t.sampleBlockSize = kBlock;
    t.sampleBlockDuration = static_cast<double>(kBlock) / kRate;
    t.hiresBinSpacing = 2.0f;
    savedGrid = gridBlock.nBlocksPerGrid;
    gridBlock.nBlocksPerGrid = kGrid;
    g_TQMaxSimultaneousNotes = 2;
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
  }

  void TearDown() override {
    gridBlock.nBlocksPerGrid = savedGrid;
    EngineTest::TearDown();
  }

  // The analysed frequency range for one test (the next test starts from
  // the start values again).
  static void setAnalysedRange(float lowest, float highest) {
    gMinimumFrequency = lowest;
    gMaximumFrequency = highest;
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }

  // n samples of amplitude x sin(2 pi f t + phase) + offset.
  static std::vector<float> sine(uint32_t n, double f, double amplitude, double phase = 0.0, double offset = 0.0) {
    std::vector<float> x(n);
    for (uint32_t i = 0; i < n; ++i)
      x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * f * i / kRate + phase) + offset);
    return x;
  }

 private:
  uint32_t savedGrid = 0;
};

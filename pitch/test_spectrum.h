// Settings of the spectral-search tests: a grid of 512 hi-res bins of 2 Hz
// from 0 Hz, an analysed range of 40 to 1000 Hz, a background level of 1 and
// the loudness tables; put back as they were when the object goes.
#pragma once

#include <cmath>
#include <vector>

#include "harmonics/slice_noise.h"
#include "song/song_model.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/recognition.h"

struct TestSpectrumSettings {
  static constexpr uint32_t kBins = 512;
  TestSpectrumSettings()
      : bins(gridBlock.nHiresBins),
        min(gMinimumFrequency),
        max(gMaximumFrequency),
        background(g_TQBackgroundNoiseForHarmonicsAmp) {
    gridBlock.nHiresBins = kBins;
    gMinimumFrequency = 40;
    gMaximumFrequency = 1000;
    g_TQBackgroundNoiseForHarmonicsAmp = 1.0f;
    TQCurrentTrack().hiresBinSpacing = 2.0f;
    TQCurrentTrack().ftBinSpacing = 0.0f;  // the hi-res base frequency
    TQCalculateEquivalentLoudnessPowerRatios();
  }
  ~TestSpectrumSettings() {
    gridBlock.nHiresBins = bins;
    gMinimumFrequency = min;
    gMaximumFrequency = max;
    g_TQBackgroundNoiseForHarmonicsAmp = background;
    g_TQRipCutMonophonic = false;
  }
  uint32_t bins;
  float min, max;
  float background;  // the background level of harmonics before
};

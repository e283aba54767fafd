// display_settings_null.h - StartWaveviewDisplaySettings: the wave view's
// display settings as it starts (one pixel per hi-res bin, fundamental
// lines, time 0 at the left border, the frequency rows under the top border
// and the full scroll extent, time zoom 4); for test programs.
// display_settings_null.cpp installs one in every test program that links
// the harmonic groups; a test derives from it to change some answers.
#pragma once

#include "harmonics/display_settings.h"

class StartWaveviewDisplaySettings : public IWaveviewDisplaySettings {
 public:
  float HiresFreqZoomFactor() override { return 1.0f; }
  uint8_t HarmonicGroupsToDraw() override { return 0; }
  int32_t TimeOrigin() override { return 4; }
  int32_t FrequencyBaseY() override { return 30 + 2480; }
  float WaveviewTimeZoom() override { return 4.0f; }
};

// Installs the settings that HarmonicsDisplay_InstallSettings(nullptr)
// puts back.
void HarmonicsDisplay_InstallStartSettings(IWaveviewDisplaySettings* settings);

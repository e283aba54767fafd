// display_settings.cpp - the installed wave-view settings of the harmonic
// group display (see display_settings.h).
#include "harmonics/display_settings.h"

namespace {
IWaveviewDisplaySettings g_startValues;
IWaveviewDisplaySettings* g_settings = &g_startValues;
}  // namespace

void HarmonicsDisplay_InstallSettings(IWaveviewDisplaySettings* settings) {
  g_settings = settings ? settings : &g_startValues;
}
IWaveviewDisplaySettings& HarmonicsDisplay_Settings() { return *g_settings; }

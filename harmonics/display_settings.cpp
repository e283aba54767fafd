// display_settings.cpp - the installed wave-view settings of the harmonic
// group display (see display_settings.h).
#include "harmonics/display_settings.h"

#include "harmonics/display_settings_null.h"
#include "runtime/installed_calls.h"

namespace {
constinit InstalledCalls<IWaveviewDisplaySettings> g_settings("IWaveviewDisplaySettings");
}  // namespace

void HarmonicsDisplay_InstallSettings(IWaveviewDisplaySettings* settings) { g_settings.Install(settings); }
void HarmonicsDisplay_InstallStartSettings(IWaveviewDisplaySettings* settings) { g_settings.InstallBase(settings); }
IWaveviewDisplaySettings& HarmonicsDisplay_Settings() { return g_settings.Get(); }

// display_settings_null.cpp - installs StartWaveviewDisplaySettings before
// main in the test programs that link the harmonic groups (see
// display_settings_null.h).
#include "harmonics/display_settings_null.h"

namespace {
StartWaveviewDisplaySettings g_start;
[[maybe_unused]] const bool g_installed = (HarmonicsDisplay_InstallStartSettings(&g_start), true);
}  // namespace

// display_colours.h - two colour scales of the wave view: the heat scale of
// an intensity level, which the harmonic-slice overlay
// (waveview/harmonic_overlays.h) sets pixels to, and the colour of the part
// of a note already played.
#pragma once

#include "runtime/graphics/colours.h"

constexpr int kTQIntensityLevels = 1280;  // levels 0 .. 1279; above is white

// Black through blue, cyan-green, yellow-red and yellow to white.
RGBColor IntensityColour(int level);
// (180, 180, 255) in every playback mode.
RGBColor playbackModeColour(int mode);

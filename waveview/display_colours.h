// display_colours.h - colours of the wave view: the heat scale of an
// intensity level, which the harmonic-slice overlay
// (waveview/harmonic_overlays.h) sets pixels to, the colour of the part of a
// note already played, and the instrument colours as they are drawn on the
// view's grounds.
#pragma once

#include <cstdint>

#include "runtime/graphics/colours.h"

constexpr int kTQIntensityLevels = 1280;  // levels 0 .. 1279; above is white

// Black through blue, cyan-green, yellow-red and yellow to white.
RGBColor IntensityColour(int level);
// (180, 180, 255) in every playback mode.
RGBColor playbackModeColour(int mode);

// The unset instrument's grey on a dark ground.
inline const RGBColor kTQUnsetInstrumentOnDarkGround = RGB(168, 168, 168);
// The colour of instrument id (colour as instrument recognition gives it)
// drawn on ground: as given, except the unset instrument's (id 0, or no
// instrument), whose dark grey would vanish on a dark ground; there it is
// a light grey. A switched-off unset instrument keeps its faded colour.
RGBColor TQInstrumentColourOnGround(RGBColor colour, uint32_t id, RGBColor ground);

// display_colours.cpp - the intensity heat scale and the playback colour of
// the wave view (see display_colours.h). Each quarter of 256 levels ramps
// one component: blue up, then green up with blue down, then red up with
// green down, then green back up, then blue up to white.
#include "waveview/display_colours.h"

#include <algorithm>

#include "instruments/instrument_states.h"
#include "instruments/instrument_table.h"

RGBColor IntensityColour(int v) {
  v = std::max(v, 0);
  if (v < 256) return RGB(0, 0, static_cast<unsigned>(std::min(255, 2 * v)));
  if (v < 512) return RGB(0, v - 256, 511 - v);
  if (v < 768) return RGB(v - 512, 767 - v, 0);
  if (v < 1024) return RGB(255, v - 768, 0);
  if (v < kTQIntensityLevels) return RGB(255, 255, v - 1024);
  return RGB(255, 255, 255);
}

RGBColor playbackModeColour(int) { return RGB(180, 180, 255); }

RGBColor TQInstrumentColourOnGround(RGBColor colour, uint32_t id, RGBColor ground) {
  constexpr unsigned kDarkGround = 128;  // 8-bit luminance below which a ground is dark
  const bool unset = id == 0 || id == kTQEmptyInstrumentId;
  if (!unset || TQInstrumentIdDisabled(id)) return colour;
  const unsigned luminance = (299 * GetR(ground) + 587 * GetG(ground) + 114 * GetB(ground)) / 1000;
  return luminance < kDarkGround ? kTQUnsetInstrumentOnDarkGround : colour;
}

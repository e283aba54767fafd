// display_colours.cpp - the intensity heat scale and the playback colour of
// the wave view (see display_colours.h). Each quarter of 256 levels ramps
// one component: blue up, then green up with blue down, then red up with
// green down, then green back up, then blue up to white.
#include "waveview/display_colours.h"

#include <algorithm>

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

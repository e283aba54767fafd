// Tests of the wave view's intensity heat scale at the ends and inside each
// of its five ramps, and of the playback colour.
#include "waveview/display_colours.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayColours, TheIntensityScaleRampsFromBlackToWhite) {
  const struct {
    int level;
    unsigned r, g, b;
  } cases[] = {
      {-5, 0, 0, 0},      {0, 0, 0, 0},         {100, 0, 0, 200},     {200, 0, 0, 255},
      {300, 0, 44, 211},  {600, 88, 167, 0},    {900, 255, 132, 0},   {1100, 255, 255, 76},
      {1279, 255, 255, 255}, {1280, 255, 255, 255}, {5000, 255, 255, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const RGBColor colour = IntensityColour(c.level);
    EXPECT_EQ(GetR(colour), c.r);
    EXPECT_EQ(GetG(colour), c.g);
    EXPECT_EQ(GetB(colour), c.b);
  }
}

TEST(DisplayColours, PlayedNotesAreLightBlue) {
  const RGBColor c = playbackModeColour(2);
  EXPECT_EQ(GetR(c), 180u);
  EXPECT_EQ(GetG(c), 180u);
  EXPECT_EQ(GetB(c), 255u);
}

}  // namespace

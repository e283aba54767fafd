// Tests of the wave view's intensity heat scale at the ends and inside each
// of its five ramps, of the playback colour, and of the instrument colours
// on the view's grounds.
#include "waveview/display_colours.h"

#include <gtest/gtest.h>

#include "instruments/instrument_states.h"
#include "instruments/instrument_table.h"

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

// Notes of no instrument are drawn in a light grey on the dark ground of an
// analysed recording, where their dark grey would not be seen; every other
// colour, and the grey on a light ground, stays as instrument recognition
// gives it.
TEST(DisplayColours, TheUnsetInstrumentIsLegibleOnADarkGround) {
  const RGBColor dark = RGB(0, 0, 32), light = RGB(255, 255, 255), faded = RGB(64, 64, 64);
  const RGBColor flute = RGB(255, 176, 176), scaledFaded = RGB(16, 16, 16);
  const struct {
    const char* what;
    RGBColor colour;
    uint32_t id;
    RGBColor ground;
    RGBColor drawn;
  } cases[] = {
      {"unset on the dark ground", faded, 0, dark, kTQUnsetInstrumentOnDarkGround},
      {"no instrument, faded by its score", scaledFaded, kTQEmptyInstrumentId, dark, kTQUnsetInstrumentOnDarkGround},
      {"unset on a black panel", faded, 0, RGB(0, 0, 0), kTQUnsetInstrumentOnDarkGround},
      {"unset on the light ground", faded, 0, light, faded},
      {"an instrument keeps its colour", flute, 9, dark, flute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RGBColor drawn = TQInstrumentColourOnGround(c.colour, c.id, c.ground);
    EXPECT_EQ(GetR(drawn), GetR(c.drawn));
    EXPECT_EQ(GetG(drawn), GetG(c.drawn));
    EXPECT_EQ(GetB(drawn), GetB(c.drawn));
  }
  // Switched off, the unset instrument stays faded: the panel shows it off.
  TQDisableInstrument(0);
  const RGBColor off = TQInstrumentColourOnGround(RGB(32, 32, 32), 0, dark);
  TQEnableInstrument(0);
  EXPECT_EQ(GetR(off), 32u);
}

}  // namespace

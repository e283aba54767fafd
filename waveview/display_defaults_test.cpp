// Tests of the wave view's start values: the palette's 8-bit channels and
// the borders derived from the general border.
#include "waveview/display_defaults.h"

#include <gtest/gtest.h>

namespace {

// Checks the start values as static initialisation leaves them, with no setup of its own, so the
// globals must still be untouched when the tests run. Colours are compared in their stored 16-bit
// form, where 255 becomes 255 x 257 = 65535.
TEST(WaveviewDefaults, PaletteChannelsAreSixteenBit) {
  EXPECT_EQ(g_TQColour_Performance_Background.red, 65535);
  EXPECT_EQ(g_TQColour_Status_Background.green, 0);
  EXPECT_EQ(g_TQColour_Performance_LightGuidelines.blue, 32896) << "128 x 257";
  EXPECT_EQ(g_TQColour_Wave_Foreground.green, 208 * 257);
  EXPECT_TRUE(g_TQColour_SeqNotation_TrackSelected.red == g_TQColour_Highlight.red &&
              g_TQColour_SeqNotation_TrackSelected.green == g_TQColour_Highlight.green &&
              g_TQColour_SeqNotation_TrackSelected.blue == g_TQColour_Highlight.blue);
}

TEST(WaveviewDefaults, BordersAndZoomLimits) {
  EXPECT_EQ(g_TQDisplay_TopBorder, 30);
  EXPECT_EQ(g_TQDisplay_BottomBorder, 28);
  EXPECT_EQ(g_TQDisplay_LeftBorder, 4);
  EXPECT_EQ(g_TQDisplay_RightBorder, 4);
  EXPECT_FLOAT_EQ(waveviewMinTimeZoomFactor, 40.0f / 23);
  // The time zoom is defined with the song's view state, so these two checks tie its start value
  // to the limits set here.
  EXPECT_LE(waveviewMinTimeZoomFactor, waveviewTimeZoom);
  EXPECT_LE(waveviewTimeZoom, waveviewMaxTimeZoomFactor);
}

}  // namespace

// Tests of the helpers over peaks and harmonic inventories.
#include "spectrum/peak_helpers.h"

#include <gtest/gtest.h>

#include "spectrum/test_track.h"

namespace {

class PeakHelpersTest : public AnalysisTest {};

TEST_F(PeakHelpersTest, InterpolationThroughAFewPoints) {
  const double xs[] = {0, 1, 2, 4}, ys[] = {1, 2, 5, 17};  // y = x^2 + 1
  double error = -1;
  EXPECT_NEAR(interpolateValue(xs, ys, 4, 1.5, &error), 3.25, 1e-12);
  EXPECT_NEAR(error, 0.0, 1e-12);                                     // the cubic term is 0
  EXPECT_NEAR(interpolateValue(xs, ys, 2, 0.5, &error), 1.5, 1e-12);  // a straight line
  EXPECT_DOUBLE_EQ(interpolateValue(xs, ys, 1, 3.0, &error), 1.0);
}

TEST_F(PeakHelpersTest, OffPitchPeaksGiveTheirEnergyToANeighbour) {
  EXPECT_TRUE(perfectPitch(440.0f, 440.0f));
  EXPECT_FALSE(perfectPitch(452.893f, 440.0f));  // a quarter tone sharp
  struct Case {
    const char* what;
    bool up;
    uint8_t below, off, above;  // amplitudes after
  } cases[] = {
      {"up: to 460 Hz", true, 100, 0, 255},
      {"down: to 440 Hz", false, 250, 0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeWindow(1);
    addPeak(0, 440.0f, 100);
    addPeak(0, 452.893f, 150);
    addPeak(0, 460.0f, 200);  // within half a semitone of the A and A#, rounds to A#
    if (c.up)
      shiftOffPitchesUp(0, true);
    else
      shiftOffPitchesDown(0, true);
    const LoudestFrequencies* lf = ftBlock(0);
    EXPECT_EQ(lf->entries[0].amplitude, c.below);
    EXPECT_EQ(lf->entries[1].amplitude, c.off);
    EXPECT_EQ(lf->entries[2].amplitude, c.above);
    EXPECT_EQ(lf->entries[c.up ? 2 : 0].origAmplitude, c.up ? c.above : c.below);
  }
  // Nothing within half a semitone: the peak keeps its energy.
  makeWindow(1);
  addPeak(0, 452.893f, 150);
  addPeak(0, 600.0f, 10);
  shiftOffPitchesUp(0, false);
  EXPECT_EQ(ftBlock(0)->entries[0].amplitude, 150);
}

TEST_F(PeakHelpersTest, HarmonicChangeCountsWhatWasGainedAndLost) {
  TQHarmonicInfo before{3, {220, 440, 660}, {100, 50, 50}};
  TQHarmonicInfo after{3, {221, 440, 880}, {100, 30, 70}};
  float relative = -1;
  // 440 lost 20, 660 lost 50, 880 gained 70: 140 of 400.
  EXPECT_FLOAT_EQ(harmonicChange(&before, &after, &relative), 140.0f / 400.0f);
  EXPECT_FLOAT_EQ(relative, 0.0f);
  EXPECT_FLOAT_EQ(harmonicChange(&before, &before, &relative), 0.0f);
  TQHarmonicInfo silent{0, {}, {}};
  EXPECT_FLOAT_EQ(harmonicChange(&silent, &silent, &relative), 0.0f);
  EXPECT_FLOAT_EQ(harmonicChange(&silent, &after, &relative), 1.0f);
}

}  // namespace

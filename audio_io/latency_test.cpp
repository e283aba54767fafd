// The MIDI driver's latency: rounding, its limits and the slider mapping.
#include "audio_io/latency.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of latencies through rounding, validation and the slider mapping, where validation
// both clamps to 1.8 to 5.0 s and rounds to tenths.
TEST(DriverLatency, RoundsToTenthsAndStaysWithinItsLimits) {
  struct Case {
    float seconds, rounded, validated;
  } cases[] = {
      {1.84f, 1.8f, 1.8f}, {1.85f, 1.9f, 1.9f}, {2.37f, 2.4f, 2.4f},
      {1.0f, 1.0f, 1.8f},  {9.0f, 9.0f, 5.0f},  {5.04f, 5.0f, 5.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(TQRoundLatency(c.seconds), c.rounded, 1e-6) << c.seconds;
    EXPECT_NEAR(TQValidateDriverLatency(c.seconds), c.validated, 1e-6) << c.seconds;
  }
}

// The range of 3.2 s is split into 128 steps, so 3.4 s gives (3.4 - 1.8) / 3.2 * 128 = 64.
// Position 127 gives 4.975 s, and a position beyond the slider, such as 500, gives the maximum.
TEST(DriverLatency, TheSliderSpansTheLimitsWithTheTopReachedByTheClamp) {
  struct Case {
    float seconds;
    int32_t position;
  } toSlider[] = {{1.8f, 0}, {1.0f, 0}, {3.4f, 64}, {4.99f, 127}, {5.0f, 127}, {7.0f, 127}};
  for (const Case& c : toSlider) EXPECT_EQ(TQDriverLatencyToSliderVal(c.seconds), c.position) << c.seconds;
  EXPECT_NEAR(TQSliderToDriverLatencyVal(0), 1.8f, 1e-6);
  EXPECT_NEAR(TQSliderToDriverLatencyVal(64), 3.4f, 1e-6);
  EXPECT_NEAR(TQSliderToDriverLatencyVal(127), 1.8f + 127 * 3.2f / 128, 1e-5);
  EXPECT_NEAR(TQSliderToDriverLatencyVal(500), 5.0f, 1e-6);
}

}  // namespace

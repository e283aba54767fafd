// The input-level meter: the level of a stretch of samples and the bars.
#include "audio_io/input_level.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Checks the level calculation on samples whose RMS is known beforehand, then the movement of the
// bars as levels are added. The first test calls the calculation directly, for 16-bit and then
// 8-bit samples. The second fills the shared bars and clears the shared time itself, so its result
// does not hang on what they held before.
TEST(InputLevel, LevelsRunLogarithmicallyFromAFloorToFullScale) {
  struct Case {
    const char* what;
    std::vector<int16_t> samples;
    uint32_t low, high;
  } cases[] = {
      {"silence", std::vector<int16_t>(64, 0), 0, 0},
      {"below a 32nd of full scale", std::vector<int16_t>(64, 700), 0, 0},
      {"a full-scale square wave is clamped", std::vector<int16_t>(64, 32767), 255, 255},
      {"just below the full-scale RMS", std::vector<int16_t>(64, 23166), 254, 254},
      {"a quarter of it: 12 dB down, 217 of 255", std::vector<int16_t>(64, 5792), 217, 217},
  };
  // 700 lies under the floor of about 724, and 23166 falls just short of 23166.269, so cutting off
  // the fraction gives 254.
  for (const Case& c : cases) {
    const uint32_t level = TQInputLevel(c.samples.data(), static_cast<uint32_t>(c.samples.size()), 16);
    EXPECT_GE(level, c.low) << c.what;
    EXPECT_LE(level, c.high) << c.what;
  }
  const std::vector<uint8_t> eight = {128, 128, 128, 128};
  EXPECT_EQ(TQInputLevel(eight.data(), 4, 8), 0u) << "8-bit silence is 128";
  // Around 128 these are -128 and 127, an RMS of about 127.5, which exceeds 89.789 and is clamped.
  const std::vector<uint8_t> loud = {0, 255, 0, 255};
  EXPECT_EQ(TQInputLevel(loud.data(), 4, 8), 255u);
  EXPECT_EQ(TQInputLevel(loud.data(), 0, 8), 0u);
}

TEST(InputLevel, TheNewestLevelEntersAsTheLastBar) {
  // Bars that hold their own index make a shift by one place visible: bar 0 then reads 1.
  for (uint32_t i = 0; i < g_TQnMeterBars; ++i) g_TQMeterBar[i] = i;
  g_TQLastTimeInputDisplayedOnMeter = 0;
  const std::vector<int16_t> quiet(32, 0);
  TQAddInputLevelToMeter(quiet.data(), 32, 16);
  EXPECT_EQ(g_TQMeterBar[0], 1u);
  EXPECT_EQ(g_TQMeterBar[g_TQnMeterBars - 2], g_TQnMeterBars - 1);
  EXPECT_EQ(g_TQMeterBar[g_TQnMeterBars - 1], 0u);
  EXPECT_EQ(g_TQLastTimeInputDisplayedOnMeter, 0) << "a quiet bar leaves the time";
  const std::vector<int16_t> loud(32, 30000);
  TQAddInputLevelToMeter(loud.data(), 32, 16);
  EXPECT_EQ(g_TQMeterBar[g_TQnMeterBars - 1], 255u);
  EXPECT_NE(g_TQLastTimeInputDisplayedOnMeter, 0) << "a loud bar marks the time";
}

}  // namespace

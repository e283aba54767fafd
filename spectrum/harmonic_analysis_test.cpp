// Tests of the harmonic analysis of a candidate pitch.
#include "spectrum/harmonic_analysis.h"

#include <gtest/gtest.h>

#include "spectrum/test_track.h"

namespace {

class HarmonicAnalysisTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    makeWindow(100, 0.01);
    harmonic = {};
    harmonic.frequency = harmonic.nominalFrequency = 440.0f;
    harmonic.amplitude = 100;
    harmonic.onset = (4u << 16) | (3u << 20);  // attack: a quarter of the note, at most 3 blocks
    harmonic.middleShare = 8;
    closeFreqDivisor = thirdSemitoneDivisor;
  }
  TQ_Harmonic harmonic;
};

TEST_F(HarmonicAnalysisTest, DurationAndAmplitudeOfAHarmonic) {
  struct Case {
    const char* what;
    uint32_t from, to;  // blocks holding the harmonic
    uint32_t hole;      // a block without it (0: none)
    float duration;
  } cases[] = {
      {"present throughout", 0, 50, 0, 0.5f},
      {"ends where it disappears for a block", 0, 50, 20, 0.2f},
      {"starts too late (after 0.075 s)", 10, 50, 0, 0.0f},
      {"two blocks are too few", 0, 2, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeWindow(100, 0.01);
    for (uint32_t b = c.from; b < c.to; ++b)
      if (b != c.hole || c.hole == 0) addPeak(b, 440.0f, 120);
    TQ_Delays delays;
    float duration = -1;
    TQ_Amplitude amp{};
    uint8_t flags;
    getHarmonicDurationAndAmplitude(0, 50, harmonic, &delays, &duration, &amp, &flags, {});
    EXPECT_NEAR(duration, c.duration, 1e-6);
    if (c.duration > 0)
      EXPECT_FLOAT_EQ(amp.middle, 120.0f);
    else
      EXPECT_EQ(amp.attack + amp.middle + amp.tail, 0.0f);
    EXPECT_EQ(delays.count, 1u);
  }
}

TEST_F(HarmonicAnalysisTest, FitScoreIsCappedAtWhatTheModelExpects) {
  for (uint32_t b = 0; b < 40; ++b) addPeak(b, 440.0f, 200);
  TQ_HarmonicDuration hd{0, 40};
  uint32_t used = 0, start = 0x40000000;
  float features = 0;
  harmonic.attackAmplitude = harmonic.middleAmplitude = harmonic.tailAmplitude = 0;
  EXPECT_FLOAT_EQ(harmonicFitScore(0, harmonic, hd, 0.4f, {1, 1, 1}, &used, &start, &features),
                  100.0f);  // nothing expected
  EXPECT_EQ(start, 0u);
  harmonic.attackAmplitude = harmonic.middleAmplitude = harmonic.tailAmplitude = 1;
  used = 0;
  const float louder = harmonicFitScore(0, harmonic, hd, 0.4f, {50, 50, 50}, &used, &start, &features);
  EXPECT_LE(louder, 100.0f);
  EXPECT_GT(used, 0u);
  const float quieter = harmonicFitScore(0, harmonic, hd, 0.4f, {400, 400, 400}, &used, &start, &features);
  EXPECT_NEAR(quieter, louder / 2, 1.0f);  // half of what is expected was there
  // A steady harmonic and a model that expects no tremolo or vibrato: the
  // features fit fully. A model that expects a fast, deep, regular tremolo
  // costs both scores.
  EXPECT_FLOAT_EQ(features, 100.0f);
  harmonic.modulation = 15 | (15 << 4) | (15 << 8);
  const float tremolo = harmonicFitScore(0, harmonic, hd, 0.4f, {400, 400, 400}, &used, &start, &features);
  EXPECT_FLOAT_EQ(features, 100.0f - 45 * 50 / 45);
  EXPECT_FLOAT_EQ(tremolo, quieter - 45 * 20 / 45);
}

TEST_F(HarmonicAnalysisTest, ScoresFromLengthAndAmplitude) {
  struct Case {
    float a, b, c, d, score;
  } cases[] = {{10, 2, 40, 4, 0.25f}, {1, 1, 1, 0, 1.0f}, {1, 0, 1, 1, 0.0f}, {40, 4, 10, 2, 1.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(calcScoreFromLengthAndAmplitude(c.a, c.b, c.c, c.d), c.score);
  EXPECT_FLOAT_EQ(amplitudeUniformity({1, 2, 3}), 8.0f / 6);
  EXPECT_EQ(chanceOfHearingHarmonic(0, 50, 440.0f), 0.0f);  // not there at all
  for (uint32_t b = 0; b < 50; ++b) addPeak(b, 440.0f, 100);
  EXPECT_EQ(chanceOfHearingHarmonic(0, 50, 440.0f), 1.0f);  // nothing below it
}

}  // namespace

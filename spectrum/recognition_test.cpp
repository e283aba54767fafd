// Tests of the recognition parameters, frequency ranges and loudness tables.
#include "spectrum/recognition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "spectrum/test_track.h"

namespace {

// Checks the tables, the index clamping, the parameter set-up and the preference mappings against
// worked values. The suite set-up fills the loudness and booster tables once, and the table tests
// then just read them. The parameter test instead writes process-wide settings before each call
// and compares the results.
class RecognitionTest : public AnalysisTest {
 protected:
  static void SetUpTestSuite() {
    TQCalculateEquivalentLoudnessPowerRatios();
    TQCalculateFundamentalHarmonicsBoosters();
  }
};

TEST_F(RecognitionTest, LoudnessTablesMatchTheContoursAtKnownFrequencies) {
  struct Case {
    const char* what;
    int hz;
    double power, powerTol, magnitude, magnitudeTol;
  } cases[] = {
      {"1000 Hz is the reference", 1000, 1.0, 0.0, 1.0, 0.0},
      {"20 Hz is very quiet", 20, 2.6e-8, 0.1e-8, 0.072, 0.001},
      // 1250 Hz mixes the 1000 and 1500 Hz rows: a 0.7, b 0.972, c 0.0003,
      // so L = 0.7 + 68.04 + 1.47 = 70.21 phon.
      {"1250 Hz interpolates the rows", 1250, std::pow(10.0, 0.021), 1e-5, std::sqrt(std::pow(2.0, 3.021) * 0.125),
       1e-5},
  };
  // The 1000 Hz case has zero tolerance, which works because its table row gives a level of
  // exactly 70 and both formulas then come out at exactly 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(equivalentLoudnessPowerRatioTable[c.hz], c.power, c.powerTol);
    EXPECT_NEAR(equivalentLoudnessRatioTable[c.hz], c.magnitude, c.magnitudeTol);
  }
}

TEST_F(RecognitionTest, BoosterFavoursLowFundamentals) {
  // The curve is scaled to reach 1 at 15000 Hz, one hertz past the last entry, so this entry is
  // slightly above 1.
  EXPECT_NEAR(fundamentalHarmonicsBoosterTable[14999], 1.0, 0.01);
  // The value follows from 10^(0.5 * (4.176^2 - 3^2)), with 4.176 the logarithm of 15000 and 3
  // that of 1000.
  EXPECT_NEAR(fundamentalHarmonicsBoosterTable[1000] / 16591.0, 1.0, 0.001);
  // The smooth curve gives about 7.47e7 at 20 Hz, and the low-frequency factor 2^18 = 262,144
  // raises it to about 19.6e12.
  EXPECT_NEAR(fundamentalHarmonicsBoosterTable[20] / 19.6e12, 1.0, 0.01);
  // The extra factor below 38 Hz doubles per hertz downwards.
  EXPECT_GT(fundamentalHarmonicsBoosterTable[37], fundamentalHarmonicsBoosterTable[38] * 0.5);
}

TEST_F(RecognitionTest, LoudnessAdjustmentClampsItsIndex) {
  struct Case {
    float f;
    int entry;
  } cases[] = {{5.0f, 20}, {20.9f, 20}, {30000.0f, 14999}, {1000.7f, 1000}, {NAN, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(loudnessTableIndex(c.f), c.entry);
    EXPECT_DOUBLE_EQ(adjustMagnitudeForEquivalentLoudness(2.0, c.f), 2.0 * equivalentLoudnessRatioTable[c.entry]);
    // Boosting and then reversing returns the input even for clamped frequencies, because both
    // calls pick the same entry.
    EXPECT_NEAR(
        reverseAdjustMagnitudeToBoostFundamentalHarmonics(adjustMagnitudeToBoostFundamentalHarmonics(3.0, c.f), c.f),
        3.0, 1e-9);
  }
}

TEST_F(RecognitionTest, RecognitionParametersAndRanges) {
  struct Case {
    const char* what;
    uint32_t cores;
    int32_t notes;
    float duration;
  } cases[] = {
      {"one core, one note", 1, 1, 0.015625f},
      {"one core, chords", 1, 3, 0.0078125f},
      {"two cores, one note", 2, 1, 0.0078125f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_NumberOfProcessorCores = c.cores;
    g_TQMaxSimultaneousNotes = c.notes;
    // The start values differ from the expected results, so an output that was not written would
    // show; minimum must keep its 7.
    float minimum = 7, divisions = 2, duration = 0;
    TQCalculateRecognitionParameters(&minimum, &divisions, &duration);
    EXPECT_EQ(duration, c.duration);
    EXPECT_EQ(divisions, 1.0f);
    EXPECT_EQ(minimum, 7.0f);
  }
  TQSetupFrequencyRanges(false);
  EXPECT_FLOAT_EQ(gMinimumFrequency, 20.6f);
  EXPECT_FLOAT_EQ(gMaximumFrequency, 24000.0f);
  EXPECT_EQ(g_TQDisplay_MinFrequency, 20);
  EXPECT_EQ(g_TQDisplay_MaxFrequency, 4434);
  EXPECT_EQ(g_TQEditor_MinFrequency, 21);
  EXPECT_EQ(g_TQEditor_MaxFrequency, 4186);
  g_TQRipCutMonophonic = true;
  // Driver mode is passed as true, so the cut applies whatever the quick-rip setting is.
  TQSetupFrequencyRanges(true);
  EXPECT_FLOAT_EQ(gMaximumFrequency, 4310.0f);
  g_TQRipCutMonophonic = false;
}

TEST_F(RecognitionTest, PreferenceValueMappings) {
  EXPECT_FLOAT_EQ(minFrequencyFromPrefsValue(0), 30.9f);
  EXPECT_FLOAT_EQ(minFrequencyFromPrefsValue(4), 123.6f);
  // Index 5 is the first one past the table and must give 0 rather than read beyond it.
  EXPECT_EQ(minFrequencyFromPrefsValue(5), 0.0f);
  EXPECT_EQ(pitchAccuracyFromPrefsValue(2), 4.0f);
  EXPECT_EQ(pitchAccuracyFromPrefsValue(-1), 0.0f);
  EXPECT_EQ(timingAccuracyFromPrefsValue(1), 0.015625f);
}

}  // namespace

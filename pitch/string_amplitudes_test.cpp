// Amplitude tables of groups and amplitude fits over strings.
#include "pitch/string_amplitudes.h"

#include "pitch/pitch_test_support.h"
#include "pitch/sine_subtraction.h"

namespace {

// Checks the amplitude code on small hand-made tables and on synthetic sine waves whose frequency,
// amplitude and phase are known. The table tests work with exact numbers, so a changed limit or
// rounding shows at once; the fits on sines allow a tolerance. The fixture's set-up runs before
// each test, the base class first. The order inside a test matters where samples or lists are
// reused, because a subtracting fit changes its buffer and each insertion shifts the list.
class StringAmplitudes : public PitchTest {
 protected:
  void SetUp() override {
    PitchTest::SetUp();
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    TQGetAdjustedSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    TQSubtractWaveBlockCurved(nullptr, 0, 0, 0, 0, 0, 0, 0);
  }
};

TEST_F(StringAmplitudes, CorrectionOfAmplitudeTables) {
  double in[48] = {}, out[48];
  // Index 4 is partial 5, and partials 4 and 6 are 0, so it is cut to 0. Forcing matters here: a
  // rejected table would also return 0 but leave out[] unfilled for the loop that follows.
  in[4] = 100.0;
  EXPECT_EQ(TQAdjustAmplitudesToFitSurroundings(in, out, kTQStringHarmonic, 80.0f, {.force = true}), 0.0)
      << "a lone fifth harmonic has no neighbours";
  for (double v : out) EXPECT_EQ(v, 0.0);

  double equal[48];
  std::fill(equal, equal + 48, 50.0);
  // 200 Hz is above the 100 Hz limit, so the comparison with the next odd partials is exercised
  // too.
  EXPECT_EQ(TQAdjustAmplitudesToFitSurroundings(equal, out, kTQStringHarmonic, 200.0f, {.force = true}), 48 * 50.0);
  for (double v : out) EXPECT_EQ(v, 50.0) << "equal amplitudes are unchanged";

  // A partial standing out from its neighbours is cut to them.
  double spike[48] = {40, 40, 400, 40, 40};
  // 90 Hz keeps the comparison to partials 2 and 4, both 40.
  TQAdjustAmplitudesToFitSurroundings(spike, out, kTQStringHarmonic, 90.0f, {.force = true});
  EXPECT_EQ(out[2], 40.0);
  // Soft: cut to 1.4 x the neighbours unless the cut is small.
  TQAdjustAmplitudesToFitSurroundings(spike, out, kTQStringHarmonic, 90.0f, {.soft = true, .force = true});
  EXPECT_EQ(out[2], 56.0) << "a cut of 344 is not below 0.7 x 400";
  double bump[48] = {40, 40, 60, 40, 40};
  TQAdjustAmplitudesToFitSurroundings(bump, out, kTQStringHarmonic, 90.0f, {.soft = true, .force = true});
  EXPECT_EQ(out[2], 60.0) << "a cut of 4 is below 0.7 x 60: kept";
  // The fundamental is bounded by three times the loudest other partial.
  double loudFundamental[48] = {1000, 100, 100};
  TQAdjustAmplitudesToFitSurroundings(loudFundamental, out, kTQStringHarmonic, 90.0f, {.force = true});
  EXPECT_EQ(out[0], 330.0) << "max(0.33 x 1000, min(1000, 300))";

  double drum[48] = {100.0};
  EXPECT_EQ(TQAdjustAmplitudesToFitSurroundings(drum, out, kTQStringDrum, 100.0f, {.force = true}), 0.0);
  EXPECT_EQ(out[0], 0.0) << "one drum mode is cleared";
  double drums[48] = {100.0, 80.0, 90.0};
  // The third mode is held to the second: 100 + 80 + 80 = 260.
  EXPECT_EQ(TQAdjustAmplitudesToFitSurroundings(drums, out, kTQStringDrum, 100.0f, {.force = true}), 260.0);

  // A quiet low fundamental is rejected unless forced; out[] untouched.
  double quiet[48] = {1.0, 1.0};
  // The 7s tell an untouched table from a cleared one.
  std::fill(out, out + 48, 7.0);
  EXPECT_EQ(TQAdjustAmplitudesToFitSurroundings(quiet, out, kTQStringHarmonic, 60.0f, {}), 0.0);
  EXPECT_EQ(out[0], 7.0);
}

TEST_F(StringAmplitudes, GroupTableAtABlock) {
  HarmonicPosition p1[4] = {}, p2[4] = {}, p3[4] = {};
  for (int k = 0; k < 4; ++k) {
    // Amplitudes rise by one per position, so a sum shows which position was read. There are four
    // entries although the strings count three or fewer; the extended read below needs the spare
    // one.
    p1[k].amplitude = 100.0 + k;
    p1[k].frequency = 200.0f;
    p2[k].amplitude = 50.0;
    p2[k].frequency = 402.0f;
    p3[k].amplitude = 10.0;
    p3[k].frequency = 600.0f;
  }
  TQHarmonicString strings[3] = {};
  // The first two strings hold blocks 5 to 7; the third, in sub-group 1, holds blocks 6 and 7.
  strings[0] = {p1, 3, 5, 5, 0, 0, 0, 1, 9, 0, 1, 200.0f, 0.0f, kTQStringHarmonic, 0, 0, 0};
  strings[1] = {p2, 3, 5, 5, 0, 0, 0, 2, 9, 0, 2, 200.0f, 0.0f, kTQStringHarmonic, 0, 0, 0};
  strings[2] = {p3, 2, 6, 6, 0, 0, 0, 3, 9, 1, 3, 200.0f, 0.0f, kTQStringHarmonic, 0, 0, 0};
  double out[48];
  int32_t idx[48];

  EXPECT_EQ(TQCreateAdjustedAmplitudeTable(strings, 3, -1, 5, out, idx, {.raw = true}, -1), 0.0);
  for (int j = 0; j < 48; ++j) {
    EXPECT_EQ(out[j], 0.0);
    EXPECT_EQ(idx[j], -1);
  }

  // Block 6 is position 1 of the first two strings and position 0 of the third.
  EXPECT_EQ(TQCreateAdjustedAmplitudeTable(strings, 3, 9, 6, out, idx, {.raw = true}, -1), 101 + 50 + 10);
  EXPECT_EQ(out[0], 101.0);
  EXPECT_EQ(idx[0], 0);
  EXPECT_EQ(idx[2], 2);
  EXPECT_EQ(TQCreateAdjustedAmplitudeTable(strings, 3, 9, 6, out, idx, {.raw = true}, 0), 151.0) << "main series only";
  EXPECT_EQ(idx[2], -1);
  EXPECT_EQ(TQCreateAdjustedAmplitudeTable(strings, 3, 9, 8, out, idx, {.raw = true}, 0), 0.0)
      << "past the strings' last block";
  // Block 8 reads the fourth entry, 103, which the string does not count yet.
  EXPECT_EQ(TQCreateAdjustedAmplitudeTable(strings, 3, 9, 8, out, idx, {.extend = true, .raw = true}, 0), 103 + 50.0)
      << "extended to the position being filled";

  // At block 5 the third string has not begun and adds no weight, yet it receives the new
  // fundamental like the others.
  TQCreateAdjustedAmplitudeTable(strings, 3, 9, 5, out, idx, {.raw = true, .setFundamental = true}, -1);
  // Weighted mean of 200 (harmonic 1) and 201 (402 / 2): (100 x 200 + 50 x 201) / 150.
  for (const auto& s : strings) EXPECT_NEAR(s.fundamental, 200.333f, 0.01f);
}

TEST_F(StringAmplitudes, PreciseAmplitudeOverAStringsBlocks) {
  // A 441 Hz partial of amplitude 900 over three blocks, each position with
  // the phase at its block's start.
  auto x = sine(6 * kBlock, 441.0, 900.0, 0.3);
  HarmonicPosition pos[3] = {};
  for (int k = 0; k < 3; ++k) {
    pos[k].frequency = 441.0f;
    pos[k].offset = 0.0f;
    pos[k].phase = static_cast<float>(std::fmod(0.3 + 2.0 * M_PI * 441.0 * (k + 1) * kBlock / kRate, 2.0 * M_PI));
    pos[k].fitStart = (k + 1) * kBlock;
    pos[k].fitEnd = (k + 2) * kBlock;
  }
  // The last position's fit range is widened to blocks 1 to 3, which brings all three positions
  // into one fit. With b = 3 and p = 2, positions[0] is block 1.
  pos[2].fitStart = 1 * kBlock;
  pos[2].fitEnd = 4 * kBlock;
  double amplitude = 0.0;
  // Taken before the fit, which changes x.
  const double before = TQGetWavePower(x.data(), kBlock, 4 * kBlock, 1);
  TQGetPreciseAmplitudeFromString(x.data(), 3, pos, 3, 2, 0, amplitude, nullptr, 1, {.subtract = true});
  EXPECT_NEAR(amplitude, 900.0, 8.0);
  EXPECT_LT(TQGetWavePower(x.data(), kBlock, 4 * kBlock, 1), before * 1e-3) << "subtracted over all three blocks";
  EXPECT_EQ(x[0], sine(1, 441.0, 900.0, 0.3)[0]) << "outside the fit range nothing changes";
}

TEST_F(StringAmplitudes, StripAndPeakProbes) {
  auto x = sine(12 * kBlock, 882.0, 600.0, 1.0);  // the run is 2048 samples from block 1
  float phase = -999999.0f;
  double removed = 0.0;
  const double a = TQStripAmplitudeAtFrequency(x.data(), 1, 882.0f, phase, removed, 0.0f, FitMeasure::Residual);
  const double expectedPhase = std::fmod(1.0 + 2.0 * M_PI * 882.0 * kBlock / kRate, 2.0 * M_PI);
  EXPECT_NEAR(phase, expectedPhase, 0.1);
  EXPECT_NEAR(a, 600.0, 24.0) << "the bound is the largest sample at the stride, just below 600";
  EXPECT_NEAR(removed, 600.0 * 600.0 / 2, 600.0 * 600.0 / 2 * 0.1) << "power per sample of the partial";
  // The probes fall at 771.75 and 992.25 Hz, well off the sine.
  EXPECT_TRUE(TQFrequencyOnPeak(x.data(), 1, 0, 882.0f, a, phase, 8.0f, 0, 0, 0));
  // The lower probe is at about 878.4 Hz, near the sine at 882, and easily beats the halved
  // amplitude.
  EXPECT_FALSE(TQFrequencyOnPeak(x.data(), 1, 0, 937.0f, a * 0.5, phase, 16.0f, 0, 0, 0))
      << "beside the peak: the probe at 937 - 937 / 16 Hz fits louder";
  EXPECT_FALSE(TQFrequencyOnPeak(x.data(), 1, 0, 882.0f, 0.0, phase, 8.0f, 0, 0, 0));
}

TEST_F(StringAmplitudes, OrderedPositionList) {
  HarmonicPosition list[16] = {};
  uint32_t count = 0;
  EXPECT_EQ(TQGetHarmonicPositionIndexForGroupAmp(5.0, list, count), 0);
  EXPECT_EQ(count, 1u);
  // The returned entry comes back cleared; without its amplitude the next insertion would compare
  // against an empty value.
  list[0].sortAmplitude = 5.0;
  EXPECT_EQ(TQGetHarmonicPositionIndexForGroupAmp(9.0, list, count), 0);
  list[0].sortAmplitude = 9.0;
  EXPECT_EQ(list[1].sortAmplitude, 5.0) << "lower entries move up";
  EXPECT_EQ(TQGetHarmonicPositionIndexForGroupAmp(1.0, list, count), 2);
  EXPECT_EQ(count, 3u);

  // A full list running from 100 down to 85.
  for (uint32_t i = 0; i < 16; ++i) list[i].sortAmplitude = 100.0 - i;
  count = 16;
  EXPECT_EQ(TQGetHarmonicPositionIndexForGroupAmp(50.0, list, count), -1) << "full, nothing lower";
  EXPECT_EQ(count, 16u);
  // 99.5 goes between 100 and 99. Everything from 99 down moves one place, so 86 ends in the last
  // slot and 85 is lost.
  EXPECT_EQ(TQGetHarmonicPositionIndexForGroupAmp(99.5, list, count), 1);
  EXPECT_EQ(list[2].sortAmplitude, 99.0);
  EXPECT_EQ(list[15].sortAmplitude, 86.0) << "the 16th dropped off";
  EXPECT_EQ(count, 16u);
}

}  // namespace

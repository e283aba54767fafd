// Following the harmonic strings of synthesised tones from block to block.
#include "pitch/string_continuation.h"

#include "pitch/pitch_test_support.h"
#include "pitch/sine_subtraction.h"
#include "spectrum/recognition.h"

namespace {

class StringContinuation : public PitchTest {
 protected:
  static constexpr int32_t kBlocks = 2 * kGrid;  // the analysis buffer: a grid with half a grid each side
  static constexpr int32_t kFirst = 8;           // block of the strings' first position
  static constexpr int32_t kGroup = 3;

  void SetUp() override {
    PitchTest::SetUp();
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    TQGetAdjustedSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    TQSubtractWaveBlockCurved(nullptr, 0, 0, 0, 0, 0, 0, 0);
    setAnalysedRange(30.0f, 8000.0f);
    samples.assign(kBlocks * kBlock, 0.0f);
    work.assign(samples.size(), 0.0f);
    floors.assign(kGrid * kRow, 0.0f);
    loudness.assign(kGrid, 0.0);
  }

  // A tone of harmonics 1 .. amplitudes.size() of f over the whole buffer.
  void tone(double f, const std::vector<double>& amplitudes) {
    for (size_t k = 0; k < amplitudes.size(); ++k) {
      const auto x = sine(samples.size(), f * (k + 1), amplitudes[k], 0.3 * k);
      for (size_t i = 0; i < samples.size(); ++i) samples[i] += x[i];
    }
  }
  double truePhase(double f, size_t k, int32_t block) const {
    return std::fmod(0.3 * k + 2.0 * M_PI * f * (k + 1) * block * kBlock / kRate, 2.0 * M_PI);
  }

  // Strings of harmonics 1 .. count of fundamental f, with one position at
  // kFirst holding the given amplitudes and the phase of the tone.
  void makeStrings(double f, const std::vector<double>& amplitudes) {
    positions.assign(amplitudes.size() * 2 * kGrid, HarmonicPosition{});
    strings.assign(amplitudes.size(), TQHarmonicString{});
    for (size_t k = 0; k < amplitudes.size(); ++k) {
      TQHarmonicString& s = strings[k];
      s.positions = &positions[k * 2 * kGrid];
      s.nPositions = 1;
      s.firstBlock = s.startBlock = kFirst;
      s.groupId = kGroup;
      s.harmonicNumber = static_cast<uint8_t>(k + 1);
      s.fundamental = static_cast<float>(f);
      s.type = kTQStringHarmonic;
      HarmonicPosition& p = s.positions[0];
      p.frequency = static_cast<float>(f * (k + 1));
      p.phase = static_cast<float>(truePhase(f, k, kFirst));
      p.amplitude = p.rawAmplitude = amplitudes[k];
      p.offset = 0.0f;
      p.fitStart = kFirst * kBlock - 512;
      p.fitEnd = kFirst * kBlock + 768;
      p.count = 1;
    }
  }

  bool locate(int32_t b, double minimumAmplitude = 4.0) {
    return TQLocateNextFrequency(strings.data(), static_cast<uint32_t>(strings.size()), kGroup, 0.0f, samples.data(),
                                 work.data(), nullptr, static_cast<uint32_t>(samples.size()), b * kBlock, kGrid / 2,
                                 nullptr, 0, floors.data(), loudness.data(), 1.0, static_cast<uint32_t>(b - kGrid / 2),
                                 b, 33, 8, kRow, 30.0f, 3226.0f, minimumAmplitude);
  }

  static constexpr uint32_t kRow = 8 * 96;  // eight steps per semitone over eight octaves
  std::vector<float> samples, work, floors;
  std::vector<double> loudness;
  std::vector<HarmonicPosition> positions;
  std::vector<TQHarmonicString> strings;
};

TEST_F(StringContinuation, FollowsAHarmonicToneBlockByBlock) {
  const std::vector<double> amps = {3000, 2000, 1500, 1000, 700, 500};
  tone(220.0, amps);
  makeStrings(220.0, amps);
  const auto before = samples;
  for (int32_t b = kFirst + 1; b <= kFirst + 5; ++b) {
    ASSERT_TRUE(locate(b)) << "block " << b;
    for (size_t k = 0; k < amps.size(); ++k) {
      const TQHarmonicString& s = strings[k];
      ASSERT_EQ(s.nPositions, static_cast<uint32_t>(b - kFirst + 1)) << "harmonic " << k + 1;
      const HarmonicPosition& q = s.positions[b - kFirst];
      EXPECT_NEAR(q.frequency, 220.0 * (k + 1), 220.0 * (k + 1) / sixteenthSemitoneDivisor)
          << "within a sixteenth of a semitone: harmonic " << k + 1 << " block " << b;
      // The loudest partial is fitted by the plain measure; the others by
      // the adjusted one, whose minimum lies at three quarters of the
      // partial (it charges a model for power it does not explain).
      const double expected = k == 0 ? amps[k] : 0.75 * amps[k];
      EXPECT_NEAR(q.rawAmplitude, expected, expected * 0.08) << "harmonic " << k + 1 << " block " << b;
      double dp = std::fabs(q.phase - truePhase(220.0, k, b));
      dp = std::min(dp, 2.0 * M_PI - dp);
      EXPECT_LT(dp, 0.35) << "harmonic " << k + 1 << " block " << b;
      EXPECT_GT(s.peakAmplitude, 0.0);
    }
  }
  EXPECT_EQ(samples, before) << "the samples themselves are never changed";
}

TEST_F(StringContinuation, FollowsAPitchThatMovedSlightly) {
  const std::vector<double> amps = {3000, 1500, 800};
  tone(222.0, amps);
  makeStrings(220.0, amps);  // last block's estimate a little flat
  for (int32_t b = kFirst + 1; b <= kFirst + 3; ++b) ASSERT_TRUE(locate(b));
  EXPECT_NEAR(strings[0].positions[3].frequency, 222.0f, 0.6f);
}

TEST_F(StringContinuation, SilenceBelowTheFloorEndsTheGroup) {
  makeStrings(220.0, {3000, 2000, 1000});
  std::fill(floors.begin(), floors.end(), 50.0f);
  EXPECT_FALSE(locate(kFirst + 1));
  for (const auto& s : strings) EXPECT_EQ(s.nPositions, 1u) << "no position counted";
}

TEST_F(StringContinuation, NoPreviousAmplitudeIsNotContinued) {
  tone(220.0, {3000, 2000});
  makeStrings(220.0, {0.0, 0.0});
  EXPECT_FALSE(locate(kFirst + 1));
  for (const auto& s : strings) EXPECT_EQ(s.nPositions, 1u);
}

TEST_F(StringContinuation, PartialLeavingTheRangeIsFinished) {
  const std::vector<double> amps = {3000, 2000, 1500, 1000, 700};
  tone(220.0, amps);
  makeStrings(220.0, amps);
  gMaximumFrequency = 1000.0f;  // harmonic 5 (1100 Hz) is out
  ASSERT_TRUE(locate(kFirst + 1));
  EXPECT_TRUE(strings[4].flags & kTQStringFinished);
  EXPECT_EQ(strings[4].nPositions, 1u);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(strings[k].nPositions, 2u) << k;
}

TEST_F(StringContinuation, SingleMemberNeverUsesTheWorkBuffer) {
  tone(330.0, {2500});
  makeStrings(330.0, {2500});
  std::fill(work.begin(), work.end(), 123.0f);
  ASSERT_TRUE(locate(kFirst + 1));
  for (float v : work) ASSERT_EQ(v, 123.0f);
  EXPECT_NEAR(strings[0].positions[1].rawAmplitude, 2500.0, 200.0);
}

TEST_F(StringContinuation, FurtherSeriesFollowsTheMainSeriesPitch) {
  const std::vector<double> amps = {3000, 2000, 1500};
  tone(220.0, amps);
  makeStrings(220.0, amps);
  strings[2].subGroupId = 1;  // harmonic 3 as a further series
  int32_t b = kFirst + 1;
  ASSERT_TRUE(locate(b));
  EXPECT_EQ(strings[2].nPositions, 1u) << "the main series step leaves other series alone";
  EXPECT_TRUE(TQSetNextFrequency(strings.data(), 3, kGroup, 1, 0.0f, samples.data(), work.data(), nullptr,
                                 static_cast<uint32_t>(samples.size()), b * kBlock, kGrid / 2, nullptr, 0, 0, b, 4.0));
  EXPECT_EQ(strings[2].nPositions, 2u);
  EXPECT_NEAR(strings[2].positions[1].frequency, 660.0f, 2.0f);
  EXPECT_NEAR(strings[2].positions[1].rawAmplitude, 0.75 * 1500.0, 100.0) << "adjusted fit";

  b = kFirst + 3;  // the main series has not reached this block
  EXPECT_FALSE(TQSetNextFrequency(strings.data(), 3, kGroup, 1, 0.0f, samples.data(), work.data(), nullptr,
                                  static_cast<uint32_t>(samples.size()), b * kBlock, kGrid / 2, nullptr, 0, 0, b, 4.0));
}

}  // namespace

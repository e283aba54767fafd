// Following the harmonic strings of synthesised tones from block to block.
#include "pitch/string_continuation.h"

#include <tuple>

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

// With several notes sought, a followed group may move a quarter of a
// semitone a block. A 220 Hz tone stops at block 20 and a tone a semitone
// above goes on. When the group has faded to a fifth of its peak and the
// tone above is quieter still (a released note beside another note's
// partial), the follow ends before its pitch has left the one it held by
// more than three quarters of a semitone; a tone at full strength that moves
// (a slur) is followed onto its new pitch.
TEST_F(StringContinuation, AFadedGroupDoesNotSlideOntoAToneASemitoneAway) {
  struct Case {
    const char* what;
    double peakOverLevel;  // the group's peak over its level at the start
    double aboveShare;     // the tone above, of the held tone's level
    bool ends;
  };
  const Case cases[] = {
      {"a faded note beside a quieter partial", 5.0, 0.5, true},
      {"a slur at full strength", 1.0, 1.0, false},
  };
  const std::vector<double> amps = {3000, 1500, 800};
  const size_t change = 20 * kBlock;
  const int32_t last = static_cast<int32_t>(2 * kGrid) - 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::fill(samples.begin(), samples.end(), 0.0f);
    for (const auto& [f, share, from, to] : {std::tuple{220.0, 1.0, size_t{0}, change},
                                             std::tuple{233.1, c.aboveShare, change, samples.size()}})
      for (size_t k = 0; k < amps.size(); ++k) {
        const auto x = sine(samples.size(), f * (k + 1), share * amps[k], 0.3 * k);
        for (size_t i = from; i < to; ++i) samples[i] += x[i];
      }
    makeStrings(220.0, amps);
    for (size_t k = 0; k < amps.size(); ++k) strings[k].peakAmplitude = c.peakOverLevel * amps[k];
    int32_t b = kFirst + 1;
    while (b < last && locate(b)) ++b;
    EXPECT_GT(b, 19) << "the held tone is followed";
    const TQHarmonicString& s = strings[0];
    const float reached = s.positions[s.nPositions - 1].frequency;
    if (c.ends) {
      EXPECT_LT(b, last) << "the follow ends";
      for (uint32_t k = 0; k < s.nPositions; ++k)
        EXPECT_LT(s.positions[k].frequency, 220.0f * std::pow(2.0f, 0.8f / 12.0f)) << "block " << s.firstBlock + k;
    } else {
      EXPECT_EQ(b, last) << "the follow goes on";
      EXPECT_NEAR(reached, 233.1f, 233.1f / 69.0f) << "on the new pitch";
    }
  }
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

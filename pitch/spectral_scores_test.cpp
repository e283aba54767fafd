// Harmonic-series and drum-mode scores of a hi-res spectrum.
#include "pitch/spectral_scores.h"

#include "pitch/pitch_test_support.h"
#include "song/noise_groups.h"

namespace {

// Bins of 2 Hz from 10 Hz: bin b is (b x 2 + 10) Hz, absolute bin b + 5.
class SpectralScores : public PitchTest {
 protected:
  static constexpr int32_t kBins = 1000;
  void SetUp() override {
    PitchTest::SetUp();
    track().hiresBinSpacing = 2.0f;
    track().ftBinSpacing = 10.0f;
    spectrum.assign(kBins, 0.0);
    // The outputs start with junk so that a bin the scorer fails to reset shows up in the tests.
    score.assign(kBins, -5.0f);
    number.assign(kBins, 9);
    fundamental.assign(kBins, 77);
    flags.assign(kBins, 0xFF);
    spacing.assign(2 * kBins, 0);
    // prior is indexed by absolute bin, hence the 5 extra entries for the offset.
    prior.assign(kBins + 5, 0.0);
    savedRipCut = g_TQRipCutMonophonic;
  }
  void TearDown() override {
    g_TQRipCutMonophonic = savedRipCut;
    PitchTest::TearDown();
  }
  void harmonicScores(double threshold) {
    // In pass 0 the prior is not read, so its zeros do not suppress any fundamental.
    locateHarmonicSpectralScores(spectrum.data(), prior.data(), score.data(), number.data(), spacing.data(),
                                 fundamental.data(), flags.data(), 0, kBins, kBins, 0, threshold);
  }

  std::vector<double> spectrum, prior;
  std::vector<float> score;
  std::vector<int8_t> number;
  std::vector<int32_t> fundamental, spacing;
  std::vector<uint8_t> flags;
  bool savedRipCut = false;
};

TEST_F(SpectralScores, TheHarmonicsOfA200HzToneJoinOneSeries) {
  // (200 - 10) / 2 = 95; the following harmonics are 100 bins apart, the same as the absolute bin
  // of the first.
  const int32_t harmonics[] = {95, 195, 295, 395};  // 200, 400, 600 and 800 Hz
  const double levels[] = {100.0, 80.0, 60.0, 40.0};
  for (int i = 0; i < 4; ++i) spectrum[harmonics[i]] = levels[i];
  spectrum[600] = 0.5;  // below the threshold
  harmonicScores(1.0);
  EXPECT_EQ(TQHiresBaseOffset(), 5);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(harmonics[i]);
    // Bins 95 and 195 form the pair with spacing 100, and the trace then finds 295 and 395 exactly
    // where it predicts them.
    EXPECT_EQ(fundamental[harmonics[i]], 100) << "the spacing of 200 Hz in absolute bins";
    EXPECT_EQ(number[harmonics[i]], i + 1);
    EXPECT_GT(score[harmonics[i]], 0.0f);
    EXPECT_EQ(flags[harmonics[i]] & kTQBinHalfSeries, 0);
  }
  for (const int32_t quiet : {0, 150, 600}) {
    EXPECT_EQ(score[quiet], 0.0f) << quiet;
    EXPECT_EQ(fundamental[quiet], -1) << quiet;
    EXPECT_EQ(number[quiet], 0) << quiet;
  }
}

// A drum at 100 Hz: its six modes fall on bins 45, 75, 102, 110, 141 and
// 175; the first is a broad hump.
class DrumModes : public SpectralScores {
 protected:
  void SetUp() override {
    SpectralScores::SetUp();
    // The hump is what lets the first mode pass: bins 41 to 44 and 46 to 61 are tested, and 40 is
    // above an eighth of the peak, 12.5.
    for (int32_t b = 40; b <= 62; ++b) spectrum[b] = 40.0;
    spectrum[45] = 100.0;
    spectrum[74] = spectrum[76] = 30.0;
    spectrum[75] = 60.0;
    spectrum[102] = 150.0;  // louder than the first mode
    spectrum[110] = 200.0;  // more than twice the running level
    spectrum[141] = 20.0;
    spectrum[175] = 35.0;  // above the level, within twice it
  }
  double fit(double plateau, int32_t lo = 0) {
    return retrieveDrumModesFitAt(spectrum.data(), 100.0f, peak, first, last, amplitude, lo, kBins, nullptr, plateau);
  }
  int32_t peak[6], first[6], last[6];
  double amplitude[6];
};

TEST_F(DrumModes, UpperModesAreHeldBelowTheModesUnderThem) {
  const double total = fit(0.0);
  const int32_t peaks[6] = {45, 75, 102, -1, 141, 175};
  // The running level goes 100, 60, 60, 30, 20, 10. Mode 3 at 200 exceeds 2 x 60 and is removed,
  // mode 5 at 35 is within 2 x 20 and becomes 10. Mode 2 passes that stage at 150 and is then cut
  // to 100 / 4 for exceeding the first.
  const double amplitudes[6] = {100.0, 60.0, 100.0 / 4, 0.0, 20.0, 10.0};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(peak[i], peaks[i]);
    EXPECT_DOUBLE_EQ(amplitude[i], amplitudes[i]);
  }
  EXPECT_DOUBLE_EQ(total, 215.0);
  // The range stops at 40 because bin 39 is silent.
  EXPECT_EQ(first[0], 40);
  EXPECT_EQ(first[1], 74);
  EXPECT_EQ(last[1], 76);
  EXPECT_EQ(last[3], -2) << "the removed mode is empty";
}

TEST_F(DrumModes, NothingFitsWhereTheFirstModeCannotStandOut) {
  struct Case {
    const char* what;
    double plateau;
    int32_t lo;
  };
  // Half of 201 is 100.5, just above the peak of 100. With lo = 43 the lower flank would need bin
  // 41.
  const Case cases[] = {
      {"first mode below half the plateau", 201.0, 0},
      {"first mode within the flank width of the range's start", 0.0, 43},
  };
  for (const Case& c : cases) EXPECT_EQ(fit(c.plateau, c.lo), 0.0) << c.what;
  // The limit is 100 / 16 = 6.25, and bin 50 lies 5 bins up, inside the flank of 16.
  spectrum[50] = 5.0;  // a dip below a sixteenth in the flank
  EXPECT_EQ(fit(0.0), 0.0) << "a narrow first mode is no drum";
}

TEST_F(DrumModes, PercussiveScoresMarkTheModesUnlessRipCut) {
  std::vector<float> pScore(kBins, 7.0f), drum(kBins, 7.0f), harmonic(kBins, 0.0f);
  std::vector<uint8_t> coverage(kBins, 7);
  // The order matters: the rip-cut run gets the arrays filled by the run before it and must clear
  // them.
  for (const bool ripCut : {false, true}) {
    SCOPED_TRACE(ripCut);
    g_TQRipCutMonophonic = ripCut;
    locatePercussiveSpectralScores(spectrum.data(), nullptr, pScore.data(), coverage.data(), drum.data(), 0, kBins,
                                   harmonic.data(), nullptr, 0.0);
    if (ripCut) {
      for (int32_t b = 0; b < kBins; ++b) {
        EXPECT_EQ(pScore[b], 0.0f);
        EXPECT_EQ(drum[b], -1.0f);
        EXPECT_EQ(coverage[b], 0);
      }
    } else {
      // At 100 Hz the modes add 100, 60, 12.5, 10 and 5, a score of 187.5; modes 2, 4 and 5 count
      // half because one neighbour is missing.
      EXPECT_GT(pScore[45], 0.0f);
      EXPECT_GT(coverage[45], 0);
      // Nearby sweep frequencies put the first mode on the same bin, so the winner need not be
      // exactly 100 Hz.
      EXPECT_NEAR(drum[45], 100.0f, 3.0f);
      EXPECT_EQ(pScore[500], 0.0f);
    }
  }
}

TEST_F(SpectralScores, TheBackgroundIsOneQuietLevel) {
  const double a = calcBackgroundLocalAmp(spectrum.data(), 0, 0, 0, kBins);
  // A null spectrum and other positions give the same level, since the arguments are not used.
  EXPECT_EQ(calcBackgroundLocalAmp(nullptr, 9, 99, 5, 6), a);
  EXPECT_DOUBLE_EQ(a, amplitudeFromLoudness(0.001));
}

}  // namespace

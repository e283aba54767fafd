// Tests of the spectrum look-ups, harmonic probabilities, amplitude tables
// and sorts of the spectral harmonic searches.
#include "pitch/probability_tables.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "pitch/pitch_test_support.h"
#include "spectrum/recognition.h"

namespace {

// Tests the look-ups and table operations on a small hand-made spectrum of 200 bins. The fixture
// saves the global bin count and top frequency, sets its own, and centres bin i on 2i Hz, so that
// expected values can be worked out by hand. A test writes amplitudes where the harmonics of 20 Hz
// fall, and the look-ups then read them through the interpolation. TearDown puts the two globals
// back and switches off the rip-cut mode, which the last probability case leaves on.
class ProbabilityTables : public PitchTest {
 protected:
  static constexpr uint32_t kBins = 200;
  void SetUp() override {
    PitchTest::SetUp();
    savedBins = gridBlock.nHiresBins;
    savedMax = gMaximumFrequency;
    gridBlock.nHiresBins = kBins;
    gMaximumFrequency = 10000.0f;
    track().hiresBinSpacing = 2.0f;
    track().ftBinSpacing = -1.0f;  // base: bin i is centred on 2i Hz
    spectrum.assign(kBins, 0.0);
  }
  void TearDown() override {
    gridBlock.nHiresBins = savedBins;
    gMaximumFrequency = savedMax;
    g_TQRipCutMonophonic = false;
    PitchTest::TearDown();
  }
  // Harmonic k of 20 Hz lies on bin 10 (k + 1); it and the bin above get a.
  void harmonics(std::initializer_list<double> amplitudes) {
    int k = 0;
    for (double a : amplitudes) {
      // Both bins get the value because a look-up at a bin's centre also takes 0.0001 of the bin
      // above. With 200 bins there is room for 19 amplitudes.
      spectrum[10 * (k + 1)] = spectrum[10 * (k + 1) + 1] = a;
      ++k;
    }
  }
  std::vector<double> spectrum;
  uint32_t savedBins = 0;
  float savedMax = 0;
};

TEST_F(ProbabilityTables, InterpolationBetweenBinCentres) {
  spectrum[0] = 10;
  spectrum[5] = 100;
  spectrum[6] = 200;
  spectrum[kBins - 1] = 50;
  // The position is 0.99 / 2 - 0.4999, just below 0, so bin 0's value of 10 is not used.
  EXPECT_EQ(freqBalancedAmplitude(spectrum.data(), -0.01), 0) << "half a bin below bin 0's centre";
  EXPECT_NEAR(freqBalancedAmplitude(spectrum.data(), 10.0), 0.9999 * 100 + 0.0001 * 200, 1e-9);
  EXPECT_NEAR(freqBalancedAmplitude(spectrum.data(), 11.0), 150, 0.1) << "half way";
  EXPECT_NEAR(freqBalancedAmplitude(spectrum.data(), 2.0 * (kBins - 1)), 0.9999 * 50, 1e-9) << "no bin above";
  std::vector<double> table(2 * kBins, 0.0);
  table[kBins + 5] = 7;
  EXPECT_NEAR(freqBalancedAmplitudeUsed(table.data(), 10.0, 1), 0.9999 * 7, 1e-9);
  EXPECT_NEAR(freqBalancedAmplitudeAfterUse(spectrum.data(), nullptr, nullptr, 10.0, 0, -1), 0.9999 * 100 + 0.02, 1e-9);
}

TEST_F(ProbabilityTables, HarmonicProbabilityAgainstNeighbours) {
  struct Case {
    const char* what;
    std::initializer_list<double> amplitudes;
    int k;
    bool ripCut;
    float expected;
  };
  // Positions that are not listed hold 0, so in the k = 3 cases with 300 and 100 below, the bound
  // is min(2 x 300, 2 x 100) = 200. Rip-cut then turns 1000 into 900 and leaves 50 as it is.
  const Case cases[] = {
      {"the fundamental is its own value", {300, 100}, 0, false, 300},
      {"k = 1 against 1 x the value below", {100, 500}, 1, false, 100},
      {"k = 2: 2 x below, 1.5 x two below", {100, 100, 1000}, 2, false, 150},
      {"k = 3: two below counts double", {0, 100, 300, 1000}, 3, false, 200},
      {"an upper neighbour holds the value up", {0, 0, 0, 1000, 800, 900}, 3, false, 800},
      {"rip-cut keeps 0.9 of a standing value", {0, 100, 300, 1000}, 3, true, 900},
      {"rip-cut leaves a value below its neighbours", {0, 100, 300, 50}, 3, true, 50},
  };
  for (const Case& c : cases) {
    spectrum.assign(kBins, 0.0);
    harmonics(c.amplitudes);
    g_TQRipCutMonophonic = c.ripCut;
    EXPECT_NEAR(calcHarmonicProbability(spectrum.data(), 20.0f, c.k), c.expected, 0.2) << c.what;
  }
}

TEST_F(ProbabilityTables, BinHarmonicProbability) {
  // The 0 at harmonic 8 cannot lower the result: whatever it does to the upper side, the lower
  // side stays at 100, and the larger side is the bound.
  harmonics({100, 100, 100, 100, 100, 1000, 100, 0});
  // Bin 60 holds harmonic 6 of 20 Hz: 100 on either side.
  EXPECT_NEAR(calcWfreqHarmonicProbability(spectrum.data(), 60, 20.0f, 5), 100, 0.2);
  EXPECT_EQ(calcWfreqHarmonicProbability(spectrum.data(), 60, 20.0f, 0), 1000);
}

TEST_F(ProbabilityTables, TableProbabilitiesOnlyRise) {
  const double values[] = {100, 400, 90, 80};
  EXPECT_EQ(getHarmonicProbabilityFromTable(values, 1, 4), 100) << "min(400, max(100, min(90, 80)))";
  EXPECT_EQ(getHarmonicProbabilityFromTable(values, 3, 4), 80) << "no harmonic above";
  std::vector<double> table(4 * kBins, 0.0);
  std::vector<uint32_t> best(kBins, 0);
  table[1 * kBins + 20] = 500;  // harmonic 2 of 20 Hz at bin 20 is already more likely
  setHarmonicProbabilitiesFromTable(table.data(), best.data(), values, 20.0, 4);
  // Harmonic 1 lands at (20 + 1) / 2 = 10.5, so in bin 10 of row 0; harmonic 4 lands at (80 + 1) /
  // 2 = 40.5, so in bin 40 of row 3.
  EXPECT_EQ(table[0 * kBins + 10], 100);
  EXPECT_EQ(table[1 * kBins + 20], 500) << "never lowered";
  EXPECT_EQ(table[3 * kBins + 40], 80);
  EXPECT_EQ(best[10], 1u);
  EXPECT_EQ(best[20], 0u) << "its entry did not rise";
  EXPECT_EQ(best[40], 4u);
}

TEST_F(ProbabilityTables, AmplitudesToUseTemperSpikes) {
  struct Case {
    const char* what;
    std::vector<double> amplitudes;
    std::vector<double> expected;
  };
  // In the last case 300 is above 2.5 x 100 on both sides, so indexes 1 to 3 and 7 to 8 are
  // halved; index 5 is itself a spike and drops to 240.
  const Case cases[] = {
      {"a spike keeps 0.8", {100, 200, 100}, {100, 160, 100}},
      {"a spike at the end", {100, 180}, {100, 144}},
      {"below 1.8 times", {100, 170, 100}, {100, 170, 100}},
      {"a negative amplitude ends the table", {100, 200, 100, -1, 500}, {100, 160, 100}},
      {"a period of six halves the middle of each six",
       {100, 100, 100, 100, 100, 300, 100, 100, 100},
       {100, 50, 50, 50, 100, 240, 100, 50, 50}},
  };
  for (const Case& c : cases) {
    std::vector<TQHarmonicPeakTable> table;
    for (double a : c.amplitudes) table.push_back({a, 3});
    double sum = 0;
    for (double e : c.expected) sum += e;
    EXPECT_NEAR(calcAmpsToUseFromHarmonicTable(table.data(), static_cast<uint32_t>(table.size())), sum, 1e-9) << c.what;
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(table[i].amplitude, c.expected[i], 1e-9) << c.what;
    EXPECT_EQ(table[0].peak, 3) << c.what;
  }
  TQHarmonicPeakTable empty[1] = {{-1, -1}};
  EXPECT_EQ(calcAmpsToUseFromHarmonicTable(empty, 1), 0);
}

TEST_F(ProbabilityTables, PeakAmplitudeLeftForAHarmonic) {
  TQHarmonicPeaks peak{};
  peak.amplitude = 100;
  peak.nHarmonics = 4;
  peak.harmonicAmplitude[1] = 10;
  peak.harmonicAmplitude[2] = 20;
  peak.harmonicAmplitude[3] = 30;
  // Index 0 leaves 100 - (10 + 20 + 30) = 40; index 2 leaves 100 - 30, and index 3 has nothing
  // above it.
  EXPECT_EQ(harmonicPeakAmplitudeAvailable(peak, 0), 40);
  EXPECT_EQ(harmonicPeakAmplitudeAvailable(peak, 2), 70);
  EXPECT_EQ(harmonicPeakAmplitudeAvailable(peak, 3), 100);
  peak.harmonicAmplitude[3] = 300;
  EXPECT_EQ(harmonicPeakAmplitudeAvailable(peak, 0), 0) << "never below 0";
}

TEST_F(ProbabilityTables, UwfreqMargin) {
  // With a count of 5 the result is held between 10 and 40; of the three inputs only 450 falls
  // inside and shows the scaled value.
  EXPECT_EQ(uwfreqFilterMargin(0, 5), 10u);
  EXPECT_EQ(uwfreqFilterMargin(1000, 5), 40u);
  EXPECT_EQ(uwfreqFilterMargin(450, 5), 26u);
}

TEST_F(ProbabilityTables, CompressedRowsExpand) {
  // 2 goes to bin 0, -3 skips bins 1 to 3, and 5 goes to bin 4.
  float values[] = {2.0f, -3.0f, 5.0f};
  TQCompressedAmpRow row{values, 3};
  track().ampRows = &row;
  track().nAmpRows = 1;
  // Filled with 9 so that bins the call fails to clear would show.
  std::vector<double> out(kBins, 9.0);
  decompressAmpSlice(0, out.data());
  EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + 6), (std::vector<double>{2, 0, 0, 0, 5, 0}));
  decompressAmpSlice(1, out.data());
  EXPECT_EQ(out[0], 0) << "no such row: all bins 0";
  // The row lives on this test's stack, so the track must not keep the pointer.
  track().ampRows = nullptr;
  track().nAmpRows = 0;
}

TEST_F(ProbabilityTables, ProportionsOfSharedBins) {
  harmonics({100, 100, 100});
  std::vector<float> proportions(static_cast<size_t>(kBins) * kTQPeakHarmonics, 0.0f);
  std::vector<uint8_t> counts(kBins, 0);
  calculateHarmonicAmplitudeProportions(proportions.data(), spectrum.data(), counts.data(), 0, 19, 21, 20.0f);
  // For bin 20 the neighbours at 30 and 50 Hz are 0, so harmonic 2 of 10 Hz gets only its floor of
  // 100 / 16 = 6.25 beside the 100 of the first call. Scaled to 60 they become about 56.5 and 3.5.
  calculateHarmonicAmplitudeProportions(proportions.data(), spectrum.data(), counts.data(), 1, 20, 21, 10.0f);
  EXPECT_EQ(counts[19], 1);
  EXPECT_EQ(counts[20], 2);
  std::vector<double> values(kBins, 0.0);
  values[20] = 60;
  normaliseHarmonicAmplitudeProportions(proportions.data(), values.data());
  const float* bin20 = &proportions[20 * kTQPeakHarmonics];
  EXPECT_NEAR(bin20[0] + bin20[1], 60, 1e-4);
  EXPECT_GT(bin20[0], 0);
  EXPECT_GT(bin20[1], 0);
}

TEST_F(ProbabilityTables, GroupOfATrack) {
  HarmonicGroupsSlice record{};
  // Track id 0 would match the zeroed slices if the count were not respected.
  EXPECT_EQ(getGroupFromTrack(record, 0), -1) << "empty record";
  record.count = 3;
  record.slices[0].trackId = 4;
  record.slices[1].trackId = 7;
  record.slices[2].trackId = 7;
  EXPECT_EQ(getGroupFromTrack(record, 7), 1);
  EXPECT_EQ(getGroupFromTrack(record, 5), -1);
}

TEST_F(ProbabilityTables, SortsOrderTheirKeys) {
  std::mt19937 random(7);
  for (uint32_t n : {0u, 1u, 2u, 37u, 2000u}) {
    std::vector<TQHarmonicPeaks> peaks(n);
    std::vector<TQMultipleTestScore> scores(n);
    for (uint32_t i = 0; i < n; ++i) {
      peaks[i] = TQHarmonicPeaks{};
      // Only 500 different keys make ties certain among 2000 records, so the checks below allow
      // equal neighbours.
      peaks[i].centreFrequency = static_cast<float>(random() % 500);
      peaks[i].harmonicScore = random() % 500;
      peaks[i].amplitude = peaks[i].centreFrequency;  // travels with its key
      scores[i] = {static_cast<double>(random() % 100), 0, static_cast<int32_t>(i), 0};
    }
    ASSERT_TRUE(sortPeakAmplitudesIntoFreqOrder(peaks.data(), n));
    for (uint32_t i = 1; i < n; ++i) ASSERT_LE(peaks[i - 1].centreFrequency, peaks[i].centreFrequency);
    for (const auto& p : peaks) ASSERT_EQ(p.amplitude, p.centreFrequency) << "records move whole";
    ASSERT_TRUE(sortPeakAmplitudesIntoAmpOrder(peaks.data(), n));
    for (uint32_t i = 1; i < n; ++i) ASSERT_GE(peaks[i - 1].harmonicScore, peaks[i].harmonicScore);
    ASSERT_TRUE(sortMultipleTestAmplitudesIntoOrder(scores.data(), n));
    for (uint32_t i = 1; i < n; ++i) ASSERT_GE(scores[i - 1].score, scores[i].score);
  }
  // Already ordered input is the first-record pivot's worst case.
  std::vector<TQMultipleTestScore> ordered(5000);
  // Keys fall from 5000 to 1, already the order the sort asks for, and it must finish without
  // giving up.
  for (uint32_t i = 0; i < 5000; ++i) ordered[i] = {5000.0 - i, 0, 0, 0};
  EXPECT_TRUE(sortMultipleTestAmplitudesIntoOrder(ordered.data(), 5000));
}

}  // namespace

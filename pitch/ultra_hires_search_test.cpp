// Tests of the spectral peak picking, harmonic tables and ultra-hi-res
// candidate lists.
#include "pitch/ultra_hires_search.h"

#include <cmath>
#include <vector>

#include <memory>

#include "pitch/pitch_test_support.h"
#include "pitch/test_spectrum.h"

namespace {

// Checks peak picking, harmonic tables and fundamental candidates against spectra built by hand,
// so that the expected results can be worked out. SetUp starts a test with a spectrum of zeros;
// series and peak write amplitudes into it, while at builds peak records directly for the tests
// that skip the picking step. The expectations convert at 2 Hz a bin and a quarter Hz a uwfreq
// step. createHarmonicPeaks zeroes the regions it picks, so the spectrum must be refilled before
// it is searched again.
class UltraHiresSearch : public PitchTest {
 protected:
  static constexpr uint32_t kBins = TestSpectrumSettings::kBins;
  void SetUp() override {
    PitchTest::SetUp();
    // Built here rather than as a plain member, so that it comes after the base SetUp; TearDown
    // releases it before the base cleans up, the reverse order.
    settings = std::make_unique<TestSpectrumSettings>();
    spectrum.assign(kBins, 0.0);
  }
  void TearDown() override {
    settings.reset();
    PitchTest::TearDown();
  }
  // A harmonic series of f: harmonic k gets 1000 / k on the two bins around it.
  void series(double f, int harmonics) {
    for (int k = 1; k <= harmonics; ++k) {
      // For f = 110 and k = 1 this is 54.5, cut to 54: bins 54 and 55, centred on 109 and 111 Hz,
      // straddle the harmonic evenly.
      const int b = static_cast<int>(k * f / 2 - 0.5);
      spectrum[b] = spectrum[b + 1] = 1000.0 / k;
    }
  }
  // A peak made of the given values centred on bin m.
  void peak(int m, std::initializer_list<double> values) {
    // Three values round m = 50 fill bins 49 to 51. The size is halved as an integer, so an even
    // count puts one more value below m than above it.
    int b = m - static_cast<int>(values.size()) / 2;
    for (double v : values) spectrum[b++] = v;
  }
  static TQHarmonicPeaks at(float f, double amplitude) {
    TQHarmonicPeaks p{};
    p.centreFrequency = f;
    p.amplitude = amplitude;
    p.lowEdgeFrequency = f - 4;
    p.highEdgeFrequency = f + 4;
    return p;
  }
  std::unique_ptr<TestSpectrumSettings> settings;
  std::vector<double> spectrum;
};

TEST_F(UltraHiresSearch, PeaksAndTheirEdges) {
  struct Case {
    const char* what;
    double scale;
    int lowEdge, highEdge;  // bins
  };
  const Case cases[] = {{"a quiet peak reports narrowed edges", 1, 99, 102},
                        {"a loud one its quarter-height edges", 3, 97, 103}};
  for (const Case& c : cases) {
    spectrum.assign(kBins, 0.0);
    std::vector<double> values = {9000, 9500, 9800, 10000, 9800, 9500, 9000};
    int b = 97;
    for (double v : values) spectrum[b++] = v * c.scale;
    std::vector<TQHarmonicPeaks> peaks(4);
    ASSERT_EQ(createHarmonicPeaks(spectrum.data(), peaks.data(), 4), 1u) << c.what;
    // 9000 + 9500 + 9800 + 10000 + 9800 + 9500 = 57600: the second 9000, in bin 103, is not
    // counted, even for the loud case whose upper edge is 103.
    EXPECT_DOUBLE_EQ(peaks[0].amplitude, 57600 * c.scale) << c.what << ": bins 97 to 102 whatever the edges";
    EXPECT_FLOAT_EQ(peaks[0].lowEdgeFrequency, 2.0f * c.lowEdge) << c.what;
    EXPECT_FLOAT_EQ(peaks[0].highEdgeFrequency, 2.0f * c.highEdge) << c.what;
    // The amplitude-weighted mean of bins 97 to 102 is 99.53, or 199.06 Hz, pulled slightly above
    // the middle by the missing bin 103 and still within the tolerance.
    EXPECT_NEAR(peaks[0].centreFrequency, 2 * 99.5, 0.1) << c.what;
    for (int i = 96; i <= 104; ++i) EXPECT_EQ(spectrum[i], 0) << c.what << ": the region is taken out";
  }
  spectrum.assign(kBins, 99.0);
  std::vector<TQHarmonicPeaks> peaks(4);
  EXPECT_EQ(createHarmonicPeaks(spectrum.data(), peaks.data(), 4), 0u) << "below 100 x the background";
}

TEST_F(UltraHiresSearch, SeveralPeaksUpToTheLimit) {
  peak(50, {100, 5000, 100});
  peak(150, {100, 3000, 100});
  peak(250, {100, 1000, 100});
  std::vector<TQHarmonicPeaks> peaks(4);
  // Three peaks stand in the spectrum but only two may be returned, so the expected ones are the
  // louder pair: bins 50 and 150, at 100 and 300 Hz.
  ASSERT_EQ(createHarmonicPeaks(spectrum.data(), peaks.data(), 2), 2u);
  EXPECT_NEAR(peaks[0].centreFrequency, 100, 1);
  EXPECT_NEAR(peaks[1].centreFrequency, 300, 1);
  uint32_t count = 2;
  // One below the limit that divisor 4 sets, so this peak must go; count is passed by reference
  // and shrinks to 1.
  peaks[1].amplitude = peaks[0].amplitude / 4 - 1;
  removeWeakHarmonicPeaks(peaks.data(), count, 4);
  EXPECT_EQ(count, 1u) << "below a quarter of the loudest";
}

TEST_F(UltraHiresSearch, HarmonicTableStopsAtTheFirstMissingHarmonic) {
  const TQHarmonicPeaks peaks[] = {at(100, 1000), at(200, 500), at(400, 250)};
  TQHarmonicPeakTable table[8];
  // Harmonics 1 and 2 are found, but no peak lies within 8 Hz of 300, so the count ends at 2
  // although the peak at 400 would fit harmonic 4.
  EXPECT_EQ(createHarmonicTableFromPeakAmplitudes(0, 100, 8, peaks, 3, table, 8), 2u);
  EXPECT_EQ(table[1].peak, 1);
  EXPECT_EQ(table[1].amplitude, 500);
  EXPECT_EQ(table[2].peak, -1);
  EXPECT_EQ(table[2].amplitude, -1);
  EXPECT_EQ(createHarmonicTableFromPeakAmplitudes(0, 100, 8, peaks, 3, table, 0), 0u);
}

TEST_F(UltraHiresSearch, PeaksAreExplainedByTheNearestEqualFundamental) {
  // The peaks go in as 300, 100, 200 Hz. The harmonic indices expected below, 0, 1, 2, count in
  // rising frequency; in this input order they would be 1, 2, 0.
  std::vector<TQHarmonicPeaks> peaks = {at(300, 200), at(100, 1000), at(200, 600)};
  for (auto& p : peaks) {
    p.lowEdgeFrequency = p.centreFrequency - 6;
    p.highEdgeFrequency = p.centreFrequency + 6;
  }
  TQHarmonicPeakTable table[kTQPeakHarmonics];
  resolvePeakAmplitudes(peaks.data(), 3, table);
  // Every candidate from 94 to 106 Hz finds the same three peaks.
  EXPECT_EQ(peaks[0].fundamental, 100.0f) << "the nearest of equal scores, and the best-explained peak first";
  EXPECT_EQ(peaks[0].harmonicPeak[0], 0);
  EXPECT_EQ(peaks[0].harmonicPeak[1], 1);
  EXPECT_EQ(peaks[0].harmonicPeak[2], 2);
  EXPECT_GT(peaks[0].harmonicScore, peaks[1].harmonicScore);
}

TEST_F(UltraHiresSearch, CandidateListFindsTheFundamental) {
  series(110, 6);
  const uint32_t R = 4;
  std::vector<double> A(R * kBins), W(R * kBins);
  std::vector<TQUwfreqList> list(8);
  const uint32_t n = createUltraHiresFilters(spectrum.data(), A.data(), W.data(), list.data(), 8, R);
  ASSERT_GE(n, 1u);
  // 110 Hz is uwfreq 440; the tolerance of 1.5 Hz allows six steps either way, 434 to 446.
  EXPECT_NEAR(list[0].uwfreq * 0.25, 110, 1.5);
  for (uint32_t i = 1; i < n; ++i) EXPECT_GE(list[i].amplitude, list[0].amplitude / 16);

  g_TQRipCutMonophonic = true;
  EXPECT_GE(createUltraHiresFilters(spectrum.data(), A.data(), W.data(), list.data(), 8, R), 1u);

  spectrum.assign(kBins, 95.0);
  EXPECT_EQ(createUltraHiresFilters(spectrum.data(), A.data(), W.data(), list.data(), 8, R), 0u)
      << "below 96 x the background";
}

TEST_F(UltraHiresSearch, MonophonicCandidate) {
  series(110, 6);
  float* table = nullptr;
  ASSERT_TRUE(setupUltraHiresDataWfreqMultipleIndexTable(&table));
  // Row 440 stands for the middle of its step, 440.5 x 0.25 = 110.125 Hz, and column 1 is harmonic
  // 2. At 2 Hz a bin that gives 110.125 - 0.4999 = 109.6251 as the fractional bin.
  EXPECT_NEAR(table[(440) * kTQPeakHarmonics + 1], 2 * 110.125 / 2 - 0.4999, 1e-3) << "harmonic 2 of uwfreq 440";
  std::free(table);
  // 12904 steps of a quarter Hz; the sums need one entry per step and the harmonic table eight.
  const uint32_t steps = static_cast<uint32_t>(3226 / 0.25);
  std::vector<double> F(steps), T(steps * 8);
  TQUwfreqList list[1];
  ASSERT_EQ(createUltraHiresFilters_Monophonic(spectrum.data(), F.data(), T.data(), list, 0), 1);
  EXPECT_NEAR(list[0].uwfreq * 0.25, 110, 1.5);
  // Zero-based, so 0 is the fundamental, which series makes the loudest at 1000 against 500 for
  // harmonic 2.
  EXPECT_EQ(list[0].strongest, 0);
  spectrum.assign(kBins, 0.0);
  EXPECT_EQ(createUltraHiresFilters_Monophonic(spectrum.data(), F.data(), T.data(), list, 0), 0);
}

TEST_F(UltraHiresSearch, UwfreqSorts) {
  TQUwfreqList list[] = {{30, 1, 0, 0}, {10, 3, 0, 0}, {20, 2, 0, 0}};
  ASSERT_TRUE(sortUwfreqListIntoUwfreqOrder(list, 3));
  EXPECT_EQ(list[0].uwfreq, 10u);
  EXPECT_EQ(list[2].uwfreq, 30u);
  // Amplitude order runs downward, 3 first and 1 last, whereas uwfreq order runs upward.
  ASSERT_TRUE(sortUwfreqListIntoAmpOrder(list, 3));
  EXPECT_EQ(list[0].amplitude, 3);
  EXPECT_EQ(list[2].amplitude, 1);
}

}  // namespace

// Tests of producing the frequency table: the block bookkeeping of the
// polyphonic mode, and the peaks the rip-cut monophonic analysis finds in
// tones the tests synthesise.
#include "spectrum/produce_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "spectrum/test_track.h"

namespace {

class ProduceTableTest : public AnalysisTest {
 protected:
  static void SetUpTestSuite() {
    TQCalculateEquivalentLoudnessPowerRatios();
    TQCalculateFundamentalHarmonicsBoosters();
  }

  // A monophonic rip-cut analysis of 82.5 .. 5000 Hz at 44.1 kHz.
  void startMonophonic() {
    TQMonophonic = true;
    g_TQRipCutMonophonic = true;
    gMinimumFrequency = 82.5f;
    gMaximumFrequency = 5000.0f;
    useRate(44100);
    initialiseFrequencyTable();
    ASSERT_NE(gridBlock.hiresMagnitudes, nullptr);
  }

  // Holds samples of a sum of harmonics of f0 (amplitudes given) long enough
  // for one read, and hands them to the analysis.
  void synthesise(double f0, std::vector<double> amplitudes) {
    const uint32_t n = 4 * samplesReadForFTGrid();
    samples.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
      double v = 0;
      for (std::size_t h = 0; h < amplitudes.size(); ++h)
        v += amplitudes[h] * std::sin(2 * std::numbers::pi * f0 * (h + 1) * i / 44100.0);
      samples[i] = static_cast<int16_t>(std::lround(v));
    }
    g_TQRawSamples.data = samples.data();
    g_TQRawSamples.nSamples = n;
  }

  // The loudest peak of a block near f (within a semitone), or null.
  const LoudestFrequencyEntry* peakNear(uint32_t block, double f) {
    const LoudestFrequencies* lf = ftBlock(block);
    const LoudestFrequencyEntry* best = nullptr;
    for (uint32_t p = 0; lf && p < lf->nEntries; ++p) {
      const auto& e = lf->entries[p];
      if (std::fabs(1200 * std::log2(e.frequency / f)) < 100 && (!best || e.amplitude > best->amplitude)) best = &e;
    }
    return best;
  }

  static double Cents(double f, double ref) { return 1200 * std::log2(f / ref); }

  std::vector<int16_t> samples;
};

TEST_F(ProduceTableTest, PolyphonicReadAddsOneReadOfBlocks) {
  useRate(44100);
  initialiseFrequencyTable();
  EXPECT_EQ(produceFrequencyTable(0), 8192u);  // 32 blocks of 256 samples
  EXPECT_EQ(track().nSampleBlocks, 32u);
  // The next read starts at the first block not yet analysed.
  EXPECT_EQ(produceFrequencyTable(8192), 16384u);
  EXPECT_EQ(track().nSampleBlocks, 64u);
  EXPECT_EQ(track().ftLoudest, nullptr);  // no peaks outside the monophonic mode
  // A read starts at the block of its first sample, a sample within half a
  // millisecond of the next block counting as that block, and never beyond
  // the first block not analysed yet.
  struct Case {
    const char* what;
    uint32_t first, next;
  } cases[] = {
      {"20 samples before block 64 (0.45 ms)", 64 * 256 - 20, (64 + 32) * 256},
      {"30 samples before block 96 (0.68 ms) is in block 95", 96 * 256 - 30, (95 + 32) * 256},
      {"far beyond the analysed audio: block 128, the first not analysed", 1000000, (128 + 32) * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(produceFrequencyTable(c.first), c.next);
  }
}

TEST_F(ProduceTableTest, PureToneGivesOnePeakAtItsFrequency) {
  startMonophonic();
  synthesise(440.0, {8000});
  ASSERT_NE(produceFrequencyTable(0), 0xFFFFFFFFu);
  const uint32_t blocks = gridBlock.nBlocksPerRead;
  uint32_t found = 0;
  for (uint32_t b = 2; b + 2 < blocks; ++b) {
    const LoudestFrequencyEntry* e = peakNear(b, 440.0);
    if (!e) continue;
    ++found;
    EXPECT_NEAR(Cents(e->frequency, 440.0), 0.0, 10.0) << "block " << b;
    EXPECT_GT(e->amplitude, 100) << "block " << b;
  }
  EXPECT_GE(found, blocks - 4 - 2);
}

TEST_F(ProduceTableTest, HarmonicToneGivesPeaksAtItsHarmonics) {
  startMonophonic();
  synthesise(220.0, {5000, 5000, 5000});
  ASSERT_NE(produceFrequencyTable(0), 0xFFFFFFFFu);
  const uint32_t mid = gridBlock.nBlocksPerRead / 2;
  uint8_t previous = 255;
  for (int h = 1; h <= 3; ++h) {
    SCOPED_TRACE(h);
    const LoudestFrequencyEntry* e = peakNear(mid, 220.0 * h);
    ASSERT_NE(e, nullptr);
    EXPECT_NEAR(Cents(e->frequency, 220.0 * h), 0.0, 10.0);
    // Loudness weighting favours the fundamental over equally strong harmonics.
    EXPECT_LE(e->amplitude, previous);
    previous = e->amplitude;
  }
  // Nothing loud between the harmonics.
  EXPECT_EQ(peakNear(mid, 220.0 * 1.5), nullptr);
}

TEST_F(ProduceTableTest, SilenceGivesNoPeaks) {
  startMonophonic();
  synthesise(440.0, {});
  ASSERT_NE(produceFrequencyTable(0), 0xFFFFFFFFu);
  for (uint32_t b = 0; b < gridBlock.nBlocksPerRead; ++b) EXPECT_EQ(ftBlock(b)->nEntries, 0u);
}

TEST_F(ProduceTableTest, GreyThresholdSplitsTwoClasses) {
  std::vector<double> h(256, 0.0);
  h[20] = 0.5;
  h[200] = 0.5;
  const uint32_t split = TQGetGreyThreshold(h.data(), 256, false);
  EXPECT_GT(split, 20u);
  EXPECT_LE(split, 200u);
  EXPECT_EQ(TQGetGreyThreshold(h.data(), 2, false), 0u);
}

TEST_F(ProduceTableTest, SpreadBelowTheDrumRangeIsDrawnBackToThePeak) {
  // Bins of 5 Hz: 50 lie below 250 Hz. Every block has a peak at bin 15
  // over a quiet valley and skirt; block 5 alone has its skirt spread up to
  // 1e7 between the valley and the peak.
  track().sampleBlockDuration = 0.01;  // span 8 blocks; valley floor about 1.15e8
  track().ftBinSpacing = 0.0f;
  track().hiresBinSpacing = 5.0f;
  TQGridBlock grid = {};
  grid.nHiresBins = 64;
  grid.nBlocksPerRead = 12;
  std::vector<double> m(12 * 64, 300.0);
  for (uint32_t b = 0; b < 12; ++b) {
    for (uint32_t i = 0; i < 4; ++i) m[b * 64 + i] = 100.0;
    m[b * 64 + 15] = 1e9;
    m[b * 64 + 55] = 1e9;  // above 250 Hz: left alone
  }
  for (uint32_t i = 6; i < 14; ++i) m[5 * 64 + i] = 1e7;
  m[5 * 64 + 60] = 1e7;
  const std::vector<double> before = m;
  grid.hiresMagnitudes = m.data();
  ConcentrateGridBlockSpreadAmplitudes(&grid, 0, 12);
  for (uint32_t i = 6; i < 14; ++i) EXPECT_EQ(m[5 * 64 + i], 300.0) << "skirt bin " << i;
  EXPECT_EQ(m[5 * 64 + 15], 1e9);  // the peak stays
  EXPECT_EQ(m[5 * 64 + 60], 1e7);
  for (uint32_t b : {0u, 4u, 6u, 11u})
    for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(m[b * 64 + i], before[b * 64 + i]) << "block " << b << " bin " << i;

  // A valley above the floor is no valley: nothing moves.
  std::vector<double> loud(12 * 64, 2e8);
  for (uint32_t b = 0; b < 12; ++b) loud[b * 64 + 15] = 1e10;
  for (uint32_t i = 6; i < 14; ++i) loud[5 * 64 + i] = 1e9;
  const std::vector<double> loudBefore = loud;
  grid.hiresMagnitudes = loud.data();
  ConcentrateGridBlockSpreadAmplitudes(&grid, 0, 12);
  EXPECT_EQ(loud, loudBefore);
}

TEST_F(ProduceTableTest, NarrowValleysBetweenPeaksAreFilled) {
  track().ftBinSpacing = 0.0f;
  track().hiresBinSpacing = 10.0f;  // bin 50 at 505 Hz: valleys of up to 5 bins are narrow
  struct Case {
    const char* what;
    std::vector<double> around;  // bins 45 .. 55, bin 50 in the middle
    double expected;
  } cases[] = {
      {"a peak stays", {1, 1, 1, 1, 1, 9, 1, 1, 1, 1, 1}, 9},
      {"a one-bin dip takes the lower side's top", {1, 1, 1, 1, 8, 2, 6, 1, 1, 1, 1}, 6},
      {"a dip of five bins is still narrow", {1, 1, 9, 2, 2, 2, 2, 2, 9, 1, 1}, 9},
      {"a valley wider than five bins stays", {9, 2, 2, 2, 2, 2, 2, 2, 2, 2, 9}, 2},
      {"a side stops far below its top", {0, 0, 0, 0, 100, 20, 50, 1, 0, 0, 0}, 50},
      {"unless the walk comes back up", {0, 0, 0, 1, 100, 20, 50, 1, 200, 0, 0}, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> a(100, 0.0);
    std::copy(c.around.begin(), c.around.end(), a.begin() + 45);
    EXPECT_DOUBLE_EQ(VerticallyFilteredBlock(a.data(), 50, 0, 100, 50), c.expected);
  }
}

}  // namespace

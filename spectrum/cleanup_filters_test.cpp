// Tests of the frequency-table clean-up filters on small amplitude matrices
// (one row per block of 10 ms, one column per half-semitone bin).
#include "spectrum/cleanup_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "spectrum/test_track.h"

namespace {

class CleanupFilterTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    track().sampleBlockDuration = 0.01;  // blocks(0.1 s) = 10
  }
  void sized(uint32_t blocks, uint32_t bins) {
    nBlocks = blocks, nBins = bins;
    table.assign(static_cast<std::size_t>(blocks) * bins, 0);
  }
  uint8_t& at(uint32_t r, uint32_t k) { return table[static_cast<std::size_t>(r) * nBins + k]; }
  void run(uint32_t bin, uint32_t from, uint32_t to, uint8_t v) {
    for (uint32_t r = from; r < to; ++r) at(r, bin) = v;
  }
  std::vector<uint8_t> table;
  uint32_t nBlocks = 0, nBins = 0;
};

TEST_F(CleanupFilterTest, LowAmplitudesSurviveOnlyAsShortBridges) {
  sized(40, 3);
  const uint32_t scale = 255;  // threshold 45 % of it: 114
  run(0, 0, 5, 200);
  at(8, 0) = 10;  // within 0.08 s of loud entries on both sides
  run(0, 12, 20, 200);
  at(30, 1) = 10;  // far from anything loud
  at(10, 2) = 9;   // 9 or less always goes
  run(2, 0, 10, 200);
  run(2, 11, 20, 200);
  std::vector<uint8_t> marks(table.size());
  removeLowAmplitudes(table.data(), marks.data(), nBlocks, nBins, scale);
  EXPECT_EQ(at(8, 0), 10);
  EXPECT_EQ(at(30, 1), 0);
  EXPECT_EQ(at(10, 2), 0);
  EXPECT_EQ(at(3, 0), 200);
}

TEST_F(CleanupFilterTest, HumProfileTakesOnlyBlocksLoudBelow100Hz) {
  // Bin k stands for 10^((135 + k) x 0.0250858 / 2) Hz: bin 0 is 49 Hz, bin 30 is 118 Hz.
  sized(4, 31);
  at(0, 0) = 200;  // a hum block
  at(1, 0) = 120;  // another (loud means at least 45 % of 255: 114)
  at(3, 0) = 100;  // not loud: not a hum block
  at(2, 0) = 200;  // excluded: loud above 100 Hz too
  at(2, 30) = 200;
  uint32_t* hum = calculateBackgroundHum(table.data(), nBlocks, nBins, 135, 255);
  ASSERT_NE(hum, nullptr);
  EXPECT_EQ(hum[0], 160u);
  EXPECT_EQ(hum[30], 0u);
  removeBackgroundHum(table.data(), nBlocks, nBins, hum);
  EXPECT_EQ(at(0, 0), 40);
  EXPECT_EQ(at(1, 0), 0);
  EXPECT_EQ(at(2, 30), 200);
  std::free(hum);
}

TEST_F(CleanupFilterTest, ShortIsolatedRunsAreBlips) {
  struct Case {
    const char* what;
    uint8_t below, above;
    bool all;
    bool survives;
  } cases[] = {
      {"alone", 0, 0, false, false},
      {"between two non-zero neighbours", 50, 50, false, true},
      {"between two non-zero neighbours, all short runs asked", 50, 50, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sized(20, 5);
    at(5, 2) = 100;
    at(5, 1) = c.below;
    run(1, 0, 20, c.below);
    run(3, 0, 20, c.above);
    removeAmplitudeBlips(table.data(), nBlocks, nBins, 5000.0f, 135, c.all);
    EXPECT_EQ(at(5, 2) != 0, c.survives);
  }
  sized(30, 3);
  run(1, 0, 15, 100);  // long enough
  removeAmplitudeBlips(table.data(), nBlocks, nBins, 5000.0f, 135, false);
  EXPECT_EQ(at(7, 1), 100);
}

TEST_F(CleanupFilterTest, WeakTrailsCloseAfterStrongRunsGo) {
  sized(80, 2);
  run(0, 0, 10, 200);  // strong
  run(0, 15, 20, 40);  // weak, 0.05 s later: a trail
  run(0, 50, 55, 40);  // weak, 0.3 s after the last strong run ended
  run(1, 0, 5, 40);    // weak before any strong run: kept
  removeWeakNoteTrails(table.data(), nBlocks, nBins, 100);
  EXPECT_EQ(at(16, 0), 0);
  EXPECT_EQ(at(51, 0), 40);
  EXPECT_EQ(at(2, 1), 40);
}

TEST_F(CleanupFilterTest, NoteJoinsAreCutOnlyAtDeepDips) {
  struct Case {
    const char* what;
    uint8_t dip;
    bool cut;
  } cases[] = {{"a dip to 20 separates the notes", 20, true}, {"a dip to 50 never does", 50, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sized(100, 1);
    run(0, 0, 30, 200);     // the first note
    run(0, 30, 45, 150);    // its long decay (within 20 of itself)
    run(0, 45, 60, c.dip);  // the dip
    run(0, 60, 100, 200);   // the second note
    removeNoteJoins(table.data(), nBlocks, nBins);
    bool zero = false;
    for (uint32_t r = 45; r < 60; ++r) zero |= at(r, 0) == 0;
    EXPECT_EQ(zero, c.cut);
    EXPECT_EQ(at(70, 0), 200);
  }
}

TEST_F(CleanupFilterTest, AttackNoiseStreaksAreRemovedAndNotesKept) {
  sized(60, 12);
  for (uint32_t k = 0; k < 12; ++k) run(k, 20, 22, 120);  // a 2-block broadband streak
  run(3, 0, 60, 200);                                     // a held note through it
  removeExcessiveAttackNoise(table.data(), nBlocks, nBins, kTQLog10Semitone / 2, 400);
  EXPECT_EQ(at(20, 8), 0);
  EXPECT_EQ(at(21, 10), 0);
  EXPECT_EQ(at(20, 3), 200);
}

TEST_F(CleanupFilterTest, HalosAroundStrongPeaksAreFlooded) {
  sized(20, 9);
  run(4, 0, 20, 250);  // a strong partial
  run(5, 0, 20, 30);   // a faint halo beside it
  run(6, 0, 20, 30);
  std::vector<uint8_t> copy(table.size());
  removeSurroundingAmplitudes(table.data(), copy.data(), nBlocks, nBins, 255);
  EXPECT_EQ(at(10, 5), 0);
  EXPECT_EQ(at(10, 4), 250);
}

}  // namespace

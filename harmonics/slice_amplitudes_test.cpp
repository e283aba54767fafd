// Tests of the slice amplitude and group-slice helpers.
#include "harmonics/slice_amplitudes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "harmonics/slice_queries.h"
#include "harmonics/test_groups.h"
#include "harmonics/test_slice_window.h"
#include "pitch/probability_tables.h"

namespace {

// Checks the slice helpers on small hand-made groups and slices whose results can be worked out on
// paper. The fixture narrows the spectrum to 16 bins so that amplitude rows and share tables stay
// short, and rows() fills the slice window with a ramp for the averages and maxima. Tests that
// store compressed rows leave them on the track; TearDown frees them so that each test starts
// again at row index 0.
class SliceAmplitudes : public SliceWindowTest {
 protected:
  void SetUp() override {
    SliceWindowTest::SetUp();
    savedBins = gridBlock.nHiresBins;
    gridBlock.nHiresBins = 16;
  }
  void TearDown() override {
    gridBlock.nHiresBins = savedBins;
    TunewrightTrack& t = track();
    // The values of each row are separate allocations and must go before the array that points to
    // them. Clearing pointer and count afterwards keeps the next realloc from receiving freed
    // memory.
    for (uint32_t r = 0; r < t.nAmpRows; ++r) std::free(t.ampRows[r].values);
    std::free(t.ampRows);
    t.ampRows = nullptr;
    t.nAmpRows = 0;
    SliceWindowTest::TearDown();
  }
  // Rows 0 .. 59 of the window hold a slice of track 3 whose first partial
  // is 10 x the row, beside a slice of track 4; rows to 60 are complete.
  void rows() {
    for (uint32_t r = 0; r < 60; ++r) {
      // Track 4's constant 500 is louder than track 3 in the rows the maxima read, so a lookup
      // that ignored the track id would show at once.
      put(r, makeTestSlice(220, {500})).trackId = 4;
      put(r, makeTestSlice(220, {10.0f * r, 1})).trackId = 3;
    }
    g_TQSafeLastBlockInMem = 60;
  }
  // Adds half a block away from zero, so the truncating division gives exactly the wanted count
  // whatever the floating-point rounding: 5 becomes 5.5 and -5 becomes -5.5.
  static double span(int blocks) { return (blocks + (blocks < 0 ? -0.5 : 0.5)) * kDuration; }
  uint32_t savedBins = 0;
};

TEST_F(SliceAmplitudes, GroupBecomesASliceByMultiple) {
  HarmonicGroup g = makeTestGroup(0, 4, 3);
  // Multiples 1, 2 and 5 leave a gap at 3 and 4, which the slice must fill with silent partials.
  g.harmonics[2]->multiple = 5;
  for (int h = 0; h < 3; ++h) amp(g, h, 2) = static_cast<uint16_t>(100 * (h + 1));
  HarmonicGroupSlice s = makeTestSlice(0, {});
  fillGroupSliceFromGroup(&s, &g, 2, -1, false);
  ASSERT_EQ(s.nHarmonics, 5);
  EXPECT_EQ(s.partials[0].amplitude, 100);
  EXPECT_EQ(s.partials[1].amplitude, 200);
  EXPECT_EQ(s.partials[2].amplitude, 0) << "no third multiple";
  EXPECT_EQ(s.partials[3].amplitude, 0) << "no fourth multiple";
  EXPECT_EQ(s.partials[4].amplitude, 300);
  EXPECT_EQ(s.totalAmplitude, 600);
  EXPECT_FLOAT_EQ(harmonicBlockSliceFreq(s, 4), 1100.0f) << "five times the fundamental";
  EXPECT_EQ(s.partials[4].startBin, 0x7FFF) << "the group keeps no bins";
  EXPECT_EQ(static_cast<uint32_t>(s.microId), g.microId);

  // Reuses the five-partial slice, so the single-harmonic form must also shorten it and reset
  // partial 0. Index 1 is the harmonic with multiple 2.
  fillGroupSliceFromGroup(&s, &g, 2, 1, false);
  ASSERT_EQ(s.nHarmonics, 1);
  EXPECT_EQ(s.partials[0].harmonicNumber, 2);
  EXPECT_EQ(s.partials[0].amplitude, 200);
  EXPECT_FLOAT_EQ(harmonicBlockSliceFreq(s, 0), 440.0f);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(SliceAmplitudes, AveragesAndMaximaOverRows) {
  rows();
  EXPECT_EQ(harmonicGroupSliceAmplitude(20, 0, 3), 200);
  EXPECT_EQ(harmonicGroupSliceAmplitude(20, 5, 3), 0) << "no such partial";
  EXPECT_EQ(harmonicGroupSliceAmplitude(20, 0, 9), 0) << "no slice of that track";
  EXPECT_EQ(harmonicGroupSliceAmplitude(70, 0, 3), 0) << "beyond the complete rows";
  // Rows 15 to 19 hold 150 to 190, mean 170; the row itself is left out when looking back and
  // included when looking ahead.
  EXPECT_DOUBLE_EQ(getAverageSliceAmpOver(20, 0, 3, span(-5)), 170) << "rows 15 to 19";
  EXPECT_DOUBLE_EQ(getAverageSliceAmpOver(20, 0, 3, span(5)), 220) << "rows 20 to 24";
  EXPECT_DOUBLE_EQ(getAverageSliceAmpAt(20, 0, 3, span(5)), 200) << "rows 18 to 22";
  // An even span has no middle row: 180, 190, 200 and 210 average to 195.
  EXPECT_DOUBLE_EQ(getAverageSliceAmpAt(20, 0, 3, span(4)), 195) << "rows 18 to 21";
  EXPECT_EQ(getAverageSliceAmpOver(20, 0, 3, 0.0), 0) << "a span shorter than a block";
  // No half block is added here because this function rounds by itself. Row 25 is already outside,
  // so the maximum is row 24's 240.
  EXPECT_EQ(getLoudestLocalAmplitude(20, 3, 10 * kDuration), 240) << "rows 15 to 24";
  EXPECT_EQ(getLoudestLocalAmplitude(20, 4, 10 * kDuration), 500);
  // The end row is exclusive: rows 10, 11 and 12 are read, and 120 is the largest.
  EXPECT_EQ(getLoudestAmplitudeInRegion(10, 13, 3), 120);
  EXPECT_EQ(getLoudestAmplitudeInRegion(13, 13, 3), 0);
}

TEST_F(SliceAmplitudes, AverageOfAGroupHarmonicAroundABlock) {
  HarmonicGroup g = makeTestGroup(100, 10, 1);
  for (int32_t b = 100; b < 110; ++b) amp(g, 0, b) = static_cast<uint16_t>(b - 100);
  EXPECT_DOUBLE_EQ(getAverageAmpAt(&g, 0, 105, span(3)), (4 + 5 + 6) / 3.0);
  // Block 99 lies before the group and adds nothing, but the divisor stays 3.
  EXPECT_DOUBLE_EQ(getAverageAmpAt(&g, 0, 100, span(3)), (0 + 1) / 3.0) << "limited to the group";
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(SliceAmplitudes, BestFitCurvePassesItsThreePoints) {
  // Exact, since the phase is 0 there and its cosine is 1; the other two points need a tolerance.
  EXPECT_DOUBLE_EQ(calcAmpFromBestFitCurve(0, 0, 10, 30, 100, 500, 0.25), 100);
  EXPECT_NEAR(calcAmpFromBestFitCurve(10, 0, 10, 30, 100, 500, 0.25), 200, 1e-4) << "pi / 2 in single precision";
  EXPECT_NEAR(calcAmpFromBestFitCurve(30, 0, 10, 30, 100, 500, 0.25), 500, 1e-4);
  double last = 100;
  // The two halves have different slopes, so this checks that the curve never falls, also across
  // the join at 10.
  for (double i = 1; i <= 30; ++i) {
    const double v = calcAmpFromBestFitCurve(i, 0, 10, 30, 100, 500, 0.25);
    EXPECT_GE(v, last) << i;
    last = v;
  }
}

TEST_F(SliceAmplitudes, UsedAmplitudesAreStoredAsACompressedRow) {
  std::vector<double> amplitudes(16);
  // Bin i holds i + 1, so no bin is zero on its own account and any zero in the stored row comes
  // from a bin not being listed.
  for (int i = 0; i < 16; ++i) amplitudes[i] = i + 1;
  std::vector<HarmonicWfreqRanges> ranges(1);
  ranges[0] = HarmonicWfreqRanges{};
  ranges[0].list[0][0] = 2;
  ranges[0].list[0][1] = -7;  // a shared bin is not stored
  ranges[0].list[3][0] = 5;
  ranges[0].listCount[0] = 2;
  ranges[0].listCount[3] = 1;
  HarmonicGroupsSlice block{};
  block.count = 2;
  EXPECT_EQ(storeUsedAmplitudesForSlice(amplitudes.data(), &block, ranges.data(), 1), 0);
  EXPECT_EQ(block.slices[1].amplitudeRow, 0);
  // Storing another row may move the array and leave this reference dangling, so it is read only
  // before the second store below.
  const TQCompressedAmpRow& row = track().ampRows[0];
  ASSERT_EQ(row.length, 4u);
  // Two zero bins, bin 2's 3, two more zero bins, bin 5's 6. Bins 6 to 15 are trailing zeros and
  // take no entry.
  EXPECT_EQ(std::vector<float>(row.values, row.values + 4), (std::vector<float>{-2, 3, -2, 6}));
  std::vector<double> out(16);
  decompressAmpSlice(0, out.data());
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[5], 6);
  EXPECT_EQ(out[7], 0);
  EXPECT_EQ(storeUsedAmplitudesForSlice(amplitudes.data(), &block, ranges.data(), 1), 1) << "rows accumulate";

  // The starting amplitude of 9 differs from each expected result, so a partial that was skipped
  // instead of set to 0 would be noticed.
  HarmonicGroupSlice s = makeTestSlice(220, {9, 9, 9});
  s.partials[0].startBin = 2;
  s.partials[0].endBin = 4;
  s.partials[1].startBin = 5;
  s.partials[1].endBin = 4;  // an empty band
  s.partials[2].startBin = 14;
  s.partials[2].endBin = 40;  // past the spectrum
  std::vector<float> table(16 * kTQPeakHarmonics, 0.0f);
  // Bins 3 and 4 both belong to partial 0's band of 2 to 4; the larger share, 7, wins and they are
  // not added.
  table[3 * kTQPeakHarmonics + 0] = 7;
  table[4 * kTQPeakHarmonics + 0] = 5;
  table[15 * kTQPeakHarmonics + 2] = 4;
  setHarmonicGroupSliceAmplitudesAndFrequencies(&s, nullptr, table.data());
  EXPECT_EQ(s.partials[0].amplitude, 7);
  EXPECT_EQ(s.partials[1].amplitude, 0);
  EXPECT_EQ(s.partials[2].amplitude, 4);
}

TEST_F(SliceAmplitudes, PitchSmoothingWeighsByLoudnessAcrossNeighbours) {
  HarmonicGroup source = makeTestGroup(0, 20, 1), target = makeTestGroup(0, 20, 1), before = makeTestGroup(0, 5, 1);
  for (int32_t b = 0; b < 20; ++b) {
    source.frequency[b] = b % 2 ? 220.0f : 200.0f;
    // Equal amplitudes make the weighted mean a plain one, so the expected values are simple
    // averages.
    amp(source, 0, b) = 100;
  }
  for (int32_t b = 0; b < 5; ++b) {
    before.frequency[b] = 100;
    amp(before, 0, b) = 100;
  }
  // One block either side: three blocks each.
  smoothFrequencies(&source, &target, &before, nullptr, 1.2 * kDuration);
  EXPECT_NEAR(target.frequency[10], (220 + 200 + 220) / 3.0, 1e-3);
  EXPECT_NEAR(target.frequency[0], (100 + 200 + 220) / 3.0, 1e-3) << "reads on into the group before";
  // A missing neighbour adds no weight, so the divisor drops to two blocks and the result is 210
  // rather than being pulled towards 0.
  EXPECT_NEAR(target.frequency[19], (200 + 220) / 2.0, 1e-3) << "nothing after";
  for (HarmonicGroup* g : {&source, &target, &before}) deleteHarmonicGroup(g, false, false);
}

}  // namespace

// The perceptual groups of a hi-res spectrum and their bin lists.
#include "pitch/perceptual_groups.h"

#include <memory>

#include "pitch/pitch_test_support.h"
#include "pitch/spectral_scores.h"
#include "song/noise_groups.h"

namespace {

// Checks the bin lists of a range record on their own, then the search for perceptual groups on
// synthetic spectra. The list tests need no fixture and set a list's count to 0 before they add to
// it. The group tests share a fixture whose buffers outlive a call of locate: a test paints its
// input into the spectrum and runs the preliminary pass, and the tone tests then run the final
// pass over what that pass left in the buffers.
TEST(WfreqLists, AddKeepsOneEntryPerBinAndStopsWhenFull) {
  auto g = std::make_unique<HarmonicWfreqRanges>();
  g->listCount[3] = 0;
  EXPECT_TRUE(addWfreqToList(g.get(), 3, 17));
  EXPECT_TRUE(addWfreqToList(g.get(), 3, 17));
  EXPECT_EQ(g->listCount[3], 1u);
  // Bin 17 already fills one place, so the loop adds the distinct bins 100, 101 and so on until
  // the list is full.
  for (int32_t b = 0; g->listCount[3] < kTQMaxWfreqListEntries; ++b) ASSERT_TRUE(addWfreqToList(g.get(), 3, 100 + b));
  EXPECT_FALSE(addWfreqToList(g.get(), 3, 5000)) << "the 129th distinct bin";
  EXPECT_EQ(g->listCount[3], kTQMaxWfreqListEntries);
}

TEST(WfreqLists, EntriesOutsideTheRangeAreDroppedOrMoved) {
  auto g = std::make_unique<HarmonicWfreqRanges>();
  auto t = std::make_unique<HarmonicWfreqRanges>();
  for (auto* r : {g.get(), t.get()}) std::fill(r->listCount, r->listCount + kTQWfreqHarmonics, 0u);
  const int32_t entries[] = {8, 10, -11, 12, 15};
  for (const int32_t e : entries) addWfreqToList(g.get(), 2, e);
  g->firstBin[2] = 10;
  g->lastBin[2] = 12;
  // The copy takes the range and all five entries with it, so that the restriction and the
  // transfer start from the same list.
  auto copy = std::make_unique<HarmonicWfreqRanges>(*g);
  restrictWfreqListToRange(copy.get(), 2);
  ASSERT_EQ(copy->listCount[2], 2u);
  EXPECT_EQ(copy->list[2][0], 10);
  EXPECT_EQ(copy->list[2][1], 12) << "a shared entry (-11) lies outside any range from 0";
  transferWfreqListOutsideRange(g.get(), 2, t.get(), 5);
  EXPECT_EQ(g->listCount[2], 2u);
  ASSERT_EQ(t->listCount[5], 3u);
  EXPECT_EQ(t->list[5][0], 8);
  EXPECT_EQ(t->list[5][1], -11);
  EXPECT_EQ(t->list[5][2], 15);
}

// Bins of 2 Hz from 10 Hz (absolute bin = bin + 5).
class PerceptualGroups : public PitchTest {
 protected:
  static constexpr int32_t kBins = 1200;
  static constexpr int32_t kFund = 1000;
  void SetUp() override {
    PitchTest::SetUp();
    track().hiresBinSpacing = 2.0f;
    track().ftBinSpacing = 10.0f;
    // The flag is global and one test switches it on, so TearDown puts back what was there before.
    savedRipCut = g_TQRipCutMonophonic;
    g_TQRipCutMonophonic = false;
    spectrum.assign(kBins, 0.0);
    fundamentals.assign(kFund, 0.0);
    candidates.assign(kFund, 0.0);
    peaks.assign(kFund, 0.0);
    percussive.assign(kFund, 0.0);
    percussiveCandidates.assign(kFund, 0.0);
    hScore.assign(kBins, 0.0f);
    pScore.assign(kBins, 0.0f);
    drum.assign(kBins, -1.0f);
    number.assign(kBins, 0);
    coverage.assign(kBins, 0);
    flags.assign(kBins, 0);
    binFund.assign(kBins, -1);
    spacing.assign(2 * kBins, 0);
    groups.reset(new HarmonicWfreqRanges[kTQMaxPerceptualGroups]);
    level = 200.0 * amplitudeFromLoudness(0.15);
  }
  void TearDown() override {
    g_TQRipCutMonophonic = savedRipCut;
    PitchTest::TearDown();
  }
  // A harmonic tone: three-bin peaks at every multiple of the fundamental.
  void tone(double hz, int harmonics) {
    for (int h = 1; h <= harmonics; ++h) {
      // Rounds to the nearest bin: harmonic 2 of 330 Hz gives (660 - 10) / 2 + 0.5 = 325.5, so bin
      // 325 gets half the level and bins 324 and 326 get 0.3 of it each.
      const int32_t b = static_cast<int32_t>((hz * h - 10.0) / 2.0 + 0.5);
      const double a = level / h;
      spectrum[b] += a;
      spectrum[b - 1] += 0.6 * a;
      spectrum[b + 1] += 0.6 * a;
    }
  }
  uint32_t locate(bool final) {
    return locatePerceptualGroupsInSlice(
        spectrum.data(), spectrum.data(), nullptr, fundamentals.data(), candidates.data(), peaks.data(),
        percussive.data(), percussiveCandidates.data(), hScore.data(), pScore.data(), number.data(), coverage.data(),
        spacing.data(), binFund.data(), drum.data(), flags.data(), groups.get(), 2, 0.0, 0, kBins, kFund, final);
  }

  double level = 0.0;
  bool savedRipCut = false;
  std::vector<double> spectrum, fundamentals, candidates, peaks, percussive, percussiveCandidates;
  std::vector<float> hScore, pScore, drum;
  std::vector<int8_t> number;
  std::vector<uint8_t> coverage, flags;
  std::vector<int32_t> binFund, spacing;
  std::unique_ptr<HarmonicWfreqRanges[]> groups;
};

TEST_F(PerceptualGroups, SilenceHasNoGroupsAndNoScores) {
  // Old scores must be cleared even when no group is found, so both arrays start with values other
  // than 0.
  std::fill(fundamentals.begin(), fundamentals.end(), 3.0);
  std::fill(percussive.begin(), percussive.end(), 3.0);
  spectrum[500] = level;  // one bin is no plateau
  EXPECT_EQ(locate(false), 0u);
  for (int32_t f = 0; f < kFund; ++f) {
    EXPECT_EQ(fundamentals[f], 0.0) << f;
    EXPECT_EQ(percussive[f], 0.0) << f;
  }
}

TEST_F(PerceptualGroups, AToneBecomesOneGroupWithItsHarmonics) {
  tone(330.0, 6);
  ASSERT_GE(locate(false), 1u);
  // The scores are indexed by absolute bin, counted from 0 Hz: 330 / 2 + 0.5 gives 165, where the
  // spectrum index of the same frequency is 160.
  const int32_t F = static_cast<int32_t>(330.0 / 2.0 + 0.5);
  double strongest = 0.0;
  int32_t at = -1;
  for (int32_t f = 0; f < kFund; ++f)
    if (fundamentals[f] > strongest) strongest = fundamentals[f], at = f;
  EXPECT_NEAR(at, F, 1) << "the preliminary scores point at the fundamental";

  const uint32_t n = locate(true);
  ASSERT_GE(n, 1u);
  const HarmonicWfreqRanges& g = groups[0];
  EXPECT_EQ(g.flags & kTQWfreqPercussive, 0);
  EXPECT_NEAR(g.fundamentalBin, F, 1);
  for (int h = 1; h <= 4; ++h) {
    SCOPED_TRACE(h);
    // Harmonic ranges are in spectrum bins, without the offset of 5 that fundamentalBin includes:
    // harmonic 1 lies at 160, not 165.
    const int32_t b = static_cast<int32_t>((330.0 * h - 10.0) / 2.0 + 0.5);
    EXPECT_LE(g.firstBin[h - 1], b);
    EXPECT_GE(g.lastBin[h - 1], b);
    EXPECT_GT(g.amplitude[h - 1], 0.0);
    EXPECT_GT(g.listCount[h - 1], 0u);
  }
}

TEST_F(PerceptualGroups, RipCutKeepsOnlyTheStrongestHarmonicGroup) {
  tone(330.0, 6);
  tone(523.0, 6);
  locate(false);
  // The preliminary pass has run with the flag off, so only the final pass sees the rip-cut mode.
  g_TQRipCutMonophonic = true;
  EXPECT_LE(locate(true), 1u);
}

}  // namespace

// Tests of the harmonic group amplitude and frequency queries.
#include <gtest/gtest.h>

#include <cstring>

#include "harmonics/test_groups.h"
#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/song_model.h"

namespace {

// Checks the group measurements against a small group with known amplitudes, and the interpolation
// against known points. Each fixture test starts from zeroed tracks, a scale of 2 on track 0 and
// three harmonics over blocks 10 to 13, then changes just what it needs. Expected amplitudes are
// therefore halves of stored sums. The fixture releases its own group, and a test that builds
// another one releases that itself.
class GroupQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&tunewrightTracks, 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    // A scale other than 1 makes a missing decode show up: the stored 111 has to read as 55.5.
    tunewrightTracks.track[0].amplitudeScale = 2.0f;
    g = makeTestGroup(10, 4, 3);
    // Rows are harmonics and columns are blocks, so the block totals are 111, 122, 133 and 144.
    const uint16_t a[3][4] = {{10, 20, 30, 40}, {1, 2, 3, 4}, {100, 100, 100, 100}};
    for (int h = 0; h < 3; ++h)
      for (int b = 0; b < 4; ++b) amp(g, h, 10 + b) = a[h][b];
  }
  void TearDown() override { deleteHarmonicGroup(&g, false, false); }
  HarmonicGroup g{};
};

TEST_F(GroupQueries, BlockTotalsClampAndDecode) {
  EXPECT_DOUBLE_EQ(harmonicBlockTotalAmpSV(&g, 10, 0), 111);
  EXPECT_DOUBLE_EQ(harmonicBlockTotalAmp(&g, 0, 0), 111 / 2.0) << "before the group: its first block";
  EXPECT_DOUBLE_EQ(harmonicBlockTotalAmp(&g, 99, 0), 144 / 2.0) << "after it: its last";
  EXPECT_DOUBLE_EQ(harmonicBlockTotalAmp(&g, 10, 1), 0) << "a layer the group lacks";
  // Between stops before the group's last block even when asked past it.
  EXPECT_DOUBLE_EQ(harmonicBlockTotalAmpBetween(&g, 0, 99, 1, 0), (111 + 122 + 133) / 2.0);
  // A step of 0 has to give 0 rather than loop without end.
  EXPECT_DOUBLE_EQ(harmonicBlockTotalAmpBetween(&g, 0, 99, 0, 0), 0);
  g.flags |= kTQGroupPercussive;
  EXPECT_DOUBLE_EQ(harmonicBlockTotalAmp(&g, 10, 0), 111) << "percussive groups count double";
}

TEST_F(GroupQueries, BassHarmonicFallsBackToTheLoudest) {
  for (int b = 10; b < 14; ++b) amp(g, 0, b) = 0;
  // With the first harmonic silenced, 100 from the third is the loudest value left.
  EXPECT_DOUBLE_EQ(harmonicGroupMaxBassHarmonicAmp(&g), 100 / 2.0);
  EXPECT_DOUBLE_EQ(harmonicGroupMaxHarmonicAmp(&g, 2), 4 / 2.0);
}

TEST_F(GroupQueries, BandEdgesCountBinsFromTheHiresBase) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.hiresBinSpacing = 5.0f;
  t.ftBinSpacing = 12.5f;  // the lower edge of hi-res bin 0
  t.minFrequency = 80.0f;  // the logarithmic spectrum's floor: not a bin origin
  // A 220 Hz group whose blocks keep their band bins.
  HarmonicGroup w{};
  ASSERT_TRUE(allocateHarmonicGroupMemory(&w, 4, false, 1, 1, 4));
  w.startBlock = 10;
  w.endBlock = 14;
  w.nHarmonics = 1;
  w.harmonics[0]->multiple = 1;
  for (int i = 0; i < 4; ++i) w.frequency[i] = 220.0f;
  setHarmonicBlockStartwfreq(&w, 0, 11, 38);
  setHarmonicBlockEndwfreq(&w, 0, 11, 46);
  // Bin 38 ends where bin 39 begins, at 207.5. That is below 220 - 2.5, so the stored bin decides
  // and not the frequency.
  EXPECT_DOUBLE_EQ(harmonicBlockStartFreq(&w, 0, 11), 39 * 5.0 + 12.5);
  EXPECT_DOUBLE_EQ(harmonicBlockEndFreq(&w, 0, 11), 46 * 5.0 + 12.5);
  setHarmonicBlockStartwfreq(&w, 0, 11, 0xFFFF);
  EXPECT_DOUBLE_EQ(harmonicBlockStartFreq(&w, 0, 11), 0) << "no band stored";
  deleteHarmonicGroup(&w, false, false);
}

TEST_F(GroupQueries, LookupByHarmonicNumber) {
  EXPECT_EQ(getHarmonicInGroup(&g, 2), 1);
  EXPECT_EQ(getHarmonicInGroup(&g, 9), -1);
  HarmonicGroup other = makeTestGroup(0, 2, 2);
  // Number 3 is now at index 1 in one group and index 2 in the other, so an index passed straight
  // through would fail.
  other.harmonics[1]->multiple = 3;
  EXPECT_EQ(equivalentHarmonicIndex(&g, &other, 1), 2);
  other.harmonics[0]->multiple = 0;
  // Both groups now hold a 0, which a plain lookup would match at index 0.
  g.harmonics[0]->multiple = 0;
  EXPECT_EQ(equivalentHarmonicIndex(&g, &other, 0), kTQMaxHarmonics) << "multiple 0 has no partner";
  deleteHarmonicGroup(&other, false, false);
}

TEST_F(GroupQueries, SilentGroupWeightsFrequenciesEqually) {
  for (int h = 0; h < 3; ++h)
    for (int b = 10; b < 14; ++b) amp(g, h, b) = 0;
  const float f[] = {100, 200, 300, 400};
  std::memcpy(g.frequency, f, sizeof f);
  EXPECT_NEAR(harmonicGroupAmpWeightedFreq(&g), 250.0, 1e-3);
}

TEST(Interpolation, RepeatedAbscissaeAnswerTheNearestPoint) {
  const double xa[] = {1, 1, 2};
  const double ya[] = {5, 7, 9};
  double dy = -1;
  // The two points at 1 are the ones used, and they cannot be told apart. The first of them is
  // kept as nearest, hence 5.
  EXPECT_DOUBLE_EQ(polynomialInterpolation(xa, ya, 3, 1.1, &dy), 5);
  const double xs[] = {0, 1, 2, 3, 4};
  const double ys[] = {0, 1, 4, 9, 16};
  // The points lie on x squared, which a polynomial through four or five of them reproduces up to
  // rounding.
  EXPECT_NEAR(polynomialInterpolation(xs, ys, 5, 2.5, &dy), 6.25, 1e-9);
  EXPECT_NEAR(polynomialInterpolationOld(xs, ys, 5, 2.5, &dy), 6.25, 1e-9);
}

}  // namespace

// Tests of the noise groups of the song's tracks.
#include "song/noise_groups.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "song/song_model.h"

namespace {

// Runs the noise group calls on a small song built by hand: two tracks, the first one current,
// with blocks of 0.01 s. Each test gets fresh arrays and fills them through add, which writes
// records directly and gives each a buffer from malloc, since the code under test releases it with
// free. TearDown returns both arrays together with whatever groups remain in them.
class NoiseGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clearing must come before the allocations: null array pointers make them create new arrays.
    std::memset(&tunewrightTracks, 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 2;
    g_TQCurrentTrack = 0;
    for (auto& t : tunewrightTracks.track) {
      t.sampleBlockDuration = 0.01;
      t.nSampleBlocks = 1000;
    }
    ASSERT_TRUE(allocateNoiseGroupsMemory(true, 0));
    ASSERT_TRUE(allocateNoiseGroupsMemory(true, 1));
  }
  void TearDown() override {
    deallocateNoiseGroupsMemory(0);
    deallocateNoiseGroupsMemory(1);
  }
  // Appends a group of 2 bands x 3 blocks whose amplitudes count up from base.
  NoiseGroup& add(int track, uint32_t id, int32_t start, float base) {
    TunewrightTrack& t = tunewrightTracks.track[track];
    NoiseGroup& g = t.noiseGroups[t.nNoiseGroups++];
    g = NoiseGroup{};
    g.startBlock = start;
    g.nBlocks = 3;
    g.lowestBand = 10;
    g.bandEnd = 12;
    g.noiseId = id;
    g.amplitudes = static_cast<float*>(std::malloc(6 * sizeof(float)));
    for (int i = 0; i < 6; ++i) g.amplitudes[i] = base + i;
    return g;
  }
};

TEST_F(NoiseGroups, DeletingKeepsLaterGroupsAndTheirAmplitudes) {
  add(0, 1, 0, 100);
  add(0, 2, 5, 200);
  add(0, 3, 9, 300);
  deleteNoiseGroup(0);
  ASSERT_EQ(TQCurrentTrack().nNoiseGroups, 2u);
  EXPECT_EQ(TQCurrentTrack().noiseGroups[0].noiseId, 2u);
  // The third group moved from index 2 to 1, and its last amplitude is still 300 + 5.
  EXPECT_EQ(TQCurrentTrack().noiseGroups[1].amplitudes[5], 305.0f);
  deleteNoiseGroup(1);
  EXPECT_EQ(TQCurrentTrack().nNoiseGroups, 1u);
  deleteNoiseGroup(7);  // beyond the count: nothing
  EXPECT_EQ(TQCurrentTrack().nNoiseGroups, 1u);
}

TEST_F(NoiseGroups, DeleteSelectedRemovesAdjacentSelections) {
  add(0, 1, 0, 0).selected = 1;
  add(0, 2, 0, 0).selected = 1;
  add(0, 3, 0, 0);
  add(0, 4, 0, 0).selected = 1;
  // Indices 0 and 1 are both selected, which catches a loop that steps on after deleting.
  TQDeleteSelectedNoiseGroups();
  ASSERT_EQ(TQCurrentTrack().nNoiseGroups, 1u);
  EXPECT_EQ(TQCurrentTrack().noiseGroups[0].noiseId, 3u);
}

TEST_F(NoiseGroups, BandScale) {
  EXPECT_EQ(noiseBandFromFreq(440.0f), 138);
  EXPECT_EQ(noiseBandFromFreq(5.0f), 0);
  // 20000 Hz works out near 135 semitones, so the cap of 127 gives 254.
  EXPECT_EQ(noiseBandFromFreq(20000.0f), 254);
  float lo = 0, hi = 0;
  noiseBandFreqRange(138, &lo, &hi);
  EXPECT_NEAR(lo, 440.0f, 1e-3);
  EXPECT_NEAR(hi, 452.893f, 1e-2);
}

TEST_F(NoiseGroups, BlockAmplitudeOutsideTheGroupIsZero) {
  NoiseGroup& g = add(0, 1, 4, 1);
  // The buffer index is (5 - 4) * 2 + (11 - 10) = 3, and the values count up from 1.
  EXPECT_EQ(noiseBlockAmp(&g, 11, 5), 1.0f + 3);  // block 1, band 1
  EXPECT_EQ(noiseBlockAmp(&g, 12, 5), 0.0f) << "band end";
  EXPECT_EQ(noiseBlockAmp(&g, 10, 7), 0.0f) << "block after the last";
  EXPECT_EQ(noiseBlockAmp(&g, 9, 5), 0.0f);
  EXPECT_EQ(noiseBlockAmp(nullptr, 10, 5), 0.0f);
}

TEST_F(NoiseGroups, LookupAcrossTracksAndSelection) {
  add(0, 1, 0, 0);
  // This is the value -1 turns into as an unsigned id, so only the early return keeps the lookup
  // from matching it.
  NoiseGroup& other = add(1, 0xFFFFFFFFu, 0, 0);
  other.selected = 1;
  EXPECT_EQ(getNoiseGroupFromNoiseId(-1), nullptr) << "-1 means none even when a group carries it";
  add(1, 7, 0, 0).selected = 1;
  EXPECT_TRUE(TQIsSelectedNoiseId_CT(7)) << "found on another track";
  EXPECT_FALSE(TQIsSelectedNoiseId_CT(1));
  EXPECT_FALSE(TQIsSelectedNoiseId(0, -3));
}

TEST_F(NoiseGroups, SelectedRangeIgnoresRelativeGroups) {
  NoiseGroup& a = add(0, 1, 10, 0);
  a.selected = 1;
  a.flags = kTQNoiseRelative;
  double s = 0, e = 0;
  EXPECT_FALSE(TQGetSelectedNoiseRange(&s, &e));
  EXPECT_EQ(s, -1);
  EXPECT_EQ(e, -1);
  NoiseGroup& b = add(0, 2, 20, 0);
  b.selected = 1;
  EXPECT_TRUE(TQGetSelectedNoiseRange(&s, &e));
  // Blocks 20 to 23 at 0.01 s each; the attached group at block 10 is selected too but does not
  // pull the start down to 0.10.
  EXPECT_DOUBLE_EQ(s, 0.20);
  EXPECT_DOUBLE_EQ(e, 0.23);
}

TEST_F(NoiseGroups, CopyOwnsItsAmplitudesAndMayTakeANewUndoId) {
  NoiseGroup& g = add(0, 5, 0, 1);
  g.undoId = 77;
  g_TQNextNoiseUndoId = 9;
  NoiseGroup copy{};
  ASSERT_TRUE(makeNoiseGroupCopy(&g, &copy, true));
  EXPECT_EQ(copy.noiseId, 5u);
  EXPECT_EQ(copy.undoId, 9u);
  // The copy took 9, and the counter moved on for the next one.
  EXPECT_EQ(g_TQNextNoiseUndoId, 10u);
  EXPECT_NE(copy.amplitudes, g.amplitudes);
  EXPECT_EQ(copy.amplitudes[5], 6.0f);
  // The copy lies outside the track arrays, so TearDown would not free its buffer.
  deleteNoiseGroup(&copy);
}

}  // namespace

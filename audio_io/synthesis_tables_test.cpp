// Tests of the crossfade tables, sine-table indices, stored block values and
// the playback timebase of the group synthesis.
#include "audio_io/synthesis_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio_io/playback_timebase.h"
#include "harmonics/test_groups.h"

namespace {

// Checks the synthesis helpers against values worked out by hand from a one-track song. The
// fixture sets an amplitude scale of 2, blocks of 10 ms and a rate of 1000 Hz, so a block is 10
// samples and a stored amplitude is twice the track's value. It also clears the shared playback
// format, since one test fills it and another order of tests would otherwise see it.
class SynthesisTables : public ::testing::Test {
 protected:
  void SetUp() override {
    TunewrightTrack& t = oneTrackSong();
    t.amplitudeScale = 2.0f;
    t.sampleBlockDuration = 0.01;
    t.waveFormat = {1, 2, 1000, 4000, 4, 16, 0, 0};
    g_TQPlaybackFreqWaveInfo = {};
  }
};

TEST_F(SynthesisTables, CrossmixTablesHalveFromSlotToSlot) {
  double* slots[kTQCrossmixSlots];
  ASSERT_TRUE(createCrossmixTables(100, slots));
  // Lengths are rounded from 100 / 2^i: 12.5 gives 13, 6.25 gives 6, 3.125 gives 3 and 1.5625
  // gives 2.
  const uint32_t lengths[] = {100, 50, 25, 13, 6, 3, 2};
  for (int i = 0; i < kTQCrossmixFilledSlots; ++i) {
    ASSERT_NE(slots[i], nullptr) << i;
    const uint32_t l = lengths[i];
    EXPECT_NEAR(slots[i][l - 1], 1.0, 1e-12) << "slot " << i << " ends at full level";
    // The tolerance is wider than at the ramp's end because the tables use a single-precision pi,
    // whose error hardly shows at the sine's peak.
    EXPECT_NEAR(slots[i][0], (std::sin((1.0 / l - 0.5) * M_PI) + 1) / 2, 1e-6) << "slot " << i;
    EXPECT_GT(slots[i][0], 0.0) << "starts just above 0";
  }
  EXPECT_EQ(slots[7], nullptr);

  HarmonicMultiple h{};
  double* table = nullptr;
  float fraction = 0;
  // Only bits 3-5 count: 0x10 shifted down by 3 is 2, and the low bits must not change the choice.
  h.layerInfo = 0x10 | 0x02;  // slot 2, three layers
  crossmixTableForHarmonic(&h, slots, table, fraction);
  EXPECT_EQ(table, slots[2]);
  EXPECT_EQ(fraction, 0.25f);
  h.layerInfo = 0x38;  // slot 7: none
  crossmixTableForHarmonic(&h, slots, table, fraction);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(fraction, 0.0f);
  freeCrossmixTables(slots);
  for (double* s : slots) EXPECT_EQ(s, nullptr);

  ASSERT_TRUE(createCrossmixTables(1, slots));
  EXPECT_NE(slots[1], nullptr) << "half a point rounds up to one";
  EXPECT_EQ(slots[2], nullptr) << "a quarter rounds to none";
  freeCrossmixTables(slots);
}

TEST_F(SynthesisTables, AnglesWrapIntoTheTable) {
  const double twoPi = 6.2831854820251465;
  EXPECT_EQ(TQ16BitAngleRange(0), 0);
  EXPECT_EQ(TQ16BitAngleRange(twoPi / 4), static_cast<int>(twoPi / 4 * kTQ16BitSineIndexer));
  // Whole turns must drop out, and below, a negative quarter turn must land on three quarters.
  EXPECT_EQ(TQ16BitAngleRange(twoPi / 4 + 3 * twoPi), TQ16BitAngleRange(twoPi / 4));
  EXPECT_EQ(TQ16BitAngleRange(-twoPi / 4), TQ16BitAngleRange(3 * twoPi / 4));
  EXPECT_LE(TQ16BitAngleRange(twoPi - 1e-9), 65535);
}

TEST_F(SynthesisTables, StoredBlockValues) {
  HarmonicGroup g = makeTestGroup(10, 4, 2, 2);
  amp(g, 1, 10, 1) = 7;
  amp(g, 1, 13, 1) = 9;
  // Entry 3 belongs to block 13, the group's last, so the later query for block 50 is clamped to
  // it.
  g.stereoPosition[3] = -40;
  EXPECT_EQ(harmonicBlockAmpSV(&g, 1, 10, 1, -1), 7);
  EXPECT_EQ(harmonicBlockAmpSV(&g, 1, 99, 1, -1), 9) << "clamped to the last block";
  EXPECT_EQ(harmonicBlockAmpSV(&g, 2, 10, 1, -1), 0) << "no such harmonic";
  EXPECT_EQ(harmonicBlockAmpSV(&g, 1, 10, 2, -1), 0) << "no such layer";
  EXPECT_EQ(harmonicBlockAmpSV(&g, 1, 10, 1, 3), 0) << "no such track";
  EXPECT_EQ(harmonicBlockStereoPosition(&g, 50), -40);
  float out[4] = {};
  copyHarmonicAmpsTo(out, &g, 1, 1, -1);
  EXPECT_EQ(out[0], 3.5f) << "in the track's units";
  g.flags |= kTQGroupPercussive;
  // Block 13 holds 9: divided by the scale 2 and doubled for percussion it is 9 again.
  copyHarmonicAmpsTo(out, &g, 1, 1, -1);
  EXPECT_EQ(out[3], 9.0f) << "doubled for a percussive group";
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(SynthesisTables, PlaybackSamplesOfBlocks) {
  // Five blocks of 0.01 s at 1000 Hz are 50 samples; the cleared playback format has no rate to
  // offer yet.
  EXPECT_EQ(playbackSampleFromHarmonicGroupSampleBlock(7, 2, 1.0), 50) << "the track's rate before set-up";
  TQSetupWavePlaybackFormatForTrack();
  EXPECT_EQ(g_TQPlaybackFreqWaveInfo.channels, 1);
  EXPECT_EQ(g_TQPlaybackFreqWaveInfo.samplesPerSec, 1000u);
  // The track is stereo at 4000 bytes a second, but playback is one channel of 16 bits: 1000 * 2.
  EXPECT_EQ(g_TQPlaybackFreqWaveInfo.avgBytesPerSec, 2000u);
  EXPECT_EQ(playbackSampleFromHarmonicGroupSampleBlock(2, 7, 1.0), -50);
  tunewrightTracks.track[0].sampleBlockDuration = 0.0625;
  EXPECT_EQ(playbackSampleFromHarmonicGroupSampleBlock(1, 0, 1.0), 63) << "62.5 rounds away from zero";
  EXPECT_EQ(playbackSampleFromHarmonicGroupSampleBlock(0, 1, 1.0), -63);
  // Two blocks of 62.5 samples at half the duration are again 62.5, rounded to 63.
  EXPECT_EQ(playbackSampleFromHarmonicGroupSampleBlock(3, 1, 0.5), 63) << "at half the duration";
}

}  // namespace

// Tests of the harmonic group memory operations.
#include "song/harmonic_group.h"

#include <gtest/gtest.h>

#include <cstring>

#include "harmonics/test_groups.h"
#include "song/instrument_description.h"
#include "song/song_model.h"

namespace {

// Checks the memory operations on harmonic groups: allocating, resizing, re-striding, joining,
// cutting blocks and deleting. The fixture resets the global track table to one track before each
// test, because it is state the tests share. Groups are either allocated directly or built by
// makeTestGroup from a start block, a length, a harmonic count and, in one test, a layer count. A
// group that still has memory is released at the end of its test, with the separate argument
// matching the way it was allocated. The micro id test needs no track and so stands outside the
// fixture.
class HarmonicGroupMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&tunewrightTracks, 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    tunewrightTracks.track[0].sampleBlockDuration = 0.1;  // join take-over: 7 blocks
    tunewrightTracks.track[0].nSampleBlocks = 1000;
    tunewrightTracks.track[0].amplitudeScale = 1.0f;
  }
};

TEST_F(HarmonicGroupMemory, ZeroCapacityMeansDefaultAndZeroHarmonicsMeansAll) {
  HarmonicGroup g{};
  // The two zeros mean different things: nBlocks 0 asks for the default 4096 blocks, and
  // nHarmonics 0 asks for records for the full 48 harmonics while g.nHarmonics stays 0.
  ASSERT_TRUE(allocateHarmonicGroupMemory(&g, 0, false, 1, 0, 0));
  EXPECT_EQ(g.capacity, kTQDefaultGroupCapacity);
  EXPECT_EQ(g.nHarmonics, 0) << "the count stays the caller's";
  for (int h = 0; h < kTQMaxHarmonics; ++h) ASSERT_NE(g.harmonics[h], nullptr) << h;
  g.harmonics[47]->amplitudes[kTQDefaultGroupCapacity - 1] = 9;  // last entry is inside
  EXPECT_NE(g.harmonics[0]->phases, nullptr);
  freeHarmonicGroupMemory(&g, false);
  EXPECT_EQ(g.frequency, nullptr);
  EXPECT_EQ(g.harmonicPool, nullptr);
  EXPECT_EQ(g.harmonics[0], nullptr);
}

TEST_F(HarmonicGroupMemory, AllocationFailureIsReported) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer stops on an impossible allocation instead of failing it";
#elif defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer maps an impossible allocation and the system kills the test";
#endif
  HarmonicGroup g{};
  // More blocks than any heap can give: the failure comes back as false and
  // the group is left without memory.
  EXPECT_FALSE(allocateHarmonicGroupMemory(&g, 0xFFFFFFF0u, false, 8, 48, 0));
  EXPECT_EQ(g.frequency, nullptr);
  EXPECT_EQ(g.amplitudePool, nullptr);
}

TEST_F(HarmonicGroupMemory, ResizeKeepsBlocksAndTimbreDescription) {
  HarmonicGroup g{};
  ASSERT_TRUE(allocateHarmonicGroupMemory(&g, 4, true, 1, 0, 0));
  // With separate set and no harmonics asked for, the harmonic gets its own allocation here, and
  // the test must then raise nHarmonics itself.
  ASSERT_TRUE(allocateHarmonicMemory(&g, 0, 4, false));
  g.nHarmonics = 1;
  g.startBlock = 0;
  g.endBlock = 4;
  g.instrumentDescription->instrumentId = 42;
  g.instrumentDescription->name[0] = u'V';
  for (int i = 0; i < 4; ++i) {
    g.frequency[i] = 100.0f + i;
    g.harmonics[0]->amplitudes[i] = static_cast<uint16_t>(10 + i);
  }
  // The description must survive at the same address, not merely with equal contents, since others
  // may hold the pointer across a resize.
  TQInstrumentDescription* before = g.instrumentDescription;
  ASSERT_TRUE(reallocateHarmonicGroupMemory(&g, 10, true));
  EXPECT_EQ(g.instrumentDescription, before);
  EXPECT_EQ(g.instrumentDescription->instrumentId, 42);
  EXPECT_EQ(g.instrumentDescription->name[0], u'V');
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g.frequency[i], 100.0f + i);
    EXPECT_EQ(g.harmonics[0]->amplitudes[i], 10 + i);
  }
  // Blocks gained by growing from 4 to 10 read as zero; block 9 is the last of them.
  EXPECT_EQ(g.frequency[9], 0.0f);
  deleteHarmonicGroup(&g, false, true);
}

TEST_F(HarmonicGroupMemory, ShrinkingKeepsFirstBlocksOfPooledGroup) {
  HarmonicGroup g = makeTestGroup(0, 6, 2);
  for (int b = 0; b < 6; ++b) {
    g.frequency[b] = 100.0f + b;
    amp(g, 1, b) = static_cast<uint16_t>(b + 1);
  }
  ASSERT_TRUE(reallocateHarmonicGroupMemory(&g, 3, false));
  EXPECT_EQ(g.capacity, 3u);
  EXPECT_EQ(g.frequency[2], 102.0f);
  // Block 2 was given b + 1 = 3, so this shows the second harmonic's array was carried over along
  // with the fundamentals.
  EXPECT_EQ(g.harmonics[1]->amplitudes[2], 3);
  EXPECT_EQ(g.harmonics[1]->multiple, 2);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(HarmonicGroupMemory, RestridingLayers) {
  HarmonicGroup g = makeTestGroup(0, 3, 1, 2);
  // Room for 5 blocks in each of the 2 layers must exist before the layers are spread, since the
  // wider layout takes 10 entries instead of 6.
  ASSERT_TRUE(reallocateHarmonicGroupMemory(&g, 5, false));
  uint16_t* a = g.harmonics[0]->amplitudes;
  const uint16_t layered[] = {1, 2, 3, 11, 12, 13};
  std::memcpy(a, layered, sizeof layered);
  // The old stride comes from the group's present length, so endBlock must still say 3 here. Layer
  // 1 moves from index 3 to index 5 and the gaps are filled with zeros.
  TQReformatPhaseAndAmpSmoothingLayers(&g, 5);
  const uint16_t grown[] = {1, 2, 3, 0, 0, 11, 12, 13, 0, 0};
  EXPECT_EQ(0, std::memcmp(a, grown, sizeof grown));
  // The caller updates the length after re-striding. Without this step the shrink below would take
  // 3 as the old stride and look for layer 1 in the wrong place.
  g.endBlock = 5;
  TQReformatPhaseAndAmpSmoothingLayers(&g, 3);
  EXPECT_EQ(0, std::memcmp(a, layered, sizeof layered));
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(HarmonicGroupMemory, JoinDonorInsideKeeperOnlyTakesItsMark) {
  HarmonicGroup k = makeTestGroup(0, 10, 1);
  // The donor covers blocks 2 to 5, wholly inside the keeper's 0 to 9. Its 999 at block 2 must
  // therefore not replace the keeper's 220.
  HarmonicGroup d = makeTestGroup(2, 4, 1);
  d.flags = kTQGroupLastSliceMark;
  d.frequency[0] = 999.0f;
  ASSERT_TRUE(joinHarmonicGroups(&k, &d));
  EXPECT_EQ(k.endBlock, 10);
  EXPECT_EQ(k.frequency[2], 220.0f);
  EXPECT_TRUE(k.flags & kTQGroupLastSliceMark);
  EXPECT_EQ(d.frequency, nullptr) << "the donor is emptied";
  deleteHarmonicGroup(&k, false, false);
}

TEST_F(HarmonicGroupMemory, JoinAcrossGapFillsWithLastFundamentalAndSilence) {
  HarmonicGroup k = makeTestGroup(0, 4, 1);
  // A zero fundamental in the keeper's last block makes the join look further back, so the gap at
  // blocks 4 and 5 is filled with the 300 of block 2.
  k.frequency[3] = 0.0f;
  k.frequency[2] = 300.0f;
  amp(k, 0, 1) = 50;
  HarmonicGroup d = makeTestGroup(6, 3, 1);
  for (int b = 6; b < 9; ++b) {
    d.frequency[b - 6] = 400.0f;
    amp(d, 0, b) = 70;
  }
  // The second argument starts first: it becomes the keeper.
  ASSERT_TRUE(joinHarmonicGroups(&d, &k));
  ASSERT_EQ(k.startBlock, 0);
  ASSERT_EQ(k.endBlock, 9);
  EXPECT_EQ(k.frequency[4], 300.0f);
  EXPECT_EQ(k.frequency[5], 300.0f);
  EXPECT_EQ(amp(k, 0, 4), 0);
  EXPECT_EQ(k.harmonics[0]->phases[5], kTQNoPhase);
  EXPECT_EQ(k.frequency[7], 400.0f);
  EXPECT_EQ(amp(k, 0, 7), 70);
  EXPECT_EQ(amp(k, 0, 1), 50) << "the keeper's own blocks before the take-over stay";
  deleteHarmonicGroup(&k, false, false);
}

TEST_F(HarmonicGroupMemory, DeleteBlocksMovesStartOrEnd) {
  struct Case {
    int32_t first, count, start, end;
    uint16_t firstAmp;
    const char* what;
  };
  // Amplitudes are set to block - 9, so the expected first amplitude names the block that now
  // comes first: 4 is block 13, and 1 is block 10.
  const Case cases[] = {
      {10, 3, 13, 20, 4, "from the start moves the start"},
      {14, 2, 10, 18, 1, "inside moves the end"},
      {17, 50, 10, 17, 1, "more than remain removes to the end"},
  };
  for (const Case& c : cases) {
    HarmonicGroup g = makeTestGroup(10, 10, 1);
    for (int b = 10; b < 20; ++b) amp(g, 0, b) = static_cast<uint16_t>(b - 9);
    deleteBlocksFromGroup(&g, c.first, c.count);
    EXPECT_EQ(g.startBlock, c.start) << c.what;
    EXPECT_EQ(g.endBlock, c.end) << c.what;
    EXPECT_EQ(g.harmonics[0]->amplitudes[0], c.firstAmp) << c.what;
    deleteHarmonicGroup(&g, false, false);
  }
  HarmonicGroup g = makeTestGroup(10, 10, 1);
  for (int b = 10; b < 20; ++b) amp(g, 0, b) = static_cast<uint16_t>(b - 9);
  deleteBlocksFromGroup(&g, 14, 2);
  // Blocks 14 and 15 are gone, so index 4 now holds what was block 16, whose amplitude is 16 - 9 =
  // 7.
  EXPECT_EQ(g.harmonics[0]->amplitudes[4], 7) << "later blocks move down";
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(HarmonicGroupMemory, StoreDeletesAdjacentSelectedHarmonics) {
  ASSERT_TRUE(allocateHarmonicGroupsMemory(true));
  g_TQHarmonicGroup[0] = makeTestGroup(0, 4, 4);
  g_TQHarmonicGroup[1] = makeTestGroup(0, 4, 1);
  // The groups were put into the store by hand, so the count has to be set by hand too.
  g_TQNHarmonicGroups = 2;
  int gi = 0, hi = 0;
  HarmonicSelected(&gi, &hi);
  EXPECT_EQ(gi, -1);
  EXPECT_EQ(hi, -1);
  g_TQHarmonicGroup[0].harmonics[1]->selected = 1;
  // Harmonics 1 and 2 are neighbours on purpose: removing the first shifts the second into its
  // place, and a scan that simply stepped on would miss it. Multiples 1 and 4 must remain.
  g_TQHarmonicGroup[0].harmonics[2]->selected = 1;
  g_TQHarmonicGroup[1].harmonics[0]->selected = 1;
  HarmonicSelected(&gi, &hi);
  EXPECT_EQ(gi, 0);
  EXPECT_EQ(hi, 1);
  deleteHarmonics({.selectedOnly = true});
  ASSERT_EQ(g_TQNHarmonicGroups, 1u) << "the emptied group is removed";
  EXPECT_EQ(g_TQHarmonicGroup[0].nHarmonics, 2);
  EXPECT_EQ(g_TQHarmonicGroup[0].harmonics[0]->multiple, 1);
  EXPECT_EQ(g_TQHarmonicGroup[0].harmonics[1]->multiple, 4);
  deallocateHarmonicGroupsMemory();
  EXPECT_EQ(g_TQHarmonicGroup, nullptr);
}

TEST(MicroIds, ComeFromACounter) {
  const uint32_t a = TQNextMicroId();
  const uint32_t b = TQNextMicroId();
  // Compares two successive ids instead of a fixed value, because the counter is shared by the
  // whole process.
  EXPECT_EQ(b, a + 1);
}

}  // namespace

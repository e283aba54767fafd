// The block state machine, its waits and the position pool.
#include "pitch/search_records.h"

#include <thread>
#include <vector>

#include "pitch/pitch_test_support.h"

namespace {

// Gives each test kGrid freshly zeroed status records, so every block starts idle with a claim
// count of 0. Tests write fields directly through block() to set up a situation, then drive it
// through the public calls; a state written directly leaves the claim count as it was.
class SearchRecords : public PitchTest {
 protected:
  void SetUp() override {
    PitchTest::SetUp();
    ASSERT_TRUE(TQCreateLoudestFundamentalBlockInfo(kGrid));
  }
  void TearDown() override {
    TQFreeLoudestFundamentalBlockInfo();
    PitchTest::TearDown();
  }
  // Looks the array up on each call, so it stays right after a test creates the records anew.
  TQLoudestFundamentalInBlockInfo& block(uint32_t b) { return g_TQLoudestFundamentalInBlockInfo[b]; }
};

TEST_F(SearchRecords, WantedBlocksAreSampledEvery25Ms) {
  // 256 samples at 44.1 kHz: 25 ms is 4 blocks.
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, 2, 11, false), 1);
  // A block lasts 256 / 44100 s, about 5.8 ms, so 0.025 / d + 0.5 is about 4.8 and truncates to 4.
  // Counting starts at the first block of the range: 2, 6 and 10 are sampled, and the exclusive
  // end leaves 11 idle.
  const uint8_t expected[kGrid] = {0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 0, 0};
  for (uint32_t b = 0; b < kGrid; ++b) EXPECT_EQ(block(b).state, expected[b]) << "block " << b;

  // A negative first selects the whole grid, whatever end says.
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockIdle, -1, 0, false), 1);
  for (uint32_t b = 0; b < kGrid; ++b) EXPECT_EQ(block(b).state, kTQBlockIdle);
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockClaimed, 5, -1, false), 1);
  EXPECT_EQ(block(5).state, kTQBlockClaimed);
  EXPECT_EQ(block(6).state, kTQBlockIdle) << "end -1 means one block";
}

TEST_F(SearchRecords, LaterStatesAreRefusedWhileABlockIsUnclaimed) {
  block(3).state = kTQBlockClaimed;
  block(4).state = kTQBlockWanted;
  block(4).peakFrequency = 99.0f;
  // The whole range is checked before anything is written, so block 4, still wanted, also keeps
  // block 3 from moving.
  EXPECT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockPeakAvailable, 3, 5, false), 0);
  EXPECT_EQ(block(3).state, kTQBlockClaimed);
  EXPECT_EQ(block(4).state, kTQBlockWanted);
  EXPECT_EQ(block(4).peakFrequency, 99.0f);
  // The refusal must not leave the lock held: another thread can take it.
  bool taken = false;
  // The wait is bounded, so a lock left held fails the test instead of hanging it; taken is read
  // after the join.
  std::thread other([&] {
    taken = WaitForSingleObject(TQGetLoudestFundamentalInBlockMutex, 1000) == 0;
    if (taken) ReleaseMutex(TQGetLoudestFundamentalInBlockMutex);
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST_F(SearchRecords, AvailablePeakClosesTheUnsampledBlocksAfterIt) {
  block(0).state = kTQBlockClaimed;
  block(0).peakFrequency = 220.0f;
  block(0).peakAmplitude = 1000.0f;
  block(0).refinedPeakFrequency = 221.0f;
  block(0).thisPowerUsed = 5.0;
  block(0).lowestAcceptedAmplitude = 12.0;
  block(0).amplitudes[3] = 7.0;
  block(0).groupId = 4;
  for (uint32_t b = 1; b <= 3; ++b) block(b).state = kTQBlockWantedNotSampled;
  block(4).state = kTQBlockWanted;

  // Closing runs from block 1 while it meets state 1 and stops at block 4, which is wanted. Closed
  // blocks go straight to done, as no worker will compute a fundamental for them.
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockPeakAvailable, 0, -1, false), 1);
  EXPECT_EQ(block(0).state, kTQBlockPeakAvailable);
  EXPECT_EQ(block(0).peakFrequency, 220.0f) << "the sampled block keeps its peak";
  for (uint32_t b = 1; b <= 3; ++b) {
    EXPECT_EQ(block(b).state, kTQBlockDone) << b;
    EXPECT_EQ(block(b).peakFrequency, 0.0f) << "closed without a candidate";
    EXPECT_EQ(block(b).groupId, -1);
    EXPECT_EQ(block(b).amplitudes[3], 0.0);
    // The closing copies the whole record of block 0 and then clears the candidate's fields; these
    // three are not among those cleared.
    EXPECT_EQ(block(b).refinedPeakFrequency, 221.0f) << "kept from the sampled block";
    EXPECT_EQ(block(b).thisPowerUsed, 5.0);
    EXPECT_EQ(block(b).lowestAcceptedAmplitude, 12.0);
  }
  EXPECT_EQ(block(4).state, kTQBlockWanted) << "the next sampled block is not touched";
}

TEST_F(SearchRecords, WaitsEndWhenTheBlockIsReadyOrTheSearchIsAborted) {
  block(2).state = kTQBlockClaimed;
  // The sleep makes it likely that the wait has begun, but the test holds in either order because
  // the wait reads the state before sleeping.
  std::thread worker([&] {
    NTSleep(20);
    TQSetLoudestFundamentalBlockFlags(kTQBlockPeakAvailable, 2, -1, false);
  });
  EXPECT_TRUE(TQWaitUntilLoudestPeakInBlockAvailable(2));
  worker.join();

  // Setting the switch notifies nobody; the wait notices it at its next look, at most about a
  // millisecond later. Block 2 stays at state 4, too low for a finished fundamental.
  std::thread failing([] {
    NTSleep(20);
    g_TQLoudestFundamentalSearchAborted = true;
  });
  EXPECT_FALSE(TQWaitUntilLoudestFundamentalInBlockAvailable(2)) << "a failed worker ends the wait";
  failing.join();
  EXPECT_FALSE(TQWaitUntilLoudestPeakInBlockAvailable(kGrid)) << "no such block";
}

TEST_F(SearchRecords, CancelledWhenStoppedOrOutsideTheWorkingStates) {
  TQGetLoudestFundamentalInBlockThreadInfo& info = g_TQGetLoudestFundamentalInBlockThreadInfo[0];
  info.stop = 0;
  // With the claim counts equal and no stop requested, the state alone decides the results in the
  // loop below.
  info.claim = block(1).claim;
  const uint8_t states[] = {0, 1, 2, 3, 4, 5, 6};
  const bool cancelled[] = {true, true, true, false, false, false, true};
  for (int i = 0; i < 7; ++i) {
    block(1).state = states[i];
    EXPECT_EQ(TQProcessingCancelled(info, 1, true), cancelled[i]) << "state " << int(states[i]);
  }
  block(1).state = kTQBlockClaimed;
  info.stop = 1;
  // A stop request is tested before the lock and the block record, so it cancels even a claimed
  // block.
  EXPECT_TRUE(TQProcessingCancelled(info, 1, false));
  // The worker records are global and the fixture does not reset them.
  info.stop = 0;
}

// The search may ask for blocks again before or after the worker of the
// sampled block before them has closed the unsampled ones: the lowest
// accepted amplitudes come out the same either way.
TEST_F(SearchRecords, AskingAgainGivesTheSameRecordsWhetherTheClosingCameFirstOrNot) {
  // Both runs start from new zeroed records. Blocks 0, 4, 8 and so on are sampled and get 10, 50,
  // 90 and so on; block 4 is claimed because a peak is refused for a block below that state.
  const auto prepare = [&] {
    ASSERT_TRUE(TQCreateLoudestFundamentalBlockInfo(kGrid));
    ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, 0, kGrid, false), 1);
    for (uint32_t b = 0; b < kGrid; ++b) block(b).lowestAcceptedAmplitude = b % 4 == 0 ? 10.0 * (b + 1) : 0.0;
    ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockClaimed, 4, -1, false), 1);
  };
  const auto peakOfBlock4 = [] { ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockPeakAvailable, 4, -1, false), 1); };
  // If this comes first, block 6 is still unsampled: the search back from block 5 finds block 4,
  // and 6 and 7 take its 50 before their states are overwritten. Block 5 lies outside the range
  // and gets its 50 when block 4 closes it.
  const auto askAgainFrom6 = [] { ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, 6, kGrid, false), 1); };
  const auto lowest = [&] {
    std::vector<double> out;
    for (uint32_t b = 0; b < kGrid; ++b) out.push_back(block(b).lowestAcceptedAmplitude);
    return out;
  };
  prepare();
  peakOfBlock4();
  askAgainFrom6();
  const std::vector<double> closedFirst = lowest();
  prepare();
  askAgainFrom6();
  peakOfBlock4();
  const std::vector<double> askedFirst = lowest();
  EXPECT_EQ(closedFirst, askedFirst);
  for (uint32_t b = 5; b <= 7; ++b) EXPECT_EQ(askedFirst[b], 50.0) << "block " << b << " as block 4 closes it";
  for (uint32_t b = 9; b <= 11; ++b) EXPECT_EQ(askedFirst[b], 90.0) << "block " << b << " as block 8 would close it";
}

// A worker still computing a block the search asked for again (and another
// worker claimed since) must not store what it found there.
TEST_F(SearchRecords, AClaimOutdatedByAskingAgainIsCancelled) {
  TQGetLoudestFundamentalInBlockThreadInfo& first = g_TQGetLoudestFundamentalInBlockThreadInfo[0];
  TQGetLoudestFundamentalInBlockThreadInfo& second = g_TQGetLoudestFundamentalInBlockThreadInfo[1];
  first.stop = second.stop = 0;
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, 5, -1, false), 1);
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockClaimed, 5, -1, false), 1);
  // Wanting and claiming each add one, so this claim is 2; the second round below brings the block
  // to 4, which the second worker holds. The state is claimed both times, so the count alone tells
  // the workers apart.
  first.claim = block(5).claim;
  EXPECT_FALSE(TQProcessingCancelled(first, 5, true));
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, 5, -1, false), 1);
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockClaimed, 5, -1, false), 1);
  second.claim = block(5).claim;
  EXPECT_EQ(block(5).state, kTQBlockClaimed);
  EXPECT_TRUE(TQProcessingCancelled(first, 5, true)) << "claimed before the block was asked for again";
  EXPECT_FALSE(TQProcessingCancelled(second, 5, true));
  ASSERT_EQ(TQSetLoudestFundamentalBlockFlags(kTQBlockPeakAvailable, 5, -1, false), 1);
  EXPECT_FALSE(TQProcessingCancelled(second, 5, true)) << "a result keeps the claim";
}

TEST_F(SearchRecords, PositionPoolHandsOutSlotsInOrder) {
  HarmonicPositionMemory pool;
  ASSERT_TRUE(TQCreateHarmonicPositionMemory(pool, kTQMaxHarmonicStrings, 2 * kGrid));
  std::vector<HarmonicPosition*> slots;
  for (uint32_t i = 0; i < kTQMaxHarmonicStrings; ++i) {
    HarmonicPosition* p = TQAllocHarmonicPosition(pool);
    ASSERT_NE(p, nullptr);
    if (!slots.empty()) {
      // Slots lie back to back in one allocation, each 2 * kGrid positions long.
      EXPECT_EQ(p - slots.back(), 2 * kGrid);
    }
    slots.push_back(p);
  }
  EXPECT_EQ(TQAllocHarmonicPosition(pool), nullptr) << "all 1536 in use";
  // Freed in the order 7, 3 to show that the next slot comes from a scan from the start, not from
  // the most recent release.
  TQFreeHarmonicPosition(pool, slots[7]);
  TQFreeHarmonicPosition(pool, slots[3]);
  EXPECT_EQ(TQAllocHarmonicPosition(pool), slots[3]) << "lowest free slot first";
  EXPECT_EQ(TQAllocHarmonicPosition(pool), slots[7]);
  TQFreeHarmonicPositionMemory(pool);
  EXPECT_EQ(TQAllocHarmonicPosition(pool), nullptr) << "an empty pool has no slots";
}

}  // namespace

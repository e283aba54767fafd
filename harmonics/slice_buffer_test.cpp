// Tests of the slice buffer and of linking slices into chains by micro id.
#include <gtest/gtest.h>

#include <functional>

#include "harmonics/slice_buffer.h"
#include "harmonics/test_slice_window.h"

namespace {

using Chains = std::vector<std::pair<int32_t, uint32_t>>;

// The tests fill window blocks with synthetic strings through tone() and compare the chains found
// as pairs of first block and length. clear() wipes the records in place without reallocating,
// marks included. percussive() flags the last slice of each block, so it must follow the tone()
// call it is meant for.
class SliceBuffer : public SliceWindowTest {
 protected:
  void clear() {
    std::memset(static_cast<void*>(g_TQHarmonicGroupsSlice), 0,
                g_TQHarmonicGroupSliceBufferSize * sizeof(HarmonicGroupsSlice));
  }
  void percussive(uint32_t first, uint32_t n) {
    for (uint32_t b = first; b < first + n; ++b) at(b).slices[at(b).count - 1].flags |= kTQSlicePercussion;
  }
};

TEST_F(SliceBuffer, CoversThreeSecondsInWholeGridsAndStartsAnEmptyWindow) {
  // 3 s / 5.805 ms + 0.5 gives 517 blocks, raised to 33 grids of 16.
  EXPECT_EQ(g_TQHarmonicGroupSliceBufferSize, 528u);
  EXPECT_NE(g_TQHarmonicNoiseSlice, nullptr);
  EXPECT_TRUE(g_TQFirstGridBlock);
  // Non-zero window bounds make the clearing visible; without them the zeros expected below would
  // prove nothing.
  track().sliceFirstBlockInMem = 32;
  track().sliceEndBlockInMem = 80;
  deallocateHarmonicGroupsSliceMemory();
  EXPECT_EQ(g_TQHarmonicGroupsSlice, nullptr);
  EXPECT_EQ(track().sliceFirstBlockInMem, 0);
  EXPECT_EQ(track().sliceEndBlockInMem, 0);
  // Without a block duration three seconds convert to 0 blocks, and the allocation gives up before
  // requesting memory.
  track().sampleBlockDuration = 0;
  EXPECT_FALSE(allocateHarmonicGroupsSliceMemory()) << "a track without timing has no window";
  EXPECT_EQ(g_TQHarmonicGroupsSlice, nullptr);
}

// Each case states which blocks hold a slice; the last list given to tone() names the blocks left
// out. In the short-run case blocks 10 to 12 give a run of 2, below the 9 needed, so the missing
// block 13 ends the chain at 3 entries and a new one starts at 14.
TEST_F(SliceBuffer, ChainsFollowOneMicroIdAcrossBlocks) {
  g_TQSafeLastBlockInMem = 200;
  // Gaps of up to 4 blocks (25 ms) are bridged after 9 linked blocks (50 ms).
  struct Case {
    const char* what;
    std::function<void()> fill;
    Chains expected;
  } cases[] = {
      {"one pitch over 20 blocks", [&] { tone(10, 20, 220, 1); }, {{10, 20}}},
      {"two simultaneous pitches", [&] { tone(10, 20, 220, 1), tone(10, 12, 330, 2); }, {{10, 20}, {10, 12}}},
      {"a gap of 3 after a long run is bridged",
       [&] {
         // Blocks 10 to 24 give a run of 14, enough to bridge 3 blocks, and the nulls count
         // towards the length of 30.
         tone(10, 30, 220, 1, {1000}, {25, 26, 27});
       },
       {{10, 30}}},
      {"a gap after a short run ends the chain", [&] { tone(10, 10, 220, 1, {1000}, {13}); }, {{10, 3}, {14, 6}}},
      {"a gap of 5 is too long",
       [&] {
         // Four nulls are entered before block 29 exceeds the limit; they are stripped, which
         // leaves 15 entries for blocks 10 to 24.
         tone(10, 30, 220, 1, {1000}, {25, 26, 27, 28, 29});
       },
       {{10, 15}, {30, 10}}},
      {"a second gap needs as many linked blocks as the first gap was long",
       [&] {
         // After the bridge block 28 sets the run to 1 and the minimum to 3, so the single gap at
         // 29 ends the chain: blocks 10 to 28 are 19 entries.
         tone(10, 30, 220, 1, {1000}, {25, 26, 27, 29});
       },
       {{10, 19}, {30, 10}}},
      {"a percussive chain is never bridged",
       [&] { tone(10, 30, 220, 1, {1000}, {25}), percussive(10, 15), percussive(26, 14); },
       {{10, 15}, {26, 14}}},
      {"a percussive chain takes no harmonic slice of its id",
       [&] { tone(10, 10, 220, 1), percussive(10, 10), tone(20, 10, 220, 1); },
       {{10, 10}, {20, 10}}},
      {"a chain-end flag ends the chain",
       [&] { tone(10, 20, 220, 1), at(14).slices[0].flags |= kTQSliceChainEnds; },
       {{10, 5}, {15, 15}}},
      {"slices without a micro id never link", [&] { tone(10, 5, 220, -1); }, {}},
  };
  for (const Case& c : cases) {
    // Old slices and their link marks would otherwise leak into the next case.
    clear();
    c.fill();
    EXPECT_EQ(chains(), c.expected) << c.what;
  }
}

TEST_F(SliceBuffer, BridgedGapsAreEmptyEntriesAndTheCursorStaysOnTheFirstBlock) {
  g_TQSafeLastBlockInMem = 200;
  tone(10, 30, 220, 1, {1000}, {25, 26, 27});
  tone(10, 5, 440, 2);
  HarmonicGroupSlice* chain[64];
  uint32_t n = 0, cursor = 0;
  ASSERT_EQ(retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(chain, n, 64, cursor, ChainGaps::Bridged, 0,
                                                                 ChainMark::Main, -1),
            10);
  EXPECT_EQ(cursor, 10u);
  ASSERT_EQ(n, 30u);
  EXPECT_EQ(chain[0], &at(10).slices[0]);
  // An entry's index is its block less the first block, so 15 to 17 stand for the empty blocks 25
  // to 27.
  for (uint32_t k : {15u, 16u, 17u}) EXPECT_EQ(chain[k], nullptr) << k;
  EXPECT_EQ(chain[29], &at(39).slices[0]);
  for (uint32_t k = 0; k < n; ++k)
    if (chain[k]) {
      EXPECT_TRUE(chain[k]->flags & kTQSliceLinkedMain);
    }
  // Without gaps allowed the other string of the same block comes next, and
  // a full chain array ends the chain.
  resetHarmonicGroupSliceFlags(kTQSliceLinkedMain, 0, 0);
  // Clearing the marks is not enough for a second walk; the cursor has to go back as well.
  cursor = 0;
  ASSERT_EQ(retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(chain, n, 8, cursor, ChainGaps::Kept, 0,
                                                                 ChainMark::Main, -1),
            10);
  // The array of 8 takes blocks 10 to 17; the slices of that string from block 18 on remain
  // unmarked.
  EXPECT_EQ(n, 8u);
  // The cursor still stands on block 10, where slice 0 is now marked, so the search takes slice 1.
  // With gaps not allowed its chain ends at the empty block 15.
  ASSERT_EQ(retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(chain, n, 64, cursor, ChainGaps::Kept, 0,
                                                                 ChainMark::Main, -1),
            10);
  EXPECT_EQ(chain[0], &at(10).slices[1]);
  EXPECT_EQ(n, 5u);
}

TEST_F(SliceBuffer, TheLastBlockOfTheSearchIsSwallowed) {
  // The search covers blocks 0 to 49, so block 49 is the last one: its slices are marked but form
  // no chain, although both strings go on in block 50.
  g_TQSafeLastBlockInMem = 50;
  tone(49, 3, 220, 1);
  tone(49, 3, 330, 2);
  EXPECT_EQ(chains(), Chains{});
  EXPECT_TRUE(at(49).slices[0].flags & kTQSliceLinkedMain);
  EXPECT_TRUE(at(49).slices[1].flags & kTQSliceLinkedMain);
  EXPECT_FALSE(at(50).slices[0].flags & kTQSliceLinkedMain) << "beyond the search";
  HarmonicGroupSlice* chain[4];
  uint32_t n = 0, cursor = 60;
  EXPECT_EQ(retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(chain, n, 4, cursor, ChainGaps::Bridged, 0,
                                                                 ChainMark::Main, -1),
            -1);
  EXPECT_EQ(cursor, 60u) << "a cursor past the end stays";
}

// A band is six semitones wide: 45 / 6 gives 7 and 69 / 6 gives 11. The harmonic 440 Hz string is
// passed over, while the percussive one at the same pitch is returned because the band does not
// apply to it.
TEST_F(SliceBuffer, ABandStartsChainsOnlyOnItsHarmonicSlices) {
  g_TQSafeLastBlockInMem = 200;
  tone(10, 5, 110.0f, 1);  // semitone 45: band 7
  tone(20, 5, 440.0f, 2);  // semitone 69: band 11
  tone(30, 5, 440.0f, 3);
  for (uint32_t b = 30; b < 35; ++b) at(b).slices[0].flags |= kTQSlicePercussion;
  EXPECT_EQ(chains(ChainGaps::Bridged, 7), (Chains{{10, 5}, {30, 5}}));
}

TEST_F(SliceBuffer, DeletingASliceMovesTheLaterOnesDown) {
  g_TQSafeLastBlockInMem = 200;
  tone(10, 1, 100, 1);
  tone(10, 1, 200, 2);
  tone(10, 1, 300, 3);
  // Index 5 lies beyond the 3 slices, so nothing may change.
  deleteHarmonicGroupInSlice(&at(10), 5);
  EXPECT_EQ(at(10).count, 3);
  deleteAndRedistributeHarmonicGroupSliceAmplitude(&at(10), 0, nullptr, nullptr, 0);
  ASSERT_EQ(at(10).count, 2);
  EXPECT_EQ(at(10).slices[0].microId, 2);
  EXPECT_EQ(at(10).slices[1].microId, 3);
}

TEST_F(SliceBuffer, SearchLimitsFollowTheAnalysedRange) {
  track().ftBinSpacing = 10.0f;  // the hi-res origin
  gridBlock.nHiresBins = 10000;
  // The frequency limits are globals shared with other tests, so they are put back at the end. The
  // checks in between are EXPECTs, which do not leave the test early and skip that.
  const float savedMin = gMinimumFrequency, savedMax = gMaximumFrequency;
  gMinimumFrequency = 30.0f;
  gMaximumFrequency = 8000.0f;
  double step, perHarmonic, origin;
  uint32_t harmonics, top, steps, minBin, maxBin;
  float lowest, highest;
  initialiseHarmonicGroupSearchParameters(step, perHarmonic, origin, harmonics, top, steps, lowest, highest, minBin,
                                          maxBin);
  // With an origin of 10 Hz and bins of 2 Hz, 30 Hz is bin (30 - 10) / 2 = 10, 8000 Hz is bin 3995
  // and 6452 Hz is bin 3221.
  EXPECT_EQ(minBin, 10u);
  EXPECT_EQ(maxBin, 3995u);
  EXPECT_EQ(top, 3221u) << "the top bin is that of 6452 Hz";
  EXPECT_DOUBLE_EQ(origin, 10.0);
  EXPECT_EQ(harmonics, 8u);
  EXPECT_FLOAT_EQ(lowest, 20.6f);
  EXPECT_DOUBLE_EQ(perHarmonic, 0.25);
  EXPECT_EQ(steps, 12904u);
  gMinimumFrequency = savedMin;
  gMaximumFrequency = savedMax;
}

}  // namespace

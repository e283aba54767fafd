// Tests of the alternative chain builders, the cut of a micro-id string and
// the band helpers of slice partials.
#include <gtest/gtest.h>

#include "harmonics/slice_buffer.h"
#include "harmonics/test_slice_window.h"

namespace {

// Lays slices by hand into the window that SliceWindowTest provides, runs the chain builders on
// them and checks the start blocks returned, the link marks left behind and the string fields
// written back into the slices. Within the glide test the retrieval calls share a cursor and those
// marks, so their order matters. The last test works on one local slice and measures its bands
// against the bin of its partial.
class AlternativeChains : public SliceWindowTest {
 protected:
  void SetUp() override {
    SliceWindowTest::SetUp();
    g_TQSafeLastBlockInMem = 100;
  }
  // A percussive slice whose partial 0 spans hi-res bins [lo, hi].
  HarmonicGroupSlice& drum(uint32_t block, int16_t lo, int16_t hi, int32_t microId = -1) {
    // Every drum has the same 200 Hz fundamental, so it is the bands that tell one string from
    // another.
    HarmonicGroupSlice& s = put(block, makeTestSlice(200, {1000}, microId));
    s.flags |= kTQSlicePercussion;
    s.partials[0].startBin = lo;
    s.partials[0].endBin = hi;
    return s;
  }
  static constexpr uint16_t kMarks = kTQSliceLinkedMain | kTQSliceLinkedAlternative;
};

TEST_F(AlternativeChains, GlidesAreFollowedByTheirPredictedFrequency) {
  // Rate 1 moves 220 Hz by about 1.28 Hz per block; steps from -0.57 to
  // 2.28 Hz are accepted with 2 Hz hi-res bins.
  for (uint32_t k = 0; k < 12; ++k) put(10 + k, makeTestSlice(220.0f + 1.2f * k, {1000}));
  // The step from 300 to 310 Hz lies far outside the accepted range, so these twelve slices must
  // come out as chains of 5 and 7 blocks.
  for (uint32_t k = 0; k < 12; ++k) put(10 + k, makeTestSlice(k < 5 ? 300.0f : 310.0f, {1000}));
  for (uint32_t k = 0; k < 3; ++k) put(40 + k, makeTestSlice(500.0f, {1000}));
  HarmonicGroupSlice* chain[64];
  uint32_t n = 0, cursor = 0;
  // The cursor and the link marks carry over from call to call. The second call returns block 10
  // again, now with the 300 Hz string, because the slices of the glide are already linked.
  ASSERT_EQ(retrieveNextMostSignificantAdjacentHarmonicGroupsSlices(chain, n, 64, cursor, 4, 1, 0, 100, 0), 10);
  ASSERT_EQ(n, 12u);
  EXPECT_FLOAT_EQ(chain[11]->fundamental, 220.0f + 1.2f * 11);
  EXPECT_TRUE(chain[11]->flags & kTQSliceLinkedMain);
  ASSERT_EQ(retrieveNextMostSignificantAdjacentHarmonicGroupsSlices(chain, n, 64, cursor, 4, 1, 0, 100, 0), 10);
  EXPECT_EQ(n, 5u) << "a jump of 10 Hz ends the chain";
  ASSERT_EQ(retrieveNextMostSignificantAdjacentHarmonicGroupsSlices(chain, n, 64, cursor, 4, 1, 0, 100, 0), 15)
      << "the rest of that string starts a chain of its own";
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(retrieveNextMostSignificantAdjacentHarmonicGroupsSlices(chain, n, 64, cursor, 4, 1, 0, 100, 0), -1)
      << "three blocks are fewer than the four asked for";
  EXPECT_EQ(cursor, 100u);
  EXPECT_EQ(at(40).slices[0].flags & kMarks, 0) << "a chain too short is left free";
}

TEST_F(AlternativeChains, PercussiveSlicesLinkByTheOverlapOfTheirBands) {
  for (uint32_t b = 10; b < 15; ++b) drum(b, 100, 120);
  drum(10, 300, 310);
  drum(11, 302, 312);  // 9 of 11 bins shared
  drum(15, 200, 220);  // no overlap with the chain before
  drum(20, 100, 120, 7);
  HarmonicGroupSlice* chain[64];
  // New ids count up from 100 by first block and slot: 100 for blocks 10 to 14, 101 for the pair
  // in slot 1 and 102 for block 15. The slice that came with id 7 keeps it.
  setupMicroIdsForAdjacentPercussionSlicesRetrieval(chain, 64, 0, 40, 100);
  struct Expect {
    uint32_t block, slot;
    int32_t id;
    int32_t stringStart;
    uint16_t length;
    uint16_t ends;
  } expected[] = {
      {10, 0, 100, 10, 5, kTQSliceStringFirst},
      {12, 0, 100, 10, 5, 0},
      {14, 0, 100, 10, 5, kTQSliceStringLast},
      {10, 1, 101, 10, 2, kTQSliceStringFirst},
      {11, 1, 101, 10, 2, kTQSliceStringLast},
      {15, 0, 102, 15, 1, kTQSliceStringFirst | kTQSliceStringLast},
      {20, 0, 7, 20, 1, kTQSliceStringFirst | kTQSliceStringLast},
  };
  for (const Expect& e : expected) {
    const HarmonicGroupSlice& s = at(e.block).slices[e.slot];
    EXPECT_EQ(s.microId, e.id) << e.block << "/" << e.slot;
    EXPECT_EQ(s.microIdStringStart, e.stringStart) << e.block << "/" << e.slot;
    EXPECT_EQ(s.microIdStringLength, e.length) << e.block << "/" << e.slot;
    EXPECT_EQ(s.flags & (kTQSliceStringFirst | kTQSliceStringLast), e.ends) << e.block << "/" << e.slot;
    // Equality with the main mark also shows that the alternative mark is absent.
    EXPECT_EQ(s.flags & kMarks, kTQSliceLinkedMain) << e.block << "/" << e.slot;
  }
}

TEST_F(AlternativeChains, AStringCutInTwoBecomesTwoChains) {
  tone(10, 20, 220, 1);
  uint32_t reserved = 0;
  struct Refusal {
    const char* what;
    int block, splitBlock;
  } refusals[] = {
      {"a split before the slice", 10, 9},
      {"nothing of the string after the split", 10, 29},
      {"no slice there", 50, 55},
  };
  // The refusals run on the same string before the real cut, so one that altered the string could
  // upset the lengths expected below.
  for (const Refusal& r : refusals) EXPECT_EQ(splitMicroIdsAt(r.block, 0, r.splitBlock, reserved), 0) << r.what;
  // The split block stays with the first part: blocks 10 to 15 make 6 and blocks 16 to 29 make 14.
  ASSERT_EQ(splitMicroIdsAt(10, 0, 15, reserved), 1);
  EXPECT_EQ(at(12).slices[0].microIdStringLength, 6);
  EXPECT_TRUE(at(15).slices[0].flags & kTQSliceStringLast);
  EXPECT_EQ(at(16).slices[0].microIdStringStart, 16);
  EXPECT_EQ(at(29).slices[0].microIdStringLength, 14);
  EXPECT_TRUE(at(16).slices[0].flags & kTQSliceStringFirst);
  EXPECT_EQ(at(16).slices[0].microId, 1) << "the id stays";
  EXPECT_EQ(chains(), (std::vector<std::pair<int32_t, uint32_t>>{{10, 6}, {16, 14}}));
}

TEST_F(AlternativeChains, BandsAreMeasuredFromThePartialsBin) {
  const uint32_t savedBins = gridBlock.nHiresBins;
  // The bin count is global state, so it is put back at the end; EXPECT lets the test run on to
  // that line after a failed check.
  gridBlock.nHiresBins = 10000;
  HarmonicGroupSlice s = makeTestSlice(100.0f, {1000});  // bin 50 with 2 Hz bins
  TQSlicePartial& p = s.partials[0];
  p.startBin = 45;
  p.endBin = 58;
  p.deviationStartBin = 48;
  p.deviationEndBin = 53;
  // The partial sits at bin 50: 58 - 50 = 8 above and 50 - 45 = 5 below, while the deviation range
  // gives 53 - 50 = 3 and 50 - 48 = 2.
  EXPECT_EQ(calcWfreqBandwidthAbove(s, 0), 8);
  EXPECT_EQ(calcWfreqBandwidthBelow(s, 0), 5);
  EXPECT_EQ(calcWfreqStdDeviationAbove(s, 0), 3);
  EXPECT_EQ(calcWfreqStdDeviationBelow(s, 0), 2);
  int32_t lo = 0, hi = 0;
  EXPECT_EQ(getWfreqBandwidth(s, 0, lo, hi, 0, -1, false), 50);
  EXPECT_EQ(lo, 48);
  EXPECT_EQ(hi, 53);
  EXPECT_EQ(getWfreqBandwidth(s, 0, lo, hi, 1, 12, false), 12) << "a given centre is answered";
  // The end now lies below the partial's own bin, 49 - 50 = -1, and the width is held at 1.
  p.endBin = 49;
  EXPECT_EQ(calcWfreqBandwidthAbove(s, 0), 1) << "never less than one bin";
  // The setters go from a width back to a bin: 50 - 7 = 43, 50 + 9 = 59, 50 - 1 = 49 and 50 + 2 =
  // 52.
  setStartwfreqFromBandwidthBelow(s, 0, 7);
  setEndwfreqFromBandwidthAbove(s, 0, 9);
  setStdDevStartwfreqFromStdDeviationBelow(s, 0, 1);
  setStdDevEndwfreqFromStdDeviationAbove(s, 0, 2);
  EXPECT_EQ(p.startBin, 43);
  EXPECT_EQ(p.endBin, 59);
  EXPECT_EQ(p.deviationStartBin, 49);
  EXPECT_EQ(p.deviationEndBin, 52);
  gridBlock.nHiresBins = savedBins;
}

}  // namespace

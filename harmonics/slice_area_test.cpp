// Tests of the slice-area sizes, the high-resolution buffer and the small
// helpers beside them.
#include <gtest/gtest.h>

#include <algorithm>

#include "harmonics/slice_area.h"
#include "pitch/pitch_test_support.h"
#include "song/harmonic_group.h"

namespace {

// Checks the derived sizes, the buffer's life from allocation to release, and the two small
// helpers. Tests change the bin count and the track's block duration freely; TearDown frees the
// buffer and puts the bin count back, so neither reaches the next test.
class SliceArea : public PitchTest {
 protected:
  void TearDown() override {
    freeHiresBuffer();
    gridBlock.nHiresBins = savedBins;
    PitchTest::TearDown();
  }
  // Set when the fixture is constructed, before a test body can change the bin count.
  uint32_t savedBins = gridBlock.nHiresBins;
};

TEST_F(SliceArea, SizesFollowTheBlockDuration) {
  struct Case {
    const char* what;
    double duration;
    uint32_t a, b;
  } cases[] = {
      {"256-sample blocks at 44.1 kHz", 256.0 / 44100, 26, 7},
      {"blocks longer than 0.3 s still give one block each", 0.5, 1, 1},
  };
  for (const Case& c : cases) {
    track().sampleBlockDuration = c.duration;
    uint32_t p[8];
    // The outputs are positional: p[3] and p[4] are the two windows, p[5] their sum, p[6] twice
    // that, and p[7] adds the grid.
    initialiseHarmonicGroupSliceAreaParameters(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
    EXPECT_EQ(p[0], 1u) << c.what;
    EXPECT_EQ(p[3], c.a) << c.what;
    EXPECT_EQ(p[4], c.b) << c.what;
    EXPECT_EQ(p[5], c.a + c.b) << c.what;
    EXPECT_EQ(p[6], 2 * (c.a + c.b)) << c.what;
    EXPECT_EQ(p[7], 2 * (c.a + c.b) + kGrid) << c.what;
  }
}

TEST_F(SliceArea, HiresBufferIsZeroedAndFollowsTheGridSize) {
  gridBlock.nHiresBins = 10;
  ASSERT_TRUE(setupHiresBuffer());
  // With 26 and 7 blocks, 3 x 33 = 99.
  const size_t rows = 99 + kGrid;  // 3 (A + B) + G
  double* first = g_TQHiresBuffer;
  // Marks the very last element, so the check after the second setup shows that the zeroing
  // reaches the end.
  first[rows * 10 - 1] = 5.0;
  ASSERT_TRUE(setupHiresBuffer());
  EXPECT_EQ(g_TQHiresBuffer, first) << "the same size keeps the buffer";
  EXPECT_EQ(g_TQHiresBuffer[rows * 10 - 1], 0.0) << "and empties it";

  struct Change {
    const char* what;
    uint32_t bins;
    double duration;
    size_t rows;
  } changes[] = {
      {"more bins", 40, 256.0 / 44100, rows},
      {"longer blocks (another sample rate)", 40, 512.0 / 44100, 3 * (13 + 3) + kGrid},
  };
  // The cases build on each other: the second keeps 40 bins and changes only the row count, to 3 x
  // 16 plus the grid, so each dimension is shown to trigger a new allocation.
  for (const Change& c : changes) {
    gridBlock.nHiresBins = c.bins;
    track().sampleBlockDuration = c.duration;
    ASSERT_TRUE(setupHiresBuffer()) << c.what;
    const size_t n = c.rows * c.bins;
    g_TQHiresBuffer[n - 1] = 1.0;  // the whole extent is the buffer's
    // Exactly one element was set, so n - 1 zeros means the rest of the new buffer was cleared.
    EXPECT_EQ(std::count(g_TQHiresBuffer, g_TQHiresBuffer + n, 0.0), static_cast<long>(n - 1)) << c.what;
  }
  freeHiresBuffer();
  EXPECT_EQ(g_TQHiresBuffer, nullptr);
  // A second release must do nothing, as TearDown frees once more after this.
  freeHiresBuffer();
}

TEST_F(SliceArea, LongestRunOfPresentSlices) {
  HarmonicGroupSlice s{};
  HarmonicGroupSlice* chain[] = {&s, nullptr, &s, &s, nullptr};
  EXPECT_EQ(longestContinuousRun(chain, 5), 2u);
  HarmonicGroupSlice* none[] = {nullptr, nullptr};
  EXPECT_EQ(longestContinuousRun(none, 2), 0u);
}

TEST_F(SliceArea, GroupFlagsAreClearedOverTheDisplayedStore) {
  ASSERT_TRUE(allocateHarmonicGroupsMemory(true));
  g_TQNHarmonicGroups = 2;
  g_TQHarmonicGroup[0].flags = kTQGroupMixed | kTQGroupPercussive;
  g_TQHarmonicGroup[1].flags = kTQGroupMixed | kTQGroupWorkMark;
  // Each group has only part of the mask set: the percussive bit outside it must survive, and
  // clearing a bit that was not set must not turn it on.
  resetHarmonicGroupFlags(kTQGroupMixed | kTQGroupWorkMark);
  EXPECT_EQ(g_TQHarmonicGroup[0].flags, kTQGroupPercussive);
  EXPECT_EQ(g_TQHarmonicGroup[1].flags, 0);
  deallocateHarmonicGroupsMemory();
}

}  // namespace

// Tests of the high-resolution block codec.
#include <cmath>
#include <vector>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/alerts.h"
#include "song/hires_blocks.h"
#include "song/hires_test_grid.h"
#include "song/song_test_support.h"
#include "spectrum/frequency_grid.h"

namespace {

struct Buffer {
  explicit Buffer(uint32_t bins) : b(allocCompressedHiresBuffer(bins)) {}
  ~Buffer() { deallocCompressedHiresBuffer(b); }
  CompressedHiresBuffer* b;
};

TEST(HiresBlocks, GapsOfMoreThan255BinsAreBridged) {
  std::vector<double> row(700, -1.0);
  row[0] = 5.0;
  row[600] = 9.0;
  Buffer buf(700);
  TQEncodeHiresRow(row.data(), nullptr, 700, buf.b);
  ASSERT_EQ(buf.b->nStored, 4);
  const int steps[] = {0, 255, 255, 87};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(buf.b->steps[j], steps[j]) << j;
  std::vector<double> back(700, 7.0);
  TQDecodeHiresRow(buf.b, back.data(), nullptr, 700, nullptr);
  EXPECT_NEAR(back[0], 5.0, 5.0 * 1e-3);
  EXPECT_NEAR(back[600], 9.0, 9.0 * 1e-4);  // code 65535 gives the largest amplitude back
  EXPECT_EQ(back[256], 0.0);                // a bridging bin of a negative amplitude is 0
  EXPECT_EQ(back[1], 0.0);
}

TEST(HiresBlocks, TheScaleHasAFloor) {
  std::vector<double> row = {0.0, 0.25, -1.0};
  Buffer buf(3);
  TQEncodeHiresRow(row.data(), nullptr, 3, buf.b);
  EXPECT_FLOAT_EQ(buf.b->amplitudeScale, static_cast<float>(std::log(1.0 + g_TQMinHiresAmpToStore)));
  EXPECT_EQ(buf.b->codes[0], 0);
  std::vector<double> back(3);
  TQDecodeHiresRow(buf.b, back.data(), nullptr, 3, nullptr);
  EXPECT_EQ(back[0], 0.0);
  EXPECT_NEAR(back[1], 0.25, 1e-3);
}

float binFrequency(uint32_t bin) { return 100.0f * (bin + 1); }

class HiresFileTest : public SongTest {};

TEST_F(HiresFileTest, RecordsRoundTripAndCorruptCountsAreRefused) {
  TQAddTrack(0, {.keepFiles = true});
  tunewrightTracks.track[0].nSampleBlocks = 4;
  std::vector<double> row(64);
  for (int i = 0; i < 64; ++i) row[i] = i % 3 ? 10.0 * i : -1.0;
  Buffer out(64);
  TQEncodeHiresRow(row.data(), nullptr, 64, out.b);
  out.b->frequencyShift = 0.01f;
  ASSERT_EQ(openHiresFTFile(kFileAccessWrite, true), 1);
  EXPECT_TRUE(g_TQUsingTempHiresFile);
  const uint32_t size = writeHiresFTBlock(g_pHiresFTFile, out.b);
  EXPECT_EQ(size, 10u + 3u * out.b->nStored);
  File_Seek(g_pHiresFTFile, 0);
  Buffer in(64);
  EXPECT_EQ(readHiresFTBlock(g_pHiresFTFile, in.b), size);
  std::vector<double> back(64);
  std::vector<float> adjustments(64);
  TQDecodeHiresRow(in.b, back.data(), adjustments.data(), 64, binFrequency);
  for (int i = 0; i < 64; ++i) {
    if (row[i] < 0) {
      EXPECT_EQ(back[i], 0.0) << i;
    } else {
      EXPECT_NEAR(back[i], row[i], row[i] * 2e-4 + 1e-3) << i;
      EXPECT_NEAR(adjustments[i], binFrequency(i) * (std::exp(0.01) - 1.0), 1e-2) << i;
    }
  }
  // A buffer too small for the stored count reads nothing.
  File_Seek(g_pHiresFTFile, 0);
  Buffer small(8);
  EXPECT_EQ(readHiresFTBlock(g_pHiresFTFile, small.b), 0u);
  closeHiresFTFile(true);
  EXPECT_EQ(openHiresFTFile(kFileAccessRead, false), 0);  // no track pair yet
}

// A grid of four rows of 64 hi-res bins of 10 Hz, merging below 400 Hz
// (bins 0 .. 39), for a track of 8 blocks; the grid is put back afterwards.
class HiresGridTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    TQAddTrack(0, {.keepFiles = true});
    grid_.emplace(kBins, kRows, 400.0f);
    rows_.assign(kBins * kRows, 0.0);
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t b = 0; b < kBins; ++b) rows_[r * kBins + b] = 100.0 * (r + 1) + b;
    gridBlock.hiresMagnitudes = rows_.data();
  }
  void TearDown() override {
    grid_.reset();
    SongTest::TearDown();
  }
  // Opens a new pair as the analysis does, before the track has blocks
  // (an empty index is capped to the track's block count), then gives the
  // track its 8 blocks.
  void openNewPair(bool temporary) {
    tunewrightTracks.track[0].nSampleBlocks = 0;
    ASSERT_EQ(openHiresFTFile(kFileAccessWrite, temporary), 1);
    tunewrightTracks.track[0].nSampleBlocks = 8;
  }
  static std::vector<std::u16string> alerts() {
    std::vector<std::u16string> texts;
    for (const AlertRecord& a : Alert_History()) texts.push_back(a.params[0]);
    return texts;
  }
  static constexpr uint32_t kBins = 64, kRows = 4, kMerged = 40;
  std::vector<double> rows_;
  std::optional<TQTestHiresGrid> grid_;
};

TEST_F(HiresGridTest, BlocksOfTheGridGoThroughTheIndexAndComeBackBelowTheMergingFrequency) {
  const uint32_t recordSize = 10 + 3 * kMerged;
  // Blocks 4 to 7 are the grid's rows 0 to 3; in the temporary pair block 4
  // is entry 0 and so on.
  openNewPair(true);
  ASSERT_EQ(writeHiresFTBlocksToFile(g_pHiresFTFile, g_pHiresFTIndexFile, 4, 8), 1);
  EXPECT_EQ(TQFTIndexEntryCount(g_pHiresFTIndexFile), 4u);
  CompressedHiresBuffer* buffer = allocCompressedHiresBuffer(0);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->capacity, kBins) << "0 means the grid's bin count";
  std::vector<double> back(kBins);
  for (uint32_t entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(getFTBlockIndex(g_pHiresFTIndexFile, entry), entry * recordSize);
    EXPECT_EQ(seekToFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, entry, false, false), recordSize);
    ASSERT_EQ(readHiresFTBlock(g_pHiresFTFile, 0, 0, buffer, back.data(), nullptr), recordSize);
    for (uint32_t b = 0; b < kBins; ++b) {
      const double expected = b < kMerged ? rows_[entry * kBins + b] : 0.0;
      ASSERT_NEAR(back[b], expected, expected * 2e-4) << "bin " << b;
    }
  }

  // Read into the grid itself: only blocks of the FT window may be.
  TunewrightTrack& t = tunewrightTracks.track[0];
  t.ftFirstBlockInMem = 4;
  t.ftEndBlockInMem = 8;
  std::fill(rows_.begin(), rows_.end(), -5.0);
  seekToFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, 2, false, false);
  EXPECT_EQ(readHiresFTBlock(g_pHiresFTFile, 4, 6, buffer, nullptr, nullptr), recordSize);
  EXPECT_NEAR(rows_[2 * kBins + 5], 305.0, 0.1) << "block 6 is row 2";
  EXPECT_EQ(rows_[2 * kBins + kMerged], 0.0);
  EXPECT_EQ(rows_[1 * kBins + 5], -5.0) << "other rows untouched";
  EXPECT_TRUE(alerts().empty());
  EXPECT_EQ(readHiresFTBlock(g_pHiresFTFile, 4, 8, buffer, nullptr, nullptr), 0u);
  EXPECT_EQ(alerts(),
            std::vector<std::u16string>{u"Block to read not in memory so cannot read data - readHiresFTBlock (2)"});
  deallocCompressedHiresBuffer(buffer);
}

TEST_F(HiresGridTest, AStrictRewriteOfAnotherSizeClosesThePair) {
  openNewPair(false);
  CompressedHiresBuffer* buffer = allocCompressedHiresBuffer(0);
  for (uint32_t block = 0; block < 4; ++block)
    ASSERT_GT(writeHiresFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, 0, buffer, block, true), 0u);
  // The same row again fits its record; a row with unstored bins does not.
  EXPECT_GT(writeHiresFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, 0, buffer, 1, false), 0u);
  EXPECT_TRUE(alerts().empty());
  rows_[1 * kBins + 3] = -1.0;
  EXPECT_EQ(writeHiresFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, 0, buffer, 1, false), 0u);
  EXPECT_EQ(alerts(),
            std::vector<std::u16string>{
                u"Data size written to Hires FT file is inconsistent with current value - writeHiresFTBlock (1)"});
  EXPECT_EQ(g_pHiresFTFile, nullptr);
  EXPECT_EQ(g_pHiresFTIndexFile, nullptr);
  // A row outside the grid writes nothing.
  openNewPair(false);
  EXPECT_EQ(writeHiresFTBlock(g_pHiresFTFile, 0, kRows, buffer), 0u);
  deallocCompressedHiresBuffer(buffer);
}

TEST_F(HiresGridTest, ATrackWithoutAHiresTableWritesNoBlocks) {
  tunewrightTracks.track[0].flags |= kTQTrackNoHiresTable;
  openNewPair(false);
  EXPECT_EQ(writeHiresFTBlocksToFile(g_pHiresFTFile, g_pHiresFTIndexFile, 0, 4), 0);
  closeHiresFTFile(false);
  EXPECT_EQ(std::filesystem::file_size(workFile(0, kTQHiresDataExt)), 0u);
}

}  // namespace

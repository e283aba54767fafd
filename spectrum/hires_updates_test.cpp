// Tests of rewriting high-resolution blocks after a pitch or volume edit.
#include "spectrum/hires_updates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/files.h"
#include "runtime/paths.h"
#include "song/hires_blocks.h"
#include "song/work_files.h"
#include "spectrum/test_track.h"

namespace {

// Checks in-place rewriting of high-resolution blocks against real work files. The fixture writes
// three identical blocks, detected() sets the pitches now and before the edit, and each test runs
// the update and reads the blocks back through the same open files. Much of this state is global,
// so TearDown has to close the files and clear it for the next test.
constexpr uint32_t kBins = 64;

class HiresUpdateTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    ASSERT_TRUE(folder_.holdWorkFiles());
    makeWindow(3, 0.01);
    track().ftBinSpacing = 20.0f;
    track().hiresBinSpacing = 10.0f;
    gridBlock.nHiresBins = kBins;
    // Three blocks of the same spectrum, each with its largest bin at 40,
    // appended to an empty pair as the analysis appends them.
    track().nSampleBlocks = 0;
    ASSERT_EQ(openHiresFTFile(kFileAccessWrite, true), 1);
    track().nSampleBlocks = 3;
    std::vector<double> row(kBins);
    // Every fourth bin holds a positive amplitude and the rest -1, so tests that look at single
    // bins use multiples of 4.
    for (uint32_t i = 0; i < kBins; ++i) row[i] = i % 4 ? -1.0 : 1.0 + i;
    row[40] = 500.0;
    CompressedHiresBuffer* b = allocCompressedHiresBuffer(kBins);
    TQEncodeHiresRow(row.data(), nullptr, kBins, b);
    for (uint32_t blk = 0; blk < 3; ++blk) {
      seekToFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, blk, true, false);
      // The index entry takes the size that writeHiresFTBlock returns, so the write has to follow
      // the seek and come before the length is recorded.
      updateFTDataLength(g_pHiresFTIndexFile, blk, writeHiresFTBlock(g_pHiresFTFile, b));
    }
    deallocCompressedHiresBuffer(b);
  }
  void TearDown() override {
    closeHiresFTFile(false);
    freeFrequencyBlockCopy();
    gridBlock.nHiresBins = 0;
    AnalysisTest::TearDown();
  }

  // The pitch of block 1 was 220 Hz before the edit and is 440 Hz now;
  // block 0 has no detected pitch and block 2 none before the edit.
  void detected() {
    ftDetectedBlock(1)->nEntries = 1;
    ftDetectedBlock(1)->entries[0].frequency = 440.0f;
    ftDetectedBlock(2)->nEntries = 1;
    ftDetectedBlock(2)->entries[0].frequency = 330.0f;
    frequencyBlockCopy.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(2, sizeof(DetectedFrequencies)));
    frequencyBlockCopy.ftDetected[0].nEntries = 1;
    frequencyBlockCopy.ftDetected[0].entries[0].frequency = 220.0f;
    // Entry 0 of the saved copy stands for block 1. The end of 2 leaves block 2 outside the copy,
    // which is why it has no earlier pitch.
    frequencyBlockCopy.ftFirstBlockInMem = 1;
    frequencyBlockCopy.ftEndBlockInMem = 2;
  }

  struct Row {
    std::vector<double> amplitude;
    std::vector<float> offset;
  };
  Row read(uint32_t block) {
    Row r{std::vector<double>(kBins), std::vector<float>(kBins)};
    CompressedHiresBuffer* b = allocCompressedHiresBuffer(kBins + 1);
    seekToFTBlock(g_pHiresFTFile, g_pHiresFTIndexFile, block, false, false);
    EXPECT_GT(readHiresFTBlock(g_pHiresFTFile, b), 0u);
    TQDecodeHiresRow(b, r.amplitude.data(), r.offset.data(), kBins, hiresFreqBlockFreq);
    deallocCompressedHiresBuffer(b);
    return r;
  }
  std::string bytes() {
    // The file is read through a second stream, which would miss bytes still held in the buffer of
    // the first.
    std::fflush(g_pHiresFTFile);
    char16_t path[kPathMax];
    MakeMusicPagesFileName(path, u"TEMP.ft+");
    std::ifstream in(Filename_SemiPosixToPosix(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  TestFolder folder_;
};

TEST_F(HiresUpdateTest, APitchEditMovesTheBinsOfTheEditedBlocksOnly) {
  detected();
  const Row before0 = read(0), before2 = read(2);
  // The pitch ratio is 440 / 220 = 2, so a bin's offset must grow to its own centre frequency. The
  // factor 0 leaves amplitudes alone.
  ASSERT_TRUE(updateHiresFTFrequenciesAndAmplitudes(0, 3, true, 0.0f));
  const Row r = read(1);
  for (uint32_t bin : {0u, 8u, 40u}) {
    const float centre = hiresFreqBlockFreq(bin);
    EXPECT_NEAR(centre + r.offset[bin], 2 * centre, 1e-2) << "an octave up, bin " << bin;
  }
  EXPECT_EQ(read(0).offset, before0.offset);  // no pitch in the block
  EXPECT_EQ(read(2).offset, before2.offset);  // no pitch before the edit
  EXPECT_EQ(read(2).amplitude, before2.amplitude);
}

TEST_F(HiresUpdateTest, AVolumeEditScalesTheBlockAndNoEditChangesNothing) {
  detected();
  const std::string original = bytes();
  // Blocks 1 and 2 have a pitch and are written back even with nothing to change, so this also
  // shows that reading and writing a block reproduces its bytes.
  ASSERT_TRUE(updateHiresFTFrequenciesAndAmplitudes(0, 3, false, 0.0f));
  EXPECT_EQ(bytes(), original);
  // Without a shift no earlier pitch is needed. The range ends before block 2, whose peak must
  // stay at 500 while that of block 1 doubles.
  ASSERT_TRUE(updateHiresFTFrequenciesAndAmplitudes(1, 2, false, 2.0f));
  EXPECT_NEAR(read(1).amplitude[40], 1000.0, 0.5);
  EXPECT_NEAR(read(2).amplitude[40], 500.0, 0.5);
}

TEST_F(HiresUpdateTest, NothingIsClaimedWithoutTheFiles) {
  closeHiresFTFile(false);
  EXPECT_FALSE(updateHiresFTFrequenciesAndAmplitudes(0, 3, true, 2.0f));
}

}  // namespace

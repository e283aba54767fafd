// Tests of the frequency-table file: names, a round trip, and damaged or
// hostile files that must be refused before the song changes.
#include "spectrum/ftb_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spectrum/ftb_test_file.h"

namespace {

// Checks the names tables are saved under, the values that survive saving and loading, and the
// refusal of files damaged in one place. The name depends on two global switches, which the
// fixture sets to known values before each test and again after it. The damage is written at fixed
// byte offsets from the track block, so a change to the file's layout must be matched here.
TEST_F(FtbFileTest, NamesFollowTheWaveAndTheFilterSetting) {
  struct Case {
    const char* what;
    bool removeLow, teaching;
    const char16_t* name;
  } cases[] = {
      {"filters on", true, false, u"Disc:songs:song.ftb"},
      {"filters off", false, false, u"Disc:songs:song_nofilters.ftb"},
      {"teaching ignores the filters", false, true, u"Disc:songs:song.ftb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_TQRemoveLowAmplitudes = c.removeLow;
    g_TQTeaching = c.teaching;
    char16_t name[kTQFTBMaxPath];
    frequencyTableFileName(u"Disc:songs:song.wav", name, kTQFTBMaxPath);
    EXPECT_EQ(std::u16string(name), c.name);
  }
  // 296 units of stem, 4 of extension and the zero make 301, above the limit of 260, so the name
  // comes back empty.
  std::u16string tooLong(300, u'a');
  char16_t name[kTQFTBMaxPath];
  frequencyTableFileName(tooLong.c_str(), name, kTQFTBMaxPath);
  EXPECT_EQ(name[0], 0);
}

TEST_F(FtbFileTest, RoundTripRestoresTheTableWithoutAddresses) {
  const std::string path = saveSample();
  const auto b = bytes(path);
  const std::size_t at = trackBlockAt(b);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(b[at + i], 0) << "no addresses are written";

  TQFrequencyTableFile file;
  ASSERT_TRUE(readFrequencyTableFile(Colon(path).c_str(), &file));
  EXPECT_EQ(std::u16string(file.wavePath.data()), Colon(dir + "/song.wav"));
  EXPECT_EQ(file.nBlocksPerGrid, 32u);
  // With the old window gone, the values checked below can only have come from the file.
  freeTrackWindow();
  ASSERT_TRUE(installFrequencyTable(file));
  EXPECT_EQ(track().nSampleBlocks, 3u);
  EXPECT_EQ(track().ftEndBlockInMem, 3u);
  EXPECT_EQ(ftBlock(2)->nEntries, 2u);
  EXPECT_FLOAT_EQ(ftBlock(2)->entries[1].frequency, 660.0f);
  EXPECT_EQ(ftOrigBlock(0)->entries[0].origAmplitude, 200);
  EXPECT_EQ(ftDetectedBlock(1)->entries[0].level, 77);
  EXPECT_EQ(track().waveFormat.samplesPerSec, 44100u);
}

TEST_F(FtbFileTest, EmptyTableEndsAfterTheTrackBlock) {
  useRate(44100);
  // No window is made here, so the sizes are set by hand; the reader refuses a block size of zero.
  track().sampleBlockSize = track().spectrumSize = 256;
  track().sampleBlockDuration = static_cast<double>(256.0f / 44100.0f);
  gridBlock.nBlocksPerGrid = 32;
  ASSERT_TRUE(saveFrequencyTableFile(Colon(dir + "/empty.wav").c_str()));
  const auto b = bytes(dir + "/empty.ftb");
  // With no blocks there are no lists, not even their counts.
  EXPECT_EQ(b.size(), trackBlockAt(b) + kTQFTBTrackBlockSize);
  TQFrequencyTableFile file;
  ASSERT_TRUE(readFrequencyTableFile(Colon(dir + "/empty.ftb").c_str(), &file));
  EXPECT_TRUE(file.loudest.empty());
}

TEST_F(FtbFileTest, DamagedFilesAreRefused) {
  const std::string path = saveSample();
  const auto good = bytes(path);
  const std::size_t at = trackBlockAt(good);
  const std::size_t peaks = at + kTQFTBTrackBlockSize;  // count of block 0's peaks
  // Within the track block, offset 28 is the block length, 36 the block count and 68 the sample
  // rate; the grid length lies 4 bytes before the block. A peak count of 200 fits the record, so
  // it is the check on the bytes left that must refuse it.
  struct Case {
    const char* what;
    std::size_t offset;  // where a 32-bit value is written; SIZE_MAX truncates instead
    uint32_t value;
  } cases[] = {
      {"a block with 257 peaks", peaks, 257},
      {"a peak count beyond the file", peaks, 200},
      {"a huge block count", at + 36, 0x40000000},
      {"a block length that is not a power of two", at + 28, 300},
      {"a zero block length", at + 28, 0},
      {"a grid of 512 blocks", at - 4, 512},
      {"a sample rate the loader refuses", at + 68, 96000},
      {"a rate the block duration does not fit", at + 68, 22050},
      {"no sample rate", at + 68, 0},
      {"a file cut short", SIZE_MAX, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the intact bytes, so damage does not add up.
    auto b = good;
    if (c.offset == SIZE_MAX)
      b.resize(b.size() - c.value);
    else
      put32(b, c.offset, c.value);
    write(path, b);
    TQFrequencyTableFile file;
    EXPECT_FALSE(readFrequencyTableFile(Colon(path).c_str(), &file));
  }
  // A path without its zero within kTQFTBMaxPath units.
  write(path, std::vector<unsigned char>(600, 'a'));
  // The 600 bytes read as 300 units, none of them zero, so the reader gives up after 260.
  TQFrequencyTableFile file;
  EXPECT_FALSE(readFrequencyTableFile(Colon(path).c_str(), &file));
}

}  // namespace

// Tests of the work-file names.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "song/song_test_support.h"
#include "song/track_storage.h"

namespace {

// Checks work-file names against fixed strings, then exercises the FT pair through real files in
// the test's folder. The fixture supplies one track of ten one-second blocks with an allocated
// window. Tests fill window blocks with known values, write them through the index, and compare
// the index words and the lists read back. Tests that append from block 0 first store a zero count
// in the index, since opening an empty one would cap it to ten.
std::u16string name(uint32_t number, const char16_t* ext, uint8_t suffix = 0, size_t capacity = 32) {
  char16_t buffer[32] = {};
  TQConstructBufferFilename(buffer, capacity, number, ext, suffix);
  return buffer;
}

// The cases include a hex letter (11 is "000b"), the first number beyond four digits, and the
// largest suffix.
TEST(WorkFileNames, HexNumberExtensionAndSuffix) {
  struct Case {
    uint32_t number;
    const char16_t* ext;
    uint8_t suffix;
    std::u16string expected;
  } cases[] = {
      {3, u"ft", 0, u"0003.ft"},   {3, u"ft", 12, u"0003.ft12"},    {11, u"ft", 0, u"000b.ft"},
      {0, u"fi+", 0, u"0000.fi+"}, {0x10000, u"fw", 0, u"ffff.fw"}, {4, u"ssk", 255, u"0004.ssk255"},
  };
  for (const Case& c : cases) EXPECT_EQ(name(c.number, c.ext, c.suffix), c.expected);
}

// Six units leave room for five characters and the terminator.
TEST(WorkFileNames, AShortBufferIsCutAndTerminated) { EXPECT_EQ(name(3, u"ft", 12, 6), u"0003."); }

// Both names are built before either is compared, so a buffer shared between calls would show up
// in the first check.
TEST(WorkFileNames, EachCallerKeepsItsOwnName) {
  char16_t a[kTQWorkFileNameSize];
  char16_t b[kTQWorkFileNameSize];
  TQConstructBufferFilename(a, kTQWorkFileNameSize, 1, u"fw");
  TQConstructBufferFilename(b, kTQWorkFileNameSize, 2, u"ft");
  EXPECT_EQ(std::u16string(a), u"0001.fw");
  EXPECT_EQ(std::u16string(b), u"0002.ft");
}

}  // namespace

// ---------------------------------------------------------------------------
// The FT pair and the window

namespace {

class FTPairTest : public SongTest {
 protected:
  void SetUp() override {
    SongTest::SetUp();
    TQAddTrack(0, {.keepFiles = true});
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.sampleBlockDuration = 1.0;  // a window of 30 blocks
    t.nSampleBlocks = 10;
    TQOpenFTDataForTunewrightTrack(0);
    // Zeroed memory makes every list empty, so an untouched block is written as three zero counts,
    // 12 bytes. Thirty elements match the window's capacity.
    t.ftLoudest = static_cast<LoudestFrequencies*>(std::calloc(30, sizeof(LoudestFrequencies)));
    t.ftOriginalLoudest = static_cast<LoudestFrequencies*>(std::calloc(30, sizeof(LoudestFrequencies)));
    t.ftDetected = static_cast<DetectedFrequencies*>(std::calloc(30, sizeof(DetectedFrequencies)));
    t.ftFirstBlockInMem = 0;
    t.ftEndBlockInMem = 10;
  }
  void TearDown() override {
    // Closes a pair that a failed assertion left open; the handles are global, and the next test
    // could not open its own.
    closeFTFile(false);
    TQCloseFTDataForTunewrightTrack(true);
    SongTest::TearDown();
  }
  // Reads through a separate stream, even while the pair is open, and therefore sees just what has
  // been flushed to the file.
  std::vector<uint32_t> indexWords() const {
    std::ifstream in(workFile(0, kTQFTIndexExt), std::ios::binary);
    std::vector<uint32_t> words;
    uint32_t w;
    while (in.read(reinterpret_cast<char*>(&w), 4)) words.push_back(w);
    return words;
  }
  // The first loudest and the detected frequency depend on the block number, so a record read into
  // the wrong place is noticed. Each filled block takes 28 + 4 + 16 = 48 bytes.
  void fillBlock(uint32_t block) {
    TunewrightTrack& t = tunewrightTracks.track[0];
    LoudestFrequencies& l = t.ftLoudest[block - t.ftFirstBlockInMem];
    l.nEntries = 2;
    l.entries[0] = LoudestFrequencyEntry{100.0f + block, 1.5f, 200, 201, 3, 4};
    l.entries[1] = LoudestFrequencyEntry{300.0f, 2.5f, 100, 101, 5, 6};
    t.ftOriginalLoudest[block - t.ftFirstBlockInMem].nEntries = 0;
    DetectedFrequencies& d = t.ftDetected[block - t.ftFirstBlockInMem];
    d.nEntries = 1;
    d.entries[0] = DetectedFrequencyEntry{440.0f + block, 0.25f, 77};
  }
};

TEST_F(FTPairTest, AnIndexCreatedEmptyIsCappedToTheBlockCount) {
  ASSERT_EQ(openFTFile(kFileAccessWrite), 1);
  EXPECT_EQ(openFTFile(kFileAccessWrite), 0);  // already open
  closeFTFile(true);
  // The single word shows that capping stores the count without any entries.
  EXPECT_EQ(indexWords(), std::vector<uint32_t>({10}));
}

TEST_F(FTPairTest, AppendingAndRewritingBlocks) {
  std::ofstream(workFile(0, kTQFTIndexExt), std::ios::binary).write("\0\0\0\0", 4);
  ASSERT_EQ(openFTFile(kFileAccessWrite), 1);
  // Adds the entry for block 0 with offset 0 and size 0; the write below then finds it in the
  // index and changes its size to 12.
  EXPECT_EQ(seekToFTBlock(g_pFTFile, g_pFTIndexFile, 0, true, true), 0u);
  EXPECT_EQ(indexWords(), std::vector<uint32_t>({1, 0, 0}));
  EXPECT_EQ(writeFTBlock(g_pFTFile, g_pFTIndexFile, 0, true), 12u);
  EXPECT_EQ(indexWords(), std::vector<uint32_t>({1, 0, 12}));
  for (uint32_t b = 1; b < 10; ++b) fillBlock(b);
  EXPECT_EQ(writeFTBlocksToFile(g_pFTFile, g_pFTIndexFile, 1, 10), 1);
  std::vector<uint32_t> words = indexWords();
  // One count word and two words for each of ten blocks.
  ASSERT_EQ(words.size(), 21u);
  EXPECT_EQ(words[0], 10u);
  EXPECT_EQ(words[3], 12u);                   // block 1 follows block 0
  EXPECT_EQ(words[4], 4u + 24 + 4 + 4 + 12);  // two loudest entries, one detected
  // Rewriting block 3 drops every later entry.
  EXPECT_GT(writeFTBlock(g_pFTFile, g_pFTIndexFile, 3, true), 0u);
  // Blocks 0 to 3 remain.
  EXPECT_EQ(indexWords()[0], 4u);
  closeFTFile(true);
}

TEST_F(FTPairTest, TheWindowIsFilledFromTheFiles) {
  for (uint32_t b = 0; b < 10; ++b) fillBlock(b);
  // Analysis appends to a new, empty index; a strict rewrite of the same
  // blocks then replaces them in place.
  std::ofstream(workFile(0, kTQFTIndexExt), std::ios::binary).write("\0\0\0\0", 4);
  ASSERT_EQ(openFTFile(kFileAccessWrite), 1);
  ASSERT_EQ(writeFTBlocksToFile(g_pFTFile, g_pFTIndexFile, 0, 10), 1);
  // Must come first, because the strict call below opens the pair itself.
  closeFTFile(true);
  const std::vector<uint32_t> appended = indexWords();
  ASSERT_EQ(writeFTBlocksToFile(0, 10), 1);
  EXPECT_EQ(indexWords(), appended);
  TunewrightTrack& t = tunewrightTracks.track[0];
  // Clears the lists and empties the window, so that the values checked below can only have come
  // from the files.
  for (uint32_t b = 0; b < 10; ++b) t.ftLoudest[b].nEntries = 0;
  t.ftFirstBlockInMem = t.ftEndBlockInMem = 0;
  EXPECT_EQ(ensureFTBlocksInMemory(4, 6), 1);
  EXPECT_EQ(t.ftFirstBlockInMem, 4u);
  EXPECT_EQ(t.ftEndBlockInMem, 10u);  // filled as far as the track allows
  // The window now starts at block 4, so block 7 is element 3, and its first frequency is 100 + 7.
  const LoudestFrequencies& l = t.ftLoudest[7 - 4];
  ASSERT_EQ(l.nEntries, 2u);
  EXPECT_EQ(l.entries[0].frequency, 107.0f);
  EXPECT_EQ(l.entries[1].origAmplitude, 101);
  EXPECT_EQ(t.ftDetected[9 - 4].entries[0].frequency, 449.0f);
  EXPECT_EQ(t.ftDetected[9 - 4].entries[0].level, 77);
  EXPECT_EQ(ensureFTBlocksInMemory(5, 8), 0);  // already held
  t.ftLoudest[0].nEntries = 0;
  // The bounds 4 to 10 are kept and the cleared count comes back from the file.
  EXPECT_EQ(ensureFTBlocksInMemory(0, 0), 1);  // reload
  EXPECT_EQ(t.ftLoudest[0].nEntries, 2u);
}

TEST_F(FTPairTest, ACorruptCountStopsTheReadBeforeAnyEntry) {
  {
    std::ofstream data(workFile(0, kTQFTDataExt), std::ios::binary);
    // One more than a loudest list may hold.
    const uint32_t count = 256;
    data.write(reinterpret_cast<const char*>(&count), 4);
    data << std::string(64, 'x');
  }
  // One entry with offset 0 and size 68 (octal 104): the count's 4 bytes and the 64 that follow.
  std::ofstream(workFile(0, kTQFTIndexExt), std::ios::binary).write("\1\0\0\0\0\0\0\0\104\0\0\0", 12);
  ASSERT_EQ(openFTFile(kFileAccessRead), 1);
  LoudestFrequencies loudest{};
  LoudestFrequencies original{};
  DetectedFrequencies detected{};
  loudest.nEntries = 7;
  EXPECT_EQ(readFTBlock(g_pFTFile, 0, &loudest, &original, &detected), 0u);
  // The 7 set beforehand is still there, as the count is checked before it is stored in the list.
  EXPECT_EQ(loudest.nEntries, 7u);
  closeFTFile(false);
  // A missing data file opens nothing and says nothing.
  std::filesystem::remove(workFile(0, kTQFTDataExt));
  EXPECT_EQ(openFTFile(kFileAccessRead), 0);
}

TEST_F(FTPairTest, TimeRangesBecomeWholeBlocks) {
  float time = 2.3f;
  float duration = 3.0f;
  int32_t start = 0;
  int32_t n = 0;
  // 2.3 + 3.0 = 5.3 lies in block 5, so the range is 5 - 2 = 3 blocks, and the time moves back to
  // the start of block 2.
  ASSERT_TRUE(validateTimeAndReturnBlocks(time, duration, start, n));
  EXPECT_EQ(start, 2);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(time, 2.0f);
  EXPECT_EQ(duration, 3.0f);
  time = 8.0f;
  duration = 5.0f;
  ASSERT_TRUE(validateTimeAndReturnBlocks(time, duration, start, n));
  EXPECT_EQ(n, 2);  // cut at the end of the analysed audio
  time = 5.0f;
  duration = -3.0f;
  // The end falls in block 2, before the start in block 5, which gives -3 blocks.
  EXPECT_FALSE(validateTimeAndReturnBlocks(time, duration, start, n));
}

}  // namespace

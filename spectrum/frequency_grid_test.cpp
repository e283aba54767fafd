// Tests of the analysis grid arithmetic and the frequency-table windows.
#include "spectrum/frequency_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "platform/alerts.h"
#include "runtime/errors.h"
#include "song/work_files.h"
#include "spectrum/produce_table.h"
#include "spectrum/test_track.h"

namespace {

// Checks how sample rate, core count and analysis mode set the grid's sizes, and how a track's
// window of block records grows, slides, is reset and is freed. The tests work on shared globals:
// the current track, gridBlock and switches such as TQMonophonic. The sizing and allocation tests
// call useRate and then initialiseFrequencyTable, in that order, because the sizes are derived
// from the rate; the reset and freeing tests build a small window with makeWindow instead.
class FrequencyGridTest : public AnalysisTest {};

TEST_F(FrequencyGridTest, GridSizesPerSampleRate) {
  // The columns of a row depend on each other. At 44100 Hz, 6 levels give 2^5 = 32 blocks, 32 x
  // 256 samples give 8192 bins, and 44100 / (2 x 8192) gives 2.692 Hz per bin. With one core the
  // blocks double to 512 and the grid halves to 16, so the bins stay the same.
  struct Case {
    uint32_t rate;
    uint32_t cores;  // 1 with one simultaneous note gives 1/64 s blocks
    uint32_t n, levels, blocksPerGrid, hiresBins;
    double duration, finestBin;
  } cases[] = {
      {8000, 4, 32, 6, 32, 1024, 0.004, 3.906},      {11025, 4, 64, 6, 32, 2048, 0.005805, 2.692},
      {22050, 4, 128, 6, 32, 4096, 0.005805, 2.692}, {44100, 4, 256, 6, 32, 8192, 0.005805, 2.692},
      {44100, 1, 512, 5, 16, 8192, 0.01161, 2.692},  {48000, 4, 256, 6, 32, 8192, 0.005333, 2.930},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.cores << " cores");
    track().nSampleBlocks = 0;
    g_NumberOfProcessorCores = c.cores;
    useRate(c.rate);
    initialiseFrequencyTable();
    EXPECT_EQ(track().sampleBlockSize, c.n);
    EXPECT_EQ(gridBlock.nLevels, c.levels);
    EXPECT_EQ(gridBlock.nBlocksPerGrid, c.blocksPerGrid);
    EXPECT_EQ(gridBlock.nBlocksPerRead, c.blocksPerGrid);
    EXPECT_EQ(gridBlock.nHiresBins, c.hiresBins);
    EXPECT_NEAR(track().sampleBlockDuration, c.duration, 5e-6);
    EXPECT_NEAR(track().hiresBinSpacing, c.finestBin, 1e-3);
    EXPECT_NE(gridBlock.spectrum, nullptr);
    EXPECT_NE(gridBlock.hiresMagnitudes, nullptr);
    EXPECT_EQ(gridBlock.logBinAmplitudes, nullptr);  // monophonic only
  }
}

TEST_F(FrequencyGridTest, FortyFourKilohertzDetails) {
  useRate(44100);
  initialiseFrequencyTable();
  const TunewrightTrack& t = track();
  // This is 256 / 44100 rounded to single precision and then widened; the double quotient,
  // 0.00580498866, would fail this comparison.
  EXPECT_DOUBLE_EQ(t.sampleBlockDuration, 0.00580498855561018);
  EXPECT_NEAR(t.ftBinSpacing, 22050.0 / 1024, 1e-4);  // offset of high-resolution bin 0
  EXPECT_FLOAT_EQ(t.minFrequency, 20.6f);
  EXPECT_FLOAT_EQ(t.maxFrequency, 22050.0f);  // 24 kHz lowered to half the rate
  EXPECT_EQ(g_TQbackgroundNoiseThreshold, 61847529u);
  EXPECT_EQ(gridBlock.nBlocksPerSecond, 192u);  // 172 rounded up to a multiple of 32
  EXPECT_EQ(samplesReadForFTGrid(), 8192u);
  EXPECT_EQ(FTToWaveformDisplacementSamples(), 4096u);
  EXPECT_EQ(bytesReadForFTGrid(), 16384u);
  EXPECT_FLOAT_EQ(g_TQLoghalfsemitone, kTQLog10Semitone);  // one bin per semitone
  // log10(20.6) is about 1.3139, which is 52.4 steps; the cast truncates to 52, so the first bin
  // starts just below the lowest frequency.
  EXPECT_EQ(gridBlock.firstLogBin, static_cast<uint32_t>(std::log10(20.6) / kTQLog10Semitone));
}

TEST_F(FrequencyGridTest, TinyRatesGiveTwoSampleBlocks) {
  useRate(200);  // 200 x 1/128 s is under 4 samples
  initialiseFrequencyTable();
  EXPECT_EQ(track().sampleBlockSize, 2u);
}

TEST_F(FrequencyGridTest, LowestAccurateFrequencyAndHiresBins) {
  // F#6 is the first note with a wide enough gap: 88.0 Hz up to G6, against 83.1 Hz from F6 to
  // F#6.
  EXPECT_NEAR(getMinimumAccurateFrequency(86.13f, 1.0f), 1479.98f, 0.01f);  // F#6
  EXPECT_NEAR(getMinimumAccurateFrequency(2.69f, 1.0f), 46.25f, 0.01f);
  EXPECT_EQ(getMinimumAccurateFrequency(1000.0f, 1.0f), 40000.0f);
  useRate(44100);
  initialiseFrequencyTable();
  // Frequencies outside the bins are clamped. Above the range the result is the bin count itself,
  // not the last index.
  EXPECT_EQ(hiresFreqBlockFromFreq(5.0f, false), 0u);
  EXPECT_EQ(hiresFreqBlockFromFreq(30000.0f, true), gridBlock.nHiresBins);
  const uint32_t bin = hiresFreqBlockFromFreq(440.0f, false);
  // The bin must contain 440 Hz: its lower edge may equal the frequency, its upper edge must lie
  // above it.
  EXPECT_LE(hiresFreqBlockFreq(bin) - track().hiresBinSpacing / 2, 440.0f);
  EXPECT_GT(hiresFreqBlockFreq(bin) + track().hiresBinSpacing / 2, 440.0f);
}

TEST_F(FrequencyGridTest, PolyphonicReadsOnlyCountBlocks) {
  useRate(44100);
  initialiseFrequencyTable();
  // A marker that the initialising call below must clear.
  gridBlock.hiresMagnitudes[5] = 3.0;
  EXPECT_TRUE(TQAllocateAndInitialiseFTMemory(0, 32, true));
  EXPECT_EQ(track().nSampleBlocks, 32u);
  EXPECT_EQ(gridBlock.hiresMagnitudes[5], 0.0);
  EXPECT_EQ(track().ftLoudest, nullptr);
}

TEST_F(FrequencyGridTest, MonophonicWindowSlidesAtItsCapacity) {
  // Must be set before initialiseFrequencyTable, which picks the block size by mode: 1024 samples
  // here, 256 for a polyphonic track at this rate.
  TQMonophonic = true;
  useRate(44100);
  initialiseFrequencyTable();
  const uint32_t cap = g_TQMaxFreqBlocksInMem;
  // The monophonic analysis keeps its own parameters: 1/32 s blocks of 1024.
  ASSERT_EQ(track().sampleBlockSize, 1024u);
  // 30 s of 1024-sample blocks at 44100 Hz is 1291.99 blocks, truncated to 1291.
  ASSERT_EQ(cap, static_cast<uint32_t>(30.0 / track().sampleBlockDuration));
  ASSERT_TRUE(TQAllocateAndInitialiseFTMemory(0, 32, true));
  EXPECT_EQ(track().ftEndBlockInMem, 32u);
  EXPECT_EQ(ftDetectedBlock(3)->nEntries, 10u);
  ftBlock(31)->nEntries = 7;  // a marker on the newest block
  uint32_t reads = 1;
  // Stops at 40 reads and 1280 blocks, since 1312 would exceed 1291. The read after the loop then
  // drops the 21 oldest blocks, which removes block 0 but keeps the marked block 31.
  while (track().nSampleBlocks + 32 <= cap) {
    ASSERT_TRUE(TQAllocateAndInitialiseFTMemory(0, 32, true));
    ++reads;
  }
  ASSERT_TRUE(TQAllocateAndInitialiseFTMemory(0, 32, true));
  const TunewrightTrack& t = track();
  EXPECT_EQ(t.nSampleBlocks, (reads + 1) * 32);
  EXPECT_EQ(t.ftEndBlockInMem - t.ftFirstBlockInMem, cap);
  EXPECT_GT(t.ftFirstBlockInMem, 0u);
  EXPECT_EQ(ftBlock(31)->nEntries, 7u);  // kept its place by block number
  EXPECT_EQ(ftBlock(0), nullptr);
}

TEST_F(FrequencyGridTest, NoRoomForTheMonophonicWindowStopsTheRead) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitiser's own reservations do not fit under a capped address space";
#else
  // In this style the child process runs the test again from its start, so the setup before
  // EXPECT_EXIT takes place there too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TQMonophonic = true;
  useRate(44100);
  initialiseFrequencyTable();
  EXPECT_EXIT(WithNoMemoryLeft(
                  [] {
                    // Emptied so that the count of one below covers only the alert raised by this
                    // read.
                    Alert_ClearHistory();
                    const bool refused = produceFrequencyTable(0) == 0xFFFFFFFFu;
                    const TunewrightTrack& t = TQCurrentTrack();
                    char16_t text[256];
                    UniLoadString(hInst, 1010, text, 256);
                    // A refused read must leave the track without blocks or buffers and raise
                    // exactly one alert, whose first parameter is string 1010.
                    return refused && t.nSampleBlocks == 0 && !t.ftLoudest && Alert_History().size() == 1 &&
                           Alert_History()[0].params[0] == text;
                  },
                  1 << 20),
              ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(FrequencyGridTest, ResettingBlocksRestoresAmplitudesAndClearsThePeaksWorkingFlags) {
  makeWindow(3);
  addPeak(1, 440.0f, 90);
  ftBlock(1)->entries[0].amplitude = 0;
  ftBlock(1)->entries[0].flags = 0x31;
  ftBlock(1)->blockFlags = 0xFF;
  resetFreqBlockMagnitudes(-1);
  resetFreqBlockFlags(0);
  EXPECT_EQ(ftBlock(1)->entries[0].amplitude, 90);
  // 0x31 loses the bits 0x30, the note search's marks, and keeps 0x01.
  EXPECT_EQ(ftBlock(1)->entries[0].flags, 0x01);
  EXPECT_EQ(ftBlock(1)->blockFlags, 0xFF) << "the blocks' flags are the analysis's, kept";
  resetFreqBlockMagnitudes(0);  // blocks without peaks: nothing to change
  EXPECT_EQ(ftBlock(0)->nEntries, 0u);
}

TEST_F(FrequencyGridTest, FreeingTheWindowEmptiesTheTrackAndKeepsOpenWorkFiles) {
  TestFolder folder;
  ASSERT_TRUE(folder.holdWorkFiles());
  // Work file paths are made in the program's own form, so they are converted before the standard
  // library can open them.
  auto workFile = [](const char16_t* ext) {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, 0, ext);
    return Filename_SemiPosixToPosix(path);
  };
  for (const char16_t* ext : {kTQFTDataExt, kTQFTIndexExt, kTQHiresDataExt, kTQHiresIndexExt})
    std::ofstream(workFile(ext)) << "blocks";
  makeWindow(4);
  // The frequency-table pair is open (being written); the hi-res pair is not.
  g_pFTFile = std::tmpfile();
  freeFrequencyBlock(false);
  EXPECT_EQ(track().ftLoudest, nullptr);
  EXPECT_EQ(track().nSampleBlocks, 0u);
  EXPECT_EQ(track().ftEndBlockInMem, 0u);
  EXPECT_TRUE(std::filesystem::exists(workFile(kTQFTDataExt)));
  EXPECT_TRUE(std::filesystem::exists(workFile(kTQFTIndexExt)));
  EXPECT_FALSE(std::filesystem::exists(workFile(kTQHiresDataExt)));
  EXPECT_FALSE(std::filesystem::exists(workFile(kTQHiresIndexExt)));
  std::fclose(g_pFTFile);
  // Without this reset the next call would still take the pair for open and keep its files.
  g_pFTFile = nullptr;
  // The track is already empty, yet the call must still delete the files left behind.
  freeFrequencyBlock(false);
  EXPECT_FALSE(std::filesystem::exists(workFile(kTQFTDataExt)));
}

}  // namespace

// Tests of the frequency-table file: names, a round trip, and damaged or
// hostile files that must be refused before the song changes.
#include "spectrum/ftb_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "platform/alerts.h"
#include "runtime/paths.h"
#include "spectrum/test_track.h"

namespace {

std::u16string Colon(const std::string& posix) {
  char16_t out[kPathMax];
  EXPECT_EQ(Filename_PosixToSemiPosix(posix.c_str(), out, kPathMax), 0);
  return out;
}

class FtbFileTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/ftb-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
    g_TQTeaching = false;
    g_TQRemoveLowAmplitudes = true;
    Alert_ClearAnswers();
    Alert_ClearHistory();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    g_TQTeaching = false;
    g_TQRemoveLowAmplitudes = true;
    AnalysisTest::TearDown();
  }

  // A track of three blocks with peaks, saved beside dir/song.wav.
  std::string saveSample() {
    useRate(44100);
    makeWindow(3, static_cast<double>(256.0f / 44100.0f));
    track().sampleBlockSize = track().spectrumSize = 256;
    gridBlock.nBlocksPerGrid = 32;
    addPeak(0, 440.0f, 200);
    addPeak(2, 220.0f, 90);
    addPeak(2, 660.0f, 40);
    ftDetectedBlock(1)->nEntries = 1;
    ftDetectedBlock(1)->entries[0] = {330.0f, 0.25f, 77};
    const std::u16string wave = Colon(dir + "/song.wav");
    std::memcpy(waveFile, wave.c_str(), (wave.size() + 1) * sizeof(char16_t));
    EXPECT_TRUE(saveFrequencyTableFile());
    return dir + "/song.ftb";
  }

  std::vector<unsigned char> bytes(const std::string& posix) {
    std::ifstream in(posix, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& posix, const std::vector<unsigned char>& b) {
    std::ofstream out(posix, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Offset of the track block: after the path and the grid length.
  std::size_t trackBlockAt(const std::vector<unsigned char>& b) {
    std::size_t i = 0;
    while (b[i] || b[i + 1]) i += 2;
    return i + 2 + 4;
  }
  static void put32(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
  }

  std::string dir;
};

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
  EXPECT_EQ(std::u16string(file.wavePath.data()), std::u16string(waveFile));
  EXPECT_EQ(file.nBlocksPerGrid, 32u);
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
  track().sampleBlockSize = track().spectrumSize = 256;
  track().sampleBlockDuration = static_cast<double>(256.0f / 44100.0f);
  gridBlock.nBlocksPerGrid = 32;
  const std::u16string wave = Colon(dir + "/empty.wav");
  std::memcpy(waveFile, wave.c_str(), (wave.size() + 1) * sizeof(char16_t));
  ASSERT_TRUE(saveFrequencyTableFile());
  const auto b = bytes(dir + "/empty.ftb");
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
  TQFrequencyTableFile file;
  EXPECT_FALSE(readFrequencyTableFile(Colon(path).c_str(), &file));
}

TEST_F(FtbFileTest, TheStoredWaveIsOpenedOnlyWhenTheUserAgrees) {
  const std::string path = saveSample();
  Alert_QueueAnswer(2);  // "no"
  EXPECT_FALSE(LoadFrequencyTableFile(Colon(path).c_str()));
  // Only the question was shown: the wave loader was not asked for the wave,
  // and the song in memory was kept.
  EXPECT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(tunewrightTracks.nTracks, 1u);
  EXPECT_EQ(ftBlock(2)->nEntries, 2u);

  // A damaged file is reported and keeps the song too.
  auto damaged = bytes(path);
  damaged.resize(damaged.size() - 10);
  write(path, damaged);
  Alert_ClearHistory();
  EXPECT_FALSE(LoadFrequencyTableFile(Colon(path).c_str()));
  EXPECT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(ftBlock(2)->nEntries, 2u);
  freeTrackWindow();
  saveSample();

  // "yes": the wave loader tries the stored wave (which is not there, so it
  // reports it); while teaching, the table is installed all the same.
  Alert_ClearHistory();
  g_TQTeaching = true;
  Alert_QueueAnswer(1);
  EXPECT_TRUE(LoadFrequencyTableFile(Colon(path).c_str()));
  EXPECT_GE(Alert_History().size(), 2u) << "the missing wave was reported";
  EXPECT_EQ(TQCurrentTrack().nSampleBlocks, 3u);
}

TEST_F(FtbFileTest, TheTableReplacesTheAnalysisOfItsWave) {
  TestFolder work;
  ASSERT_TRUE(work.holdWorkFiles());
  TQCreateEngineMutexes();
  // The wave the table was made from: two seconds of a tone.
  std::vector<double> tone(2 * 44100);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = std::lround(8000 * std::sin(2 * 3.14159265 * 440 * i / 44100));
  writeFile(dir + "/song.wav", makeWave(WaveSpec{}, tone));
  const std::string path = saveSample();
  Alert_QueueAnswer(1);  // "yes"
  ASSERT_TRUE(LoadFrequencyTableFile(Colon(path).c_str()));
  // The wave's own analysis was stopped before the table went in, and the
  // table is what the track holds.
  EXPECT_FALSE(TQWaveLoadInProgress());
  EXPECT_EQ(TQCurrentTrack().nSampleBlocks, 3u);
  EXPECT_EQ(ftBlock(2)->nEntries, 2u);
  EXPECT_FLOAT_EQ(ftBlock(2)->entries[1].frequency, 660.0f);
  EXPECT_EQ(std::u16string(waveFile), Colon(dir + "/song.wav"));
  freeTQSongMemory(true, false);
}

}  // namespace

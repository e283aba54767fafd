// The skeleton wave: created empty, grown by appends, its header patched.
#include "pitch/skeleton_wave.h"

#include "audio_io/audio_test_support.h"
#include "audio_io/wave_file.h"
#include "song/song_model.h"

namespace {

// Creates the skeleton wave of a stereo 22050 Hz track as a file on disk, appends float samples to
// it and reads the bytes back to check header and data. The fixture makes track 0 current and
// gives it a format, which has to be set before TQCreateSkeletonFile because the new wave takes
// its width and rate from it. Each test creates the wave before appending, which also resets the
// global sample count that they share.
class SkeletonWave : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    stereo(16);
  }
  // The current track as a stereo wave of the given width.
  static void stereo(uint16_t bits) {
    // For 16 bits this gives 88200 bytes a second and 4 bytes a frame, both twice what the mono
    // skeleton wave must show.
    TQCurrentTrack().waveFormat = {1, 2, 22050, 22050u * 2 * bits / 8, static_cast<uint16_t>(2 * bits / 8), bits, 0, 0};
  }
  std::string file() const {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, 0, kTQSkeletonWaveExt);
    return Filename_SemiPosixToPosix(path);
  }
  // The data chunk's bytes, found by its header.
  std::vector<uint8_t> data() const {
    const std::vector<uint8_t> w = readFile(file());
    // Chunks start at byte 12, after the RIFF tag, size and WAVE tag; each step adds the 8 header
    // bytes to the chunk's size. The result runs to the end of the file, not to the declared size,
    // so surplus bytes show up in its length.
    for (size_t i = 12; i + 8 <= w.size(); i += 8 + readLE32(w, i + 4))
      if (std::memcmp(&w[i], "data", 4) == 0) return std::vector<uint8_t>(w.begin() + i + 8, w.end());
    return {};
  }
};

TEST_F(SkeletonWave, IsCreatedEmptyAndMono) {
  ASSERT_EQ(TQCreateSkeletonFile(), 0);
  const std::vector<uint8_t> w = readFile(file());
  ASSERT_GE(w.size(), 44u);
  EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 12), "WAVE");
  EXPECT_EQ(readLE16(w, 22), 1) << "one channel";
  EXPECT_EQ(readLE32(w, 24), 22050u);
  EXPECT_EQ(readLE16(w, 34), 16);
  EXPECT_EQ(readLE16(w, 32), 2) << "a mono frame's bytes, not the stereo source's";
  EXPECT_EQ(readLE32(w, 28), 44100u);
  EXPECT_TRUE(data().empty());
  EXPECT_EQ(g_TQSkeletonWaveFileNextSample, 0);
}

TEST_F(SkeletonWave, AppendsGrowTheDataAndItsHeader) {
  ASSERT_EQ(TQCreateSkeletonFile(), 0);
  const std::vector<float> a(100, 1000.0f), b(50, -2000.0f);
  ASSERT_EQ(TQUpdateSkeletonFile(a.data(), 0, 100), 1);
  ASSERT_EQ(TQUpdateSkeletonFile(b.data(), 0, 50), 1);
  EXPECT_EQ(g_TQSkeletonWaveFileNextSample, 150);
  const std::vector<uint8_t> w = readFile(file());
  const std::vector<uint8_t> d = data();
  ASSERT_EQ(d.size(), 300u);
  // This relies on the data chunk being the last one: its size field is then the 4 bytes before
  // the samples.
  const size_t dataOffset = w.size() - 300;
  EXPECT_EQ(readLE32(w, dataOffset - 4), 300u) << "data size";
  EXPECT_EQ(readLE32(w, 4), dataOffset + 300 - 8) << "RIFF size";
  EXPECT_EQ(static_cast<int16_t>(readLE16(d, 0)), 1000);
  // Byte 200 is sample 100, at 2 bytes a sample.
  EXPECT_EQ(static_cast<int16_t>(readLE16(d, 200)), -2000) << "the second append follows the first";
  for (size_t i = 12; i + 8 <= w.size(); i += 8 + readLE32(w, i + 4))
    if (std::memcmp(&w[i], "fact", 4) == 0) {
      EXPECT_EQ(readLE32(w, i + 8), 150u);
    }

  // Creating it again starts the data afresh.
  ASSERT_EQ(TQCreateSkeletonFile(), 0);
  // 50 samples make 100 bytes; data left over from the earlier appends would make 400.
  ASSERT_EQ(TQUpdateSkeletonFile(b.data(), 0, 50), 1);
  EXPECT_EQ(data().size(), 100u);
}

TEST_F(SkeletonWave, ConvertsToTheTracksWidth) {
  struct Case {
    const char* what;
    uint16_t bits;
    float in;
    int32_t out;
  };
  // 8-bit samples are unsigned around 128: 127 / 256 + 128 is 128.496, which truncates to 128.
  const Case cases[] = {
      {"8-bit silence", 8, 0.0f, 128},
      {"8-bit full negative", 8, -32768.0f, 0},
      {"8-bit full positive", 8, 32767.0f, 255},
      {"8-bit rounds by truncation", 8, 127.0f, 128},
      {"16-bit clips above", 16, 40000.0f, 32767},
      {"16-bit truncates toward zero", 16, -1.7f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stereo(c.bits);
    ASSERT_EQ(TQCreateSkeletonFile(), 0);
    ASSERT_EQ(TQUpdateSkeletonFile(&c.in, 0, 1), 1);
    const std::vector<uint8_t> d = data();
    ASSERT_EQ(d.size(), c.bits / 8u);
    EXPECT_EQ(c.bits == 8 ? d[0] : static_cast<int16_t>(readLE16(d, 0)), c.out);
  }
}

TEST_F(SkeletonWave, AFailedAppendCountsNothing) {
  ASSERT_EQ(TQCreateSkeletonFile(), 0);
  const std::vector<float> a(10, 500.0f);
  ASSERT_EQ(TQUpdateSkeletonFile(a.data(), 0, 10), 1);
  // With the file gone the append has nothing to open, and the count must stay at the 10 samples
  // of the first append.
  std::filesystem::remove(file());
  EXPECT_EQ(TQUpdateSkeletonFile(a.data(), 0, 10), 0);
  EXPECT_EQ(g_TQSkeletonWaveFileNextSample, 10);
}

}  // namespace

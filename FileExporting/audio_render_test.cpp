// The score's audio export: a MIDI file rendered by the General MIDI
// synthesiser and written as AIFF, read back by libsndfile.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FileExporting/score_export.h"
#include "runtime/paths.h"
#include "score/doc/picture_export.h"

namespace {

namespace fs = std::filesystem;

// A format-0 file at 480 ticks a quarter and 120 a minute: middle C held
// for one quarter (half a second), then the end of the track.
std::vector<uint8_t> OneQuarterC4() {
  const std::vector<uint8_t> events = {0x00, 0xC0, 0x00,               // piano
                                       0x00, 0x90, 60,   100,          // C4 on
                                       0x83, 0x60, 0x80, 60,   0,      // 480 ticks later off
                                       0x00, 0xFF, 0x2F, 0x00};        // end of track
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0,
                               static_cast<uint8_t>(events.size())};
  file.insert(file.end(), events.begin(), events.end());
  return file;
}

class AudioRender : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/render-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  std::u16string write(const char* name, const std::vector<uint8_t>& bytes) {
    const fs::path path = folder_ / name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return semiPosix(path);
  }
  static std::u16string semiPosix(const fs::path& path) {
    char16_t out[kPathMax] = {};
    Filename_PosixToSemiPosix(path.c_str(), out, kPathMax);
    return out;
  }
  // Root mean square of a stretch of interleaved stereo samples.
  static double Rms(const int16_t* samples, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = 2 * from; i < 2 * to; ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / std::max<int64_t>(1, 2 * (to - from)));
  }
  fs::path folder_;
};

TEST_F(AudioRender, AQuarterNoteSoundsForItsLengthAndRingsOutAfterTheEnd) {
  int16_t* samples = nullptr;
  int64_t frames = 0;
  int rate = 0;
  ASSERT_TRUE(RenderMIDIFileToSamples(write("c4.mid", OneQuarterC4()).c_str(), &samples, &frames, &rate));
  ASSERT_NE(samples, nullptr);
  EXPECT_EQ(rate, 44100);
  // Half a second of music and two of ringing out, to within a block.
  EXPECT_NEAR(static_cast<double>(frames) / rate, 2.5, 0.1);
  EXPECT_GT(Rms(samples, rate / 20, rate * 2 / 5), 300.0) << "the note sounds";
  EXPECT_LT(Rms(samples, frames - rate / 4, frames), Rms(samples, rate / 20, rate * 2 / 5) / 20)
      << "and has died away by the end";
  std::free(samples);
}

TEST_F(AudioRender, AFileThatIsNotMIDIRendersNothing) {
  int16_t* samples = reinterpret_cast<int16_t*>(1);
  int64_t frames = 7;
  int rate = 0;
  EXPECT_FALSE(RenderMIDIFileToSamples(write("text.mid", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i'}).c_str(), &samples,
                                       &frames, &rate));
  EXPECT_EQ(samples, nullptr);
  EXPECT_EQ(frames, 0);
  EXPECT_FALSE(RenderMIDIFileToSamples(semiPosix(folder_ / "missing.mid").c_str(), &samples, &frames, &rate));
}

TEST_F(AudioRender, TheAiffFileHoldsTheRenderedSound) {
  const std::u16string aiff = semiPosix(folder_ / "c4.aiff");
  ASSERT_TRUE(ConvertMIDIToAIFF(write("c4.mid", OneQuarterC4()).c_str(), aiff.c_str()));
  SF_INFO info{};
  SNDFILE* f = sf_open((folder_ / "c4.aiff").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AIFF);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  std::vector<int16_t> read(static_cast<size_t>(info.frames) * 2);
  EXPECT_EQ(sf_readf_short(f, read.data(), info.frames), info.frames);
  sf_close(f);
  EXPECT_GT(Rms(read.data(), 44100 / 20, 44100 * 2 / 5), 300.0);
}

}  // namespace

// The sampled piano, on recordings the test makes: OGG Vorbis sine tones
// named as the sample files are. A note plays the nearest recording at its
// own pitch, from its start, louder for a harder touch, and fades out after
// its end.
#include "bench/pieces/piano_sampler.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 44100;

// A recording of a sine at a key's frequency, `seconds` long, in OGG Vorbis.
void WriteTone(const std::string& path, int key, double seconds) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const double f = 440.0 * std::pow(2.0, (key - 69) / 12.0);
  std::vector<float> frames;
  for (int i = 0; i < static_cast<int>(seconds * info.samplerate); ++i) {
    const float v = static_cast<float>(0.5 * std::sin(2 * M_PI * f * i / info.samplerate));
    frames.insert(frames.end(), {v, v});
  }
  sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size() / 2));
  sf_close(file);
}

// The frequency of a stretch of samples, from its upward zero crossings.
double Frequency(const std::vector<int16_t>& s, double from, double to) {
  int crossings = 0;
  double first = -1, last = -1;
  for (size_t i = static_cast<size_t>(from * kRate) + 1; i < static_cast<size_t>(to * kRate) && i < s.size(); ++i)
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double at = i - 1 + static_cast<double>(-s[i - 1]) / (s[i] - s[i - 1]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  return crossings > 1 ? (crossings - 1) * kRate / (last - first) : 0.0;
}

double Loudest(const std::vector<int16_t>& s, double from, double to) {
  int peak = 0;
  for (size_t i = static_cast<size_t>(from * kRate); i < static_cast<size_t>(to * kRate) && i < s.size(); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  return peak;
}

TEST(PianoSampler, SampleNamesGiveTheirKeyAndLayer) {
  struct Case {
    const char* name;
    bool valid;
    int key, layer;
  };
  for (const Case& c : std::vector<Case>{{"A0v10.ogg", true, 21, 10},
                                        {"C4v10.ogg", true, 60, 10},
                                        {"D#3v1.ogg", true, 51, 1},
                                        {"F#7v16.ogg", true, 102, 16},
                                        {"C8v10.ogg", true, 108, 10},
                                        {"C4v17.ogg", false, 0, 0},
                                        {"C4v10.wav", false, 0, 0},
                                        {"H4v10.ogg", false, 0, 0},
                                        {"README.md", false, 0, 0}}) {
    int key = 0, layer = 0;
    EXPECT_EQ(ParseSampleName(c.name, &key, &layer), c.valid) << c.name;
    if (c.valid) {
      EXPECT_EQ(key, c.key) << c.name;
      EXPECT_EQ(layer, c.layer) << c.name;
    }
  }
}

TEST(PianoSampler, ANotePlaysTheNearestRecordingAtItsPitchAndFadesAfterItsEnd) {
  const std::string folder = (fs::temp_directory_path() / "piano-sampler-test").string();
  fs::remove_all(folder);
  fs::create_directories(folder);
  WriteTone(folder + "/C4v10.ogg", 60, 3.0);
  WriteTone(folder + "/D#4v10.ogg", 63, 3.0);
  PianoSampler piano;
  std::string error;
  ASSERT_TRUE(piano.Open(folder, error)) << error;

  // D4 from the C4 recording two semitones up; F#4 from the D#4 one. The
  // first note soft, the second hard.
  std::vector<int16_t> out;
  ASSERT_TRUE(piano.Render({{62, 40, 0.5, 1.0}, {66, 120, 2.0, 2.5}}, kRate, 4.0, 0.5, out, error)) << error;
  ASSERT_EQ(out.size(), 4u * kRate);
  EXPECT_NEAR(Frequency(out, 0.55, 0.95), 293.66, 1.0);
  EXPECT_NEAR(Frequency(out, 2.05, 2.45), 369.99, 1.0);
  EXPECT_EQ(Loudest(out, 0.0, 0.49), 0) << "silence before the first note";
  EXPECT_GT(Loudest(out, 0.5, 0.52), 1000) << "the note sounds from its start";
  EXPECT_LT(Loudest(out, 1.5, 1.99), 50) << "faded out after its end";
  EXPECT_GT(Loudest(out, 2.0, 2.5), 2 * Loudest(out, 0.5, 1.0)) << "the harder touch is louder";
  EXPECT_NEAR(Loudest(out, 0, 4.0), 0.5 * 32767, 2) << "the loudest sample at the peak asked for";

  PianoSampler empty;
  EXPECT_FALSE(empty.Open(folder + "/none", error));
  EXPECT_NE(error.find("fetch-piano"), std::string::npos) << error;
  fs::remove_all(folder);
}

}  // namespace
}  // namespace bench

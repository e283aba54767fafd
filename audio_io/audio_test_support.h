// Shared fixture of the audio tests: a folder of its own for the shared data
// (work waves) and fixtures, the engine's locks and an empty song, a small
// writer of RIFF WAVE variants, and a wait for a wave load to finish while
// the main thread's hand-offs run.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/wave_loader.h"
#include "platform/alerts.h"
#include "platform/toolbox/event_loop.h"
#include "runtime/errors.h"
#include "runtime/paths.h"
#include "song/engine.h"
#include "song/engine_test_fixture.h"
#include "song/track_storage.h"
#include "song/work_files.h"
#include "spectrum/recognition.h"

// The bytes of a RIFF WAVE made by the tests. Samples are given as values of
// the file's own width: unsigned 0..255 for 8 bits, signed otherwise, floats
// for tag 3.
struct WaveSpec {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int32_t blockAlignOverride = -1;  // -1: channels x bits / 8
  bool fact = false;
  uint32_t factCount = 0;
  int64_t dataSizeOverride = -1;  // -1: the bytes written
  uint32_t fmtSize = 16;
  uint16_t subFormat = 0;  // with tag 0xFFFE: the extension's sub-format (1 PCM, 3 float), fmtSize 40
};

// Whether the samples are 32-bit floats.
inline bool floatSamples(const WaveSpec& s) { return s.tag == 3 || (s.tag == 0xFFFE && s.subFormat == 3); }

inline void putLE(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> makeWave(const WaveSpec& s, const std::vector<double>& samples) {
  std::vector<uint8_t> data;
  for (double v : samples) {
    if (floatSamples(s)) {
      float f = static_cast<float>(v);
      uint32_t u;
      std::memcpy(&u, &f, 4);
      putLE(data, u, 4);
    } else {
      putLE(data, static_cast<uint64_t>(static_cast<int64_t>(v)), s.bits / 8);
    }
  }
  std::vector<uint8_t> w;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  putLE(w, 0, 4);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLE(w, s.fmtSize, 4);
  putLE(w, s.tag, 2);
  putLE(w, s.channels, 2);
  putLE(w, s.rate, 4);
  const uint32_t align = s.blockAlignOverride >= 0 ? static_cast<uint32_t>(s.blockAlignOverride)
                                                   : static_cast<uint32_t>(s.channels * s.bits / 8);
  putLE(w, s.rate * align, 4);
  putLE(w, align, 2);
  putLE(w, s.bits, 2);
  if (s.tag == 0xFFFE && s.fmtSize >= 40) {
    // The extension: its size, the valid bits, the channel mask and the
    // sub-format's GUID.
    putLE(w, 22, 2);
    putLE(w, s.bits, 2);
    putLE(w, (1u << s.channels) - 1, 4);
    putLE(w, s.subFormat, 2);
    w.insert(w.end(), {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  }
  for (uint32_t i = static_cast<uint32_t>(w.size()) - 20; i < s.fmtSize; ++i) w.push_back(0);
  if (s.fact) {
    w.insert(w.end(), {'f', 'a', 'c', 't'});
    putLE(w, 4, 4);
    putLE(w, s.factCount, 4);
  }
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  putLE(w, s.dataSizeOverride >= 0 ? static_cast<uint64_t>(s.dataSizeOverride) : data.size(), 4);
  w.insert(w.end(), data.begin(), data.end());
  const uint32_t riff = static_cast<uint32_t>(w.size() - 8);
  std::memcpy(&w[4], &riff, 4);
  return w;
}

inline uint32_t readLE32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline uint16_t readLE16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

inline std::vector<uint8_t> readFile(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& posix, const std::vector<uint8_t>& bytes) {
  std::ofstream out(posix, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class AudioTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    folder_ = useFreshDataFolder("audiotest");
    TQMeasureFreeDiscSpace = [](const char16_t*) -> int64_t { return int64_t{1} << 40; };
    Alert_ClearHistory();
  }
  void TearDown() override {
    waitForLoad();
    EngineTest::TearDown();
    freeWaveformBlock(WaveWorkFiles::kKeep);
  }

  std::string posixOf(const std::string& name) const { return folder_ + "/" + name; }
  std::u16string pathOf(const std::string& name) const {
    char16_t out[kPathMax];
    Filename_PosixToSemiPosix(posixOf(name).c_str(), out, kPathMax);
    return out;
  }
  std::u16string writeWave(const std::string& name, const WaveSpec& s, const std::vector<double>& samples) {
    writeFile(posixOf(name), makeWave(s, samples));
    return pathOf(name);
  }
  std::string workWave(uint32_t track = 0) const {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, track, kTQWaveExt);
    return Filename_SemiPosixToPosix(path);
  }
  // The tables the engine's start makes for the analysis of a wave.
  static void prepareAnalysisTables() {
    TQCalculateEquivalentLoudnessPowerRatios();
    TQCalculateFundamentalHarmonicsBoosters();
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
  }
  // Runs the main thread's hand-offs until no load is in progress.
  static bool waitForLoad(double seconds = 20.0) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (TQWaveLoadInProgress()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      tb::RunCurrentEventLoop(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    tb::RunCurrentEventLoop(0);
    return true;
  }
  // The texts of the stop alerts shown so far.
  static std::vector<std::u16string> alertTexts() {
    std::vector<std::u16string> texts;
    for (const AlertRecord& a : Alert_History()) texts.push_back(a.params[0]);
    return texts;
  }
  static std::u16string message(short id) {
    char16_t text[256];
    UniLoadString(hInst, id, text, 256);
    return text;
  }

  std::string folder_;
};

// The fixture of the frequency-table file's tests: a one-track song in a
// temporary folder, with a small table to save, and the bytes of the files
// to damage.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/alerts.h"
#include "runtime/paths.h"
#include "spectrum/ftb_file.h"
#include "spectrum/test_track.h"

class FtbFileTest : public AnalysisTest {
 protected:
  // A posix path in the program's colon form.
  static std::u16string Colon(const std::string& posix) {
    char16_t out[kPathMax];
    EXPECT_EQ(Filename_PosixToSemiPosix(posix.c_str(), out, kPathMax), 0);
    return out;
  }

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

  // A track of three blocks with peaks, saved beside dir/song.wav (which
  // need not exist).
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
    EXPECT_TRUE(saveFrequencyTableFile(Colon(dir + "/song.wav").c_str()));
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

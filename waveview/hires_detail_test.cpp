// Tests of the high-resolution detail at the pointer, read from a track's
// high-resolution work files written as the analysis writes them: the
// bin's power, its weighting against the three blocks either side (up to
// twice the power, twice when the neighbours are silent), no weighting
// within four blocks of the files' ends, and "unknown" for a frequency
// outside the bins, a block past the files, a track without the files and
// a damaged file, without a message.
#include "waveview/hires_detail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/alerts.h"
#include "runtime/paths.h"
#include "song/engine_test_fixture.h"
#include "song/frequency_records.h"
#include "song/hires_blocks.h"
#include "song/hires_test_grid.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/work_files.h"

namespace {

constexpr uint32_t kBins = 64;       // 10 Hz each from 0 Hz
constexpr uint32_t kBlocks = 12;
constexpr uint32_t kBin = 20;        // 200 .. 210 Hz
constexpr float kFrequency = 205.0f;

class HiresDetail : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    useFreshDataFolder("hiresdetail");
    TQAddTrack(0, {.keepFiles = true});
    tunewrightTracks.track[0].flags &= static_cast<uint8_t>(~kTQTrackNoHiresTable);
    grid_.emplace(kBins, kBlocks, 10.0f * kBins);  // every bin is stored
  }
  void TearDown() override {
    grid_.reset();
    EngineTest::TearDown();
  }

  // Writes the track's pair from rows of amplitudes, one per block, each
  // 1 in every bin but kBin, which takes the block's amplitude.
  void writeFiles(const std::vector<double>& amplitudes) {
    rows_.assign(kBins * amplitudes.size(), 1.0);
    for (size_t b = 0; b < amplitudes.size(); ++b) rows_[b * kBins + kBin] = amplitudes[b];
    gridBlock.hiresMagnitudes = rows_.data();
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.nSampleBlocks = 0;  // the analysis opens the pair before the track has blocks
    ASSERT_EQ(openHiresFTFile(kFileAccessWrite, false), 1);
    t.nSampleBlocks = static_cast<uint32_t>(amplitudes.size());
    ASSERT_EQ(writeHiresFTBlocksToFile(g_pHiresFTFile, g_pHiresFTIndexFile, 0, t.nSampleBlocks), 1);
    closeHiresFTFile(true);
    gridBlock.hiresMagnitudes = nullptr;
  }
  static std::string workFile(const char16_t* extension) {
    char16_t path[kPathMax];
    TQMakeWorkFilePath(path, 0, extension);
    return Filename_SemiPosixToPosix(path);
  }

  std::vector<double> rows_;
  std::optional<TQTestHiresGrid> grid_;
};

TEST_F(HiresDetail, ThePowerIsWeightedByHowItStandsOutOfItsNeighbours) {
  // Block 6 at 30 stands out over its neighbours more than twice:
  // weighted twice. Blocks 5 and 7 lie below their neighbours' mean:
  // weighted once.
  std::vector<double> a(kBlocks, 10.0);
  a[6] = 30.0;
  a[7] = 14.0;
  for (uint32_t b : {8u, 10u, 11u}) a[b] = 0.0;
  a[3] = a[4] = a[5] = 14.0;
  a[9] = 20.0;
  writeFiles(a);
  const struct {
    const char* what;
    int64_t block;
    double power, weighted;
  } cases[] = {
      {"standing out", 6, 900.0, 1800.0},
      {"below the mean of its neighbours: weighted once", 5, 196.0, 196.0},
      {"the last block four from the end", 7, 196.0, 196.0},
      {"within four blocks of the start", 3, 196.0, -1.0},
      {"within four blocks of the end", 8, 0.0, -1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TQHiresDetail d = TQHiresDetailAt(c.block, kFrequency);
    EXPECT_NEAR(d.power, c.power, c.power * 1e-3 + 1e-3);
    EXPECT_NEAR(d.weighted, c.weighted, std::abs(c.weighted) * 1e-3 + 1e-3);
  }
  EXPECT_TRUE(Alert_History().empty());
}

TEST_F(HiresDetail, SilentNeighboursDoubleThePower) {
  std::vector<double> a(kBlocks, 0.0);
  a[6] = 5.0;
  writeFiles(a);
  const TQHiresDetail d = TQHiresDetailAt(6, kFrequency);
  EXPECT_NEAR(d.power, 25.0, 0.1);
  EXPECT_NEAR(d.weighted, 50.0, 0.2);
}

TEST_F(HiresDetail, WhatTheFilesCannotAnswerIsUnknown) {
  writeFiles(std::vector<double>(kBlocks, 10.0));
  ASSERT_GE(TQHiresDetailAt(6, kFrequency).power, 0.0);
  const struct {
    const char* what;
    int64_t block;
    float frequency;
  } cases[] = {
      {"a frequency above the bins", 6, 10.0f * kBins + 5.0f},
      {"a block past the files", kBlocks, kFrequency},
      {"a negative block", -1, kFrequency},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_LT(TQHiresDetailAt(c.block, c.frequency).power, 0.0);
  }
  tunewrightTracks.track[0].flags |= kTQTrackNoHiresTable;
  EXPECT_LT(TQHiresDetailAt(6, kFrequency).power, 0.0) << "a track without a high-resolution table";
  tunewrightTracks.track[0].flags &= static_cast<uint8_t>(~kTQTrackNoHiresTable);

  // The data file cut inside block 6's record: that block and any whose
  // neighbours it is are unknown or unweighted, the earlier ones still read.
  const std::string data = workFile(kTQHiresDataExt);
  const auto length = std::filesystem::file_size(data);
  std::filesystem::resize_file(data, length * 6 / kBlocks + 5);
  EXPECT_LT(TQHiresDetailAt(6, kFrequency).power, 0.0);
  EXPECT_GE(TQHiresDetailAt(1, kFrequency).power, 0.0);
  EXPECT_LT(TQHiresDetailAt(4, kFrequency).weighted, 0.0) << "a neighbour cannot be read";
  std::filesystem::remove(workFile(kTQHiresIndexExt));
  EXPECT_LT(TQHiresDetailAt(1, kFrequency).power, 0.0) << "no index";
  EXPECT_TRUE(Alert_History().empty()) << "nothing is reported on a pointer move";
}

}  // namespace

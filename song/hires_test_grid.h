// A high-resolution grid for tests of the high-resolution work files: track
// 0 (added by the test) gets bins of 10 Hz from 0 Hz, the analysis grid
// `bins` bins and `rows` rows a read (the test gives the rows' values),
// merging below `merging` Hz, and the alert history is emptied. The grid,
// the merging frequency and the file pair are put back when it goes.
#pragma once

#include <cstdint>

#include "platform/alerts.h"
#include "song/frequency_records.h"
#include "song/hires_blocks.h"
#include "song/song_model.h"

class TQTestHiresGrid {
 public:
  TQTestHiresGrid(uint32_t bins, uint32_t rows, float merging)
      : savedGrid_(gridBlock), savedMerging_(gMaximumMergingFrequency) {
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.hiresBinSpacing = 10.0f;
    t.ftBinSpacing = 0.0f;
    gridBlock.nHiresBins = bins;
    gridBlock.nBlocksPerRead = rows;
    gridBlock.hiresPhases = nullptr;
    gMaximumMergingFrequency = merging;
    Alert_ClearHistory();
  }
  ~TQTestHiresGrid() {
    closeHiresFTFile(false);
    gridBlock = savedGrid_;
    gMaximumMergingFrequency = savedMerging_;
  }
  TQTestHiresGrid(const TQTestHiresGrid&) = delete;
  TQTestHiresGrid& operator=(const TQTestHiresGrid&) = delete;

 private:
  TQGridBlock savedGrid_;
  float savedMerging_;
};

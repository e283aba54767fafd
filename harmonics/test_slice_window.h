// The polyphonic detection's one-track song (256-sample blocks at 44.1 kHz,
// about 5.8 ms, 16 blocks per grid) with an allocated slice buffer, for the
// tests of linking, audibility filtering and group creation, and makers of
// tones written into the slice window as the detector would write them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "harmonics/slice_buffer.h"
#include "harmonics/test_slices.h"
#include "pitch/pitch_test_support.h"
#include "song/note_edits.h"
#include "song/note_removal.h"
#include "spectrum/recognition.h"

class SliceWindowTest : public PitchTest {
 protected:
  static constexpr double kDuration = static_cast<double>(kBlock) / kRate;

  void SetUp() override {
    PitchTest::SetUp();
    TunewrightTrack& t = track();
    t.nSampleBlocks = 100000;
    t.amplitudeScale = 1.0f;
    t.flags = kTQTrackNoWorkWave;
    g_TQSafeLastBlockInMem = 0;
    ASSERT_TRUE(allocateHarmonicGroupsSliceMemory());
  }

  void TearDown() override {
    deallocateHarmonicGroupsSliceMemory();
    TunewrightTrack& t = track();
    for (uint32_t i = 0; i < t.nNotes; ++i) freeTQNoteHarmonicGroupMemory(&t.notes[i], -1, TQRemovedGroup::Freed);
    std::free(t.notes);
    t.notes = nullptr;
    t.nNotes = t.nNotesAllocated = 0;
    g_TQSafeLastBlockInMem = 0;
    PitchTest::TearDown();
  }

  // The slice record of an absolute block of the window.
  HarmonicGroupsSlice& at(uint32_t block) {
    return g_TQHarmonicGroupsSlice[block - static_cast<uint32_t>(track().sliceFirstBlockInMem)];
  }

  // Appends a slice to an absolute block; returns it.
  HarmonicGroupSlice& put(uint32_t block, const HarmonicGroupSlice& s) {
    HarmonicGroupsSlice& b = at(block);
    EXPECT_LT(b.count, kTQMaxSlicesPerBlock);
    b.slices[b.count] = s;
    return b.slices[b.count++];
  }

  // A tone of n blocks from an absolute block: one slice per block with one
  // micro id, except the blocks listed in `missing`.
  void tone(uint32_t first, uint32_t n, float f, int32_t microId, std::initializer_list<float> amps = {1000, 500},
            std::vector<uint32_t> missing = {}) {
    for (uint32_t b = first; b < first + n; ++b) {
      bool skip = false;
      for (uint32_t m : missing) skip = skip || m == b;
      if (skip) continue;
      HarmonicGroupSlice& s = put(b, makeTestSlice(f, amps, microId));
      s.microIdStringStart = static_cast<int32_t>(first);
      s.microIdStringLength = static_cast<uint16_t>(n);
    }
  }

  // Every chain of the window up to the search end, as (first block, length).
  std::vector<std::pair<int32_t, uint32_t>> chains(ChainGaps gaps = ChainGaps::Bridged, int band = -1) {
    std::vector<std::pair<int32_t, uint32_t>> found;
    std::vector<HarmonicGroupSlice*> chain(4096);
    uint32_t cursor = 0, n = 0;
    for (;;) {
      const int32_t s = retrieveNextAdjacentHarmonicGroupsSlicesFromMicroIds(
          chain.data(), n, static_cast<uint32_t>(chain.size()), cursor, gaps, 0, ChainMark::Main, band);
      if (s < 0) break;
      found.push_back({s, n});
    }
    return found;
  }
};

// Speed of the score's undo ring on a large score: 200 bars of four
// quarter-note chords on each of 11 staves, 20 bars a page. Storing a step
// writes the whole score; an undo reads one back (after storing the state
// it leaves, as the first undo after an edit does).
#include <benchmark/benchmark.h>

#include "score/doc/page_state.h"
#include "score/doc/score_document.h"
#include "score/doc/score_test_util.h"
#include "score/editor/undo.h"

namespace {

constexpr int kStaves = 11, kBars = 200, kBarsPerPage = 20;

void makeLargeScore() {
  emptyAllChannels();
  CurrentScoreVersion = 5;
  openScan.numStaves = kStaves + 1;
  DocPageSizeX = 1050;
  DocPageSizeY = 1485;
  StaveSize = 30;
  StaveWidth = 4000;
  for (int c = 0; c < kUsedChannels; ++c) {
    StaveNumLines[c] = c == 0 ? 0 : 5;
    InvisibleStave[c] = c == 0;
    Bytes bytes;
    for (int bar = 0; bar < kBars; ++bar) {
      if (c >= 1 && c <= kStaves)
        for (int beat = 0; beat < 4; ++beat) bytes.insert(bytes.end(), {0x1C, 0x14, 0, 0, 0, 12, 16, 20});
      bytes.push_back(0x08);
      if ((bar + 1) % kBarsPerPage == 0) bytes.insert(bytes.end(), {kEndOfSegment, kEndOfPage});
    }
    bytes.push_back(kEndOfScore);
    setChannel(c, bytes);
  }
  setPageStats();
  CurrentPage = 1;
  NotEverSaved = false;
}

void BM_StoreUndoStep(benchmark::State& state) {
  useFreshMusicPagesFolder();
  makeLargeScore();
  resetUndoBuffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(updateUndoBuffer());
    currUndoStored = false;
  }
  resetUndoBuffer();
}
BENCHMARK(BM_StoreUndoStep)->Unit(benchmark::kMillisecond);

void BM_UndoAfterAnEdit(benchmark::State& state) {
  useFreshMusicPagesFolder();
  makeLargeScore();
  resetUndoBuffer();
  for (auto _ : state) {
    state.PauseTiming();
    updateUndoBuffer();
    currUndoStored = false;
    state.ResumeTiming();
    undoUndoBuffer();
  }
  resetUndoBuffer();
}
BENCHMARK(BM_UndoAfterAnEdit)->Unit(benchmark::kMillisecond);

}  // namespace

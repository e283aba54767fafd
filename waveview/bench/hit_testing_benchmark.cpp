// Speed of one pointer move over the wave view (the hit test and the status
// bar's texts) on a track of 200 bars and 600 notes, each with a harmonic
// group: the pointer sweeps along the row of the notes, so that most moves
// walk every note of the track before one is found.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/selection.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/song_calls.h"
#include "waveview/bench/bench_view.h"
#include "waveview/undo_test_song.h"
#include "waveview/waveview_size.h"

namespace {

constexpr float kPixelsPerSecond = 100.0f;

// A wave view of 1000 x 700 pixels over a song of 600 notes and 200 bars,
// scrolled to its 100th second.
class LargeView {
 public:
  LargeView() {
    TQInstallEngineCalls();
    TQCreateEngineMutexes();
    TQInstallWaveviewCalls();
    freeTQSongMemory({.keepTempFiles = true});
    TQResetSongModelState();
    undo_test::buildSong(600, 0, 200);
    view_ = std::make_unique<TQBenchView>(tb::MakeRect(0, 40, 1000, 740), 100.0f);
  }
  bool ready() const { return view_->ready(); }

  // The window y in the middle of the notes' row (all notes share a pitch).
  static int32_t noteRowY() {
    int32_t H = 0;
    float FL, FH, S, L0, deviation;
    uint8_t DL, DH;
    int8_t accidental;
    setupWaveviewDisplayRanges(H, FL, FH, S, L0, DL, DH, accidental, deviation);
    const NotesFound& n = TQCurrentTrack().notes[400];
    const float mid = (n.harmonicStartTime + n.harmonicEndTime) / 2;
    int32_t bottom = 0, top = 0;
    calcTQNoteYRange(n, 0, mid, mid, bottom, top, 0, 0, H, FL, FH, S, L0, DL, DH, false);
    return (top + bottom) / 2 + 1 - waveviewVScroll;
  }

 private:
  std::unique_ptr<TQBenchView> view_;
};

void BM_PointerMove(benchmark::State& state) {
  LargeView view;
  if (!view.ready()) {
    state.SkipWithError("no window");
    return;
  }
  const int32_t y = LargeView::noteRowY();
  const int32_t left = static_cast<int32_t>(waveviewHScroll) + waveviewTimeOrigin();
  std::vector<int32_t> xs;
  for (int32_t i = 0; i < 64; ++i) xs.push_back(left + 10 + 11 * i);
  size_t k = 0;
  int64_t found = 0;
  for (auto _ : state) {
    updateTimeFreqDisplay(waveviewWin, xs[k], y);
    found += g_TQOverNote >= 0;
    k = (k + 1) % xs.size();
  }
  state.counters["notes found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PointerMove)->Unit(benchmark::kMicrosecond);

}  // namespace

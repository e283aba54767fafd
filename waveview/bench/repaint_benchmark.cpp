// Speed of repainting the whole wave view: a 1440 x 900 window over a
// three-minute song of two tracks and 600 notes (each with a harmonic
// group), its spectrum shown behind the note blocks and its staves in the
// notation area, scrolled into the middle of the song.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/toolbox/port.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "song/engine.h"
#include "song/engine_settings.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "spectrum/display_spectrum.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/mappings.h"
#include "waveview/paint.h"
#include "waveview/song_calls.h"
#include "waveview/bench/bench_view.h"
#include "waveview/undo_test_song.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kWidth = 1440, kHeight = 900;

class FullView {
 public:
  FullView() {
    TQInstallEngineCalls();
    TQCreateEngineMutexes();
    TQInstallWaveviewCalls();
    freeTQSongMemory({.keepTempFiles = true});
    TQResetSongModelState();
    undo_test::buildSong(600, 0, 180);  // 0.25 s notes over 150 s, 180 one-second bars
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.nSampleBlocks = static_cast<uint32_t>(180.0 / undo_test::kBlock);
    // A second track of the same length, shown below the first.
    TQAddTrack(1, {.keepFiles = true});
    tunewrightTracks.track[1].sampleBlockDuration = t.sampleBlockDuration;
    tunewrightTracks.track[1].nSampleBlocks = t.nSampleBlocks;
    tunewrightTracks.track[1].waveFormat = t.waveFormat;
    g_TQCurrentTrack = 0;
    // The display spectrum: one column a block, loud bins at the notes'
    // pitch and its harmonics.
    columns_.assign(static_cast<size_t>(t.nSampleBlocks) * kBins, 0);
    for (uint32_t j = 0; j < t.nSampleBlocks; ++j)
      for (int h = 1; h <= 4; ++h) columns_[j * kBins + static_cast<size_t>(220 * h / kBinWidth)] = 200u * 4096u;
    saved_ = g_TQDisplaySpectrum;
    g_TQDisplaySpectrum = TQDisplaySpectrum{columns_.data(), kBinWidth, t.nSampleBlocks, kBins,
                                            undo_test::kBlockSamples, 0};
    DrawBasicFFT = true;
    view_ = std::make_unique<TQBenchView>(tb::MakeRect(0, 0, kWidth, kHeight), 60.0f);
  }
  ~FullView() {
    view_.reset();
    DrawBasicFFT = false;
    g_TQDisplaySpectrum = saved_;
  }
  bool ready() const { return view_->ready(); }
  WindowRef window() const { return view_->window(); }

 private:
  static constexpr uint32_t kBins = 512;
  static constexpr float kBinWidth = 4000.0f / kBins;
  std::unique_ptr<TQBenchView> view_;
  std::vector<uint32_t> columns_;
  TQDisplaySpectrum saved_{};
};

void BM_RepaintWholeWindow(benchmark::State& state) {
  FullView view;
  if (!view.ready()) {
    state.SkipWithError("no window");
    return;
  }
  tb::PortSaver port(tb::GetWindowPort(view.window()));
  RECT client{};
  GetWaveviewWinClientRect(view.window(), &client);
  drawRawWaveData(view.window(), client);  // the first paint adopts the window's stave gap
  for (auto _ : state) drawRawWaveData(view.window(), client);
}
BENCHMARK(BM_RepaintWholeWindow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Benchmark of pointer tracking over a full page of dense piano music
// (score/doc/bench/dense_piano_page.h, about 1,200 records): the page is
// drawn once into an off-screen port at zoom 1.33, which indexes its drawn
// objects and staves; then each pass finds what lies under the pointer,
// the pointer stepping over a grid that covers the whole page (on heads,
// slurs and barlines, between staves and in the margins), the stave found
// by one pass being the tracked stave of the next.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/editor/pointer_tracking.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_walk.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;
constexpr int kPortW = 1300, kPortH = 1850;  // pixels: the A4 page at zoom 1.33
constexpr double kZoom = 1.33;
constexpr int kStepX = 7, kStepY = 5;  // document units between pointer positions

struct TrackedPage {
  tb::GWorldPtr world = nullptr;
  std::vector<std::pair<double, double>> points;
  TrackedPage() {
    const tb::Rect bounds{0, 0, kPortH, kPortW};
    if (tb::NewGWorld(&world, 32, &bounds) != tb::kNoErr) {
      std::fprintf(stderr, "pointer tracking benchmark: no off-screen port\n");
      std::exit(1);
    }
    tb::SetGWorld(world, nullptr);
    GlobalDC = world;
    CMusicFont::InitSymbols();
    R::m_OutimageHeight1To1 = kNoOutimageStrip;
    R::SetAbsoluteZoomFactor(kZoom, false);
    const dense_piano::BuiltScore score = dense_piano::buildDensePianoScore(1);
    tb::Rect rect{0, 0, kPortH, kPortW};
    RedrawOutput(0, 0, nullptr, &rect, false, nullptr);
    if (ndrawndata < score.recordsPerPage || ndstaves < 2 * dense_piano::kSystems) {
      std::fprintf(stderr, "pointer tracking benchmark: %d objects and %d staves drawn, the page has %d and %d\n",
                   ndrawndata, ndstaves, score.recordsPerPage, 2 * dense_piano::kSystems);
      std::exit(1);
    }
    // The pointer's positions: rows down the page, each row across it.
    double bottom = 0, right = 0;
    for (int n = 0; n < ndrawndata; ++n) {
      bottom = std::max<double>(bottom, drawndata[n].y2);
      right = std::max<double>(right, drawndata[n].x2);
    }
    for (double y = 0; y <= bottom + 20; y += kStepY)
      for (double x = 0; x <= right + 20; x += kStepX) points.emplace_back(x, y);
  }
  ~TrackedPage() {
    CMusicFont::DeleteSymbols();
    GlobalDC = nullptr;
    tb::DisposeGWorld(world);
  }
};

void BM_PointerTrackingPassOverDensePianoPage(benchmark::State& state) {
  TrackedPage page;
  size_t next = 0;
  int tracked = -1;
  int64_t onObjects = 0;
  for (auto _ : state) {
    const auto& [x, y] = page.points[next];
    const PointerHit hit = findUnderPointer(x, y, static_cast<int>(R::DocXToWindowX(x)),
                                            static_cast<int>(R::DocYToWindowY(-y)), tracked);
    tracked = hit.stave;
    onObjects += hit.object >= 0;
    benchmark::DoNotOptimize(hit);
    if (++next == page.points.size()) next = 0;
  }
  state.counters["objects"] = ndrawndata;
  state.counters["positions"] = static_cast<double>(page.points.size());
  state.counters["on_object"] =
      benchmark::Counter(static_cast<double>(onObjects), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PointerTrackingPassOverDensePianoPage)->Unit(benchmark::kMicrosecond);

}  // namespace


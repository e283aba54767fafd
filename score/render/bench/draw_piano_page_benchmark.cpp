// Benchmark of drawing the hand-built dense piano page (dense_piano_page.h,
// about 1,200 records): page 1 drawn through the page walk into an
// off-screen port at zoom 1.33, and laid out by the measuring pass that
// paints nothing. The set-up checks that the walk indexed every record of
// the page and writes the drawn page beside the program as
// dense_piano_page.png for a person to look at.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/toolbox/png.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "score/doc/bench/dense_piano_page.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_walk.h"
#include "score/render/renderer_state.h"

namespace {

using R = CScoreRenderer;
constexpr int kPortW = 1300, kPortH = 1850;  // pixels: the A4 page at zoom 1.33
constexpr double kZoom = 1.33;
// The walk indexes the page's records and the page-end markers after them.
constexpr int kMarkersAfterPage = 3;

struct PianoPageWorld {
  tb::GWorldPtr world = nullptr;
  dense_piano::BuiltScore score;
  PianoPageWorld() {
    const tb::Rect bounds{0, 0, kPortH, kPortW};
    if (tb::NewGWorld(&world, 32, &bounds) != tb::kNoErr) {
      std::fprintf(stderr, "piano page benchmark: no off-screen port of %d x %d\n", kPortW, kPortH);
      std::exit(1);
    }
    tb::SetGWorld(world, nullptr);
    GlobalDC = world;
    // Black ink on white paper, whatever colours the program would load.
    PaletteColour[0] = MyColours[0] = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    PaletteColour[kScoreInk] = RGBColor{0, 0, 0};
    CMusicFont::InitSymbols();
    R::m_OutimageHeight1To1 = kNoOutimageStrip;
    R::SetAbsoluteZoomFactor(kZoom, false);
    score = dense_piano::buildDensePianoScore(1);
  }
  ~PianoPageWorld() {
    CMusicFont::DeleteSymbols();
    tb::DisposeGWorld(world);
  }
  void draw(bool measure) {
    BlankDraw = measure;
    tb::Rect rect{0, 0, kPortH, kPortW};
    RedrawOutput(0, 0, nullptr, &rect, false, nullptr);
    BlankDraw = false;
  }
  // Exits unless the last pass indexed every record of the page.
  void checkIndexed(const char* pass) const {
    if (ndrawndata < score.recordsPerPage || ndrawndata > score.recordsPerPage + kMarkersAfterPage) {
      std::fprintf(stderr, "piano page benchmark: the %s pass indexed %d records, the page has %d\n", pass,
                   ndrawndata, score.recordsPerPage);
      std::exit(1);
    }
  }
};

// The drawn page as a PNG beside the benchmark program, written once.
void writePicture(const PianoPageWorld& w) {
  static bool written = false;
  if (written) return;
  written = true;
  const std::filesystem::path path =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dense_piano_page.png";
  std::string error;
  if (!tb::WritePortPNG(w.world, path.string(), nullptr, &error))
    std::fprintf(stderr, "piano page benchmark: %s not written: %s\n", path.c_str(), error.c_str());
}

void BM_DrawPianoPage(benchmark::State& state) {
  PianoPageWorld world;
  world.draw(false);
  world.checkIndexed("drawing");
  writePicture(world);
  for (auto _ : state) world.draw(false);
  state.counters["records"] = ndrawndata;
}
BENCHMARK(BM_DrawPianoPage)->Unit(benchmark::kMillisecond);

void BM_MeasurePianoPage(benchmark::State& state) {
  PianoPageWorld world;
  world.draw(true);
  world.checkIndexed("measuring");
  for (auto _ : state) world.draw(true);
  state.counters["records"] = ndrawndata;
}
BENCHMARK(BM_MeasurePianoPage)->Unit(benchmark::kMillisecond);

}  // namespace

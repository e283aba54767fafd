// Benchmark of drawing a page image in grey levels: a 300-dpi A4 page
// (2480 x 3508 pixels, 1 bit) with staves and scattered ink, drawn whole
// at half size into a port, as the page-image window does.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/doc/page_image_drawing.h"

namespace {

// Times the same half-size grey reduction by two routes: drawSpriteAA into an off-screen 32-bit
// port, and spriteAALevels straight into a byte vector. Each benchmark builds its image before the
// timed loop, so the setup stays out of the figures. The first also needs the graphics tables set
// up and GlobalDC pointing at the port while it draws.
constexpr int kWidth = 2480, kHeight = 3508;

void BM_DrawA4PageAtHalfSize(benchmark::State& state) {
  if (!buffCTabHandle) GFX_Setup();
  const int64_t rowBytes = Sprite_RowBytes(kWidth, 1);
  // Whole 32-bit words keep the area's header aligned; the extra word covers the remainder lost in
  // dividing by 4.
  std::vector<int32_t> words(static_cast<size_t>((kSpriteImageOffset + rowBytes * kHeight) / 4 + 1), 0);
  auto* area = reinterpret_cast<sprite_area*>(words.data());
  area->size = static_cast<int32_t>(words.size() * 4);
  area->first_sprite = kSpriteHeaderOffset;
  Sprite_Create(area, "page", kWidth, kHeight, kSpriteMode1Bit);
  uint8_t* rows = reinterpret_cast<uint8_t*>(words.data()) + kSpriteImageOffset;
  std::mt19937 rng(7);
  for (int y = 0; y < kHeight; ++y) {
    // Five lines two rows thick, at rows 0, 5, 10, 15 and 20 of each 140.
    const bool line = (y % 140) < 25 && (y % 5) < 2;
    // Elsewhere about one byte in 16 gets random bits; the fixed seed repeats the same page in
    // each run.
    for (int64_t b = 0; b < rowBytes; ++b) rows[y * rowBytes + b] = line ? 0xFF : (rng() % 16 == 0 ? rng() : 0);
  }
  static readscanattr page;
  // The static record outlives a call, so it is cleared each time the benchmark function is
  // entered.
  std::memset(&page, 0, sizeof page);
  page.image = reinterpret_cast<sprite_areainfo*>(area);
  std::strcpy(page.imageName, "page");
  page.imageInfo = {kWidth, kHeight, kSpriteMode1Bit};

  const tb::Rect bounds{0, 0, kHeight / 2 + 8, kWidth / 2 + 8};
  tb::GWorldPtr port = nullptr;
  tb::NewGWorld(&port, 32, &bounds);
  GlobalDC = port;
  for (auto _ : state) {
    wimp_point pos{0, -kHeight / 2};
    sprite_scalefactors half{1, 1, 2, 2};
    drawSpriteAA(&page, &pos, &half, port, nullptr, {});
    benchmark::ClobberMemory();
  }
  // Cleared before the port goes, so the global does not keep pointing at a disposed port.
  GlobalDC = nullptr;
  tb::DisposeGWorld(port);
}
BENCHMARK(BM_DrawA4PageAtHalfSize)->Unit(benchmark::kMillisecond);

// The grey levels alone, without the copy into the port.
void BM_LevelsOfA4PageAtHalfSize(benchmark::State& state) {
  const int64_t rowBytes = Sprite_RowBytes(kWidth, 1);
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes * kHeight), 0);
  for (int y = 0; y < kHeight; y += 7) std::memset(rows.data() + y * rowBytes, 0xFF, static_cast<size_t>(rowBytes));
  const SpriteAASource src{rows.data(), rowBytes, kWidth, kHeight, 1};
  std::vector<uint8_t> out;
  for (auto _ : state) {
    spriteAALevels(src, {1, 1, 2, 2}, 0, 0, kWidth / 2, kHeight / 2, false, false, &out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_LevelsOfA4PageAtHalfSize)->Unit(benchmark::kMillisecond);

}  // namespace

// Benchmark of preparing a page image for reading: a grey 300-dpi A4 page
// (2480 x 3508 pixels, 8 bits) of staves skewed by 1 degree, with note
// heads and scanner noise, through the whole pipeline with deskew and the
// cut to its ink.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/grey_levels.h"
#include "score/doc/page_preprocessing.h"
#include "score/doc/scan_store.h"

namespace {

constexpr int kWidth = 2480, kHeight = 3508;

char* greyPage() {
  char* area = newPageSprite(kWidth, kHeight, kSpriteMode8Bit);
  if (!area) return nullptr;
  uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  const int64_t rowBytes = Sprite_RowBytes(kWidth, 8);
  std::mt19937 rng(11);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) rows[y * rowBytes + x] = static_cast<uint8_t>(215 + rng() % 25);
  const double slope = std::tan(std::numbers::pi / 180.0);
  for (int stave = 300; stave + 200 < kHeight - 300; stave += 280)
    for (int line = 0; line < 5; ++line)
      for (int x = 250; x < kWidth - 250; ++x) {
        const int y = stave + 25 * line + static_cast<int>(std::lround((x - kWidth / 2) * slope));
        for (int t = 0; t < 4; ++t) rows[(y + t) * rowBytes + x] = static_cast<uint8_t>(20 + rng() % 30);
        if (line == 2 && x % 120 == 0)
          for (int dy = -12; dy < 12; ++dy)
            for (int dx = 0; dx < 30; ++dx) rows[(y + dy) * rowBytes + x + dx] = 25;
      }
  return area;
}

void BM_PrepareGreyA4Page(benchmark::State& state) {
  openScan.dpi = 300;
  std::strcpy(openScan.imageName, "page");
  AutoRotate = true;
  for (auto _ : state) {
    state.PauseTiming();
    scannedgreyArea = greyPage();
    openScan.imageInfo = {kWidth, kHeight, kSpriteMode8Bit};
    state.ResumeTiming();
    benchmark::DoNotOptimize(PreProcessImage(256, true));
    state.PauseTiming();
    Mem_Free(openScan.image);
    Mem_Free(openScan.altImage);
    Mem_Free(scannedgreyArea);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PrepareGreyA4Page)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

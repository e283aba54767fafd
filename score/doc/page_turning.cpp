// Turning the shown page's image (see page_turning.h).
#include "score/doc/page_turning.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/page_image_window.h"
#include "score/doc/page_progress.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_messages.h"

namespace {

// Rotates the one-bit bitmap in openScan, where bit 0 of a byte is its leftmost pixel. UpsideDown
// swaps mirrored row pairs in place, while both quarter turns share quarterTurn, which fills a new
// area and puts it into openScan only once it is complete. The window commands run a turn, close
// the progress dialog and, only if the turn succeeded, store the image, clear the stave count and
// redraw.
bool ink(const SpriteView& v, int x, int y) {
  return (v.pixels[static_cast<int64_t>(y) * v.rowBytes + (x >> 3)] >> (x & 7)) & 1;
}

bool pageImage(SpriteView* v) {
  // Other depths are refused because the bit arithmetic here takes eight pixels to a byte.
  return selectSprite(openScan.image, openScan.imageName, v) && Sprite_BitsPerPixel(v->mode) == 1;
}

// A quarter turn: new pixel (x, y) of the W' = H by H' = W image is the
// old pixel source(x, y).
template <class Source>
bool quarterTurn(Source source) {
  SpriteView v{};
  if (!pageImage(&v)) return false;
  const int W = std::min(v.widthPixels, openScan.imageInfo.width);
  const int H = std::min(v.height, openScan.imageInfo.height);
  const int64_t rowBytes = Sprite_RowBytes(H, 1);
  char* area = newPageSprite(H, W, kSpriteMode1Bit);
  if (!area) return false;
  auto* a = reinterpret_cast<sprite_area*>(area);
  uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  OpenPageProgress(kMsgProgressQuarterTurn);
  for (int y = 0; y < W; ++y) {
    PageProgressEvery64(y, W);
    for (int x = 0; x < H; ++x) {
      const auto [sx, sy] = source(x, y, W, H);
      // Only ink is written, so the new sprite has to start out blank.
      if (ink(v, sx, sy)) rows[y * rowBytes + (x >> 3)] |= static_cast<uint8_t>(1 << (x & 7));
    }
  }
  // The old image can go only now, since v.pixels pointed into it during the loop. The name is
  // then read from the new sprite, because pageImage looks the sprite up by it.
  Mem_Free(openScan.image);
  openScan.image = reinterpret_cast<sprite_areainfo*>(area);
  Sprite_GetName(a, openScan.imageName, 1);
  openScan.imageInfo.width = H;
  openScan.imageInfo.height = W;
  return true;
}

}  // namespace

bool UpsideDown() {
  SpriteView v{};
  if (!pageImage(&v)) return false;
  const int W = std::min(v.widthPixels, openScan.imageInfo.width);
  const int H = std::min(v.height, openScan.imageInfo.height);
  // Each row pair is rebuilt pixel by pixel: a byte-wise mirror would
  // shift a row whose width is not a multiple of 8.
  std::vector<uint8_t> upper(static_cast<size_t>(v.rowBytes)), lower(static_cast<size_t>(v.rowBytes));
  OpenPageProgress(kMsgProgressUpsideDown);
  // With an odd height the middle row is its own partner: for H = 5, r = 2 gives top == bottom,
  // and both buffers then hold the same mirrored row.
  for (int r = 0; r <= H - 1 - r; ++r) {
    if (H / 2 > 0) PageProgressEvery64(r, H / 2);
    uint8_t* top = v.pixels + static_cast<int64_t>(r) * v.rowBytes;
    uint8_t* bottom = v.pixels + static_cast<int64_t>(H - 1 - r) * v.rowBytes;
    std::fill(upper.begin(), upper.end(), 0);
    std::fill(lower.begin(), lower.end(), 0);
    for (int x = 0; x < W; ++x) {
      const int m = W - 1 - x;
      if ((bottom[x >> 3] >> (x & 7)) & 1) upper[m >> 3] |= static_cast<uint8_t>(1 << (m & 7));
      if ((top[x >> 3] >> (x & 7)) & 1) lower[m >> 3] |= static_cast<uint8_t>(1 << (m & 7));
    }
    std::memcpy(top, upper.data(), upper.size());
    std::memcpy(bottom, lower.data(), lower.size());
  }
  return true;
}

bool Rotate90() {
  return quarterTurn([](int x, int y, int W, int) { return std::pair{W - 1 - y, x}; });
}

bool Rotate90CW() {
  // Row 0 of the result is the old left column read from the bottom up.
  return quarterTurn([](int x, int y, int, int H) { return std::pair{y, H - 1 - x}; });
}

void turnPageUpsideDown() {
  const bool turned = UpsideDown();
  CloseProgressDialog();
  if (!turned) return;
  storeScanned(false);
  redrawPageImageWindow();
  openScan.nstaves = 0;
}

void turnPageQuarter(bool clockwise) {
  const bool turned = clockwise ? Rotate90CW() : Rotate90();
  CloseProgressDialog();
  if (!turned) return;
  storeScanned(false);
  openScan.nstaves = 0;
  // Width and height have changed places, so a zoom fitted to the old shape has to be worked out
  // again.
  if (scannedZoomFit) {
    scannedZoom = scannedZoomToFit();
    ScaleScanned(nullptr, nullptr);
  } else {
    redrawPageImageWindow();
  }
}

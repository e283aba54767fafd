// Finishing a one-bit page image (see page_cleanup.h).
#include "score/doc/page_cleanup.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/page_progress.h"
#include "score/doc/page_reading_control.h"
#include "score/doc/scan_store.h"

namespace {

constexpr double kPinholeShare = 0.0005;
constexpr int kMaxPasses = 6;
constexpr int kEdge = 8;  // columns at either side the clean-up leaves alone

struct Bits {
  uint8_t* rows;
  int64_t rowBytes;
  int w, h;
  bool at(int x, int y) const { return (rows[y * rowBytes + (x >> 3)] >> (x & 7)) & 1; }
  void set(int x, int y, bool ink) {
    uint8_t& b = rows[y * rowBytes + (x >> 3)];
    b = static_cast<uint8_t>(ink ? b | (1 << (x & 7)) : b & ~(1 << (x & 7)));
  }
};

bool pageBits(Bits* b) {
  SpriteView v{};
  if (!selectSprite(openScan.image, openScan.imageName, &v) || Sprite_BitsPerPixel(v.mode) != 1) return false;
  *b = Bits{v.pixels, v.rowBytes, std::min(v.widthPixels, openScan.imageInfo.width),
            std::min(v.height, openScan.imageInfo.height)};
  return b->w > 0 && b->h > 0;
}

// The clean-up's bar: every 100 rows of a stage, the stage's share of the
// bar (from..to percent) scaled by the row; it never moves back, though a
// stage's repeated passes start again from its first row.
struct CleanProgress {
  bool on = false;
  int height = 1;
  int shown = -1;
  void row(int y, int from, int to) {
    if (!on || y % 100 != 0) return;
    const int percent = from + static_cast<int>(int64_t{y} * (to - from) / std::max(1, height));
    if (percent <= shown) return;
    shown = percent;
    UpdateProgressDialog(percent);
  }
};

// Puts a new one-bit area in place of the page's image and reads its size
// back.
void adoptPageImage(char* area, int w, int h) {
  Mem_Free(openScan.image);
  openScan.image = reinterpret_cast<sprite_areainfo*>(area);
  Sprite_GetName(reinterpret_cast<sprite_area*>(area), openScan.imageName, 1);
  openScan.imageInfo.width = w;
  openScan.imageInfo.height = h;
}

// Blocks of s x s pixels (s = 2, 2 + step, ... up to largest) of one kind
// (paper, or ink for specks) whose four sides are all of the other kind
// take that kind; passes repeat while one changed, at most six.
void closeBlocks(Bits& b, int largest, int step, bool specks, CleanProgress& progress, int from, int to) {
  const bool around = !specks;  // the kind the block's sides must be
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    bool changed = false;
    for (int y = 1; y <= b.h - largest - 2; ++y) {
      progress.row(y, from, to);
      for (int x = kEdge; x < b.w - largest - kEdge; ++x) {
        if (!specks) {
          const uint8_t v = b.rows[y * b.rowBytes + (x >> 3)];
          if (v == 0 || v == 0xFF) {
            x |= 7;  // holes are looked for in bytes of both kinds only
            continue;
          }
        }
        if (b.at(x, y) == around) continue;
        bool done = false;
        for (int s = 2; s <= largest && !done; s += step)
          for (int v = x + 1 - s; v <= x && !done; ++v) {
            const int from = std::max(0, v), to = v + s;
            bool closed = true;
            for (int c = from; c < to && closed; ++c) closed = b.at(c, y - 1) == around && b.at(c, y + s) == around;
            for (int r = y; r < y + s && closed; ++r) closed = b.at(x - 1, r) == around && b.at(x + s, r) == around;
            if (!closed) continue;
            for (int r = y; r < y + s; ++r)
              for (int c = from; c < to; ++c) b.set(c, r, around);
            changed = true;
            done = true;
            x = v + s;  // the scan goes on after the block
          }
      }
    }
    if (!changed) break;
  }
}

}  // namespace

void makewhiteborder(readscanattr* page) {
  SpriteView v{};
  if (!page || !selectSprite(page->image, page->imageName, &v) || Sprite_BitsPerPixel(v.mode) != 1) return;
  const int w = std::min(v.widthPixels, page->imageInfo.width), h = std::min(v.height, page->imageInfo.height);
  Bits b{v.pixels, v.rowBytes, w, h};
  for (int y : {0, 1, h - 2, h - 1})
    if (y >= 0 && y < h) std::memset(b.rows + y * b.rowBytes, 0, static_cast<size_t>(b.rowBytes));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < std::min(2, w); ++x) b.set(x, y, false);
    for (int x = std::max(0, w - 2); x < b.rowBytes * 8; ++x) b.set(x, y, false);
  }
}

namespace {

// The clean-up of one-bit rows at the page's resolution (see
// page_cleanup.h).
void cleanUp(Bits& b, CleanProgress& progress) {
  if (b.w < 2 * kEdge + 1 || b.h < 3) return;
  auto byteAt = [&](int x, int y) { return b.rows[y * b.rowBytes + (x >> 3)]; };
  // Survey of ink and pinholes in every seventh row, in every second byte
  // (pixels 8 to 15, 24 to 31, ...) below W - 8.
  double ink = 0, pinholes = 0;
  for (int y = 1; y < b.h - 1; y += 7) {
    progress.row(y - 1, 0, 10);
    for (int x = kEdge; x + 8 <= b.w - kEdge; x += 16) {
      const uint8_t v = byteAt(x, y);
      if (v == 0) continue;
      if (v == 0xFF) {
        ink += 8;
        continue;
      }
      for (int i = x; i < x + 8; ++i) {
        if (b.at(i, y))
          ++ink;
        else if (b.at(i, y - 1) && b.at(i, y + 1) && b.at(i - 1, y) && b.at(i + 1, y))
          ++pinholes;
      }
    }
  }
  const bool holey = !g_ReadUsingHNP && ink > 0 && pinholes / ink > kPinholeShare;
  if (holey) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
      bool changed = false;
      for (int y = 1; y < b.h - 1; ++y) {
        progress.row(y, 10, 40);
        for (int x = kEdge; x < b.w - kEdge; ++x) {
          const uint8_t v = byteAt(x, y);
          if (v == 0 || v == 0xFF) {
            x |= 7;  // on to the next byte
            continue;
          }
          if (b.at(x, y)) continue;
          const bool closed = (b.at(x, y - 1) || b.at(x - 1, y - 1)) && (b.at(x - 1, y) || b.at(x - 1, y + 1)) &&
                              (b.at(x, y + 1) || b.at(x + 1, y + 1)) && (b.at(x + 1, y) || b.at(x + 1, y - 1));
          if (closed) {
            b.set(x, y, true);
            changed = true;
          }
        }
      }
      if (!changed) break;
    }
  }
  // Holes up to a hundredth of an inch square, closed in by ink, are
  // filled (not on dotted stave paper, whose gaps are its lines).
  const int P = openScan.dpi / 100, S = openScan.dpi / 150;
  if (holey && !g_ReadingDottedStavelinePaper && P > 1)
    closeBlocks(b, P, std::max(1, openScan.dpi / 200), false, progress, 40, 70);
  // Lone ink pixels.
  for (int y = 1; y < b.h - 1; ++y) {
    progress.row(y, 70, 85);
    for (int x = kEdge; x < b.w - kEdge; ++x) {
      if (!b.at(x, y)) continue;
      bool alone = true;
      for (int dy = -1; dy <= 1 && alone; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && b.at(x + dx, y + dy)) {
            alone = false;
            break;
          }
      if (alone) b.set(x, y, false);
    }
  }
  // Specks up to a 150th of an inch square, with paper all round, go.
  if (S > 1) closeBlocks(b, S, std::max(1, openScan.dpi / 300), true, progress, 85, 100);
}

}  // namespace

void cleanUpImage() {
  OpenPageProgress(kMsgProgressCleanUp);
  Bits b{};
  if (!pageBits(&b)) return;
  CleanProgress progress{true, b.h};
  cleanUp(b, progress);
}

void cleanUpImage(uint8_t* pixels, int rowBytes) {
  const int w = openScan.imageInfo.width, h = openScan.imageInfo.height;
  if (!pixels || w <= 0 || h <= 0 || int64_t(rowBytes) * 8 < w) return;
  Bits b{pixels, rowBytes, w, h};
  CleanProgress quiet;
  cleanUp(b, quiet);
}

bool Crop(const tb::Rect& r) {
  Bits b{};
  if (!pageBits(&b)) return false;
  const int left = std::max<int>(0, r.left), top = std::max<int>(0, r.top);
  const int right = std::min<int>(r.right, b.w - 1), bottom = std::min<int>(r.bottom, b.h - 1);
  if (right < left + 3 || bottom < top + 3) return false;
  const int w = right - left, h = bottom - top;
  char* area = newPageSprite(w, h, kSpriteMode1Bit);
  if (!area) return false;
  Bits out{reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset, Sprite_RowBytes(w, 1), w, h};
  OpenPageProgress(kMsgProgressCrop);
  for (int y = 0; y < h; ++y) {
    PageProgressEvery64(y, h);
    for (int x = 0; x < w; ++x)
      if (b.at(left + x, top + y)) out.set(x, y, true);
  }
  adoptPageImage(area, w, h);
  return true;
}

bool MedianFilter(sprite_areainfo** anchor) {
  SpriteView v{};
  if (!anchor || !selectSprite(*anchor, openScan.imageName, &v)) return false;
  const int bits = Sprite_BitsPerPixel(v.mode);
  if (bits != 1 && bits != 8) return false;
  const int w = v.widthPixels, h = v.height;
  char* area = newPageSprite(w, h, v.mode);
  if (!area) return false;
  uint8_t* out = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
  const int64_t outRow = Sprite_RowBytes(w, bits);
  OpenPageProgress(kMsgProgressMedian);
  if (bits == 8) {
    uint8_t nine[9];
    for (int y = 1; y < h - 1; ++y) {
      PageProgressEvery64(y, h);
      for (int x = 1; x < w - 1; ++x) {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) nine[n++] = v.pixels[(y + dy) * int64_t(v.rowBytes) + x + dx];
        std::nth_element(nine, nine + 4, nine + 9);
        out[y * outRow + x] = nine[4];
      }
    }
  } else {
    // The median of nine one-bit pixels: ink where five or more are ink.
    const Bits in{v.pixels, v.rowBytes, w, h};
    Bits o{out, outRow, w, h};
    for (int y = 1; y < h - 1; ++y) {
      PageProgressEvery64(y, h);
      for (int x = 1; x < w - 1; ++x) {
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) n += in.at(x + dx, y + dy);
        if (n >= 5) o.set(x, y, true);
      }
    }
  }
  Mem_Free(*anchor);
  *anchor = reinterpret_cast<sprite_areainfo*>(area);
  return true;
}

int plainPaperThreshold(int c) { return c + std::max(0, std::min(10, (255 - c) / 6)); }

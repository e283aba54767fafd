// Grey-level drawing of page images (see page_image_drawing.h).
#include "score/doc/page_image_drawing.h"

#include <algorithm>

#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/windows.h"
#include "score/doc/page_staves.h"
#include "score/doc/scan_store.h"

namespace {

// Grey levels of a 1-bit image by the share of ink in the sampled box:
// eight steps, full ink from half the box inked.
constexpr uint8_t kLevels[8] = {0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0, 0xFF};
constexpr int kMaxSampledColumns = 8;
constexpr int kMaxSampledRows = 32;
constexpr int kMaxScreenCoord = 8191;
constexpr int kSurroundColour = 27, kSurroundColourV4 = 28;
constexpr int kOutlineColour = 2;
constexpr int kShadowColour = 1, kShadowColourV4 = 6;
constexpr int kShadow = 4;
constexpr int kAboveImage = 1024;
constexpr int kBlackEntry = 7, kWhiteEntry = 0;

// Source pixels per destination pixel along one axis, at least 1, and the
// sampling step that keeps the box within limit samples.
void samplingBox(int64_t mul, int64_t div, int limit, int* box, int* step) {
  const int64_t t = 64 * div / std::min(div, mul);
  int64_t b = std::max<int64_t>(1, (t + 63) / 64);
  int64_t s = 1;
  if (b > limit) {
    s = b / limit;
    b /= s;
  }
  *box = static_cast<int>(b);
  *step = static_cast<int>(s);
}

int16_t Coord(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

void fill(const tb::Rect& r, int colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  tb::RGBForeColor(PaletteColour[colour]);
  tb::PaintRect(r);
}

// The window area around the image [left, right) x [top, bottom): left of
// it from x -2, right of and below it to the screen's limit, above it for
// 1024 units.
void paintSurround(int left, int top, int right, int bottom, bool frame) {
  const int colour = UseV4KeyPad ? kSurroundColourV4 : kSurroundColour;
  fill({Coord(top - kAboveImage), Coord(-2), Coord(top), Coord(kMaxScreenCoord)}, colour);
  fill({Coord(top), Coord(-2), Coord(kMaxScreenCoord), Coord(left)}, colour);
  fill({Coord(top), Coord(right), Coord(kMaxScreenCoord), Coord(kMaxScreenCoord)}, colour);
  fill({Coord(bottom), Coord(left), Coord(kMaxScreenCoord), Coord(right)}, colour);
  if (!frame) return;
  const int shadow = UseV4KeyPad ? kShadowColourV4 : kShadowColour;
  fill({Coord(top + kShadow), Coord(right), Coord(bottom + kShadow), Coord(right + kShadow)}, shadow);
  fill({Coord(bottom), Coord(left + kShadow), Coord(bottom + kShadow), Coord(right + kShadow)}, shadow);
  tb::RGBForeColor(PaletteColour[kOutlineColour]);
  tb::PenSize(1, 1);
  tb::FrameRect({Coord(top - 1), Coord(left - 1), Coord(bottom + 1), Coord(right + 1)});
}

}  // namespace

unsigned Max(unsigned a, unsigned b) { return a > b ? a : b; }
unsigned Min(unsigned a, unsigned b) { return a < b ? a : b; }

void spriteAALevels(const SpriteAASource& src, const sprite_scalefactors& sf, int c0, int r0, int c1, int r1,
                    bool whiten, bool fade, std::vector<uint8_t>* out) {
  const int w = std::max(0, c1 - c0), h = std::max(0, r1 - r0);
  out->resize(static_cast<size_t>(w) * h, kAAPaper);
  if (sf.xmul <= 0 || sf.ymul <= 0 || sf.xdiv <= 0 || sf.ydiv <= 0) return;
  int bx, sx, by, sy;
  samplingBox(sf.xmul, sf.xdiv, kMaxSampledColumns, &bx, &sx);
  samplingBox(sf.ymul, sf.ydiv, kMaxSampledRows, &by, &sy);
  const int k = 2048 / (bx * by);
  const double xs = double(sf.xdiv) / sf.xmul, ys = double(sf.ydiv) / sf.ymul;
  // The first sampled source column of each destination column.
  std::vector<int64_t> firstColumn(static_cast<size_t>(w));
  for (int c = 0; c < w; ++c) firstColumn[c] = static_cast<int64_t>((c0 + c) * xs);
  for (int r = 0; r < h; ++r) {
    const int64_t top = static_cast<int64_t>((r0 + r) * ys);
    if (top >= src.height) continue;
    uint8_t* dst = out->data() + static_cast<size_t>(r) * w;
    for (int c = 0; c < w; ++c) {
      const int64_t left = firstColumn[c];
      if (left >= src.width || left < 0 || top < 0) continue;
      int n = 0, samples = 0, sum = 0;
      for (int j = 0; j < by; ++j) {
        const int64_t y = top + int64_t(j) * sy;
        if (y >= src.height) break;
        const uint8_t* row = src.rows + y * src.rowBytes;
        for (int i = 0; i < bx; ++i) {
          const int64_t x = left + int64_t(i) * sx;
          if (x >= src.width) break;
          if (src.bits == 1)
            n += (row[x >> 3] >> (x & 7)) & 1;
          else
            sum += row[x];
          ++samples;
        }
      }
      int index;
      if (src.bits == 1) {
        const int level = (2 * n * k) / 256;
        index = level >= 8 ? kAAInk : kLevels[level];
      } else {
        index = std::clamp(samples ? 2 * sum / samples : 0, int(kAAPaper), int(kAAInk));
        if (whiten) index = index <= 0x40 ? kAAPaper : index;
      }
      if (fade) index = (index - kAAPaper) / 3 + kAAPaper;
      dst[c] = static_cast<uint8_t>(index);
    }
  }
}

void drawSpriteAA(readscanattr* page, wimp_point* pos, sprite_scalefactors* sf, tb::GrafPtr, tb::Rect* clip,
                  bool surround, bool whiten, bool fade) {
  if (!page || !pos || !sf || sf->xmul <= 0 || sf->ymul <= 0 || sf->xdiv <= 0 || sf->ydiv <= 0) return;
  const unsigned W = unsigned(sf->xmul) * unsigned(std::max(0, page->imageInfo.width)) / unsigned(sf->xdiv);
  const unsigned H = unsigned(sf->ymul) * unsigned(std::max(0, page->imageInfo.height)) / unsigned(sf->ydiv);
  const int px = pos->x, py = pos->y;
  pos->y = -int(H) - pos->y;
  const int top = pos->y;  // the image's top in downward coordinates
  if (clip && (clip->right < clip->left || clip->bottom < clip->top)) return;
  int c0 = 0, r0 = 0, c1 = int(W), r1 = int(H);
  if (clip) {
    c0 = std::max(0, clip->left - px);
    c1 = std::min(int(W), clip->right - px);
    r0 = std::max(0, clip->top - top);
    r1 = std::min(int(H), clip->bottom - top);
    clip->left = Coord(px + c0);
    clip->right = Coord(px + std::max(c0, c1));
    clip->top = Coord(top + r0);
    clip->bottom = Coord(top + std::max(r0, r1));
  }
  if (!GlobalDC) return;
  if (c1 <= c0 || r1 <= r0) {
    if (surround) {
      tb::PortSaver on(GlobalDC);
      tb::RGBColor fore;
      tb::GetForeColor(&fore);
      paintSurround(px, top, px + int(W), top + int(H), false);
      tb::RGBForeColor(fore);
    }
    return;
  }
  SpriteView view{};
  const bool grey = page->altImage != nullptr;
  if (!selectSprite(grey ? page->altImage : page->image, page->imageName, &view)) return;
  const int bits = grey ? 8 : 1;
  if (Sprite_BitsPerPixel(view.mode) != bits) return;
  const SpriteAASource src{view.pixels, view.rowBytes, std::min(view.widthPixels, page->imageInfo.width),
                           std::min(view.height, page->imageInfo.height), bits};

  std::vector<uint8_t> levels;
  spriteAALevels(src, *sf, c0, r0, c1, r1, whiten, fade, &levels);
  const tb::Rect area{Coord(top + r0), Coord(px + c0), Coord(top + r1), Coord(px + c1)};
  const tb::Rect local{0, 0, Coord(r1 - r0), Coord(c1 - c0)};
  tb::GWorldPtr world = nullptr;
  if (tb::NewGWorld(&world, 8, &local, buffCTabHandle) != tb::kNoErr) return;
  for (int r = 0; r < r1 - r0; ++r)
    for (int c = 0; c < c1 - c0; ++c)
      tb::SetBufferPixel(world, c, r, levels[static_cast<size_t>(r) * (c1 - c0) + c]);
  tb::PortSaver on(GlobalDC);
  tb::RGBColor fore, back;
  tb::GetForeColor(&fore);
  tb::GetBackColor(&back);
  tb::RGBForeColor(PaletteColour[kBlackEntry]);
  tb::RGBBackColor(PaletteColour[kWhiteEntry]);
  tb::CopyBits(world, GlobalDC, local, area, tb::srcCopy);
  tb::DisposeGWorld(world);
  // Staves read from a stave file are part of what the page shows.
  if (page == &openScan && currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanFlagFromStaveFile))
    drawStaves(px, int(H) + py, sf);
  if (surround) paintSurround(px, top, px + int(W), top + int(H), true);
  tb::RGBForeColor(fore);
  tb::RGBBackColor(back);
}

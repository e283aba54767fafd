// Grey-level drawing of page images (see page_image_drawing.h).
#include "score/doc/page_image_drawing.h"

#include <algorithm>
#include <cstring>

#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/qd_region.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/runtime_calls.h"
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
// Outside a preview's rectangle levels lie between these steps and full
// ink is a mid grey.
constexpr int kPreviewLightest = 2, kPreviewDarkest = 4;
constexpr uint8_t kPreviewInk = 0xA0;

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

// Sums, per source column from xFrom below xTo, the ink (1 bit) or the
// grey values (8 bits) of the rows top, top + step, ... (rows of them)
// into sums, which starts at column xFrom rounded down to a whole byte and
// runs to xTo rounded up to one.
void sumColumns(const SpriteAASource& src, int64_t top, int rows, int step, int64_t xFrom, int64_t xTo, int32_t* sums) {
  const int64_t base = xFrom & ~int64_t(7);
  std::fill(sums, sums + (((xTo + 7) & ~int64_t(7)) - base), 0);
  const uint8_t* const pixels = src.rows;
  const int64_t rowBytes = src.rowBytes;
  const bool oneBit = src.bits == 1;
  for (int j = 0; j < rows; ++j) {
    const uint8_t* row = pixels + (top + int64_t(j) * step) * rowBytes;
    if (oneBit) {
      const int64_t firstByte = xFrom >> 3, lastByte = (xTo - 1) >> 3;
      for (int64_t b = firstByte; b <= lastByte; ++b) {
        unsigned v = row[b];
        if (b == firstByte) v &= 0xFFu << (xFrom & 7);
        if (b == lastByte) v &= 0xFFu >> (7 - ((xTo - 1) & 7));
        if (v == 0) continue;
        // All eight bits at once, whatever their number: pages are mostly
        // paper, their ink in runs.
        int32_t* at = sums + (b * 8 - base);
        for (int i = 0; i < 8; ++i) at[i] += (v >> i) & 1;
      }
    } else {
      for (int64_t x = xFrom; x < xTo; ++x) sums[x - base] += row[x];
    }
  }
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

// Copies the w x h grey levels (row after row) into area of the port as
// an 8-bit picture of them with the grey table copied there would: each
// level becomes the port's pixel for the table's colour (the level itself
// in a port with that table), cut to the port's clip and visible regions.
// The rows go straight into the port's pixels; a port recording a picture,
// one without the grey table and an area cut at the coordinate limit get
// the picture through CopyBits. False when that picture cannot be made.
bool copyLevels(tb::GrafPtr port, const tb::Rect& area, const std::vector<uint8_t>& levels, int w, int h) {
  const bool unscaled = area.right - area.left == w && area.bottom - area.top == h;
  if (port->recording || !buffCTabHandle || !unscaled) {
    const tb::Rect local{0, 0, Coord(h), Coord(w)};
    tb::GWorldPtr world = nullptr;
    if (tb::NewGWorld(&world, 8, &local, buffCTabHandle) != tb::kNoErr) return false;
    for (int r = 0; r < h; ++r) std::memcpy(world->Row(r), levels.data() + static_cast<size_t>(r) * w, size_t(w));
    tb::RGBForeColor(PaletteColour[kBlackEntry]);
    tb::RGBBackColor(PaletteColour[kWhiteEntry]);
    tb::CopyBits(world, port, local, area, tb::srcCopy);
    tb::DisposeGWorld(world);
    return true;
  }
  uint32_t pixel[256];
  const bool sameTable = port->depth == 8 && port->ctab == buffCTabHandle;
  const std::vector<tb::RGBColor>& table = buffCTabHandle->entries;
  for (uint32_t i = 0; i < 256; ++i)
    pixel[i] = sameTable ? i : tb::ColorPixel(port, i < table.size() ? table[i] : tb::RGBColor{});
  tb::RgnHandle drawable = tb::NewRgn(), image = tb::NewRgn();
  tb::RectRgn(drawable, port->portRect);
  if (port->clipRgn) tb::SectRgn(drawable, port->clipRgn, drawable);
  if (port->visRgn) tb::SectRgn(drawable, port->visRgn, drawable);
  tb::RectRgn(image, area);
  tb::SectRgn(drawable, image, drawable);
  const int ox = port->portRect.left, oy = port->portRect.top;
  for (const tb::Rect& r : drawable->rects) {
    const int x0 = std::max<int>(r.left, ox), x1 = std::min<int>(r.right, ox + port->width);
    const int y0 = std::max<int>(r.top, oy), y1 = std::min<int>(r.bottom, oy + port->height);
    for (int y = y0; y < y1; ++y) {
      const uint8_t* from = levels.data() + static_cast<size_t>(y - area.top) * w + (x0 - area.left);
      if (port->depth == 32) {
        uint32_t* to = reinterpret_cast<uint32_t*>(port->Row(y - oy)) + (x0 - ox);
        for (int x = 0; x < x1 - x0; ++x) to[x] = pixel[from[x]] | 0xFF000000u;
      } else {
        uint8_t* to = port->Row(y - oy) + (x0 - ox);
        for (int x = 0; x < x1 - x0; ++x) to[x] = static_cast<uint8_t>(pixel[from[x]]);
      }
    }
  }
  tb::DisposeRgn(image);
  tb::DisposeRgn(drawable);
  return true;
}

}  // namespace

unsigned Max(unsigned a, unsigned b) { return a > b ? a : b; }
unsigned Min(unsigned a, unsigned b) { return a < b ? a : b; }

void spriteAALevels(const SpriteAASource& src, const sprite_scalefactors& sf, int c0, int r0, int c1, int r1,
                    bool whiten, bool fade, std::vector<uint8_t>* out, const tb::Rect* preview) {
  const int w = std::max(0, c1 - c0), h = std::max(0, r1 - r0);
  out->resize(static_cast<size_t>(w) * h, kAAPaper);
  if (sf.xmul <= 0 || sf.ymul <= 0 || sf.xdiv <= 0 || sf.ydiv <= 0 || w == 0 || h == 0) return;
  int bx, sx, by, sy;
  samplingBox(sf.xmul, sf.xdiv, kMaxSampledColumns, &bx, &sx);
  samplingBox(sf.ymul, sf.ydiv, kMaxSampledRows, &by, &sy);
  const int k = 2048 / (bx * by);
  const double xs = double(sf.xdiv) / sf.xmul, ys = double(sf.ydiv) / sf.ymul;

  // Each destination column's first sampled source column and the number
  // of its sampled columns inside the image (0: the pixel is left alone),
  // and the source columns all of them span.
  std::vector<int64_t> firstColumn(static_cast<size_t>(w));
  std::vector<int> columns(static_cast<size_t>(w), 0);
  int64_t xFrom = INT64_MAX, xTo = 0;
  for (int c = 0; c < w; ++c) {
    const int64_t left = static_cast<int64_t>((c0 + c) * xs);
    firstColumn[c] = left;
    if (left < 0 || left >= src.width) continue;
    const int n = static_cast<int>(std::min<int64_t>(bx, (src.width - left + sx - 1) / sx));
    columns[c] = n;
    xFrom = std::min(xFrom, left);
    xTo = std::max(xTo, left + int64_t(n - 1) * sx + 1);
  }
  if (xFrom >= xTo) return;

  // The index of each ink count of a 1-bit box, and the faded one shown
  // outside a preview's rectangle.
  std::vector<uint8_t> inkIndex(static_cast<size_t>(bx * by + 1)), outsideIndex(inkIndex.size());
  for (int n = 0; n <= bx * by; ++n) {
    const int level = (2 * n * k) / 256;
    int index = level >= 8 ? kAAInk : kLevels[level];
    int outside = level >= 8 ? kPreviewInk : kLevels[std::clamp(level, kPreviewLightest, kPreviewDarkest)];
    if (fade) {
      index = (index - kAAPaper) / 3 + kAAPaper;
      outside = (outside - kAAPaper) / 3 + kAAPaper;
    }
    inkIndex[n] = static_cast<uint8_t>(index);
    outsideIndex[n] = static_cast<uint8_t>(outside);
  }
  // Source columns and rows outside the preview: left of its left edge, at
  // or beyond its right edge less one, and the same vertically.
  auto outside = [](int64_t v, int low, int high) { return v < low || v >= high - 1; };
  std::vector<uint8_t> columnOutside(static_cast<size_t>(w), 0);
  for (int c = 0; c < w && preview; ++c) columnOutside[c] = outside(firstColumn[c], preview->left, preview->right);

  // Per destination row, the sampled rows are summed column by column over
  // the span, then each destination pixel adds up its sampled columns.
  const int64_t base = xFrom & ~int64_t(7);
  std::vector<int32_t> columnSums(static_cast<size_t>(((xTo + 7) & ~int64_t(7)) - base));
  int64_t summedTop = -1;  // the source row the sums were taken from
  for (int r = 0; r < h; ++r) {
    const int64_t top = static_cast<int64_t>((r0 + r) * ys);
    if (top < 0 || top >= src.height) continue;
    const int rows = static_cast<int>(std::min<int64_t>(by, (src.height - top + sy - 1) / sy));
    if (top != summedTop) {  // an enlarged image's rows share their sums
      sumColumns(src, top, rows, sy, xFrom, xTo, columnSums.data());
      summedTop = top;
    }
    const bool rowOutside = preview && outside(top, preview->top, preview->bottom);
    // Plain pointers and copies: the stores to dst may alias any byte, so
    // nothing is read through the vectors inside the column loops.
    const int32_t* sums = columnSums.data();
    const int64_t* first = firstColumn.data();
    const int* counts = columns.data();
    const int64_t step = sx;
    uint8_t* dst = out->data() + static_cast<size_t>(r) * w;
    if (src.bits == 1) {
      const uint8_t* faded = outsideIndex.data();
      const uint8_t* levels = rowOutside ? faded : inkIndex.data();
      const uint8_t* fadedColumn = columnOutside.data();
      for (int c = 0; c < w; ++c) {
        const int n = counts[c];
        if (n == 0) continue;
        const int32_t* s = sums + (first[c] - base);
        int32_t total = s[0];
        for (int i = 1; i < n; ++i) total += s[i * step];
        dst[c] = (fadedColumn[c] ? faded : levels)[total];
      }
      continue;
    }
    for (int c = 0; c < w; ++c) {
      const int n = counts[c];
      if (n == 0) continue;
      const int32_t* s = sums + (first[c] - base);
      int32_t total = 0;
      for (int i = 0; i < n; ++i) total += s[i * step];
      const int samples = rows * n;
      int index = std::clamp(2 * total / samples, int(kAAPaper), int(kAAInk));
      if (whiten) index = index <= 0x40 ? kAAPaper : index;
      if (fade) index = (index - kAAPaper) / 3 + kAAPaper;
      dst[c] = static_cast<uint8_t>(index);
    }
  }
}

void drawSpriteAA(readscanattr* page, wimp_point* pos, sprite_scalefactors* sf, tb::GrafPtr, tb::Rect* clip,
                  SpriteDrawOptions options) {
  const bool surround = options.surround, whiten = options.whiten, fade = options.fade;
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

  tb::Rect preview{};
  const bool previewing = Runtime_Calls().PagePreview(&preview);
  std::vector<uint8_t> levels;
  spriteAALevels(src, *sf, c0, r0, c1, r1, whiten, fade, &levels, previewing ? &preview : nullptr);
  const tb::Rect area{Coord(top + r0), Coord(px + c0), Coord(top + r1), Coord(px + c1)};
  tb::PortSaver on(GlobalDC);
  tb::RGBColor fore, back;
  tb::GetForeColor(&fore);
  tb::GetBackColor(&back);
  if (!copyLevels(GlobalDC, area, levels, c1 - c0, r1 - r0)) return;
  // Staves read from a stave file are part of what the page shows.
  if (page == &openScan && currScan >= 0 && currScan < nScans && (ScanList[currScan].flags & kScanFlagFromStaveFile))
    drawStaves(px, int(H) + py, sf);
  if (surround) paintSurround(px, top, px + int(W), top + int(H), true);
  tb::RGBForeColor(fore);
  tb::RGBBackColor(back);
}

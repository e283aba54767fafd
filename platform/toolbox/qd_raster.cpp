// Span rows and their painting: the one place where shapes reach pixels.
// Everything is cut to the drawable rectangles first, so no shape can write
// outside the buffer, the clip region or the visible region.
#include "platform/toolbox/qd_raster.h"

#include <algorithm>

#include "platform/toolbox/qd_region.h"

namespace tb::raster {

// A span covers x0 up to but not including x1, so an empty or reversed one is dropped. Spans may
// arrive in any order and overlap until Normalize runs.
void Spans::Add(int y, int x0, int x1) {
  if (x1 <= x0) return;
  rows_[y].emplace_back(x0, x1);
}

void Spans::AddRect(int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) Add(y, left, right);
}

// Sorts each row and joins spans that overlap or touch: [0,3), [2,5) and [5,6) become [0,6).
// Exclusive-or painting depends on this, as a pixel in two spans would be flipped back.
void Spans::Normalize() {
  for (auto it = rows_.begin(); it != rows_.end();) {
    auto& v = it->second;
    std::sort(v.begin(), v.end());
    std::vector<std::pair<int, int>> out;
    for (auto s : v) {
      if (s.second <= s.first) continue;
      if (!out.empty() && s.first <= out.back().second)
        out.back().second = std::max(out.back().second, s.second);
      else
        out.push_back(s);
    }
    if (out.empty()) {
      // erase returns the next row, so the loop header must not advance the iterator as well.
      it = rows_.erase(it);
    } else {
      v = std::move(out);
      ++it;
    }
  }
}

// Walks the sorted cuts from left to right, with start marking what is still uncut. [0,10) less
// [2,4) and [8,12) gives [0,2) and [4,8). The other operand is normalized too, but keeps its
// coverage.
void Spans::Subtract(Spans& other) {
  Normalize();
  other.Normalize();
  for (auto& [y, spans] : rows_) {
    auto found = other.rows_.find(y);
    if (found == other.rows_.end()) continue;
    std::vector<std::pair<int, int>> out;
    for (auto s : spans) {
      int start = s.first;
      for (auto cut : found->second) {
        if (cut.second <= start || cut.first >= s.second) continue;
        if (cut.first > start) out.emplace_back(start, cut.first);
        start = std::max(start, cut.second);
      }
      if (start < s.second) out.emplace_back(start, s.second);
    }
    spans = std::move(out);
  }
  // Rows that were cut away completely are still present but empty; this removes them.
  Normalize();
}

// The rectangles are in local coordinates. An empty result means that nothing can be drawn.
std::vector<Rect> DrawableRects(GrafPtr port) {
  if (!port) return {};
  RgnOwner area;
  RectRgn(area, port->portRect);
  if (port->clipRgn) SectRgn(area, port->clipRgn, area);
  if (port->visRgn) SectRgn(area, port->visRgn, area);
  return area.get()->rects;
}

uint32_t InvertPixel(GrafPtr port, uint32_t value) {
  if (port->depth == 32) return (value ^ 0x00FFFFFFu) | 0xFF000000u;
  return 255u - (value & 0xFFu);
}

// A black foreground flips all the colour bits, white flips none, and red flips green and blue. An
// indexed port ignores the foreground and mirrors the index, so 0 becomes 255.
uint32_t XorPixel(GrafPtr port, uint32_t value, uint32_t fgPix) {
  if (port->depth == 32) return (value ^ (~fgPix & 0x00FFFFFFu)) | 0xFF000000u;
  return InvertPixel(port, value);
}

void PaintSpans(GrafPtr port, Spans& spans, const Pattern& pat, int mode, const RGBColor& fg, const RGBColor& bg) {
  if (!port) return;
  spans.Normalize();
  std::vector<Rect> clip = DrawableRects(port);
  if (clip.empty()) return;
  uint32_t fgPix = ColorPixel(port, fg), bgPix = ColorPixel(port, bg);
  int base = mode & 3;  // copy, or, xor, bic
  // Bit 2 of the mode reverses the pattern, so mode 6 is exclusive-or (6 & 3 = 2) with set and
  // clear bits swapped.
  bool invertPat = (mode & 4) != 0;
  int ox = port->portRect.left, oy = port->portRect.top;
  // With all pattern bits set, copy and or give the same result, so both can skip the test of each
  // pixel.
  bool solid = !invertPat && (base == 0 || base == 1);
  for (uint8_t b : pat.pat) solid = solid && b == 0xFF;
  if (solid) {
    // Every pixel of every span takes the foreground: whole runs at once.
    for (const auto& [y, row] : spans.Rows()) {
      const int by = y - oy;
      if (by < 0 || by >= port->height) continue;
      for (const Rect& c : clip) {
        if (y < c.top || y >= c.bottom) continue;
        for (auto [x0, x1] : row) {
          // The runs are written straight to memory without SetBufferPixel's range check, so they
          // are also cut to the buffer's width here, as rows were above.
          const int a = std::max({x0, static_cast<int>(c.left), ox}) - ox;
          const int b = std::min({x1, static_cast<int>(c.right), ox + port->width}) - ox;
          if (a >= b) continue;
          if (port->depth == 32)
            std::fill_n(reinterpret_cast<uint32_t*>(port->Row(by)) + a, b - a, fgPix | 0xFF000000u);
          else
            std::fill_n(port->Row(by) + a, b - a, static_cast<uint8_t>(fgPix));
        }
      }
    }
    return;
  }
  for (const auto& [y, row] : spans.Rows()) {
    for (const Rect& c : clip) {
      if (y < c.top || y >= c.bottom) continue;
      for (auto [x0, x1] : row) {
        int a = std::max(x0, static_cast<int>(c.left)), b = std::min(x1, static_cast<int>(c.right));
        int by = y - oy;
        // The pattern is anchored to the buffer, not to the shape or the origin, so neighbouring
        // shapes join without a seam. The highest bit is the leftmost pixel.
        uint8_t patRow = pat.pat[by & 7];
        for (int x = a; x < b; ++x) {
          int bx = x - ox;
          bool bit = ((patRow >> (7 - (bx & 7))) & 1) != 0;
          if (invertPat) bit = !bit;
          // Copy is the one mode that also writes where the bit is clear, using the back colour;
          // the others leave those pixels alone.
          switch (base) {
            case 0: SetBufferPixel(port, bx, by, bit ? fgPix : bgPix); break;
            case 1:
              if (bit) SetBufferPixel(port, bx, by, fgPix);
              break;
            case 2:
              if (bit) SetBufferPixel(port, bx, by, XorPixel(port, GetBufferPixel(port, bx, by), fgPix));
              break;
            case 3:
              if (bit) SetBufferPixel(port, bx, by, bgPix);
              break;
          }
        }
      }
    }
  }
}

}  // namespace tb::raster

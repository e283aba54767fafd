// Recolouring by mix (see qd_recolour.h): each pixel of the rectangle is
// projected onto the line from the paper to the old colour; one close to
// that line is moved to the same place on the line from the paper to the
// new colour.
#include "platform/toolbox/qd_recolour.h"

#include <algorithm>
#include <cmath>

#include "platform/toolbox/geometry.h"
#include "platform/toolbox/qd_raster.h"

namespace tb {
namespace {

// How far (8-bit channel steps) a pixel may lie off the paper-to-colour
// line and still count as a mix of the two: the rounding of an
// antialiased blend.
constexpr double kMixTolerance = 1.5;

struct Rgb {
  double r, g, b;
};

Rgb FromPixel(uint32_t v) {
  return Rgb{static_cast<double>((v >> 16) & 0xFF), static_cast<double>((v >> 8) & 0xFF),
             static_cast<double>(v & 0xFF)};
}
Rgb FromColour(const RGBColor& c) { return Rgb{c.red / 257.0, c.green / 257.0, c.blue / 257.0}; }

uint32_t ToPixel(const Rgb& c) {
  const auto channel = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
  return 0xFF000000u | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

}  // namespace

int RecolourByMix(GrafPtr port, const Rect& r, const RGBColor& paper, const RGBColor& from, const RGBColor& to) {
  if (!port || port->depth != 32 || EmptyRect(r)) return 0;
  const Rgb p = FromColour(paper), f = FromColour(from), t = FromColour(to);
  const Rgb d{f.r - p.r, f.g - p.g, f.b - p.b};
  const double length2 = d.r * d.r + d.g * d.g + d.b * d.b;
  const bool fromIsPaper = length2 < kMixTolerance * kMixTolerance;
  const uint32_t toPixel = ToPixel(t);
  int changed = 0;
  const int ox = port->portRect.left, oy = port->portRect.top;
  for (const Rect& area : raster::DrawableRects(port)) {
    const Rect c = SectRect(area, r);
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) {
        const uint32_t v = GetBufferPixel(port, x - ox, y - oy);
        const Rgb q = FromPixel(v);
        const Rgb e{q.r - p.r, q.g - p.g, q.b - p.b};
        uint32_t now = v;
        if (fromIsPaper) {
          if (e.r * e.r + e.g * e.g + e.b * e.b <= kMixTolerance * kMixTolerance) now = toPixel;
        } else {
          const double mix = (e.r * d.r + e.g * d.g + e.b * d.b) / length2;
          const double slack = kMixTolerance / std::sqrt(length2);
          if (mix < -slack || mix > 1 + slack) continue;
          const double m = std::clamp(mix, 0.0, 1.0);
          const Rgb off{e.r - m * d.r, e.g - m * d.g, e.b - m * d.b};
          if (off.r * off.r + off.g * off.g + off.b * off.b > kMixTolerance * kMixTolerance) continue;
          if (m * std::sqrt(length2) < 0.5) continue;  // the paper stays as it is
          now = ToPixel(Rgb{p.r + m * (t.r - p.r), p.g + m * (t.g - p.g), p.b + m * (t.b - p.b)});
        }
        if (now != v) {
          SetBufferPixel(port, x - ox, y - oy, now);
          ++changed;
        }
      }
  }
  return changed;
}

}  // namespace tb

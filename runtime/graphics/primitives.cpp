// The GFX_ primitives on the toolbox rasteriser.
#include "runtime/graphics/primitives.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "runtime/graphics/draw_lock.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/vector_graphics.h"
#include "runtime/runtime_calls.h"

// Draws lines, shapes, curves and filled paths into the current port for callers whose y grows
// upward, negating y because the port's grows downward. Drawing calls take the drawing lock first,
// and those that change the pen restore its size and pattern afterwards. Filled paths are
// collected in one shared polygon between GFX_StartPath and GFX_EndPath. This variable is a single
// slot for MacStorePenState, so a second store overwrites the first and pairs do not nest.
tb::PenState origPenState;
// The polygon being recorded, null when no path is open.
tb::PolyHandle polyHandle = nullptr;

namespace {
int16_t Cut(long v) { return static_cast<int16_t>(v); }  // coordinates are cut to 16 bits

// Saves the pen's size and pattern for a primitive and gives them back,
// leaving the pen where the primitive's drawing ended.
class PenScope {
 public:
  PenScope() { tb::GetPenState(&saved_); }
  ~PenScope() {
    tb::Point now;
    tb::GetPen(&now);
    // Without this, restoring the state would pull the pen back to its old place, and a run of
    // GFX_Draw calls could not continue from point to point.
    saved_.pnLoc = now;
    tb::SetPenState(saved_);
  }

 private:
  tb::PenState saved_;
};
}  // namespace

void MacStorePenState() { tb::GetPenState(&origPenState); }
void MacRestorePenState() { tb::SetPenState(origPenState); }
void MacSetPenSize(int n) {
  int s = n < 1 ? 1 : n;
  tb::PenSize(s, s);
}

// Clips a rectangle with signed extents to the coordinate limits and returns false when nothing is
// left inside. With a limit of 100, x = -130 and w = 50 become x = -100 and w = 20, while x = 130
// and w = -50 become x = 100 and w = -20. The arguments may already be altered when it returns
// false.
bool validate16BitCoords(int& x, int& y, int& w, int& h) {
  const int L = -kCoordLimit, H = kCoordLimit;
  if (x < L) {
    w = x + w - L;
    if (w < 0) return false;
    x = L;
  }
  if (y < L) {
    h = y + h - L;
    if (h < 0) return false;
    y = L;
  }
  if (x > H) {
    w = x + w - H;
    if (w >= 0) return false;
    x = H;
  }
  if (y > H) {
    h = y + h - H;
    if (h >= 0) return false;
    y = H;
  }
  if (x + w < L) {
    w = L - x;
    if (w >= 0) return false;
  }
  if (y + h < L) {
    h = L - y;
    if (h >= 0) return false;
  }
  if (x + w > H) {
    w = H - x;
    if (w < 0) return false;
  }
  if (y + h > H) {
    h = H - y;
    if (h < 0) return false;
  }
  return true;
}

bool validate16BitCoords(int&, int&) { return true; }

// Makes x the left edge with w >= 0 and y the top edge with h <= 0, the form GFX_PortRect needs.
// For example, y = 10 and h = 5 become y = 15 and h = -5.
void GFX_NormaliseRect(int& x, int& y, int& w, int& h) {
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h > 0) {
    y += h;
    h = -h;
  }
}

// A Rect is ordered top, left, bottom, right. With y = 15 and h = -5 the top is -15 and the bottom
// -10; a positive h would turn the rectangle upside down.
tb::Rect GFX_PortRect(int x, int y, int w, int h) { return tb::Rect{Cut(-y), Cut(x), Cut(-(y + h)), Cut(x + w)}; }

void GFX_Move(int x, int y) {
  GFX_DrawLock lock;
  tb::MoveTo(Cut(x), Cut(-y));
}

void GFX_Draw(int x, int y, int width) {
  GFX_DrawLock lock;
  // Declared after the lock, so it is destroyed first and the pen is restored while the lock is
  // still held.
  PenScope pen;
  MacSetPenSize(width);
  tb::LineTo(Cut(x), Cut(-y));
}

void GFX_DrawBy(int dx, int dy, int width) {
  GFX_DrawLock lock;
  PenScope pen;
  MacSetPenSize(width);
  tb::Line(Cut(dx), Cut(-dy));
}

void GFX_DrawDottedBy(int dx, int dy, int width) {
  GFX_DrawLock lock;
  PenScope pen;
  MacSetPenSize(width);
  tb::PenPat(tb::kGrayPattern);
  tb::Line(Cut(dx), Cut(-dy));
}

void GFX_ThickLine(int x1, int y1, int x2, int y2, int width) {
  GFX_DrawLock lock;
  PenScope pen;
  MacSetPenSize(width);
  tb::MoveTo(Cut(x1), Cut(-y1));
  tb::LineTo(Cut(x2), Cut(-y2));
}

void GFX_Rectangle(int x, int y, int w, int h, int width) {
  GFX_DrawLock lock;
  GFX_NormaliseRect(x, y, w, h);
  PenScope pen;
  MacSetPenSize(width);
  tb::FrameRect(GFX_PortRect(x, y, w, h));
}

void GFX_RectangleDotted(int x, int y, int w, int h) {
  GFX_DrawLock lock;
  GFX_NormaliseRect(x, y, w, h);
  PenScope pen;
  tb::PenPat(tb::kGrayPattern);
  tb::FrameRect(GFX_PortRect(x, y, w, h));
}

void GFX_RectangleFill(int x, int y, int w, int h, MacGdiplus::Graphics* graphics) {
  GFX_DrawLock lock;
  GFX_NormaliseRect(x, y, w, h);
  if (!validate16BitCoords(x, y, w, h)) return;
  // The plain path paints in the port's fore colour, while the graphics path builds its brush from
  // CurrColour.
  if (!graphics) {
    tb::PaintRect(GFX_PortRect(x, y, w, h));
    return;
  }
  graphics->EnterQZContext();
  MacGdiplus::SolidBrush brush(ColorFromRGBPlus(CurrColour, 255));
  graphics->SetSmoothingMode(g_TQDrawSmoothLines ? MacGdiplus::SmoothingModeAntiAlias : MacGdiplus::SmoothingModeNone);
  // The normalised h is zero or negative, so -h is the height downward from the top edge.
  graphics->FillRectangle(&brush, x, -y, w, -h);
  graphics->LeaveQZContext();
}

void GFX_PlotPoint(int x, int y, int w, int h) { GFX_RectangleFill(x, y, w, h, nullptr); }

void GFX_RectangleRoundedFill(int x, int y, int w, int h, bool emphasised) {
  GFX_DrawLock lock;
  if (!validate16BitCoords(x, y, w, h)) return;
  // The bar is built from rows that do not overlap, so a translucent brush covers none of them
  // twice. With y = 0 and h = 10, h becomes 11 and top -11: edges at -11 and -1, inner lines at
  // -10 and -2, and the body from -9 to -3.
  h += 1;
  int top = -(y + h);
  MacGdiplus::Graphics g(tb::GetPort());
  g.EnterQZContext();
  // Moves a channel toward white by m/255: 100 with m = 75 gives 100 + 155 * 75 / 255 = 145.
  auto lighten = [](unsigned c, unsigned m) { return static_cast<uint8_t>(c + (255 - c) * m / 255); };
  // Moves a channel toward black: 100 with s = 64 gives 25, and s = 255 leaves it unchanged.
  auto scale = [](unsigned c, unsigned s) { return static_cast<uint8_t>(c * s / 255); };
  unsigned r = GetR(CurrColour), gr = GetG(CurrColour), b = GetB(CurrColour);
  auto fill = [&](int t, int height, uint8_t cr, uint8_t cg, uint8_t cb) {
    MacGdiplus::SolidBrush brush(ColorFromRGBPlus(cr, cg, cb, 192));
    g.FillRectangle(&brush, x, t, w, height);
  };
  unsigned body = emphasised ? 31 : 75, lowerInner = emphasised ? 0 : 47, upperInner = emphasised ? 191 : 127;
  unsigned edge = emphasised ? 64 : 255;
  fill(top + 2, h - 4, lighten(r, body), lighten(gr, body), lighten(b, body));
  fill(-y - 2, 1, lighten(r, lowerInner), lighten(gr, lowerInner), lighten(b, lowerInner));
  fill(top + 1, 1, lighten(r, upperInner), lighten(gr, upperInner), lighten(b, upperInner));
  fill(-y - 1, 1, scale(r, edge), scale(gr, edge), scale(b, edge));
  fill(top, 1, scale(r, edge), scale(gr, edge), scale(b, edge));
  g.LeaveQZContext();
}

void GFX_Circle(int cx, int cy, int r, int width) {
  GFX_DrawLock lock;
  PenScope pen;
  MacSetPenSize(width);
  tb::FrameOval(tb::Rect{Cut(-cy - r), Cut(cx - r), Cut(r - cy), Cut(cx + r)});
}

void GFX_CircleFill(int cx, int cy, int r) {
  GFX_DrawLock lock;
  tb::PaintOval(tb::Rect{Cut(-cy - r), Cut(cx - r), Cut(r - cy), Cut(cx + r)});
}

void GFX_StartPath() {
  GFX_DrawLock lock;
  // A path that was started but not ended is discarded before the new one opens.
  if (polyHandle) tb::KillPoly(polyHandle);
  // Until ClosePoly, pen moves and lines are recorded in the polygon instead of being drawn.
  polyHandle = tb::OpenPoly();
}

void GFX_EndPath() {
  GFX_DrawLock lock;
  if (!polyHandle) return;
  tb::ClosePoly();
  tb::PaintPoly(polyHandle);
  tb::KillPoly(polyHandle);
  polyHandle = nullptr;
}

// Approximates a cubic curve by line segments, with points already in port coordinates. The
// horizontal distance alone sets the step: 40 units give n = 10 and steps of 0.1.
void PolyBezier(tb::Point p0, tb::Point p1, tb::Point p2, tb::Point p3) {
  GFX_DrawLock lock;
  int n = (p3.h - p0.h) / 4;
  tb::MoveTo(p0.h, p0.v);
  if (n == 0) return;  // the step would be infinite: only the move
  double step = 1.0 / std::abs(n);
  // The bound lies a little above 1 because summed steps can overshoot it by rounding, which would
  // drop the end point.
  for (double t = step; t <= 1.01; t += step) {
    double u = 1 - t;
    double a = u * u * u, bb = 3 * t * u * u, c = 3 * t * t * u, d = t * t * t;
    long x = static_cast<long>(a * p0.h + bb * p1.h + c * p2.h + d * p3.h);
    long y = static_cast<long>(a * p0.v + bb * p1.v + c * p2.v + d * p3.v);
    tb::LineTo(Cut(x), Cut(y));
  }
}

namespace {
struct CurveShape {
  int c1, c2, yc, passes, shift;
};

CurveShape Shape(int x0, int y0, int xm, int ym, int x1, int y1, int thickness) {
  CurveShape s;
  // The control points lie halfway between the middle point and each end, and are kept at least
  // one unit inside the ends, which assumes x0 is left of x1.
  s.c1 = static_cast<int>(0.5 * x0 + 0.5 * xm);
  if (!(x0 < s.c1)) s.c1 = x0 + 1;
  s.c2 = static_cast<int>(0.5 * xm + 0.5 * x1);
  if (!(x1 > s.c2)) s.c2 = x1 - 1;
  // A cubic's midpoint takes 3/4 of its height from the control points, so they are pushed a third
  // further out to bring the curve close to ym. With ends at 0 and ym = 30, yc is 39 and the
  // midpoint 29.25.
  s.yc = ym + static_cast<int>((ym - (y0 + y1) / 2) * 0.333333333);
  int d = screen_delta.y > 0 ? screen_delta.y : 1;  // one pixel; never a division by zero
  s.passes = std::abs(thickness) / d;
  s.shift = thickness > 0 ? d : thickness < 0 ? -d : 0;
  return s;
}

tb::Point P(long x, long y) { return tb::Point{Cut(y), Cut(x)}; }
}  // namespace

void GFX_DrawBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness) {
  GFX_DrawLock lock;
  CurveShape s = Shape(x0, y0, xm, ym, x1, y1, thickness);
  int yc = s.yc;
  // Thickness comes from repeated curves with fixed ends and shifted control points, so the line
  // is thickest in the middle. Thickness 6 with a pixel of 2 gives 3 passes, thus four curves at
  // offsets 0, 2, 4 and 6.
  for (int i = 0; i <= s.passes; ++i) {
    PolyBezier(P(x0, -y0), P(s.c1, -yc), P(s.c2, -yc), P(x1, -y1));
    yc += s.shift;
  }
}

void GFX_DrawFilledBezier(int x0, int y0, int xm, int ym, int x1, int y1, int thickness) {
  // Held across the whole path, since the nested calls share polyHandle and another worker could
  // otherwise start its own path between them.
  GFX_DrawLock lock;
  CurveShape s = Shape(x0, y0, xm, ym, x1, y1, thickness);
  int off = s.shift * s.passes;
  // The return curve lies a device pixel of the score lower (or higher),
  // the sums truncated to whole units.
  double e = Runtime_Calls().GetMacExtraPixel();
  if (y0 < s.yc + off) e = -e;
  const auto shifted = [e](long v) { return static_cast<long>(v + e); };
  GFX_StartPath();
  PolyBezier(P(x0, -y0), P(s.c1, -s.yc), P(s.c2, -s.yc), P(x1, shifted(-y1)));
  // Runs back from right to left, starting where the first curve ended, so the two enclose the
  // area to fill.
  PolyBezier(P(x1, shifted(-y1)), P(s.c2, shifted(-(s.yc + off))), P(s.c1, shifted(-(s.yc + off))),
             P(x0, shifted(-y0)));
  GFX_EndPath();
}

// Waits for the next change of a 60 Hz tick count, so it returns after at most about a sixtieth of
// a second, plus sleep delay, and not after a full tick.
void GFX_Wait() {
  using namespace std::chrono;
  auto tick = [] { return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count() * 60 / 1000000; };
  auto start = tick();
  while (tick() == start) std::this_thread::sleep_for(milliseconds(1));
}

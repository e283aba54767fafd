// The shape rasteriser: lines swept with the rectangular pen, and rect,
// round-rect, oval, arc, polygon and region shapes turned into pixel spans
// (a pixel belongs to a curved shape when its centre lies inside). Frames
// are the shape less the shape inset by the pen, so a frame of any pen size
// paints each pixel once, which keeps exclusive-or drawing reversible.
#include "platform/toolbox/qd_draw.h"

#include <algorithm>
#include <cmath>

#include "platform/toolbox/qd_raster.h"
#include "platform/toolbox/qd_region.h"

namespace tb {
namespace raster {
namespace {

// Spans of a rectangle with corners rounded by an oval ow x oh (an oval
// when ow and oh are the rectangle's size).
void RoundRectSpans(Spans& s, const Rect& r, int ow, int oh) {
  int w = Width(r), h = Height(r);
  if (w <= 0 || h <= 0) return;
  // ow and oh are full diameters, limited to the rectangle: in a width of 100, ow 20 gives a
  // radius of 10, and ow 300 gives 50, rounding the whole width.
  double rx = std::min(std::max(ow, 0), w) / 2.0, ry = std::min(std::max(oh, 0), h) / 2.0;
  if (rx <= 0 || ry <= 0) {
    s.AddRect(r.left, r.top, r.right, r.bottom);
    return;
  }
  for (int y = r.top; y < r.bottom; ++y) {
    // d is how far the row's centre lies into a corner band, as a fraction of ry: 0 along the
    // straight sides, 1 at the very top or bottom.
    double yc = y + 0.5, d = 0;
    if (yc < r.top + ry)
      d = (r.top + ry - yc) / ry;
    else if (yc > r.bottom - ry)
      d = (yc - (r.bottom - ry)) / ry;
    if (d >= 1) continue;
    // The ellipse equation gives the inset at this height: with rx 10 and d 0.6 the root is 0.8,
    // so the row starts 2 pixels in.
    double ex = rx * (1 - std::sqrt(1 - d * d));
    // Finds the first pixel whose centre is at or right of the edge: an edge at 2.3 gives
    // ceil(1.8) = 2, whose centre is 2.5. The right end is rounded alike and is exclusive, so
    // shapes sharing an edge do not overlap.
    int x0 = static_cast<int>(std::ceil(r.left + ex - 0.5));
    int x1 = static_cast<int>(std::ceil(r.right - ex - 0.5));
    s.Add(y, x0, x1);
  }
}

// Bresenham's walk from one end to the other, stamping the pen at each step with its top left
// corner on the point, so a thick line extends right and down from its coordinates.
void LineSpans(Spans& s, Point from, Point to, Point pnSize) {
  int pw = pnSize.h, ph = pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  int x0 = from.h, y0 = from.v, x1 = to.h, y1 = to.v;
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  // dy is held negative, so err balances the two directions. From (0,0) to (4,2) err starts at 2
  // and the walk visits (0,0), (1,1), (2,1), (3,2) and (4,2).
  int err = dx + dy;
  for (;;) {
    s.AddRect(x0, y0, x0 + pw, y0 + ph);
    // Checked after the stamp, so the last point is included and a line of no length still leaves
    // one pen mark.
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Whether the direction (nx, ny) from the centre (scaled to a unit circle)
// lies within the arc; angles clockwise from twelve o'clock.
bool InArc(double nx, double ny, int start, int arc) {
  if (arc >= 360 || arc <= -360) return true;
  // A backward sweep is turned into a forward one over the same wedge: start 90 with arc -30
  // becomes start 60 with arc 30.
  if (arc < 0) {
    start += arc;
    arc = -arc;
  }
  // y grows downward, so -ny points up and the swapped arguments put 0 at twelve o'clock; the
  // direction (1, 0) gives 90, three o'clock.
  double angle = std::atan2(nx, -ny) * 180.0 / M_PI;
  double rel = std::fmod(angle - start, 360.0);
  // fmod keeps the sign, so -90 must become 270 before the test. The start angle belongs to the
  // arc and the end angle does not, so adjoining wedges share no direction.
  if (rel < 0) rel += 360.0;
  return rel < arc;
}

// Keeps the pixels of in whose centres fall inside the wedge. It normalises the caller's spans in
// place before reading their rows.
void ArcFilter(Spans& in, Spans& out, const Rect& r, int start, int arc) {
  in.Normalize();
  double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  // Dividing by the half sizes measures angles as if the rectangle were square: in one 200 by 100,
  // the corner at (100, -50) from the centre becomes (1, -1), 45 degrees. The floor of 0.5 avoids
  // a division by zero.
  double hw = std::max(Width(r) / 2.0, 0.5), hh = std::max(Height(r) / 2.0, 0.5);
  for (const auto& [y, row] : in.Rows())
    for (auto [x0, x1] : row)
      for (int x = x0; x < x1; ++x) {
        double nx = (x + 0.5 - cx) / hw, ny = (y + 0.5 - cy) / hh;
        if (InArc(nx, ny, start, arc)) out.Add(y, x, x + 1);
      }
}

void PolySpans(Spans& s, const std::vector<Point>& pts) {
  if (pts.size() < 3) return;
  int top = INT32_MAX, bottom = INT32_MIN;
  for (Point p : pts) {
    top = std::min<int>(top, p.v);
    bottom = std::max<int>(bottom, p.v);
  }
  std::vector<double> xs;
  for (int y = top; y < bottom; ++y) {
    // Points have whole coordinates, so a scan line at a half never passes through a corner, and a
    // closed outline crosses it an even number of times.
    double yc = y + 0.5;
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      // The remainder joins the last point to the first, so the outline is closed even when the
      // caller did not repeat the starting point.
      Point a = pts[i], b = pts[(i + 1) % pts.size()];
      // Skips edges wholly above or below the scan line. Level edges go too, so the division that
      // follows never has a zero divisor.
      if ((a.v <= yc) == (b.v <= yc)) continue;
      xs.push_back(a.h + (yc - a.v) * (b.h - a.h) / double(b.v - a.v));
    }
    std::sort(xs.begin(), xs.end());
    // Filling between alternate crossings is the even-odd rule: the middle of a five-pointed star
    // drawn in one stroke stays empty.
    for (size_t i = 0; i + 1 < xs.size(); i += 2)
      s.Add(y, static_cast<int>(std::ceil(xs[i] - 0.5)), static_cast<int>(std::ceil(xs[i + 1] - 0.5)));
  }
}

void RgnSpans(Spans& s, const std::vector<Rect>& rects) {
  for (const Rect& r : rects) s.AddRect(r.left, r.top, r.right, r.bottom);
}

// The whole shape of an operation.
void ShapeSpans(Spans& s, const PicOp& op) {
  switch (op.shape) {
    case PicOp::Shape::kRect: s.AddRect(op.r.left, op.r.top, op.r.right, op.r.bottom); break;
    case PicOp::Shape::kOval: RoundRectSpans(s, op.r, Width(op.r), Height(op.r)); break;
    case PicOp::Shape::kRoundRect: RoundRectSpans(s, op.r, op.a, op.b); break;
    case PicOp::Shape::kArc: {
      Spans oval;
      // The wedge is cut from the full oval, so a pie slice has exactly the oval's outer edge.
      RoundRectSpans(oval, op.r, Width(op.r), Height(op.r));
      ArcFilter(oval, s, op.r, op.a, op.b);
      break;
    }
    case PicOp::Shape::kPoly: PolySpans(s, op.points); break;
    case PicOp::Shape::kRgn: RgnSpans(s, op.rects); break;
  }
}

// The frame of a shape drawn with the operation's pen.
void FrameSpans(Spans& s, const PicOp& op) {
  int pw = op.pen.pnSize.h, ph = op.pen.pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  switch (op.shape) {
    case PicOp::Shape::kPoly:
      // Strokes only between successive points; unlike the filled shape, the frame gets no closing
      // line back to the first point.
      for (size_t i = 0; i + 1 < op.points.size(); ++i) LineSpans(s, op.points[i], op.points[i + 1], op.pen.pnSize);
      return;
    case PicOp::Shape::kRgn: {
      Region whole;
      whole.rects = op.rects;
      RgnOwner inner;
      CopyRgn(&whole, inner);
      // Intersecting the region with copies shifted by the pen in four directions shrinks it from
      // every side: a 10 by 10 square with a 2 by 2 pen leaves the middle 6 by 6, and the frame is
      // what lies around it.
      const int moves[4][2] = {{pw, 0}, {-pw, 0}, {0, ph}, {0, -ph}};
      for (auto& m : moves) {
        RgnOwner moved;
        CopyRgn(&whole, moved);
        OffsetRgn(moved, m[0], m[1]);
        SectRgn(inner, moved, inner);
      }
      RgnSpans(s, op.rects);
      Spans in;
      RgnSpans(in, inner.get()->rects);
      s.Subtract(in);
      return;
    }
    default: break;
  }
  ShapeSpans(s, op);
  PicOp inner = op;
  InsetRect(inner.r, pw, ph);
  // When the pen is so thick that nothing remains inside, the frame is the whole shape already in
  // s: a rectangle 10 wide with a pen 5 wide has no interior.
  if (EmptyRect(inner.r)) return;
  // The corner diameters shrink by the pen on both sides, 20 with a pen of 3 giving 14, to keep
  // the inner curve in step with the outer one. A result below zero becomes a square corner in
  // RoundRectSpans.
  if (op.shape == PicOp::Shape::kRoundRect) {
    inner.a = op.a - 2 * pw;
    inner.b = op.b - 2 * ph;
  }
  Spans in;
  if (op.shape == PicOp::Shape::kArc) {
    // The ring of the oval, cut to the wedge of the outer rectangle.
    Spans ring, innerOval;
    RoundRectSpans(ring, op.r, Width(op.r), Height(op.r));
    RoundRectSpans(innerOval, inner.r, Width(inner.r), Height(inner.r));
    ring.Subtract(innerOval);
    Spans wedge;
    // The inset rectangle can have other proportions and so other angles, which is why the ring is
    // cut by op.r. Only the curve is framed, not the wedge's straight sides.
    ArcFilter(ring, wedge, op.r, op.a, op.b);
    // Replaces the filled wedge that ShapeSpans put into s above.
    s = wedge;
    return;
  }
  ShapeSpans(in, inner);
  s.Subtract(in);
}

}  // namespace

// Takes a snapshot of the port's drawing state, so an operation recorded now does not depend on
// later changes to the port. The caller still has to fill in the geometry and, for shapes, the
// verb.
PicOp OpFromPort(GrafPtr port, PicOp::Kind kind) {
  PicOp op;
  op.kind = kind;
  op.pen = port->pen;
  op.fg = port->fgColor;
  op.bg = port->bkColor;
  op.bkPat = port->bkPat;
  op.textState = port->text;
  return op;
}

// Colours, patterns and pen come from the operation, not from the port, so the port serves only as
// the target.
void ExecuteShapeOp(GrafPtr port, const PicOp& op) {
  Spans s;
  if (op.kind == PicOp::Kind::kLine) {
    if (op.points.size() == 2) LineSpans(s, op.points[0], op.points[1], op.pen.pnSize);
    PaintSpans(port, s, op.pen.pnPat, op.pen.pnMode, op.fg, op.bg);
    return;
  }
  switch (op.verb) {
    case PicOp::Verb::kFrame:
      FrameSpans(s, op);
      PaintSpans(port, s, op.pen.pnPat, op.pen.pnMode, op.fg, op.bg);
      break;
    case PicOp::Verb::kPaint:
      ShapeSpans(s, op);
      PaintSpans(port, s, op.pen.pnPat, op.pen.pnMode, op.fg, op.bg);
      break;
    case PicOp::Verb::kErase:
      ShapeSpans(s, op);
      // Erasing ignores the pen: it lays down the back pattern in copy mode, whatever pattern or
      // mode the pen has.
      PaintSpans(port, s, op.bkPat, patCopy, op.fg, op.bg);
      break;
    case PicOp::Verb::kInvert:
      ShapeSpans(s, op);
      PaintSpans(port, s, kBlackPattern, patXor, RGBColor{}, op.bg);  // inverts whatever the fore colour
      break;
    case PicOp::Verb::kFill:
      ShapeSpans(s, op);
      PaintSpans(port, s, op.pat, patCopy, op.fg, op.bg);
      break;
  }
}

}  // namespace raster

namespace {

// The fork that lines and shapes pass through: a recording port stores the operation and shows
// nothing, another port draws it at once.
void Run(PicOp op) {
  GrafPtr port = GetPort();
  if (!port) return;
  if (port->recording) {
    RecordOp(port, std::move(op));
    return;
  }
  raster::ExecuteShapeOp(port, op);
}

// a and b depend on the shape: corner diameters for a round rectangle, start angle and sweep for
// an arc, unused for the others.
PicOp ShapeOp(PicOp::Verb verb, PicOp::Shape shape, const Rect& r, int a = 0, int b = 0) {
  GrafPtr port = GetPort();
  PicOp op = port ? raster::OpFromPort(port, PicOp::Kind::kShape) : PicOp{};
  op.verb = verb;
  op.shape = shape;
  op.r = r;
  op.a = a;
  op.b = b;
  return op;
}

void ShapeCall(PicOp::Verb verb, PicOp::Shape shape, const Rect& r, int a = 0, int b = 0,
               const Pattern* pat = nullptr) {
  if (!GetPort()) return;
  PicOp op = ShapeOp(verb, shape, r, a, b);
  // Copied into the operation, so the caller's pattern need only last for this call.
  if (pat) op.pat = *pat;
  Run(std::move(op));
}

void PolyCall(PicOp::Verb verb, PolyHandle poly, const Pattern* pat = nullptr) {
  if (!GetPort() || !poly) return;
  PicOp op = ShapeOp(verb, PicOp::Shape::kPoly, poly->polyBBox);
  // The points are copied, so a recorded operation survives a later OffsetPoly or KillPoly on the
  // same polygon.
  op.points = poly->points;
  if (pat) op.pat = *pat;
  Run(std::move(op));
}

void RgnCall(PicOp::Verb verb, RgnHandle rgn, const Pattern* pat = nullptr) {
  if (!GetPort() || !rgn) return;
  PicOp op = ShapeOp(verb, PicOp::Shape::kRgn, rgn->bounds);
  op.rects = rgn->rects;
  if (pat) op.pat = *pat;
  Run(std::move(op));
}

}  // namespace

void LineTo(int h, int v) {
  GrafPtr port = GetPort();
  if (!port) return;
  Point from = port->pen.pnLoc;
  // Point holds the vertical coordinate first, the reverse of this function's parameters.
  Point to{static_cast<int16_t>(v), static_cast<int16_t>(h)};
  // While a polygon is open, lines are collected and not drawn. The first one also adds the pen's
  // position, so a MoveTo-style start followed by two lines gives three points.
  if (port->polyRecording) {
    Polygon* poly = port->polyRecording;
    if (poly->points.empty()) poly->points.push_back(from);
    poly->points.push_back(to);
    port->pen.pnLoc = to;
    return;
  }
  PicOp op = raster::OpFromPort(port, PicOp::Kind::kLine);
  op.points = {from, to};
  // The pen moves whether the line is then drawn or recorded, so the next LineTo carries on from
  // here.
  port->pen.pnLoc = to;
  Run(std::move(op));
}

void Line(int dh, int dv) {
  GrafPtr port = GetPort();
  if (port) LineTo(port->pen.pnLoc.h + dh, port->pen.pnLoc.v + dv);
}

using V = PicOp::Verb;
using S = PicOp::Shape;

void FrameRect(const Rect& r) { ShapeCall(V::kFrame, S::kRect, r); }
void PaintRect(const Rect& r) { ShapeCall(V::kPaint, S::kRect, r); }
void EraseRect(const Rect& r) { ShapeCall(V::kErase, S::kRect, r); }
void InvertRect(const Rect& r) { ShapeCall(V::kInvert, S::kRect, r); }
void FillRect(const Rect& r, const Pattern& pat) { ShapeCall(V::kFill, S::kRect, r, 0, 0, &pat); }

void FrameOval(const Rect& r) { ShapeCall(V::kFrame, S::kOval, r); }
void PaintOval(const Rect& r) { ShapeCall(V::kPaint, S::kOval, r); }
void EraseOval(const Rect& r) { ShapeCall(V::kErase, S::kOval, r); }
void InvertOval(const Rect& r) { ShapeCall(V::kInvert, S::kOval, r); }
void FillOval(const Rect& r, const Pattern& pat) { ShapeCall(V::kFill, S::kOval, r, 0, 0, &pat); }

// w and h are the full width and height of the corner ovals, not radii.
void FrameRoundRect(const Rect& r, int w, int h) { ShapeCall(V::kFrame, S::kRoundRect, r, w, h); }
void PaintRoundRect(const Rect& r, int w, int h) { ShapeCall(V::kPaint, S::kRoundRect, r, w, h); }
void EraseRoundRect(const Rect& r, int w, int h) { ShapeCall(V::kErase, S::kRoundRect, r, w, h); }
void InvertRoundRect(const Rect& r, int w, int h) { ShapeCall(V::kInvert, S::kRoundRect, r, w, h); }
void FillRoundRect(const Rect& r, int w, int h, const Pattern& pat) {
  ShapeCall(V::kFill, S::kRoundRect, r, w, h, &pat);
}

// s is the start and a the sweep, both in degrees clockwise from twelve o'clock; a negative sweep
// runs backward.
void FrameArc(const Rect& r, int s, int a) { ShapeCall(V::kFrame, S::kArc, r, s, a); }
void PaintArc(const Rect& r, int s, int a) { ShapeCall(V::kPaint, S::kArc, r, s, a); }
void EraseArc(const Rect& r, int s, int a) { ShapeCall(V::kErase, S::kArc, r, s, a); }
void InvertArc(const Rect& r, int s, int a) { ShapeCall(V::kInvert, S::kArc, r, s, a); }
void FillArc(const Rect& r, int s, int a, const Pattern& pat) { ShapeCall(V::kFill, S::kArc, r, s, a, &pat); }

// The caller owns the polygon and frees it with KillPoly. Until ClosePoly, LineTo adds points to
// it through the current port.
PolyHandle OpenPoly() {
  GrafPtr port = GetPort();
  auto* poly = new Polygon();
  if (port) port->polyRecording = poly;
  return poly;
}

void ClosePoly() {
  GrafPtr port = GetPort();
  if (!port || !port->polyRecording) return;
  Polygon* poly = port->polyRecording;
  Rect box{};
  if (!poly->points.empty()) {
    // Starts from the first point, not from zero, so the box does not stretch to the origin.
    box = Rect{poly->points[0].v, poly->points[0].h, poly->points[0].v, poly->points[0].h};
    for (Point p : poly->points) {
      box.top = std::min(box.top, p.v);
      box.left = std::min(box.left, p.h);
      box.bottom = std::max(box.bottom, p.v);
      box.right = std::max(box.right, p.h);
    }
  }
  poly->polyBBox = box;
  // Ends collecting, so LineTo draws again; the polygon itself stays with the caller.
  port->polyRecording = nullptr;
}

void KillPoly(PolyHandle poly) {
  GrafPtr port = GetPort();
  // Without this, a polygon killed while still open would leave LineTo adding points to freed
  // memory.
  if (port && port->polyRecording == poly) port->polyRecording = nullptr;
  delete poly;
}

void OffsetPoly(PolyHandle poly, int dh, int dv) {
  if (!poly) return;
  for (Point& p : poly->points) {
    p.h = static_cast<int16_t>(p.h + dh);
    p.v = static_cast<int16_t>(p.v + dv);
  }
  OffsetRect(poly->polyBBox, dh, dv);
}

void FramePoly(PolyHandle poly) { PolyCall(V::kFrame, poly); }
void PaintPoly(PolyHandle poly) { PolyCall(V::kPaint, poly); }
void ErasePoly(PolyHandle poly) { PolyCall(V::kErase, poly); }
void InvertPoly(PolyHandle poly) { PolyCall(V::kInvert, poly); }
void FillPoly(PolyHandle poly, const Pattern& pat) { PolyCall(V::kFill, poly, &pat); }

void FrameRgn(RgnHandle rgn) { RgnCall(V::kFrame, rgn); }
void PaintRgn(RgnHandle rgn) { RgnCall(V::kPaint, rgn); }
void EraseRgn(RgnHandle rgn) { RgnCall(V::kErase, rgn); }
void InvertRgn(RgnHandle rgn) { RgnCall(V::kInvert, rgn); }
void FillRgn(RgnHandle rgn, const Pattern& pat) { RgnCall(V::kFill, rgn, &pat); }

void ScrollRect(const Rect& r, int dh, int dv, RgnHandle updateRgn) {
  GrafPtr port = GetPort();
  // Emptied before the early returns, so a scroll that does nothing leaves no old area to redraw.
  if (updateRgn) SetEmptyRgn(updateRgn);
  if (!port) return;
  Rect area = SectRect(r, port->portRect);
  if (EmptyRect(area)) return;
  // Copy the moved pixels from a snapshot, inside area only.
  std::vector<uint32_t> snapshot = port->words;
  // Takes buffer coordinates, counted from the port's top left. Rows are rowBytes apart, with four
  // bytes a pixel at depth 32 and one otherwise.
  auto pixelAt = [&](int x, int y) -> uint32_t {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(snapshot.data()) + static_cast<size_t>(y) * port->rowBytes;
    return port->depth == 32 ? reinterpret_cast<const uint32_t*>(row)[x] : row[x];
  };
  int ox = port->portRect.left, oy = port->portRect.top;
  Rect moved = area;
  OffsetRect(moved, dh, dv);
  // With area 0 to 100 and dh 10, the moved pixels would land on 10 to 110 and are cut to 10 to
  // 100, leaving 0 to 10 uncovered. A shift wider than the area uncovers all of it.
  Rect dest = SectRect(moved, area);
  for (int y = dest.top; y < dest.bottom; ++y)
    for (int x = dest.left; x < dest.right; ++x)
      SetBufferPixel(port, x - ox, y - oy, pixelAt(x - dh - ox, y - dv - oy));
  RgnOwner uncovered, covered;
  RectRgn(uncovered, area);
  RectRgn(covered, dest);
  DiffRgn(uncovered, covered, uncovered);
  raster::Spans s;
  raster::RgnSpans(s, uncovered.get()->rects);
  // The uncovered strip is erased to the back pattern, and the same strip is handed to the caller
  // as the part to redraw.
  raster::PaintSpans(port, s, port->bkPat, patCopy, port->fgColor, port->bkColor);
  if (updateRgn) CopyRgn(uncovered, updateRgn);
}

}  // namespace tb

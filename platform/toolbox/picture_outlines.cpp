// A recorded picture drawn as outlines onto a Cairo context (see
// picture_outlines.h). The shapes follow the rasteriser's (qd_draw.cpp):
// a frame is the shape less the shape inset by the pen, a line is every
// position of the pen between its ends, and a polygon is filled by the
// even-odd rule.
#include "platform/toolbox/picture_outlines.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/toolbox/qd_raster.h"
#include "platform/toolbox/qd_region.h"

namespace tb {
namespace {

constexpr double kFullTurn = 2 * M_PI;

void SetColour(cairo_t* cr, const RGBColor& c) {
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

RGBColor Complement(const RGBColor& c) {
  return RGBColor{static_cast<uint16_t>(65535 - c.red), static_cast<uint16_t>(65535 - c.green),
                  static_cast<uint16_t>(65535 - c.blue)};
}

bool AllBits(const Pattern& p, uint8_t value) {
  return std::all_of(std::begin(p.pat), std::end(p.pat), [value](uint8_t b) { return b == value; });
}

// An opaque premultiplied ARGB word of a colour.
uint32_t Argb(const RGBColor& c) {
  return 0xFF000000u | (uint32_t(Channel8(c.red)) << 16) | (uint32_t(Channel8(c.green)) << 8) | Channel8(c.blue);
}

// The ink of one operation: the source and operator that paint it as the
// pattern transfer modes do (a set pattern bit takes the fore colour, a
// clear one the back colour in the copy mode and nothing in the others;
// bit-clear paints the back colour; exclusive-or inverts by the fore
// colour). Restores the context's source and operator when it ends.
class Ink {
 public:
  Ink(cairo_t* cr, Pattern pat, int mode, const RGBColor& fg, const RGBColor& bg, Point origin) : cr_(cr) {
    cairo_save(cr_);
    const int base = mode & 3;  // copy, or, exclusive-or, bit-clear
    if ((mode & 4) != 0)
      for (uint8_t& b : pat.pat) b = static_cast<uint8_t>(~b);
    RGBColor on = base == 3 ? bg : base == 2 ? Complement(fg) : fg;
    if (base == 2) cairo_set_operator(cr_, CAIRO_OPERATOR_DIFFERENCE);
    const bool clearIsPainted = base == 0;
    if (AllBits(pat, 0xFF)) {
      SetColour(cr_, on);
      return;
    }
    if (AllBits(pat, 0)) {
      if (!clearIsPainted) {
        empty_ = true;
        return;
      }
      SetColour(cr_, bg);
      return;
    }
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_surface_flush(tile);
    unsigned char* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    for (int y = 0; y < 8; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < 8; ++x) {
        const bool set = ((pat.pat[y] >> (7 - x)) & 1) != 0;
        row[x] = set ? Argb(on) : clearIsPainted ? Argb(bg) : 0u;
      }
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -origin.h, -origin.v);
    cairo_pattern_set_matrix(source, &m);
    cairo_set_source(cr_, source);
    cairo_pattern_destroy(source);
  }
  ~Ink() { cairo_restore(cr_); }
  Ink(const Ink&) = delete;
  Ink& operator=(const Ink&) = delete;
  // Nothing would change: a clear pattern in a mode that paints set bits only.
  bool Empty() const { return empty_; }

 private:
  cairo_t* cr_;
  bool empty_ = false;
};

// ---- Paths, in local coordinates ----

void AddRect(cairo_t* cr, const Rect& r) { cairo_rectangle(cr, r.left, r.top, Width(r), Height(r)); }

// A part of the ellipse of centre (cx, cy) and radii (rx, ry) from angle a0
// to a1 (radians, Cairo's: from three o'clock, clockwise on the page).
void EllipseArc(cairo_t* cr, double cx, double cy, double rx, double ry, double a0, double a1, bool forward) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  if (forward)
    cairo_arc(cr, 0, 0, 1, a0, a1);
  else
    cairo_arc_negative(cr, 0, 0, 1, a0, a1);
  cairo_restore(cr);
}

// A rectangle with its corners rounded by an oval ow x oh (the whole
// rectangle's size gives an oval).
void AddRoundRect(cairo_t* cr, const Rect& r, int ow, int oh) {
  const double w = Width(r), h = Height(r);
  if (w <= 0 || h <= 0) return;
  const double rx = std::min<double>(std::max(ow, 0), w) / 2, ry = std::min<double>(std::max(oh, 0), h) / 2;
  if (rx <= 0 || ry <= 0) {
    AddRect(cr, r);
    return;
  }
  const double l = r.left, t = r.top, rr = r.right, b = r.bottom;
  cairo_new_sub_path(cr);
  EllipseArc(cr, rr - rx, t + ry, rx, ry, -M_PI / 2, 0, true);
  EllipseArc(cr, rr - rx, b - ry, rx, ry, 0, M_PI / 2, true);
  EllipseArc(cr, l + rx, b - ry, rx, ry, M_PI / 2, M_PI, true);
  EllipseArc(cr, l + rx, t + ry, rx, ry, M_PI, 3 * M_PI / 2, true);
  cairo_close_path(cr);
}

void AddOval(cairo_t* cr, const Rect& r) { AddRoundRect(cr, r, Width(r), Height(r)); }

// The arc's angles in Cairo's terms: QuickDraw counts degrees clockwise from
// twelve o'clock, on the rectangle's oval as if it were a circle.
struct ArcAngles {
  double from, to;
  bool whole;
};
ArcAngles Angles(int start, int arc) {
  ArcAngles a;
  a.whole = arc >= 360 || arc <= -360;
  if (arc < 0) {
    start += arc;
    arc = -arc;
  }
  a.from = (start - 90) * M_PI / 180;
  a.to = a.from + arc * M_PI / 180;
  return a;
}

// The wedge of the oval in r from the centre; with inner, the ring between
// the two ovals cut to the wedge.
void AddWedge(cairo_t* cr, const Rect& r, int start, int arc, const Rect* inner) {
  const ArcAngles a = Angles(start, arc);
  const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
  const double rx = Width(r) / 2.0, ry = Height(r) / 2.0;
  if (a.whole) {
    AddOval(cr, r);
    if (inner) AddOval(cr, *inner);
    return;
  }
  cairo_new_sub_path(cr);
  if (!inner) cairo_move_to(cr, cx, cy);
  EllipseArc(cr, cx, cy, rx, ry, a.from, a.to, true);
  if (inner)
    EllipseArc(cr, cx, cy, Width(*inner) / 2.0, Height(*inner) / 2.0, a.to, a.from, false);
  cairo_close_path(cr);
}

// Every position of a pw x ph pen from a to b: the convex hull of the pen
// at both ends.
void AddPenSweep(cairo_t* cr, Point a, Point b, int pw, int ph) {
  std::array<std::pair<double, double>, 8> p{};
  int n = 0;
  for (Point e : {a, b})
    for (int dx : {0, pw})
      for (int dy : {0, ph}) p[size_t(n++)] = {double(e.h + dx), double(e.v + dy)};
  std::sort(p.begin(), p.end());
  const auto cross = [](const auto& o, const auto& u, const auto& v) {
    return (u.first - o.first) * (v.second - o.second) - (u.second - o.second) * (v.first - o.first);
  };
  std::vector<std::pair<double, double>> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t start = hull.size();
    for (int i = 0; i < 8; ++i) {
      const auto& q = p[size_t(pass == 0 ? i : 7 - i)];
      while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), q) <= 0) hull.pop_back();
      hull.push_back(q);
    }
    hull.pop_back();
  }
  cairo_new_sub_path(cr);
  for (const auto& q : hull) cairo_line_to(cr, q.first, q.second);
  cairo_close_path(cr);
}

void AddPolygon(cairo_t* cr, const std::vector<Point>& points) {
  if (points.size() < 3) return;
  cairo_new_sub_path(cr);
  for (Point p : points) cairo_line_to(cr, p.h, p.v);
  cairo_close_path(cr);
}

void AddRects(cairo_t* cr, const std::vector<Rect>& rects) {
  for (const Rect& r : rects) AddRect(cr, r);
}

// The region less the region inset by the pen: its frame.
std::vector<Rect> RegionFrame(const std::vector<Rect>& rects, int pw, int ph) {
  Region whole;
  whole.rects = rects;
  for (const Rect& r : rects) whole.bounds = UnionRect(whole.bounds, r);
  RgnOwner inner, frame;
  CopyRgn(&whole, inner);
  const int moves[4][2] = {{pw, 0}, {-pw, 0}, {0, ph}, {0, -ph}};
  for (const auto& m : moves) {
    RgnOwner moved;
    CopyRgn(&whole, moved);
    OffsetRgn(moved, m[0], m[1]);
    SectRgn(inner, moved, inner);
  }
  DiffRgn(&whole, inner, frame);
  return frame.get()->rects;
}

// The outline of a shape operation's whole shape.
void AddShape(cairo_t* cr, const PicOp& op) {
  switch (op.shape) {
    case PicOp::Shape::kRect: AddRect(cr, op.r); break;
    case PicOp::Shape::kOval: AddOval(cr, op.r); break;
    case PicOp::Shape::kRoundRect: AddRoundRect(cr, op.r, op.a, op.b); break;
    case PicOp::Shape::kArc:
      if (!EmptyRect(op.r)) AddWedge(cr, op.r, op.a, op.b, nullptr);
      break;
    case PicOp::Shape::kPoly: AddPolygon(cr, op.points); break;
    case PicOp::Shape::kRgn: AddRects(cr, op.rects); break;
  }
}

// The outline of a shape's frame, filled by the even-odd rule (the shape
// and the shape inset by the pen), or the swept segments of a polygon.
void AddFrame(cairo_t* cr, const PicOp& op) {
  const int pw = op.pen.pnSize.h, ph = op.pen.pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  switch (op.shape) {
    case PicOp::Shape::kPoly:
      for (size_t i = 0; i + 1 < op.points.size(); ++i) AddPenSweep(cr, op.points[i], op.points[i + 1], pw, ph);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      return;
    case PicOp::Shape::kRgn: AddRects(cr, RegionFrame(op.rects, pw, ph)); return;
    default: break;
  }
  Rect inner = op.r;
  InsetRect(inner, pw, ph);
  const bool hollow = !EmptyRect(inner);
  if (op.shape == PicOp::Shape::kArc) {
    if (!EmptyRect(op.r)) AddWedge(cr, op.r, op.a, op.b, hollow ? &inner : nullptr);
    return;
  }
  AddShape(cr, op);
  if (!hollow) return;
  PicOp in = op;
  in.r = inner;
  if (op.shape == PicOp::Shape::kRoundRect) {
    in.a = op.a - 2 * pw;
    in.b = op.b - 2 * ph;
  }
  AddShape(cr, in);
}

void DrawShape(cairo_t* cr, const PicOp& op, Point origin) {
  cairo_new_path(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  if (op.kind == PicOp::Kind::kLine) {
    if (op.points.size() != 2 || op.pen.pnSize.h <= 0 || op.pen.pnSize.v <= 0) return;
    AddPenSweep(cr, op.points[0], op.points[1], op.pen.pnSize.h, op.pen.pnSize.v);
    Ink ink(cr, op.pen.pnPat, op.pen.pnMode, op.fg, op.bg, origin);
    if (!ink.Empty()) cairo_fill(cr);
    return;
  }
  switch (op.verb) {
    case PicOp::Verb::kFrame: AddFrame(cr, op); break;
    default: AddShape(cr, op); break;
  }
  // The verbs' patterns and modes, as the rasteriser paints them.
  Pattern pat = op.pen.pnPat;
  int mode = op.pen.pnMode;
  RGBColor fg = op.fg;
  switch (op.verb) {
    case PicOp::Verb::kFrame:
    case PicOp::Verb::kPaint: break;
    case PicOp::Verb::kErase:
      pat = op.bkPat;
      mode = patCopy;
      break;
    case PicOp::Verb::kInvert:
      pat = kBlackPattern;
      mode = patXor;
      fg = RGBColor{};
      break;
    case PicOp::Verb::kFill:
      pat = op.pat;
      mode = patCopy;
      break;
  }
  Ink ink(cr, pat, mode, fg, op.bg, origin);
  if (!ink.Empty()) cairo_fill_preserve(cr);
  cairo_new_path(cr);
}

bool IsWhite(uint32_t argb) { return (argb & 0xFFFFFFu) == 0xFFFFFFu; }

// Copied bits as an image drawn onto the destination rectangle, its pixels
// combined as CopyBits combines them: copy paints all, or and exclusive-or
// only pixels that are not white (exclusive-or inverting beneath them),
// bit-clear paints the back colour under them, transparent leaves out the
// pixels of the back colour.
void DrawBits(cairo_t* cr, const PicOp& op) {
  if (!op.bits || op.bits->depth != 32) return;
  const GrafPort& bits = *op.bits;
  const int w = Width(op.srcRect), h = Height(op.srcRect);
  if (w <= 0 || h <= 0 || EmptyRect(op.r)) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int base = op.mode & 3;
  const bool invert = op.mode != transparent && (op.mode & 4) != 0;
  const uint32_t back = Argb(op.bg);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const int bx = op.srcRect.left + x, by = op.srcRect.top + y;
      uint32_t c = bx >= 0 && by >= 0 && bx < bits.width && by < bits.height
                       ? reinterpret_cast<const uint32_t*>(bits.Row(by))[bx] | 0xFF000000u
                       : 0xFFFFFFFFu;
      if (op.mode == transparent) {
        row[x] = (c & 0xFFFFFFu) == (back & 0xFFFFFFu) ? 0u : c;
        continue;
      }
      if (invert) c ^= 0x00FFFFFFu;
      switch (base) {
        case 0: row[x] = c; break;
        case 1: row[x] = IsWhite(c) ? 0u : c; break;
        case 2: row[x] = IsWhite(c) ? 0u : 0xFFFFFFFFu; break;
        default: row[x] = IsWhite(c) ? 0u : back; break;
      }
    }
  }
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  if (base == 2 && op.mode != transparent) cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  AddRect(cr, op.r);
  cairo_clip(cr);
  cairo_translate(cr, op.r.left, op.r.top);
  cairo_scale(cr, double(Width(op.r)) / w, double(Height(op.r)) / h);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

// Text in its fore colour; the exclusive-or modes invert beneath the glyphs.
void DrawText(cairo_t* cr, const PicOp& op) {
  cairo_save(cr);
  const int mode = op.textState.mode;
  if (mode == srcXor || mode == notSrcXor) {
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    SetColour(cr, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  } else {
    SetColour(cr, op.fg);
  }
  cairo_new_path(cr);
  raster::DrawTextOutline(cr, op);
  cairo_restore(cr);
}

}  // namespace

void DrawPictureOutlines(cairo_t* cr, const Picture& picture, Point patternOrigin) {
  if (!cr) return;
  for (const PicOp& op : picture.ops) {
    switch (op.kind) {
      case PicOp::Kind::kLine:
      case PicOp::Kind::kShape: DrawShape(cr, op, patternOrigin); break;
      case PicOp::Kind::kBits: DrawBits(cr, op); break;
      case PicOp::Kind::kText: DrawText(cr, op); break;
    }
  }
}

}  // namespace tb

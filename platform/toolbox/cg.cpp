// The vector layer on Cairo. A context wraps an image surface on the port's
// own 32-bit pixels; its starting transform flips y so that user space runs
// upward from the bottom-left corner. Our state stack mirrors Cairo's so
// that colours, antialiasing switches and a pending stroke clip are saved
// and restored together. A clip to a stroked outline is done by drawing
// into a group and, on restore, stroking the group through the saved path.
#include "platform/toolbox/cg.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/toolbox/qd_raster.h"
#include "platform/toolbox/text.h"

namespace tb {

// Draws Quartz-style paths, text and gradients into a 32-bit port through Cairo. The port's pixel
// buffer must stay in place from QDBeginCGContext to QDEndCGContext, as Cairo writes straight into
// it. Path calls build Cairo's current path, which a fill, stroke or clip then uses up; colours
// wait in the top State until a drawing call makes one of them Cairo's source. Each drawing call
// first records the area it will cover, and that record limits the alpha pass at the end. CGPath
// objects keep their own elements and are replayed into a context later.
struct CGColorSpace {
  int refs = 1;
};

// A callback that maps one input within domain to 1 to 4 outputs. The callbacks are held by value,
// and info is passed back to them untouched.
struct CGFunction {
  void* info = nullptr;
  CGFloat domain[2] = {0, 1};
  size_t outputs = 4;
  CGFunctionCallbacks callbacks;
};

// A gradient along the line from start to end. It holds a reference to its colour space, while the
// function stays with its creator and has to live as long as the shading is drawn.
struct CGShading {
  CGColorSpaceRef space = nullptr;
  CGPoint start, end;
  CGFunctionRef function = nullptr;
  bool extendStart = false, extendEnd = false;
};

// How many of the points count depends on the type: one for a move or a line, three for a curve
// (two control points, then the end), none for a close.
struct PathElement {
  enum Type { kMove, kLine, kCurve, kClose } type;
  CGPoint pts[3];
};

// Points are stored already transformed. Every function that adds to an empty path puts a move
// first, so the first element is always a move. subpathStart is where current returns to on a
// close.
struct CGPath {
  std::vector<PathElement> elements;
  CGPoint current;
  CGPoint subpathStart;
};

namespace {

// All that is needed to repeat a stroke later: the path in user space, the matrix it was built
// under and the pen settings. FinishStrokeClip frees the path.
struct StrokeClip {
  cairo_path_t* path = nullptr;
  cairo_matrix_t matrix;
  double width = 1;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
  double miter = 10;
  std::vector<double> dashes;
  double dashOffset = 0;
};

// One level of the graphics state, holding what Cairo has no place for. Cairo has a single source,
// for instance, so the separate stroke and fill colours are kept here.
struct State {
  double stroke[4] = {0, 0, 0, 1};
  double fill[4] = {0, 0, 0, 1};
  bool shouldAntialias = true;
  bool allowsAntialiasing = true;
  bool smoothFonts = true;
  std::string fontName;
  double fontSize = 12;
  CGTextDrawingMode textMode = kCGTextFill;
  bool pathIsStroke = false;               // ReplacePathWithStrokedPath called
  std::shared_ptr<StrokeClip> strokeClip;  // pending group of a stroke clip
};

}  // namespace

// The states list is never empty, so top() can always be used. The text matrix sits outside the
// list, and saving or restoring the state leaves it as it is.
struct CGContext {
  GrafPtr port = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::vector<State> states{State{}};
  CGAffineTransform textMatrix;
  // The device box the context has drawn into (x1 > x2 while nothing):
  // only its pixels need their alpha put back at the end.
  double dirtyX1 = 1, dirtyY1 = 1, dirtyX2 = 0, dirtyY2 = 0;
  State& top() { return states.back(); }
};

namespace {

// Antialiasing needs both switches on. This has to run after a change to either of them or to the
// top state.
void ApplyAntialias(CGContextRef c) {
  bool on = c->top().shouldAntialias && c->top().allowsAntialiasing;
  cairo_set_antialias(c->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Adds the user-space box (x1, y1)-(x2, y2) to the context's drawn box in
// device space.
void TouchUserBox(CGContextRef c, double x1, double y1, double x2, double y2) {
  // All four corners are converted because a rotation or the y flip can make any of them the
  // extreme one. In a port 100 high under the starting transform, y from 10 to 20 becomes 80 to
  // 90.
  const double xs[2] = {x1, x2}, ys[2] = {y1, y2};
  for (double ux : xs)
    for (double uy : ys) {
      double dx = ux, dy = uy;
      cairo_user_to_device(c->cr, &dx, &dy);
      // The first point replaces the reversed starting box instead of being merged with it;
      // otherwise the made-up values 1 and 0 would widen the result.
      if (c->dirtyX1 > c->dirtyX2) {
        c->dirtyX1 = c->dirtyX2 = dx;
        c->dirtyY1 = c->dirtyY2 = dy;
      } else {
        c->dirtyX1 = std::min(c->dirtyX1, dx);
        c->dirtyX2 = std::max(c->dirtyX2, dx);
        c->dirtyY1 = std::min(c->dirtyY1, dy);
        c->dirtyY2 = std::max(c->dirtyY2, dy);
      }
    }
}

// Notes what a fill, a stroke or a paint of the current path and clip is
// about to cover.
enum class Covers { kFill, kStroke, kPaint };
// Must come before the drawing call, since Cairo clears the path as it fills or strokes and the
// extents would then be empty. Cairo gives the extents in user space, and TouchUserBox converts
// them.
void Touch(CGContextRef c, Covers covers) {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  if (covers == Covers::kFill) cairo_fill_extents(c->cr, &x1, &y1, &x2, &y2);
  else if (covers == Covers::kStroke) cairo_stroke_extents(c->cr, &x1, &y1, &x2, &y2);
  else cairo_clip_extents(c->cr, &x1, &y1, &x2, &y2);
  if (x2 > x1 && y2 > y1) TouchUserBox(c, x1, y1, x2, y2);
}

void SetSource(CGContextRef c, const double* rgba) { cairo_set_source_rgba(c->cr, rgba[0], rgba[1], rgba[2], rgba[3]); }

// Turns everything drawn since the clip began into a source and strokes the saved outline with it,
// so that drawing shows only where the stroke falls.
void FinishStrokeClip(CGContextRef c, const std::shared_ptr<StrokeClip>& clip) {
  cairo_t* cr = c->cr;
  cairo_pop_group_to_source(cr);
  cairo_save(cr);
  // The path was copied in user coordinates, so the matrix of that moment has to be back before it
  // is appended, or it would land elsewhere. The line width and dashes depend on it too.
  cairo_set_matrix(cr, &clip->matrix);
  cairo_new_path(cr);
  cairo_append_path(cr, clip->path);
  cairo_set_line_width(cr, clip->width);
  cairo_set_line_cap(cr, clip->cap);
  cairo_set_line_join(cr, clip->join);
  cairo_set_miter_limit(cr, clip->miter);
  cairo_set_dash(cr, clip->dashes.data(), static_cast<int>(clip->dashes.size()), clip->dashOffset);
  Touch(c, Covers::kStroke);
  cairo_stroke(cr);
  cairo_restore(cr);
  cairo_path_destroy(clip->path);
  // The path is gone, so the shared clip must not be left pointing at it.
  clip->path = nullptr;
}

void AppendPath(cairo_t* cr, const CGPath* p) {
  for (const PathElement& e : p->elements) {
    switch (e.type) {
      case PathElement::kMove: cairo_move_to(cr, e.pts[0].x, e.pts[0].y); break;
      case PathElement::kLine: cairo_line_to(cr, e.pts[0].x, e.pts[0].y); break;
      case PathElement::kCurve:
        cairo_curve_to(cr, e.pts[0].x, e.pts[0].y, e.pts[1].x, e.pts[1].y, e.pts[2].x, e.pts[2].y);
        break;
      case PathElement::kClose: cairo_close_path(cr); break;
    }
  }
}

// A null matrix means the point is used as it stands.
CGPoint Apply(const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (!m) return CGPoint{x, y};
  return CGPoint{m->a * x + m->c * y + m->tx, m->b * x + m->d * y + m->ty};
}

}  // namespace

bool QDBeginCGContext(GrafPtr port, CGContextRef* context) {
  if (context) *context = nullptr;
  // Cairo is given the pixels as 32-bit ARGB, so other depths are refused. The caller's pointer is
  // already null by then.
  if (!port || !context || port->depth != 32) return false;
  auto* c = new CGContext();
  c->port = port;
  c->surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(port->words.data()),
                                                   CAIRO_FORMAT_ARGB32, port->width, port->height, port->rowBytes);
  c->cr = cairo_create(c->surface);
  // Cut to the drawable area of the port (buffer coordinates).
  std::vector<Rect> drawable = raster::DrawableRects(port);
  for (const Rect& r : drawable)
    cairo_rectangle(c->cr, r.left - port->portRect.left, r.top - port->portRect.top, Width(r), Height(r));
  // With nothing drawable, a rectangle of no area makes the clip shut out every pixel.
  if (drawable.empty()) cairo_rectangle(c->cr, 0, 0, 0, 0);
  cairo_clip(c->cr);
  // User space: origin at the bottom-left, y upward.
  cairo_translate(c->cr, 0, port->height);
  // Together with the translation this maps user y to height - y: in a port 100 high, y = 10 lands
  // at 90. It follows the clip, whose rectangles are in the port's downward coordinates.
  cairo_scale(c->cr, 1, -1);
  cairo_set_line_width(c->cr, 1);
  ApplyAntialias(c);
  *context = c;
  return true;
}

void QDEndCGContext(GrafPtr, CGContextRef* context) {
  if (!context || !*context) return;
  CGContextRef c = *context;
  while (c->states.size() > 1) CGContextRestoreGState(c);
  // Cairo has to be done with the pixels before they are changed directly below.
  cairo_destroy(c->cr);
  cairo_surface_flush(c->surface);
  cairo_surface_destroy(c->surface);
  // Keep every pixel opaque: the ports have no alpha. Only the pixels the
  // context drew into (a pixel more on each side for antialiasing) can
  // have lost it.
  if (c->dirtyX1 <= c->dirtyX2) {
    GrafPtr port = c->port;
    // Rounds outward and clamps to the port. A drawn range of 3.4 to 7.2 gives x1 = 2 and x2 = 9,
    // so pixels 2 to 8 are covered.
    const int x1 = std::max(0, static_cast<int>(std::floor(c->dirtyX1)) - 1);
    const int x2 = std::min(port->width, static_cast<int>(std::ceil(c->dirtyX2)) + 1);
    const int y1 = std::max(0, static_cast<int>(std::floor(c->dirtyY1)) - 1);
    const int y2 = std::min(port->height, static_cast<int>(std::ceil(c->dirtyY2)) + 1);
    // rowBytes counts bytes, while words holds one 32-bit pixel per entry.
    const size_t stride = static_cast<size_t>(port->rowBytes / 4);
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) port->words[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] |= 0xFF000000u;
  }
  delete c;
  *context = nullptr;
}

void CGContextSaveGState(CGContextRef c) {
  if (!c) return;
  cairo_save(c->cr);
  State s = c->top();
  // A pending stroke clip belongs to the level that began it. Copied along, it would be finished
  // by the inner restore and then again by the outer one.
  s.strokeClip.reset();
  s.pathIsStroke = false;
  c->states.push_back(s);
}

void CGContextRestoreGState(CGContextRef c) {
  // The bottom level is never popped, so a restore without a matching save does nothing.
  if (!c || c->states.size() <= 1) return;
  // The group was opened inside this level's cairo_save, so it has to be closed and painted before
  // cairo_restore.
  if (auto clip = c->top().strokeClip) FinishStrokeClip(c, clip);
  c->states.pop_back();
  cairo_restore(c->cr);
  ApplyAntialias(c);
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  if (c) cairo_translate(c->cr, tx, ty);
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  // A zero scale makes the matrix impossible to invert, which puts a Cairo context into an error
  // state that stops all further drawing; it is ignored instead.
  if (c && sx != 0 && sy != 0) cairo_scale(c->cr, sx, sy);
}
void CGContextRotateCTM(CGContextRef c, CGFloat radians) {
  if (c) cairo_rotate(c->cr, radians);
}
// The result is in the port's pixels, with y running downward from the top.
CGPoint CGContextConvertPointToDeviceSpace(CGContextRef c, CGPoint p) {
  if (!c) return p;
  cairo_user_to_device(c->cr, &p.x, &p.y);
  return p;
}

void CGContextSetShouldAntialias(CGContextRef c, bool on) {
  if (!c) return;
  c->top().shouldAntialias = on;
  ApplyAntialias(c);
}
void CGContextSetAllowsAntialiasing(CGContextRef c, bool on) {
  if (!c) return;
  c->top().allowsAntialiasing = on;
  ApplyAntialias(c);
}
void CGContextSetShouldSmoothFonts(CGContextRef c, bool on) {
  if (c) c->top().smoothFonts = on;
}
bool CGContextGetShouldAntialias(CGContextRef c) {
  return c && c->top().shouldAntialias && c->top().allowsAntialiasing;
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (!c) return;
  double v[4] = {r, g, b, a};
  std::copy(v, v + 4, c->top().stroke);
}
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (!c) return;
  double v[4] = {r, g, b, a};
  std::copy(v, v + 4, c->top().fill);
}
void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
  // A negative width is ignored and the earlier one stays in force.
  if (c && width >= 0) cairo_set_line_width(c->cr, width);
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
  if (!c) return;
  cairo_set_line_cap(c->cr, cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                            : cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                      : CAIRO_LINE_CAP_BUTT);
}
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
  if (!c) return;
  cairo_set_line_join(c->cr, join == kCGLineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                             : join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                        : CAIRO_LINE_JOIN_MITER);
}
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
  if (c && limit > 0) cairo_set_miter_limit(c->cr, limit);
}
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, size_t count) {
  if (!c) return;
  if (!lengths || count == 0) {
    cairo_set_dash(c->cr, nullptr, 0, 0);
    return;
  }
  // Cairo refuses an all-zero or negative pattern; such a dash is solid.
  bool usable = false;
  for (size_t i = 0; i < count; ++i) {
    if (lengths[i] < 0) usable = false;
    if (lengths[i] > 0) usable = true;
  }
  if (!usable) {
    cairo_set_dash(c->cr, nullptr, 0, 0);
    return;
  }
  // The phase is the distance into the pattern at which the stroke begins: with lengths 4 and 2, a
  // phase of 4 begins with the gap.
  std::vector<double> d(lengths, lengths + count);
  cairo_set_dash(c->cr, d.data(), static_cast<int>(d.size()), phase);
}

void CGContextBeginPath(CGContextRef c) {
  if (!c) return;
  cairo_new_path(c->cr);
  // A new path is an ordinary one until CGContextReplacePathWithStrokedPath marks it again.
  c->top().pathIsStroke = false;
}
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) cairo_move_to(c->cr, x, y);
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (!c) return;
  // With no point to start from, the line only sets the starting point.
  if (cairo_has_current_point(c->cr))
    cairo_line_to(c->cr, x, y);
  else
    cairo_move_to(c->cr, x, y);
}
void CGContextAddCurveToPoint(CGContextRef c, CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y, CGFloat x,
                              CGFloat y) {
  if (!c) return;
  // A curve without a starting point begins at its own first control point.
  if (!cairo_has_current_point(c->cr)) cairo_move_to(c->cr, c1x, c1y);
  cairo_curve_to(c->cr, c1x, c1y, c2x, c2y, x, y);
}

// Rounds the corner at (x1, y1) between the current point and (x2, y2): a line to the first
// tangent point, then an arc to the second. From (0, 0) with corner (10, 0), next point (10, 10)
// and radius 2, the line ends at (8, 0) and the arc about (8, 2) ends at (10, 2).
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
  if (!c) return;
  cairo_t* cr = c->cr;
  if (!cairo_has_current_point(cr)) {
    cairo_move_to(cr, x1, y1);
    return;
  }
  double x0, y0;
  cairo_get_current_point(cr, &x0, &y0);
  // Unit vectors from the corner towards both neighbours.
  double ax = x0 - x1, ay = y0 - y1, bx = x2 - x1, by = y2 - y1;
  double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  // If either neighbour coincides with the corner there is no direction to measure, and without a
  // radius there is no arc; a sharp corner is drawn.
  if (la == 0 || lb == 0 || radius <= 0) {
    cairo_line_to(cr, x1, y1);
    return;
  }
  ax /= la;
  ay /= la;
  bx /= lb;
  by /= lb;
  // Rounding can push the dot product slightly past 1 or -1, where acos gives no number.
  double cosT = std::clamp(ax * bx + ay * by, -1.0, 1.0);
  double theta = std::acos(cosT);  // angle between the two lines
  // Near 0 the tangent points run off to infinity, and near pi the two unit vectors cancel,
  // leaving a bisector with no length to divide by.
  if (theta < 1e-9 || std::fabs(theta - M_PI) < 1e-9) {
    cairo_line_to(cr, x1, y1);  // collinear: no arc fits
    return;
  }
  double dist = radius / std::tan(theta / 2);  // corner to tangent points
  double t1x = x1 + ax * dist, t1y = y1 + ay * dist;
  double t2x = x1 + bx * dist, t2y = y1 + by * dist;
  // The centre lies on the bisector of the corner. In the example the angle is 90 degrees, so it
  // is 2 / sin 45, about 2.83, from the corner.
  double bisx = ax + bx, bisy = ay + by, lbis = std::hypot(bisx, bisy);
  double centreDist = radius / std::sin(theta / 2);
  double cx = x1 + bisx / lbis * centreDist, cy = y1 + bisy / lbis * centreDist;
  double a1 = std::atan2(t1y - cy, t1x - cx), a2 = std::atan2(t2y - cy, t2x - cx);
  cairo_line_to(cr, t1x, t1y);
  // The sign tells which way the corner turns, and so which arc direction gives the short way
  // round. In the example it is -1 and the arc runs from -90 degrees up to 0.
  double cross = ax * by - ay * bx;
  if (cross > 0)
    cairo_arc_negative(cr, cx, cy, radius, a1, a2);
  else
    cairo_arc(cr, cx, cy, radius, a1, a2);
}

void CGContextAddRect(CGContextRef c, CGRect r) {
  if (c) cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
}
void CGContextAddPath(CGContextRef c, CGPathRef path) {
  if (c && path) AppendPath(c->cr, path);
}
void CGContextClosePath(CGContextRef c) {
  // Without a current point there is no subpath to close.
  if (c && cairo_has_current_point(c->cr)) cairo_close_path(c->cr);
}
bool CGContextIsPathEmpty(CGContextRef c) {
  if (!c) return true;
  cairo_path_t* p = cairo_copy_path(c->cr);
  bool empty = p->num_data == 0;
  cairo_path_destroy(p);
  return empty;
}
CGRect CGContextGetPathBoundingBox(CGContextRef c) {
  // An empty path gives an empty box at the origin.
  if (!c || CGContextIsPathEmpty(c)) return CGRect{};
  double x1, y1, x2, y2;
  cairo_path_extents(c->cr, &x1, &y1, &x2, &y2);
  return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

void CGContextStrokePath(CGContextRef c) {
  if (!c) return;
  // The source is set at every draw because fills, gradients and stroke clips replace it too.
  SetSource(c, c->top().stroke);
  Touch(c, Covers::kStroke);
  cairo_stroke(c->cr);
  c->top().pathIsStroke = false;
}
void CGContextFillPath(CGContextRef c) {
  if (!c) return;
  SetSource(c, c->top().fill);
  // The rule stays set in Cairo after an even-odd fill, so it is named again for each fill.
  cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_WINDING);
  Touch(c, Covers::kFill);
  cairo_fill(c->cr);
}
void CGContextEOFillPath(CGContextRef c) {
  if (!c) return;
  SetSource(c, c->top().fill);
  cairo_set_fill_rule(c->cr, CAIRO_FILL_RULE_EVEN_ODD);
  Touch(c, Covers::kFill);
  cairo_fill(c->cr);
}
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (!c) return;
  // Every mode but the plain stroke fills; the two combined modes stroke as well.
  bool fill = mode != kCGPathStroke,
       stroke = mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke;
  bool eo = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
  if (fill) {
    SetSource(c, c->top().fill);
    cairo_set_fill_rule(c->cr, eo ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    Touch(c, Covers::kFill);
    // The path has to survive the fill when a stroke of the same outline follows.
    if (stroke)
      cairo_fill_preserve(c->cr);
    else
      cairo_fill(c->cr);
  }
  if (stroke) CGContextStrokePath(c);
}

// Only marks the path. The outline is never computed: the next clip sees the mark and sets up a
// group to be stroked later.
void CGContextReplacePathWithStrokedPath(CGContextRef c) {
  if (c) c->top().pathIsStroke = true;
}

// An ordinary path narrows Cairo's clip at once. A path marked as stroked starts a group instead,
// and what is drawn from then on is held back until the level is restored.
static void ClipWith(CGContextRef c, cairo_fill_rule_t rule) {
  if (!c) return;
  if (c->top().pathIsStroke) {
    auto clip = std::make_shared<StrokeClip>();
    // The path and pen are copied before an earlier clip is finished, because closing its group
    // brings back the Cairo settings from before that group.
    clip->path = cairo_copy_path(c->cr);
    cairo_get_matrix(c->cr, &clip->matrix);
    clip->width = cairo_get_line_width(c->cr);
    clip->cap = cairo_get_line_cap(c->cr);
    clip->join = cairo_get_line_join(c->cr);
    clip->miter = cairo_get_miter_limit(c->cr);
    int n = cairo_get_dash_count(c->cr);
    clip->dashes.resize(n);
    if (n > 0) cairo_get_dash(c->cr, clip->dashes.data(), &clip->dashOffset);
    cairo_new_path(c->cr);
    if (c->top().strokeClip) FinishStrokeClip(c, c->top().strokeClip);  // one pending clip per level
    cairo_push_group(c->cr);
    c->top().strokeClip = clip;
    c->top().pathIsStroke = false;
    return;
  }
  cairo_set_fill_rule(c->cr, rule);
  cairo_clip(c->cr);
}
void CGContextClip(CGContextRef c) { ClipWith(c, CAIRO_FILL_RULE_WINDING); }
void CGContextEOClip(CGContextRef c) { ClipWith(c, CAIRO_FILL_RULE_EVEN_ODD); }
void CGContextClipToRect(CGContextRef c, CGRect r) {
  if (!c) return;
  // Drops any path under construction, which would otherwise become part of the clip.
  cairo_new_path(c->cr);
  cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(c->cr);
}

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, CGTextEncoding) {
  if (!c || !name) return;
  c->top().fontName = name;
  c->top().fontSize = size;
}
void CGContextSetTextDrawingMode(CGContextRef c, CGTextDrawingMode mode) {
  if (c) c->top().textMode = mode;
}
void CGContextSetTextMatrix(CGContextRef c, CGAffineTransform m) {
  if (c) c->textMatrix = m;
}

// Draws length bytes of UTF-8 with the start of the baseline at (x, y). The glyphs become an
// outline path, so they can be filled, stroked or both like any other path.
void CGContextShowTextAtPoint(CGContextRef c, CGFloat x, CGFloat y, const char* text, size_t length) {
  if (!c || !text || length == 0) return;
  State& s = c->top();
  if (s.textMode == kCGTextInvisible) return;
  cairo_t* cr = c->cr;
  cairo_save(cr);
  // Clears the caller's path, so that it is not painted with the glyphs; cairo_restore does not
  // bring it back.
  cairo_new_path(cr);
  cairo_translate(cr, x, y);
  // Glyph space runs upward in this layer and downward in Pango: the text
  // matrix applies after flipping the glyphs.
  cairo_matrix_t tm;
  cairo_matrix_init(&tm, c->textMatrix.a, c->textMatrix.b, c->textMatrix.c, c->textMatrix.d, c->textMatrix.tx,
                    c->textMatrix.ty);
  cairo_transform(cr, &tm);
  cairo_scale(cr, 1, -1);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_cairo_context_set_resolution(pango_layout_get_context(layout), 72.0);
  PangoFontDescription* desc = pango_font_description_new();
  // FontFaceFor supplies the family for Pango; when no font was selected, Helvetica is looked up.
  std::string faces = FontFaceFor(s.fontName.empty() ? "Helvetica" : s.fontName);
  pango_font_description_set_family(desc, faces.c_str());
  // Pango counts in units of 1/1024, so size 12 becomes 12288. Sizes below 1 are raised to 1.
  pango_font_description_set_absolute_size(desc, std::max(1.0, s.fontSize) * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, text, static_cast<int>(length));
  double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
  // Pango places a layout by its top edge. Here y runs downward after the flip, so moving up by
  // the baseline's depth puts the baseline on y = 0.
  cairo_move_to(cr, 0, -baseline);
  pango_cairo_layout_path(cr, layout);
  g_object_unref(layout);
  if (s.textMode == kCGTextFill || s.textMode == kCGTextFillStroke) {
    SetSource(c, s.fill);
    // The outline is still the current path here; the fill would clear it.
    Touch(c, Covers::kFill);
    if (s.textMode == kCGTextFillStroke)
      cairo_fill_preserve(cr);
    else
      cairo_fill(cr);
  }
  if (s.textMode == kCGTextStroke || s.textMode == kCGTextFillStroke) {
    SetSource(c, s.stroke);
    Touch(c, Covers::kStroke);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

CGMutablePathRef CGPathCreateMutable() { return new CGPath(); }
void CGPathRelease(CGPathRef path) { delete path; }

void CGPathMoveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (!p) return;
  CGPoint pt = Apply(m, x, y);
  p->elements.push_back({PathElement::kMove, {pt}});
  p->current = p->subpathStart = pt;
}
void CGPathAddLineToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat x, CGFloat y) {
  if (!p) return;
  // A line into an empty path becomes its starting move.
  if (p->elements.empty()) {
    CGPathMoveToPoint(p, m, x, y);
    return;
  }
  CGPoint pt = Apply(m, x, y);
  p->elements.push_back({PathElement::kLine, {pt}});
  p->current = pt;
}
void CGPathAddCurveToPoint(CGMutablePathRef p, const CGAffineTransform* m, CGFloat c1x, CGFloat c1y, CGFloat c2x,
                           CGFloat c2y, CGFloat x, CGFloat y) {
  if (!p) return;
  if (p->elements.empty()) CGPathMoveToPoint(p, m, c1x, c1y);
  CGPoint pt = Apply(m, x, y);
  p->elements.push_back({PathElement::kCurve, {Apply(m, c1x, c1y), Apply(m, c2x, c2y), pt}});
  p->current = pt;
}
void CGPathAddRect(CGMutablePathRef p, const CGAffineTransform* m, CGRect r) {
  if (!p) return;
  CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  // Each corner is transformed on its own, so a rotated rectangle keeps its shape.
  CGPathMoveToPoint(p, m, x, y);
  CGPathAddLineToPoint(p, m, x + w, y);
  CGPathAddLineToPoint(p, m, x + w, y + h);
  CGPathAddLineToPoint(p, m, x, y + h);
  CGPathCloseSubpath(p);
}
void CGPathCloseSubpath(CGMutablePathRef p) {
  if (!p || p->elements.empty()) return;
  p->elements.push_back({PathElement::kClose, {}});
  // Matches Cairo, where closing also puts the current point back at the start of the subpath.
  p->current = p->subpathStart;
}
bool CGPathIsEmpty(CGPathRef p) { return !p || p->elements.empty(); }
CGPoint CGPathGetCurrentPoint(CGPathRef p) { return p ? p->current : CGPoint{}; }
CGRect CGPathGetBoundingBox(CGPathRef p) {
  if (CGPathIsEmpty(p)) return CGRect{};
  double x1 = INFINITY, y1 = INFINITY, x2 = -INFINITY, y2 = -INFINITY;
  for (const PathElement& e : p->elements) {
    // Curves count their control points too, so the box can be larger than the curve itself. A
    // close has no point.
    int n = e.type == PathElement::kCurve ? 3 : e.type == PathElement::kClose ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      x1 = std::min(x1, e.pts[i].x);
      y1 = std::min(y1, e.pts[i].y);
      x2 = std::max(x2, e.pts[i].x);
      y2 = std::max(y2, e.pts[i].y);
    }
  }
  return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}
// Counts the moves, so a rectangle is one subpath, and lines added after a close without a new
// move do not start another.
int CGPathSubpathCount(CGPathRef p) {
  if (!p) return 0;
  return static_cast<int>(std::count_if(p->elements.begin(), p->elements.end(),
                                        [](const PathElement& e) { return e.type == PathElement::kMove; }));
}

// Begins with one reference, which the creator gives up through CGColorSpaceRelease.
CGColorSpaceRef CGColorSpaceCreateDeviceRGB() { return new CGColorSpace(); }
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) {
  if (space) ++space->refs;
  return space;
}
void CGColorSpaceRelease(CGColorSpaceRef space) {
  if (space && --space->refs == 0) delete space;
}

CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat*, const CGFunctionCallbacks* callbacks) {
  // A refusal takes nothing over: releaseInfo is not called, and info stays with the caller.
  if (domainDimension != 1 || rangeDimension < 1 || rangeDimension > 4 || !callbacks || !callbacks->evaluate)
    return nullptr;
  auto* f = new CGFunction();
  f->info = info;
  if (domain) {
    f->domain[0] = domain[0];
    f->domain[1] = domain[1];
  }
  f->outputs = rangeDimension;
  f->callbacks = *callbacks;
  return f;
}
void CGFunctionRelease(CGFunctionRef f) {
  if (!f) return;
  // Lets the owner of info free it before the function goes. There is no reference count, so one
  // release ends the function.
  if (f->callbacks.releaseInfo) f->callbacks.releaseInfo(f->info);
  delete f;
}

CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd) {
  if (!function) return nullptr;
  auto* s = new CGShading();
  s->space = CGColorSpaceRetain(space);
  s->start = start;
  s->end = end;
  s->function = function;
  s->extendStart = extendStart;
  s->extendEnd = extendEnd;
  return s;
}
void CGShadingRelease(CGShadingRef s) {
  if (!s) return;
  CGColorSpaceRelease(s->space);
  delete s;
}

void CGContextDrawShading(CGContextRef c, CGShadingRef s) {
  if (!c || !s || !s->function) return;
  // Start and end at the same point draw nothing at all, whatever the extend flags say.
  if (s->start == s->end) return;  // no axis: nothing to spread the colours along
  constexpr int kSamples = 64;     // stops sampled from the function
  cairo_pattern_t* pat = cairo_pattern_create_linear(s->start.x, s->start.y, s->end.x, s->end.y);
  // Gives 65 stops, both ends included. Stop 32 has t = 0.5, which for a domain of 0 to 10 asks
  // the function for its value at 5; Cairo blends between stops.
  for (int i = 0; i <= kSamples; ++i) {
    double t = double(i) / kSamples;
    CGFloat in = s->function->domain[0] + t * (s->function->domain[1] - s->function->domain[0]);
    // With fewer than 4 outputs the alpha is taken as 1.
    CGFloat out[4] = {0, 0, 0, 1};
    s->function->callbacks.evaluate(s->function->info, &in, out);
    cairo_pattern_add_color_stop_rgba(pat, t, out[0], out[1], out[2], s->function->outputs >= 4 ? out[3] : 1.0);
  }
  cairo_pattern_set_extend(pat, s->extendStart || s->extendEnd ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  cairo_save(c->cr);
  cairo_new_path(c->cr);
  cairo_set_source(c->cr, pat);
  Touch(c, Covers::kPaint);
  // Paints the whole current clip, so callers shape the gradient by clipping first.
  cairo_paint(c->cr);
  cairo_restore(c->cr);
  cairo_pattern_destroy(pat);
}

}  // namespace tb

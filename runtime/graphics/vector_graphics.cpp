// The drawing surface: context switching, pens on the context, and the
// shape calls as temporary paths.
#include "runtime/graphics/vector_graphics.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/graphics/colours.h"
#include "runtime/text.h"

namespace MacGdiplus {

using namespace tb;

// Draws shapes, curves and text on a Quartz context that is either opened from a port or handed
// in. For a port, drawing belongs between EnterQZContext and LeaveQZContext, which open and close
// context_; the drawing calls do nothing while it is null. Lines, polygons, rectangles and curves
// build a local GraphicsPath and pass it to DrawPath or FillPath, which choose by brush type
// between a flat colour and a gradient painted through a clip. Arcs, cubic splines and text go
// straight to the context.
Graphics::Graphics(GrafPtr port) : port_(port), bounds_(port ? GetPortBounds(port) : tb::Rect{}) {}
Graphics::Graphics(CGContext* context) : context_(context) {}

// A worker thread holds GlobalDCMutex from here until LeaveQZContext; the main thread enters
// without it. A surface with no port returns at once and keeps the context it was given.
void Graphics::EnterQZContext() {
  if (!port_) return;
  if (!NTIsMainThread() && GlobalDCMutex && !lockHeld_) {
    WaitForSingleObject(GlobalDCMutex, kNTWaitForever);
    lockHeld_ = true;
  }
  // The lock has to be given back here, because LeaveQZContext returns before its own release when
  // there is no context.
  if (!QDBeginCGContext(port_, &context_)) {
    if (lockHeld_) ReleaseMutex(GlobalDCMutex);
    lockHeld_ = false;
    return;
  }
  CGContextSaveGState(context_);
  // The scale applies to a point before the translation, so y is negated and then shifted by the
  // port's height: in a port 200 high, y = 30 becomes -30 and then 170, measured from the bottom.
  CGContextTranslateCTM(context_, bounds_.left, bounds_.bottom - bounds_.top);
  CGContextScaleCTM(context_, 1, -1);
  SetSmoothingMode(SmoothingModeNone);
}

void Graphics::LeaveQZContext() {
  if (!context_) return;
  SetSmoothingMode(SmoothingModeAntiAlias);
  CGContextRestoreGState(context_);
  // Only a context opened from the port is ended here. The mutex goes last, so a thread waiting
  // for it cannot enter while the port is still open for vector drawing.
  if (port_) QDEndCGContext(port_, &context_);
  if (lockHeld_) ReleaseMutex(GlobalDCMutex);
  lockHeld_ = false;
}

void Graphics::SetSmoothingMode(int mode) {
  if (!context_) return;
  CGContextSetShouldAntialias(context_, mode == SmoothingModeAntiAlias);
  CGContextSetAllowsAntialiasing(context_, mode == SmoothingModeAntiAlias);
}

void Graphics::SetTextRenderingHint(int hint) {
  if (context_ && hint == TextRenderingHintAntiAlias) CGContextSetShouldSmoothFonts(context_, true);
}

void Graphics::SetPen(const Pen* pen) {
  if (!context_ || !pen) return;
  Gdiplus::Color c = pen->GetColor();
  CGContextSetRGBStrokeColor(context_, c.r, c.g, c.b, c.a);
  CGContextSetLineWidth(context_, pen->GetLineWidth());
  CGContextSetLineCap(context_, static_cast<CGLineCap>(pen->GetLineCap()));
  CGContextSetLineJoin(context_, static_cast<CGLineJoin>(pen->GetLineJoin()));
  if (pen->IsDashedPen()) {
    std::vector<CGFloat> lengths;
    for (int i = 0; i < pen->GetDashCount() && pen->GetDashLengths(); ++i) lengths.push_back(pen->GetDashLengths()[i]);
    CGContextSetLineDash(context_, pen->GetDashStart(), lengths.data(), lengths.size());
  }
}

void Graphics::AddSubPath(GraphicsPath* path) {
  if (context_ && path && path->GetSubPath()) CGContextAddPath(context_, path->GetSubPath());
}

void Graphics::GetPathBoundingBox(GraphicsPath* path) {
  if (!path) return;
  CGRect box = CGPathGetBoundingBox(path->GetSubPath());
  boxOrigin_ = Gdiplus::PointF(float(box.origin.x), float(box.origin.y));
  boxFar_ = Gdiplus::PointF(float(box.origin.x + box.size.width), float(box.origin.y + box.size.height));
}

// A solid brush overrides the pen's own colour, a gradient is painted through the outline of the
// stroke, and with no brush or another type the colour from SetPen stands. SetPen has to run
// first, because that outline is formed from the width, cap, join and dashes then in force.
void Graphics::DrawPath(const Pen* pen, GraphicsPath* path) {
  if (!context_) return;
  SetPen(pen);
  AddSubPath(path);
  CGContextClosePath(context_);
  Brush* brush = pen ? pen->GetBrush() : nullptr;
  if (!brush) {
    CGContextStrokePath(context_);
    return;
  }
  if (brush->GetBrushType() == BrushTypeSolidColor) {
    Gdiplus::Color c = brush->GetColor();
    CGContextSetRGBStrokeColor(context_, c.r, c.g, c.b, c.a);
    CGContextStrokePath(context_);
    return;
  }
  if (brush->GetBrushType() == BrushTypeLinearGradient) {
    // DrawShading is not const, so it runs on a copy instead of the pen's own brush. The type test
    // above makes the cast valid.
    LinearGradientBrush copy(*static_cast<LinearGradientBrush*>(brush));
    GetPathBoundingBox(path);
    CGContextSaveGState(context_);
    // The stroke's outline becomes the path and then the clip, so a shading laid over the whole
    // box shows only where the line would be. Clipping can only narrow the area, so it takes the
    // restore below to lift it.
    CGContextReplacePathWithStrokedPath(context_);
    CGContextClip(context_);
    copy.DrawShading(context_, boxOrigin_.X, boxOrigin_.Y, boxFar_.X, boxFar_.Y);
    CGContextRestoreGState(context_);
    return;
  }
  CGContextStrokePath(context_);
}

void Graphics::FillPath(Brush* brush, GraphicsPath* path) {
  if (!context_ || !brush) return;
  if (brush->GetBrushType() == BrushTypeLinearGradient) {
    LinearGradientBrush copy(*static_cast<LinearGradientBrush*>(brush));
    GetPathBoundingBox(path);
    CGContextSaveGState(context_);
    AddSubPath(path);
    CGContextClosePath(context_);
    CGContextClip(context_);
    copy.DrawShading(context_, boxOrigin_.X, boxOrigin_.Y, boxFar_.X, boxFar_.Y);
    CGContextRestoreGState(context_);
    return;
  }
  if (brush->GetBrushType() != BrushTypeSolidColor) return;
  AddSubPath(path);
  CGContextClosePath(context_);
  brush->Draw(context_);
  if (path && path->GetFillMode() == 1)
    CGContextEOFillPath(context_);
  else
    CGContextFillPath(context_);
}

void Graphics::DrawLine(const Pen* pen, const Gdiplus::PointF& p1, const Gdiplus::PointF& p2) {
  if (!context_) return;
  GraphicsPath path(FillModeAlternate);
  path.StartFigure();
  path.AddLine(p1, p2);
  path.CloseFigure();
  DrawPath(pen, &path);
}
void Graphics::DrawLine(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2) {
  DrawLine(pen, Gdiplus::PointF(float(p1.X), float(p1.Y)), Gdiplus::PointF(float(p2.X), float(p2.Y)));
}
void Graphics::DrawLine(const Pen* pen, int x1, int y1, int x2, int y2) {
  DrawLine(pen, Gdiplus::PointF(float(x1), float(y1)), Gdiplus::PointF(float(x2), float(y2)));
}
void Graphics::DrawLine(const Pen* pen, float x1, float y1, float x2, float y2) {
  DrawLine(pen, Gdiplus::PointF(x1, y1), Gdiplus::PointF(x2, y2));
}

// Fewer than two points draw nothing. Closed, the points A, B, C give one subpath A-B-C-A; open,
// they give A-B and B-C, followed by a bare move to C.
template <typename P>
void Graphics::Polyline(const Pen* pen, const P* points, int count, bool closed) {
  if (!context_ || !points || count < 2) return;
  GraphicsPath path(FillModeAlternate);
  path.StartFigure();
  path.MoveToPoint(float(points[0].X), float(points[0].Y));
  for (int i = 1; i < count; ++i) {
    path.AddLine(float(points[i].X), float(points[i].Y));
    // The last move leaves a lone point as the current subpath, so the closing here and in
    // DrawPath adds no line from the last point back to the first.
    if (!closed) path.MoveToPoint(float(points[i].X), float(points[i].Y));  // each segment its own subpath
  }
  if (closed) path.AddLine(float(points[0].X), float(points[0].Y));
  path.CloseFigure();
  DrawPath(pen, &path);
}

void Graphics::DrawLines(const Pen* pen, const Gdiplus::Point* points, int count) {
  Polyline(pen, points, count, false);
}
void Graphics::DrawLines(const Pen* pen, const Gdiplus::PointF* points, int count) {
  Polyline(pen, points, count, false);
}
void Graphics::DrawPolygon(const Pen* pen, const Gdiplus::Point* points, int count) {
  Polyline(pen, points, count, true);
}
void Graphics::DrawPolygon(const Pen* pen, const Gdiplus::PointF* points, int count) {
  Polyline(pen, points, count, true);
}

void Graphics::DrawRectangle(const Pen* pen, float x, float y, float w, float h) {
  if (!context_) return;
  GraphicsPath path(FillModeAlternate);
  path.StartFigure();
  path.AddRect(x, y, w, h);
  path.CloseFigure();
  DrawPath(pen, &path);
}
void Graphics::DrawRectangle(const Pen* pen, int x, int y, int w, int h) {
  DrawRectangle(pen, float(x), float(y), float(w), float(h));
}

void Graphics::DrawCurve(const Pen* pen, const Gdiplus::PointF* points, int count, float tension) {
  if (!context_ || !points || count <= 0) return;
  SetPen(pen);
  GraphicsPath path(FillModeAlternate);
  path.StartFigure();
  DrawPointsAsCSplines(points, count, &path, tension);
  path.CloseFigure();
  DrawPath(pen, &path);
}

template <typename P>
void Graphics::PolygonFill(Brush* brush, const P* points, int count, int fillMode) {
  if (!context_ || !points || count < 2) return;
  GraphicsPath path(fillMode);
  path.StartFigure();
  path.MoveToPoint(float(points[0].X), float(points[0].Y));
  for (int i = 1; i < count; ++i) path.AddLine(float(points[i].X), float(points[i].Y));
  path.AddLine(float(points[0].X), float(points[0].Y));
  path.CloseFigure();
  FillPath(brush, &path);
}

void Graphics::FillPolygon(Brush* brush, const Gdiplus::Point* points, int count, int fillMode) {
  PolygonFill(brush, points, count, fillMode);
}
void Graphics::FillPolygon(Brush* brush, const Gdiplus::PointF* points, int count, int fillMode) {
  PolygonFill(brush, points, count, fillMode);
}

void Graphics::FillRectangle(Brush* brush, float x, float y, float w, float h) {
  if (!context_) return;
  GraphicsPath path(FillModeAlternate);
  path.StartFigure();
  path.AddRect(x, y, w, h);
  path.CloseFigure();
  FillPath(brush, &path);
}
void Graphics::FillRectangle(Brush* brush, int x, int y, int w, int h) {
  FillRectangle(brush, float(x), float(y), float(w), float(h));
}

void Graphics::DrawArc(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2, float radius) {
  if (!context_) return;
  SetPen(pen);
  if (pen && pen->GetBrush()) pen->GetBrush()->Draw(context_);
  // The arc is fitted into the corner at p1, between the line from the context's current point and
  // the line on to p2, so a current point must already be set before DrawArc is called.
  CGContextAddArcToPoint(context_, p1.X, p1.Y, p2.X, p2.Y, radius);
  CGContextDrawPath(context_, pen && pen->GetDrawMode() == DrawModeFillStroke ? kCGPathFillStroke : kCGPathStroke);
}

// Row k stands for lower[k] * x[k-1] + diagonal[k] * x[k] + upper[k] * x[k+1] = rhs[k]; x ends up
// in rhs, while lower and diagonal are overwritten. size must be at least 1. For two rows with
// diagonals 2, couplings 1 and right sides 3, elimination gives diagonal[2] = 1.5 and rhs[2] =
// 1.5, so x[2] = 1 and then x[1] = (3 - 1) / 2 = 1.
void solveTridiag(double* lower, double* diagonal, double* upper, double* rhs, int size) {
  for (int k = 2; k <= size; ++k) {
    if (diagonal[k - 1] == 0) continue;  // a degenerate row: leave it out of the elimination
    lower[k] /= diagonal[k - 1];
    diagonal[k] -= lower[k] * upper[k - 1];
    rhs[k] -= lower[k] * rhs[k - 1];
  }
  rhs[size] = diagonal[size] != 0 ? rhs[size] / diagonal[size] : 0;
  for (int k = size - 1; k >= 1; --k) rhs[k] = diagonal[k] != 0 ? (rhs[k] - upper[k] * rhs[k + 1]) / diagonal[k] : 0;
}

void Graphics::DrawCubicSpline(const Pen* pen, const Gdiplus::PointF* points, int n, int steps) {
  if (!context_) return;
  CGContextBeginPath(context_);
  SetPen(pen);
  if (pen && pen->GetBrush()) pen->GetBrush()->Draw(context_);
  if (!points || n < 2 || steps < 1) return;
  // M holds the second derivative at each point. Its first and last entries stay 0, the natural
  // end condition, so only the n - 2 inner points are solved for and two points give a straight
  // line.
  std::vector<double> x(n), y(n), h(n, 0), M(n, 0);
  for (int i = 0; i < n; ++i) {
    x[i] = points[i].X;
    y[i] = points[i].Y;
  }
  for (int i = 1; i < n; ++i) h[i] = x[i] - x[i - 1];
  auto slope = [&](int i) { return h[i] != 0 ? (y[i] - y[i - 1]) / h[i] : 0.0; };  // i: interval i-1..i
  if (n > 2) {
    int size = n - 2;
    std::vector<double> lower(size + 1), diagonal(size + 1), upper(size + 1), rhs(size + 1);
    for (int j = 1; j <= size; ++j) {
      // Each row makes the slopes of the two intervals agree where they meet at point j. For
      // (0,0), (1,1), (2,0) the single row is 2/3 * M = -1 - 1, giving M = -3.
      lower[j] = h[j] / 6;
      diagonal[j] = (h[j] + h[j + 1]) / 3;
      upper[j] = h[j + 1] / 6;
      rhs[j] = slope(j + 1) - slope(j);
    }
    solveTridiag(lower.data(), diagonal.data(), upper.data(), rhs.data(), size);
    for (int j = 1; j <= size; ++j) M[j] = rhs[j];
  }
  double px = x[0], py = y[0];
  for (int j = 1; j < n; ++j) {
    for (int s = 1; s <= steps; ++s) {
      double nx, ny;
      if (h[j] == 0) {
        // No width: the interval is a straight piece to its end point.
        nx = x[j];
        ny = y[j - 1] + (y[j] - y[j - 1]) * s / steps;
      } else {
        // t and u are the distances to the interval's left and right ends, so at s = steps u is 0
        // and the curve meets y[j]. For the points (0,0), (1,1), (2,0) in two steps, s = 1 gives t
        // = u = 0.5 and y = (0.375 + 1) * 0.5 = 0.6875.
        double t = s * h[j] / steps, u = h[j] - t;
        nx = x[j - 1] + t;
        ny = ((-M[j - 1] / 6 * (h[j] + u) * t + y[j - 1]) * u + (-M[j] / 6 * (h[j] + t) * u + y[j]) * t) / h[j];
      }
      CGContextMoveToPoint(context_, px, py);
      CGContextAddLineToPoint(context_, nx, ny);
      px = nx;
      py = ny;
    }
  }
  CGContextDrawPath(context_, pen && pen->GetDrawMode() == DrawModeFillStroke ? kCGPathFillStroke : kCGPathStroke);
}

void Graphics::DrawString(const char16_t* text, int length, const Gdiplus::Font* font, const Gdiplus::PointF& origin,
                          Brush* brush) {
  if (!context_ || !text) return;
  if (font) font->Draw(context_);
  if (brush) {
    CGContextSetTextDrawingMode(context_, kCGTextFill);
    brush->Draw(context_);
  }
  // The negative y scale turns the glyphs upright again under the flipped axis set by
  // EnterQZContext.
  CGContextSetTextMatrix(context_, CGAffineTransform{1, 0, 0, -1, 0, 0});
  std::string bytes;
  Text_Encode(kTextEncodingMacRoman, text, Uni_strlen(text), bytes);
  // The cut counts Mac Roman bytes, so length 3 of "hello" leaves "hel"; a negative length or one
  // beyond the end keeps everything.
  if (length >= 0 && static_cast<size_t>(length) < bytes.size()) bytes.resize(length);
  // The 8-bit form is what is drawn; the text layer takes it as UTF-8.
  std::u16string back;
  Text_Decode(kTextEncodingMacRoman, bytes.data(), bytes.size(), back);
  std::string utf8 = Uni_ToUTF8(back);
  CGContextShowTextAtPoint(context_, origin.X, origin.Y, utf8.data(), utf8.size());
}

}  // namespace MacGdiplus

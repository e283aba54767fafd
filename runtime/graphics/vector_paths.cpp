// Paths and cardinal splines.
#include "runtime/graphics/vector_paths.h"

#include <algorithm>
#include <vector>

namespace MacGdiplus {

using namespace tb;

// Builds Quartz paths from lines, rectangles and Bezier curves, and turns a row of points into a
// smooth curve made of short lines. A GraphicsPath ignores additions until StartFigure has made
// its path, and a further StartFigure discards what was there. For curves, DrawPointsAsCSplines
// chains one CCardinalSCurve per point through AddJoint, which also corrects the segment before
// it, and then writes the samples to the path.
void GraphicsPath::StartFigure() {
  Release();
  path_ = CGPathCreateMutable();
}

void GraphicsPath::CloseFigure() {
  if (path_) CGPathCloseSubpath(path_);
}

void GraphicsPath::MoveToPoint(float x, float y) {
  if (path_) CGPathMoveToPoint(path_, nullptr, x, y);
}

void GraphicsPath::AddLine(float x, float y) {
  if (path_) CGPathAddLineToPoint(path_, nullptr, x, y);
}

void GraphicsPath::AddLine(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2) {
  if (!path_) return;
  CGPoint now = CGPathGetCurrentPoint(path_);
  // Moves only when p1 is not already the current point, so lines laid end to end stay one
  // subpath. The empty test is needed as well, because an empty path reports (0, 0) and a first
  // line from there would otherwise lack its starting move.
  if (CGPathIsEmpty(path_) || now.x != p1.X || now.y != p1.Y) CGPathMoveToPoint(path_, nullptr, p1.X, p1.Y);
  CGPathAddLineToPoint(path_, nullptr, p2.X, p2.Y);
}

void GraphicsPath::AddLine(const Gdiplus::Point& p1, const Gdiplus::Point& p2) {
  AddLine(Gdiplus::PointF(float(p1.X), float(p1.Y)), Gdiplus::PointF(float(p2.X), float(p2.Y)));
}

void GraphicsPath::AddLine(float x1, float y1, float x2, float y2) {
  MoveToPoint(x1, y1);
  AddLine(x2, y2);
}
void GraphicsPath::AddLine(int x1, int y1, int x2, int y2) { AddLine(float(x1), float(y1), float(x2), float(y2)); }

void GraphicsPath::AddRect(float x, float y, float w, float h) {
  if (path_) CGPathAddRect(path_, nullptr, CGRectMake(x, y, w, h));
}

void GraphicsPath::AddBeziers(const Gdiplus::PointF* points, int count) {
  if (!path_ || !points || count < 4) return;
  if (CGPathIsEmpty(path_)) CGPathMoveToPoint(path_, nullptr, points[0].X, points[0].Y);
  CGPathAddCurveToPoint(path_, nullptr, points[1].X, points[1].Y, points[2].X, points[2].Y, points[3].X, points[3].Y);
  // Each further curve takes three points and starts where the last one ended; leftovers are
  // dropped. Nine points give two curves, from points 0-3 and 4-6, and the last two are unused.
  for (int k = 4; count - k > 2; k += 3)
    CGPathAddCurveToPoint(path_, nullptr, points[k].X, points[k].Y, points[k + 1].X, points[k + 1].Y, points[k + 2].X,
                          points[k + 2].Y);
}

void GraphicsPath::AddBeziers(const Gdiplus::Point* points, int count) {
  if (!points || count < 4) return;
  std::vector<Gdiplus::PointF> f;
  for (int i = 0; i < count; ++i) f.emplace_back(float(points[i].X), float(points[i].Y));
  AddBeziers(f.data(), count);
}

void GraphicsPath::Release() {
  if (path_) CGPathRelease(path_);
  path_ = nullptr;
}

CCardinalSCurve::CCardinalSCurve(float tension) : tension_(tension) {}

CCardinalSCurve& CCardinalSCurve::operator=(const CCardinalSCurve& other) {
  if (this == &other) return *this;
  first_ = other.first_;
  startControl_ = other.startControl_;
  start_ = other.start_;
  end_ = other.end_;
  endControl_ = other.endControl_;
  sampleCount_ = other.sampleCount_;
  tension_ = other.tension_;
  for (int i = 0; i < sampleCount_; ++i) samples_[i] = other.samples_[i];
  return *this;
}

void CCardinalSCurve::SetSampleCount(int n) {
  sampleCount_ = n;
  InitSamplePoints();
}

void CCardinalSCurve::InitSamplePoints() {
  sampleCount_ = std::clamp(sampleCount_, 0, kMaxSamples);
  // One more entry than the count is cleared, since n pieces have n + 1 end points.
  for (int i = 0; i <= sampleCount_; ++i) samples_[i] = Gdiplus::PointF();
}

// Runs from y1 at mu = 0 to y2 at mu = 1; y0 and y3 only shape the tangents m0 and m1. For 0, 10,
// 20, 20 with mu 0.5 and no tension or bias, m0 = 10 and m1 = 5, giving 5 + 1.25 - 0.625 + 10 =
// 15.625.
float CCardinalSCurve::HermiteInterpolate(float y0, float y1, float y2, float y3, float mu, float tension, float bias) {
  float mu2 = mu * mu, mu3 = mu2 * mu;
  float m0 = (y1 - y0) * (1 + bias) * (1 - tension) / 2 + (y2 - y1) * (1 - bias) * (1 - tension) / 2;
  float m1 = (y2 - y1) * (1 + bias) * (1 - tension) / 2 + (y3 - y2) * (1 - bias) * (1 - tension) / 2;
  float a0 = 2 * mu3 - 3 * mu2 + 1;
  float a1 = mu3 - 2 * mu2 + mu;
  float a2 = mu3 - mu2;
  float a3 = -2 * mu3 + 3 * mu2;
  return a0 * y1 + a1 * m0 + a2 * m1 + a3 * y2;
}

Gdiplus::PointF CCardinalSCurve::Cardinal(float mu, const Gdiplus::PointF& p0, const Gdiplus::PointF& p1,
                                          const Gdiplus::PointF& p2, const Gdiplus::PointF& p3) const {
  float t = (1 - tension_) / 2;
  return Gdiplus::PointF(HermiteInterpolate(p0.X, p1.X, p2.X, p3.X, mu, t, 0),
                         HermiteInterpolate(p0.Y, p1.Y, p2.Y, p3.Y, mu, t, 0));
}

void CCardinalSCurve::GenerateSamplePoint() {
  int n = std::clamp(sampleCount_, 0, kMaxSamples);
  if (n == 0) {
    samples_[0] = end_;
    return;
  }
  float step = 1.0f / n, mu = 0;
  for (int i = 0; i < n; ++i) {
    samples_[i] = Cardinal(mu, startControl_, start_, end_, endControl_);
    mu += step;
  }
  // Set directly, because the repeated additions to mu gather rounding error and the next segment
  // starts at exactly this point.
  samples_[n] = end_;
}

void CCardinalSCurve::AddJoint(CCardinalSCurve* previous, const Gdiplus::PointF& p) {
  if (!previous) {
    startControl_ = start_ = end_ = endControl_ = p;
    first_ = 1;
    return;
  }
  if (previous->First()) {
    startControl_ = previous->startControl_;
    start_ = previous->start_;
  } else {
    // The end tangent of the previous segment depends on the point after it, so that segment is
    // sampled again now that p is known. For A, B, C the second segment goes from controls A, A,
    // B, B to A, A, B, C, and the third becomes A, B, C, C.
    previous->endControl_ = p;
    previous->GenerateSamplePoint();
    startControl_ = previous->start_;
    start_ = previous->end_;
  }
  end_ = p;
  endControl_ = p;
  GenerateSamplePoint();
}

void DrawPointsAsCSplines(const Gdiplus::PointF* points, int count, GraphicsPath* path, float tension) {
  if (!points || count <= 0 || !path) return;
  std::vector<CCardinalSCurve> segments;
  segments.reserve(count);
  for (int i = 0; i < count; ++i) {
    segments.emplace_back(tension);
    segments.back().AddJoint(i == 0 ? nullptr : &segments[i - 1], points[i]);
  }
  // Samples are read only after all joints are in, as each new joint can still reshape the segment
  // before it. A single point leaves just the first segment and draws nothing.
  for (const CCardinalSCurve& s : segments) {
    if (s.First()) continue;
    for (int j = 0; j < s.GetSampleCount(); ++j) {
      path->MoveToPoint(s.Sample(j).X, s.Sample(j).Y);
      path->AddLine(s.Sample(j + 1).X, s.Sample(j + 1).Y);
    }
  }
}

}  // namespace MacGdiplus

// Vector paths (GraphicsPath over a mutable path, with its fill rule) and
// cardinal splines: a list of points becomes short line pieces sampled
// from Hermite segments (CCardinalSCurve, DrawPointsAsCSplines). The
// drawing surface (vector_graphics.h) strokes and fills the paths.
#pragma once

#include "runtime/graphics/vector_types.h"

namespace MacGdiplus {

class GraphicsPath {
 public:
  explicit GraphicsPath(int fillMode = FillModeAlternate) { SetFillMode(fillMode); }
  ~GraphicsPath() { Release(); }
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;

  // Fill flag 1 (even-odd) for mode 0, 0 (winding) for any other.
  void SetFillMode(int fillMode) { evenOdd_ = fillMode == FillModeAlternate ? 1 : 0; }
  int GetFillMode() const { return evenOdd_; }
  // A new empty path (the one held before is released).
  void StartFigure();
  void CloseFigure();
  void MoveToPoint(int x, int y) { MoveToPoint(float(x), float(y)); }
  void MoveToPoint(float x, float y);
  void AddLine(int x, int y) { AddLine(float(x), float(y)); }
  void AddLine(float x, float y);
  // Moves to p1 unless the path already ends there, then a line to p2.
  void AddLine(const Gdiplus::Point& p1, const Gdiplus::Point& p2);
  void AddLine(const Gdiplus::PointF& p1, const Gdiplus::PointF& p2);
  void AddLine(int x1, int y1, int x2, int y2);
  void AddLine(float x1, float y1, float x2, float y2);
  void AddRect(int x, int y, int w, int h) { AddRect(float(x), float(y), float(w), float(h)); }
  void AddRect(float x, float y, float w, float h);
  void AddRect(const Gdiplus::Rect& r) { AddRect(r.X, r.Y, r.Width, r.Height); }
  void AddRect(const Gdiplus::RectF& r) { AddRect(r.X, r.Y, r.Width, r.Height); }
  // Points hold 1 + 3m entries: point 0 starts an empty path, then each
  // three points make one cubic segment. Fewer than 4 points add nothing.
  void AddBeziers(const Gdiplus::Point* points, int count);
  void AddBeziers(const Gdiplus::PointF* points, int count);
  tb::CGMutablePathRef GetSubPath() const { return path_; }
  void Release();

 private:
  tb::CGMutablePathRef path_ = nullptr;
  uint8_t evenOdd_ = 1;
};

// One segment of a cardinal spline.
class CCardinalSCurve : public GdiplusBase {
 public:
  static constexpr int kMaxSamples = 79;

  explicit CCardinalSCurve(float tension);
  CCardinalSCurve(const CCardinalSCurve& other) = default;
  CCardinalSCurve& operator=(const CCardinalSCurve& other);

  void SetSampleCount(int n);
  int GetSampleCount() const { return sampleCount_; }
  void SetStartControlPoint(const Gdiplus::PointF& p) { startControl_ = p; }
  void SetStartPoint(const Gdiplus::PointF& p) { start_ = p; }
  void SetEndPoint(const Gdiplus::PointF& p) { end_ = p; }
  void SetEndControlPoint(const Gdiplus::PointF& p) { endControl_ = p; }
  Gdiplus::PointF GetStartControlPoint() const { return startControl_; }
  Gdiplus::PointF GetStartPoint() const { return start_; }
  Gdiplus::PointF GetEndPoint() const { return end_; }
  Gdiplus::PointF GetEndControlPoint() const { return endControl_; }
  const Gdiplus::PointF& Sample(int i) const { return samples_[i]; }
  void IsFirst(bool first) { first_ = first ? 1 : 0; }
  bool First() const { return first_ != 0; }
  void SetTension(float tension) { tension_ = tension; }

  static float HermiteInterpolate(float y0, float y1, float y2, float y3, float mu, float tension, float bias);
  Gdiplus::PointF Cardinal(float mu, const Gdiplus::PointF& p0, const Gdiplus::PointF& p1, const Gdiplus::PointF& p2,
                           const Gdiplus::PointF& p3) const;
  void GenerateSamplePoint();
  // Joins this segment after previous (null for the first) at point p.
  void AddJoint(CCardinalSCurve* previous, const Gdiplus::PointF& p);

 private:
  void InitSamplePoints();

  int32_t first_ = 0;
  float tension_ = 0;
  int32_t sampleCount_ = 5;
  Gdiplus::PointF startControl_, start_, end_, endControl_;
  Gdiplus::PointF samples_[kMaxSamples + 1];
};

// Adds the cardinal spline through the points to the path as line pieces.
void DrawPointsAsCSplines(const Gdiplus::PointF* points, int count, GraphicsPath* path, float tension);

}  // namespace MacGdiplus

// The vector drawing surface, MacGdiplus::Graphics: wraps a port (or a
// context given directly), switches the port between toolbox drawing and
// vector drawing (EnterQZContext / LeaveQZContext, with coordinates running
// as on the port: origin at the top, y downward), and turns every draw and
// fill call into a temporary path stroked with a pen or filled with a
// brush. The wave view's painters and the shaded bars of the drawing
// primitives (primitives.h) use it; it lives for one painting pass.
#pragma once

#include "platform/toolbox/port.h"
#include "runtime/graphics/vector_brushes.h"
#include "runtime/graphics/vector_paths.h"
#include "runtime/graphics/vector_pens.h"

namespace MacGdiplus {

class Graphics : public GdiplusBase {
 public:
  explicit Graphics(tb::GrafPtr port);
  explicit Graphics(CGContext* context);
  ~Graphics() = default;  // the context belongs to the port
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  void SetGraphicsContext(CGContext* context) { context_ = context; }
  CGContext* GetCGContextRef() const { return context_; }
  tb::GrafPtr GetHDC() const { return port_; }
  const tb::Rect& Bounds() const { return bounds_; }

  void EnterQZContext();
  void LeaveQZContext();

  void SetSmoothingMode(int mode);
  void SetTextRenderingHint(int hint);
  void SetPen(const Pen* pen);

  void AddSubPath(GraphicsPath* path);
  void GetPathBoundingBox(GraphicsPath* path);
  Gdiplus::PointF BoxOrigin() const { return boxOrigin_; }
  Gdiplus::PointF BoxFar() const { return boxFar_; }
  void DrawPath(const Pen* pen, GraphicsPath* path);
  void FillPath(Brush* brush, GraphicsPath* path);

  void DrawLine(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2);
  void DrawLine(const Pen* pen, const Gdiplus::PointF& p1, const Gdiplus::PointF& p2);
  void DrawLine(const Pen* pen, int x1, int y1, int x2, int y2);
  void DrawLine(const Pen* pen, float x1, float y1, float x2, float y2);
  void DrawLines(const Pen* pen, const Gdiplus::Point* points, int count);
  void DrawLines(const Pen* pen, const Gdiplus::PointF* points, int count);
  void DrawPolygon(const Pen* pen, const Gdiplus::Point* points, int count);
  void DrawPolygon(const Pen* pen, const Gdiplus::PointF* points, int count);
  void DrawRectangle(const Pen* pen, int x, int y, int w, int h);
  void DrawRectangle(const Pen* pen, float x, float y, float w, float h);
  void DrawRectangle(const Pen* pen, const Gdiplus::Rect& r) { DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
  void DrawRectangle(const Pen* pen, const Gdiplus::RectF& r) { DrawRectangle(pen, r.X, r.Y, r.Width, r.Height); }
  void DrawCurve(const Pen* pen, const Gdiplus::PointF* points, int count, float tension = 0.5f);
  void FillPolygon(Brush* brush, const Gdiplus::Point* points, int count, int fillMode = FillModeAlternate);
  void FillPolygon(Brush* brush, const Gdiplus::PointF* points, int count, int fillMode = FillModeAlternate);
  void FillRectangle(Brush* brush, int x, int y, int w, int h);
  void FillRectangle(Brush* brush, float x, float y, float w, float h);
  void FillRectangle(Brush* brush, const Gdiplus::Rect& r) { FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  void FillRectangle(Brush* brush, const Gdiplus::RectF& r) { FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }

  void DrawArc(const Pen* pen, const Gdiplus::Point& p1, const Gdiplus::Point& p2, float radius);
  // A natural cubic spline in y over x through the points, each interval
  // in `steps` pieces. Intervals without width are drawn straight.
  void DrawCubicSpline(const Pen* pen, const Gdiplus::PointF* points, int count, int steps);
  // length -1 draws the whole string, else that many bytes of its 8-bit
  // form.
  void DrawString(const char16_t* text, int length, const Gdiplus::Font* font, const Gdiplus::PointF& origin,
                  Brush* brush);

 private:
  template <typename P>
  void Polyline(const Pen* pen, const P* points, int count, bool closed);
  template <typename P>
  void PolygonFill(Brush* brush, const P* points, int count, int fillMode);

  tb::GrafPtr port_ = nullptr;
  tb::Rect bounds_;
  CGContext* context_ = nullptr;
  Gdiplus::PointF boxOrigin_, boxFar_;
  bool lockHeld_ = false;  // a worker thread holds GlobalDCMutex while entered
};

// Solves the tridiagonal system in place (entries 1 to size; without
// pivoting); a zero on the diagonal leaves that unknown 0.
void solveTridiag(double* lower, double* diagonal, double* upper, double* rhs, int size);

}  // namespace MacGdiplus

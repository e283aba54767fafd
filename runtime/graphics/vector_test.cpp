// The vector layer: pens, brushes and their blends, paths and splines, and
// the drawing surface on small ports.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/graphics/vector_graphics.h"

namespace MacGdiplus {
namespace {

using Gdiplus::Color;
using Gdiplus::PointF;

// Checks pens, brushes and paths through their getters, and the drawing surface by reading pixels
// back from small ports. A Surface makes a port and enters its context; tests draw on it, leave
// the context with Done and read pixels through Px, where 0 is black and 0xFFFFFF is paper that
// nothing has touched. Tables of cases carry the expected value beside the input. Several checks
// aim at input with no normal answer, such as a null brush, a gradient with no length or spline
// points that share an x.
const Color kRed(255, 255, 0, 0);
const Color kBlue(255, 0, 0, 255);
const Color kBlack(255, 0, 0, 0);

// The mask drops the top byte, so that colours compare on red, green and blue alone.
uint32_t Px(tb::GrafPtr p, int x, int y) { return tb::GetBufferPixel(p, x, y) & 0xFFFFFFu; }
// The limits are loose because a pixel near the end of a gradient is already slightly mixed: 1
// step into 40 still leaves red far above 0xC0 (192).
bool Reddish(uint32_t v) { return (v >> 16) > 0xC0 && (v & 0xFF) < 0x40; }
bool Bluish(uint32_t v) { return (v & 0xFF) > 0xC0 && (v >> 16) < 0x40; }

TEST(VectorPens, WidthsDashesCapsAndBrushes) {
  // SetWidth takes an int, so the constructor cuts the fraction first: 0.7 becomes 0 and then 1,
  // 2.9 becomes 2, and -3 falls back to 1.
  struct {
    float given;
    float width;
  } widths[] = {{0.7f, 1.0f}, {2.9f, 2.0f}, {-3.0f, 1.0f}, {5.0f, 5.0f}};
  for (auto w : widths) {
    Pen pen(kRed, w.given);
    EXPECT_EQ(pen.GetLineWidth(), w.width) << w.given;
  }
  Pen pen(kRed, 1);
  float dashes[] = {3, 1};
  pen.SetLineDash(0, dashes, 0);
  EXPECT_FALSE(pen.IsDashedPen());
  pen.SetLineDash(2, dashes, 2);
  EXPECT_TRUE(pen.IsDashedPen());
  EXPECT_EQ(pen.GetDashCount(), 2);
  dashes[0] = 99;  // the pen keeps its own copy
  EXPECT_EQ(pen.GetDashLengths()[0], 3);
  // Just the middle argument, the end cap, is kept; the start cap 2 leaves no trace.
  pen.SetLineCap(2, 1, 0);
  EXPECT_EQ(pen.GetEndCap(), 1);
  // 7 is neither 1 nor 2, so it becomes flat, and GetLineCap sees it because the cap getters share
  // one field.
  pen.SetEndCap(7);
  EXPECT_EQ(pen.GetLineCap(), 0);
  pen.SetLineJoin(2);
  EXPECT_EQ(pen.GetLineJoin(), 2);
  EXPECT_EQ(pen.GetDrawMode(), DrawModeStroke);

  LinearGradientBrush gradient(PointF(0, 0), PointF(10, 0), kRed, kBlue);
  pen.SetBrush(&gradient);
  ASSERT_NE(pen.GetBrush(), nullptr);
  EXPECT_NE(pen.GetBrush(), &gradient);  // a copy
  EXPECT_EQ(pen.GetBrush()->GetBrushType(), BrushTypeLinearGradient);
  EXPECT_EQ(pen.GetDrawMode(), DrawModeFillStroke);
  SolidBrush solid(kBlue);
  pen.SetBrush(&solid);  // keeps the brush it has
  EXPECT_EQ(pen.GetBrush()->GetBrushType(), BrushTypeLinearGradient);
  Pen other(&solid, 1);
  ASSERT_NE(other.GetBrush(), nullptr);
  EXPECT_EQ(other.GetBrush()->GetBrushType(), BrushTypeSolidColor);
  Brush plain;
  // A plain Brush is neither gradient nor solid, so SetBrush stores nothing and the mode stays at
  // stroke.
  Pen third(&plain, 1);
  EXPECT_EQ(third.GetBrush(), nullptr);
  EXPECT_EQ(third.GetDrawMode(), DrawModeStroke);
}

TEST(VectorBrushes, ShadingModesFromPointsAndRectangles) {
  // The mode follows the signs of the axis: (0, 4) to (4, 0) goes +4 in x and -4 in y, which gives
  // 3, while +4 and +4 gives 2.
  struct {
    const char* name;
    PointF a, b;
    int mode;
  } cases[] = {
      {"vertical", {5, 0}, {5, 40}, 1},
      {"horizontal", {0, 3}, {9, 3}, 0},
      {"same signs", {0, 0}, {4, 4}, 2},
      {"different signs", {0, 4}, {4, 0}, 3},
  };
  for (auto& c : cases) {
    LinearGradientBrush b(c.a, c.b, kRed, kBlue);
    EXPECT_EQ(b.ShadingMode(), c.mode) << c.name;
  }
  LinearGradientBrush byAngle(Gdiplus::RectF(0, 0, 10, 10), kRed, kBlue, 45.0f, true);
  EXPECT_EQ(byAngle.ShadingMode(), 3);
  EXPECT_NEAR(byAngle.GetAngle(), M_PI / 4, 1e-6);
  LinearGradientBrush steep(Gdiplus::RectF(0, 0, 10, 10), kRed, kBlue, 120.0f, false);
  EXPECT_EQ(steep.ShadingMode(), 2);
  LinearGradientBrush forward(Gdiplus::Rect(1, 2, 10, 20), kRed, kBlue, LinearGradientModeForwardDiagonal);
  // This mode runs from the top right to the bottom left: x = 1 + 10 and y = 2 at the start, x = 1
  // and y = 2 + 20 at the end.
  EXPECT_EQ(forward.StartPoint(), PointF(11, 2));
  EXPECT_EQ(forward.EndPoint(), PointF(1, 22));
}

TEST(VectorBrushes, BlendsAreCheckedAndShapeTheColours) {
  LinearGradientBrush b(PointF(0, 0), PointF(10, 0), kRed, kBlue);
  float out[4];
  b.ColourAt(0, out);
  EXPECT_FLOAT_EQ(out[0], 1);
  b.ColourAt(1, out);
  EXPECT_FLOAT_EQ(out[2], 1);
  EXPECT_FLOAT_EQ(out[0], 0);
  b.ColourAt(0.5f, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);

  float tooMany[257] = {};
  EXPECT_FALSE(b.SetBlend(tooMany, tooMany, 257));
  float badFactor[] = {0, 1.5f}, pos[] = {0, 1};
  EXPECT_FALSE(b.SetBlend(badFactor, pos, 2));
  EXPECT_FALSE(b.SetBlend(pos, pos, 0));
  // The three refused calls above leave the two-entry blend as it was.
  EXPECT_EQ(b.GetBlendCount(), 2);

  // Factor 0 gives the first colour and 1 the second, so red turns to blue by 0.25, stays blue to
  // 0.75 and is red again at 1.
  float factors[] = {0, 1, 1, 0}, positions[] = {0, 0.25f, 0.75f, 1};
  ASSERT_TRUE(b.SetBlend(factors, positions, 4));
  struct {
    float t;
    bool red;
  } runs[] = {{0, true}, {0.25f, false}, {0.5f, false}, {0.75f, false}, {1, true}};
  for (auto r : runs) {
    b.ColourAt(r.t, out);
    EXPECT_FLOAT_EQ(out[0], r.red ? 1.0f : 0.0f) << r.t;
    EXPECT_FLOAT_EQ(out[2], r.red ? 0.0f : 1.0f) << r.t;
  }
  // A factor between 0 and 1 scales colour 2, alpha included.
  float half[] = {0, 0.5f};
  ASSERT_TRUE(b.SetBlend(half, pos, 2));
  b.ColourAt(1, out);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[3], 0.5f);
  LinearGradientBrush copy(b);
  EXPECT_EQ(copy.GetBlendCount(), 2);
  EXPECT_NE(copy.GetBlendFactors(), b.GetBlendFactors());
}

TEST(VectorPaths, FillModesLinesAndBeziers) {
  // GetFillMode returns the even-odd flag, so mode 0 reads back as 1 and mode 1 as 0.
  EXPECT_EQ(GraphicsPath(0).GetFillMode(), 1);
  EXPECT_EQ(GraphicsPath(1).GetFillMode(), 0);
  GraphicsPath p;
  p.AddLine(Gdiplus::Point(0, 0), Gdiplus::Point(3, 3));  // no path before StartFigure: nothing
  EXPECT_EQ(p.GetSubPath(), nullptr);
  p.StartFigure();
  p.AddLine(Gdiplus::Point(0, 0), Gdiplus::Point(3, 3));
  EXPECT_EQ(tb::CGPathSubpathCount(p.GetSubPath()), 1);   // begun at (0, 0)
  p.AddLine(Gdiplus::Point(3, 3), Gdiplus::Point(5, 3));  // continues
  EXPECT_EQ(tb::CGPathSubpathCount(p.GetSubPath()), 1);
  p.AddLine(Gdiplus::Point(9, 9), Gdiplus::Point(5, 3));  // starts anew
  EXPECT_EQ(tb::CGPathSubpathCount(p.GetSubPath()), 2);

  GraphicsPath b;
  b.StartFigure();
  PointF three[] = {{0, 0}, {1, 1}, {2, 2}};
  b.AddBeziers(three, 3);  // too few points for a segment: nothing, never a read past the end
  EXPECT_TRUE(tb::CGPathIsEmpty(b.GetSubPath()));
  // Seven points are 1 + 3 * 2, so they make two cubic segments that end at the last point.
  PointF seven[] = {{0, 0}, {1, 5}, {2, 5}, {3, 0}, {4, -5}, {5, -5}, {6, 0}};
  b.AddBeziers(seven, 7);
  EXPECT_EQ(tb::CGPathGetCurrentPoint(b.GetSubPath()), tb::CGPointMake(6, 0));
}

TEST(VectorPaths, CardinalSplines) {
  GraphicsPath one;
  one.StartFigure();
  PointF a[] = {{0, 0}};
  DrawPointsAsCSplines(a, 1, &one, 0.5f);
  EXPECT_TRUE(tb::CGPathIsEmpty(one.GetSubPath()));
  GraphicsPath two;
  two.StartFigure();
  PointF b[] = {{0, 0}, {10, 20}};
  DrawPointsAsCSplines(b, 2, &two, 0.5f);
  // Matches the default sample count of 5; each piece opens a subpath of its own.
  EXPECT_EQ(tb::CGPathSubpathCount(two.GetSubPath()), 5);  // five line pieces
  EXPECT_EQ(tb::CGPathGetCurrentPoint(two.GetSubPath()), tb::CGPointMake(10, 20));
  CCardinalSCurve s(0);
  s.SetSampleCount(500);  // clamped, never past the sample array
  EXPECT_EQ(s.GetSampleCount(), CCardinalSCurve::kMaxSamples);
  // At mu 0 the curve is at y1 and at mu 1 it is at y2; y0 and y3 just shape the slopes.
  EXPECT_FLOAT_EQ(CCardinalSCurve::HermiteInterpolate(0, 1, 2, 3, 0, 0, 0), 1);
  EXPECT_FLOAT_EQ(CCardinalSCurve::HermiteInterpolate(0, 1, 2, 3, 1, 0, 0), 2);
}

// A port with an open drawing context on it. The port is declared before g because members are
// built in that order and g is built from the port. Done leaves the context; the destructor
// disposes the port.
struct Surface {
  tb::GrafPtr port;
  Graphics g;
  Surface(int w, int h) : port(tb::NewPort(w, h)), g(port) { g.EnterQZContext(); }
  ~Surface() { tb::DisposePort(port); }
  void Done() { g.LeaveQZContext(); }
};

TEST(VectorSurface, CoordinatesRunFromTheTopLeftOfThePort) {
  Surface s(200, 100);
  EXPECT_EQ(s.g.Bounds(), tb::MakeRect(0, 0, 200, 100));
  SolidBrush black(kBlack);
  s.g.FillRectangle(&black, 10, 20, 1, 1);
  s.Done();
  EXPECT_EQ(Px(s.port, 10, 20), 0u);
  // Were y counted from the bottom, the square would land in row 100 - 1 - 20 = 79.
  EXPECT_EQ(Px(s.port, 10, 79), 0xFFFFFFu);
}

TEST(VectorSurface, LinesPolygonsAndFillModes) {
  Surface s(30, 30);
  s.g.SetSmoothingMode(2);
  EXPECT_FALSE(tb::CGContextGetShouldAntialias(s.g.GetCGContextRef()));
  Pen pen(kBlack, 1);
  Gdiplus::Point tri[] = {{2, 2}, {20, 2}, {20, 20}};
  s.g.DrawLines(&pen, tri, 3);
  EXPECT_EQ(Px(s.port, 11, 11), 0xFFFFFFu);  // no closing edge from C back to A
  s.g.DrawPolygon(&pen, tri, 3);
  s.Done();
  int onDiagonal = 0;
  // i runs over 13 places, 5 to 17; the diagonal may fall on a pixel or its right neighbour, and
  // 11 hits are enough.
  for (int i = 5; i < 18; ++i) onDiagonal += Px(s.port, i, i) == 0 || Px(s.port, i + 1, i) == 0;
  EXPECT_GT(onDiagonal, 10);

  Surface star(40, 40);
  SolidBrush black(kBlack);
  Gdiplus::PointF pts[5];
  for (int i = 0; i < 5; ++i) {
    // Steps of 144 degrees draw a five-pointed star that crosses itself. Its middle is wound
    // twice, so even-odd leaves it empty and winding fills it.
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    pts[i] = PointF(float(20 + 18 * std::cos(a)), float(20 + 18 * std::sin(a)));
  }
  star.g.FillPolygon(&black, pts, 5, FillModeAlternate);
  star.Done();
  EXPECT_EQ(Px(star.port, 20, 21), 0xFFFFFFu);  // the middle stays empty
  Surface star2(40, 40);
  star2.g.FillPolygon(&black, pts, 5, FillModeWinding);
  star2.Done();
  EXPECT_EQ(Px(star2.port, 20, 21), 0u);
  Surface none(4, 4);
  none.g.FillPolygon(nullptr, pts, 5);
  Brush plain;
  none.g.FillRectangle(&plain, 0, 0, 4, 4);  // only solid and gradient brushes fill
  none.Done();
  EXPECT_EQ(Px(none.port, 1, 1), 0xFFFFFFu);
}

TEST(VectorSurface, GradientsRepeatAlongTheAxisAndSkipEmptyAxes) {
  Surface s(10, 100);
  // The axis is 40 long, so the colours start over at y = 40 and 80.
  LinearGradientBrush b(PointF(5, 0), PointF(5, 40), kRed, kBlue);
  s.g.FillRectangle(&b, 0, 0, 10, 100);
  s.Done();
  EXPECT_TRUE(Reddish(Px(s.port, 5, 1)));
  EXPECT_TRUE(Bluish(Px(s.port, 5, 38)));
  EXPECT_TRUE(Reddish(Px(s.port, 5, 41)));
  EXPECT_TRUE(Reddish(Px(s.port, 5, 81)));

  // A diagonal gradient of a rectangle with no size has no axis: nothing
  // is drawn, and nothing divides by its length.
  Surface z(10, 10);
  LinearGradientBrush flat(Gdiplus::RectF(3, 3, 0, 0), kRed, kBlue, LinearGradientModeBackwardDiagonal);
  z.g.FillRectangle(&flat, 0, 0, 10, 10);
  z.Done();
  EXPECT_EQ(Px(z.port, 0, 0), 0xFFFFFFu);
  // An axis whose x extent truncates to 0 repeats along y only.
  Surface thinSurface(10, 10);
  LinearGradientBrush thin(Gdiplus::RectF(3, 3, 0.5f, 8), kRed, kBlue, LinearGradientModeBackwardDiagonal);
  thinSurface.g.FillRectangle(&thin, 0, 0, 10, 10);
  thinSurface.Done();
  EXPECT_NE(Px(thinSurface.port, 5, 5), 0xFFFFFFu);

  Surface stroke(20, 20);
  // Four wide around y = 10, the line covers rows 8 to 11, so row 2 must stay white.
  Pen pen(kBlack, 4);
  LinearGradientBrush across(PointF(0, 0), PointF(20, 0), kRed, kBlue);
  pen.SetBrush(&across);
  stroke.g.DrawLine(&pen, 0, 10, 20, 10);
  stroke.Done();
  EXPECT_TRUE(Reddish(Px(stroke.port, 1, 10)));
  EXPECT_TRUE(Bluish(Px(stroke.port, 18, 10)));
  EXPECT_EQ(Px(stroke.port, 10, 2), 0xFFFFFFu);  // only the stroke is painted
}

TEST(VectorSurface, CubicSplinesIncludingDegenerateOnes) {
  Surface s(40, 40);
  Pen pen(kBlack, 1);
  PointF straight[] = {{2, 5}, {30, 5}};
  s.g.DrawCubicSpline(&pen, straight, 2, 4);
  PointF same[] = {{10, 10}, {10, 30}, {30, 20}};  // two points share an x
  s.g.DrawCubicSpline(&pen, same, 3, 4);
  s.Done();
  for (int x = 3; x < 30; ++x) EXPECT_TRUE(Px(s.port, x, 5) == 0 || Px(s.port, x, 4) == 0) << x;
  int drawn = 0;
  for (int y = 10; y < 30; ++y) drawn += Px(s.port, 10, y) == 0 || Px(s.port, 9, y) == 0;
  EXPECT_GT(drawn, 10);
  double m[4] = {0, 0, 0, 0};
  // d, the diagonal, is zero in its first three places, so the elimination meets a zero pivot at
  // once.
  double l[4] = {0, 0, 1, 1}, d[4] = {0, 0, 0, 2}, u[4] = {0, 1, 1, 0}, r[4] = {0, 1, 2, 3};
  solveTridiag(l, d, u, r, 3);  // a zero pivot leaves its unknown 0, never infinite
  for (double v : r) EXPECT_TRUE(std::isfinite(v));
  (void)m;
}

TEST(VectorSurface, ArcsTangentToTwoLines) {
  Surface s(30, 30);
  Pen pen(kBlack, 1);
  tb::CGContextMoveToPoint(s.g.GetCGContextRef(), 0, 5.5);
  s.g.DrawArc(&pen, Gdiplus::Point(20, 5), Gdiplus::Point(20, 30), 5);
  s.Done();
  // The corner is a right angle, so the arc begins one radius before it, near x = 15: pixel 8 is
  // on the line, pixel 19 is beyond it.
  EXPECT_EQ(Px(s.port, 8, 5), 0u);          // the straight part up to the tangent point
  EXPECT_EQ(Px(s.port, 19, 5), 0xFFFFFFu);  // the corner itself is cut by the arc
  Surface none(10, 10);
  none.g.DrawArc(&pen, Gdiplus::Point(5, 5), Gdiplus::Point(9, 9), 2);  // no current point: nothing
  none.Done();
  EXPECT_EQ(Px(none.port, 5, 5), 0xFFFFFFu);
}

TEST(VectorSurface, StringsWholeOrByLength) {
  auto width = [](int length) {
    Surface s(120, 30);
    Gdiplus::Font font("Helvetica", 14);
    SolidBrush black(kBlack);
    s.g.DrawString(u"Hello", length, &font, PointF(2, 20), &black);
    s.Done();
    int right = -1;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x)
        if (Px(s.port, x, y) != 0xFFFFFFu) right = std::max(right, x);
    int top = 99;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x)
        if (Px(s.port, x, y) != 0xFFFFFFu) top = std::min(top, y);
    EXPECT_LT(top, 20);  // upright glyphs stand above the baseline
    return right;
  };
  // Length -1 means the whole string, 3 just its first three characters.
  int whole = width(-1), three = width(3);
  EXPECT_GT(three, 5);
  EXPECT_GT(whole, three + 5);
}

}  // namespace
}  // namespace MacGdiplus

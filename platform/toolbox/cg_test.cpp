// The vector layer on small ports: orientation, fills and fill rules,
// strokes and dashes, clipping to a stroke, and axial shadings.
#include "platform/toolbox/cg.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

uint32_t Px(GrafPtr p, int x, int y) { return GetBufferPixel(p, x, y) & 0xFFFFFFu; }

struct Canvas {
  GrafPtr port;
  CGContextRef c = nullptr;
  Canvas(int w, int h) : port(NewPort(w, h)) {
    EXPECT_TRUE(QDBeginCGContext(port, &c));
    CGContextSetShouldAntialias(c, false);
  }
  ~Canvas() {
    if (c) QDEndCGContext(port, &c);
    DisposePort(port);
  }
  void End() { QDEndCGContext(port, &c); }
};

TEST(VectorLayer, IndexedPortsHaveNoContext) {
  GrafPtr p = NewPort(4, 4, 8);
  CGContextRef c = reinterpret_cast<CGContextRef>(1);
  EXPECT_FALSE(QDBeginCGContext(p, &c));
  EXPECT_EQ(c, nullptr);
  DisposePort(p);
}

TEST(VectorLayer, UserSpaceStartsAtTheBottomLeftGoingUp) {
  Canvas k(4, 4);
  CGContextSetRGBFillColor(k.c, 1, 0, 0, 1);
  CGContextAddRect(k.c, CGRectMake(0, 0, 1, 1));
  CGContextFillPath(k.c);
  k.End();
  EXPECT_EQ(Px(k.port, 0, 3), 0xFF0000u);
  EXPECT_EQ(Px(k.port, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(GetBufferPixel(k.port, 0, 3) >> 24, 0xFFu);  // pixels stay opaque
}

TEST(VectorLayer, FillRulesAndStateStack) {
  Canvas k(20, 20);
  // Two nested squares drawn the same way round: winding fills the hole,
  // even-odd leaves it.
  auto squares = [&] {
    CGContextAddRect(k.c, CGRectMake(0, 0, 20, 20));
    CGContextAddRect(k.c, CGRectMake(5, 5, 10, 10));
  };
  CGContextSetRGBFillColor(k.c, 0, 0, 0, 1);
  squares();
  CGContextEOFillPath(k.c);
  EXPECT_EQ(Px(k.port, 10, 10), 0xFFFFFFu);
  EXPECT_EQ(Px(k.port, 2, 2), 0u);
  CGContextSaveGState(k.c);
  CGContextSetRGBFillColor(k.c, 0, 0, 1, 1);
  CGContextRestoreGState(k.c);
  squares();
  CGContextFillPath(k.c);
  EXPECT_EQ(Px(k.port, 10, 10), 0u);  // black again after the restore
}

TEST(VectorLayer, StrokesAndDashes) {
  Canvas k(20, 3);
  CGContextSetRGBStrokeColor(k.c, 0, 0, 0, 1);
  CGContextSetLineWidth(k.c, 1);
  CGFloat dash[] = {2, 2};
  CGContextSetLineDash(k.c, 0, dash, 2);
  CGContextMoveToPoint(k.c, 0, 1.5);
  CGContextAddLineToPoint(k.c, 20, 1.5);
  CGContextStrokePath(k.c);
  std::string row;
  for (int x = 0; x < 8; ++x) row += Px(k.port, x, 1) == 0 ? '#' : '.';
  EXPECT_EQ(row, "##..##..");
  CGContextSetLineDash(k.c, 0, nullptr, 0);  // solid again
  CGContextMoveToPoint(k.c, 0, 0.5);
  CGContextAddLineToPoint(k.c, 20, 0.5);
  CGContextStrokePath(k.c);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(Px(k.port, x, 2), 0u) << x;
}

void TwoColours(void*, const CGFloat* in, CGFloat* out) {
  out[0] = 1 - in[0];  // red to blue
  out[1] = 0;
  out[2] = in[0];
  out[3] = 1;
}

TEST(VectorLayer, AxialShadingRunsAlongTheAxisWithoutExtension) {
  Canvas k(10, 1);
  CGFunctionCallbacks cb{0, TwoColours, nullptr};
  CGFloat domain[] = {0, 1}, range[] = {0, 1, 0, 1, 0, 1, 0, 1};
  CGFunctionRef f = CGFunctionCreate(nullptr, 1, domain, 4, range, &cb);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGShadingRef s = CGShadingCreateAxial(space, CGPointMake(2, 0), CGPointMake(8, 0), f, false, false);
  CGContextDrawShading(k.c, s);
  EXPECT_EQ(Px(k.port, 0, 0), 0xFFFFFFu);  // before the start: untouched
  EXPECT_EQ(Px(k.port, 9, 0), 0xFFFFFFu);  // past the end: untouched
  uint32_t first = Px(k.port, 2, 0), last = Px(k.port, 7, 0);
  EXPECT_GT(first >> 16, 0xC0u);
  EXPECT_GT(last & 0xFF, 0xC0u);
  // A shading whose axis has no length paints nothing (and divides by nothing).
  CGShadingRef none = CGShadingCreateAxial(space, CGPointMake(5, 0), CGPointMake(5, 0), f, true, true);
  GrafPtr p = k.port;
  for (int x = 0; x < 10; ++x) SetBufferPixel(p, x, 0, 0xFFFFFFFF);
  CGContextDrawShading(k.c, none);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(p, x, 0), 0xFFFFFFu);
  CGShadingRelease(none);
  CGShadingRelease(s);
  CGColorSpaceRelease(space);
  CGFunctionRelease(f);
}

TEST(VectorLayer, ClipToAStrokedOutline) {
  Canvas k(10, 10);
  CGContextSaveGState(k.c);
  CGContextSetLineWidth(k.c, 2);
  CGContextMoveToPoint(k.c, 0, 5);
  CGContextAddLineToPoint(k.c, 10, 5);
  CGContextReplacePathWithStrokedPath(k.c);
  CGContextClip(k.c);
  CGContextSetRGBFillColor(k.c, 0, 0, 0, 1);
  CGContextAddRect(k.c, CGRectMake(0, 0, 10, 10));
  CGContextFillPath(k.c);
  CGContextRestoreGState(k.c);
  k.End();
  // Rows 4 and 5 from the top are the stroke (y 4..6 upward).
  EXPECT_EQ(Px(k.port, 5, 4), 0u);
  EXPECT_EQ(Px(k.port, 5, 5), 0u);
  EXPECT_EQ(Px(k.port, 5, 2), 0xFFFFFFu);
  EXPECT_EQ(Px(k.port, 5, 8), 0xFFFFFFu);
}

TEST(VectorLayer, MutablePathsAndArcs) {
  CGMutablePathRef p = CGPathCreateMutable();
  EXPECT_TRUE(CGPathIsEmpty(p));
  CGPathAddLineToPoint(p, nullptr, 3, 4);  // an empty path begins with a move
  EXPECT_EQ(CGPathSubpathCount(p), 1);
  CGPathAddCurveToPoint(p, nullptr, 0, 10, 10, 10, 10, 0);
  CGRect box = CGPathGetBoundingBox(p);
  EXPECT_EQ(box.origin.x, 0);
  EXPECT_EQ(box.size.height, 10);
  EXPECT_EQ(CGPathGetCurrentPoint(p), CGPointMake(10, 0));
  CGPathRelease(p);

  Canvas k(20, 20);
  CGContextMoveToPoint(k.c, 0, 0);
  CGContextAddArcToPoint(k.c, 10, 0, 10, 10, 5);
  CGPoint now;
  CGRect arcBox = CGContextGetPathBoundingBox(k.c);
  EXPECT_NEAR(arcBox.size.width, 10, 0.01);  // ends at the tangent point (10, 5)
  EXPECT_NEAR(arcBox.size.height, 5, 0.01);
  now = CGContextConvertPointToDeviceSpace(k.c, CGPointMake(0, 0));
  EXPECT_EQ(now.y, 20);
  // Collinear points and a zero radius fall back to a straight line.
  CGContextBeginPath(k.c);
  CGContextMoveToPoint(k.c, 0, 0);
  CGContextAddArcToPoint(k.c, 5, 0, 10, 0, 3);
  CGContextAddArcToPoint(k.c, 10, 0, 10, 0, 3);
  EXPECT_FALSE(CGContextIsPathEmpty(k.c));
}

}  // namespace
}  // namespace tb

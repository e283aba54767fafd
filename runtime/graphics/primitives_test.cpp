// The GFX_ primitives: upward coordinates, rectangles and their 16-bit
// clipping, pens, curves and text.
#include "runtime/graphics/primitives.h"
#include "runtime/runtime_calls_null.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/toolbox/text.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/vector_graphics.h"

namespace {

struct Canvas {
  tb::GrafPtr port;
  Canvas(int w, int h) : port(tb::NewPort(w, h)) {
    tb::SetPort(port);
    tb::SetOrigin(0, -h);  // upward y: (x, y) with y from 0 to h lands inside
  }
  ~Canvas() {
    tb::SetPort(nullptr);
    tb::DisposePort(port);
  }
  // The pixel at upward coordinates (x, y): port (x, -y).
  bool Black(int x, int y) const { return (tb::GetBufferPixel(port, x, port->height + (-y)) & 0xFFFFFF) == 0; }
  int Count() const {
    int n = 0;
    for (int y = 0; y < port->height; ++y)
      for (int x = 0; x < port->width; ++x) n += (tb::GetBufferPixel(port, x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
};

TEST(Primitives, Validate16BitCoords) {
  struct Case {
    int x, y, w, h;
    bool ok;
    int x2, w2;
  } cases[] = {
      {-20000, 0, 30000, -10, true, -16383, 26383},
      {20000, 0, 100, -10, false, 0, 0},
      {16000, 0, 1000, -10, true, 16000, 383},
      {-20000, 0, 100, -10, false, 0, 0},
      {0, 0, 10, 10, true, 0, 10},
  };
  for (auto c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    EXPECT_EQ(validate16BitCoords(x, y, w, h), c.ok) << c.x << "," << c.w;
    if (c.ok) {
      EXPECT_EQ(x, c.x2);
      EXPECT_EQ(w, c.w2);
    }
  }
  int x = 99999, y = -99999;
  EXPECT_TRUE(validate16BitCoords(x, y));
  EXPECT_EQ(x, 99999);
}

TEST(Primitives, RectanglesNormaliseAndPointUp) {
  int x = 10, y = 20, w = -5, h = 30;
  GFX_NormaliseRect(x, y, w, h);
  EXPECT_EQ(GFX_PortRect(x, y, w, h), tb::MakeRect(5, -50, 10, -20));

  Canvas c(20, 20);
  GFX_RectangleFill(2, 3, 4, 5);  // x 2..5, y 3..7 upward
  EXPECT_TRUE(c.Black(2, 4));
  EXPECT_TRUE(c.Black(5, 8));
  EXPECT_FALSE(c.Black(6, 8));
  EXPECT_FALSE(c.Black(2, 3));
  EXPECT_EQ(c.Count(), 20);
  GFX_RectangleFill(30000, 0, 10, 10);  // wholly outside the 16-bit range
  EXPECT_EQ(c.Count(), 20);
}

TEST(Primitives, PensAreGivenBackAndThePenMovesOn) {
  Canvas c(20, 20);
  tb::PenState before;
  tb::GetPenState(&before);
  GFX_Move(1, 10);
  GFX_DrawBy(5, 0, 3);
  tb::PenState after;
  tb::GetPenState(&after);
  EXPECT_EQ(after.pnSize, before.pnSize);       // the width is given back
  EXPECT_EQ(after.pnLoc, (tb::Point{-10, 6}));  // the pen stays at the line's end
  GFX_DrawBy(0, 5, 0);                          // a width of 0 draws with a one-pixel pen
  EXPECT_TRUE(c.Black(6, 13));
  GFX_DrawDottedBy(0, 0, 1);
  tb::GetPenState(&after);
  EXPECT_EQ(after.pnPat, tb::kBlackPattern);
  MacSetPenSize(-4);
  tb::GetPenState(&after);
  EXPECT_EQ(after.pnSize, (tb::Point{1, 1}));
  MacStorePenState();
  MacSetPenSize(6);
  MacRestorePenState();
  tb::GetPenState(&after);
  EXPECT_EQ(after.pnSize, (tb::Point{1, 1}));
}

TEST(Primitives, CirclesFramesAndPaths) {
  Canvas c(30, 30);
  GFX_CircleFill(15, 15, 5);
  EXPECT_TRUE(c.Black(15, 15));
  EXPECT_FALSE(c.Black(15, 22));
  Canvas f(30, 30);
  GFX_Circle(15, 15, 8, 1);
  EXPECT_FALSE(f.Black(15, 15));
  EXPECT_TRUE(f.Black(15, 22) || f.Black(15, 23));
  Canvas r(30, 30);
  GFX_Rectangle(2, 2, 10, 10, 2);
  EXPECT_TRUE(r.Black(2, 11));
  EXPECT_FALSE(r.Black(6, 6));
  Canvas p(30, 30);
  GFX_StartPath();
  GFX_Move(2, 2);
  GFX_Draw(20, 2, 1);
  GFX_Draw(2, 20, 1);
  GFX_Draw(2, 2, 1);
  EXPECT_EQ(p.Count(), 0);  // collected, not drawn, until the path ends
  GFX_EndPath();
  EXPECT_TRUE(p.Black(5, 5));
  EXPECT_EQ(polyHandle, nullptr);
}

TEST(Primitives, BezierCurves) {
  Canvas c(60, 40);
  tb::MoveTo(0, 0);
  PolyBezier(tb::Point{-5, 10}, tb::Point{-30, 12}, tb::Point{-30, 13}, tb::Point{-5, 13});
  EXPECT_EQ(c.Count(), 0);  // x3 - x0 of 3: only the move
  tb::Point pen;
  tb::GetPen(&pen);
  EXPECT_EQ(pen, (tb::Point{-5, 10}));
  GFX_DrawBezier(5, 5, 30, 30, 55, 5, 3);
  EXPECT_GT(c.Count(), 40);
  int top = 0;
  for (int y = 0; y < 40; ++y)
    if (c.Black(30, y)) top = y;
  EXPECT_GT(top, 15);  // the middle is lifted toward ym
  Canvas f(60, 40);
  GFX_DrawFilledBezier(5, 5, 30, 30, 55, 5, 4);
  EXPECT_GT(f.Count(), 40);
  Canvas z(20, 20);
  GFX_DrawBezier(5, 5, 5, 5, 5, 5, 0);  // a curve with no extent draws nothing and divides by nothing
}

// The renderer's extra pixel widens a filled band of no thickness into a
// band one device pixel high (the sum truncated).
TEST(Primitives, FilledBezierReturnsAnExtraPixelAway) {
  struct ExtraPixel : NullRuntimeCalls {
    double extra = 0;
    double GetMacExtraPixel() override { return extra; }
  } calls;
  Runtime_InstallCalls(&calls);
  int drawn[2] = {};
  for (int i = 0; i < 2; ++i) {
    calls.extra = i == 0 ? 0.0 : 1.75;
    Canvas c(60, 40);
    GFX_DrawFilledBezier(5, 20, 30, 20, 55, 20, 0);
    drawn[i] = c.Count();
  }
  Runtime_InstallCalls(nullptr);
  EXPECT_LT(drawn[0], 10) << "a band of no thickness leaves at most its ends";
  EXPECT_GT(drawn[1], drawn[0] + 30) << "one pixel high along its length";
}

// The vector layer draws in the port's own coordinates (origin at the
// top-left), where upward y values are negative.
struct PlainCanvas {
  tb::GrafPtr port;
  PlainCanvas(int w, int h) : port(tb::NewPort(w, h)) { tb::SetPort(port); }
  ~PlainCanvas() {
    tb::SetPort(nullptr);
    tb::DisposePort(port);
  }
  int Count() const {
    int n = 0;
    for (int y = 0; y < port->height; ++y)
      for (int x = 0; x < port->width; ++x) n += (tb::GetBufferPixel(port, x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
};

TEST(Primitives, ShadedBarsThroughTheVectorLayer) {
  PlainCanvas c(40, 20);
  CurrColour = RGB(0, 0, 200);
  GFX_RectangleRoundedFill(2, -12, 30, 10, false);  // rows 1 to 11
  int blue = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t v = tb::GetBufferPixel(c.port, x, y) & 0xFFFFFF;
      if ((v & 0xFF) > (v >> 16) + 20) ++blue;
    }
  EXPECT_GT(blue, 250);
  EXPECT_EQ(tb::GetBufferPixel(c.port, 10, 15) & 0xFFFFFF, 0xFFFFFFu);
  PlainCanvas g(20, 20);
  MacGdiplus::Graphics graphics(g.port);
  CurrColour = RGB(0, 0, 0);
  GFX_RectangleFill(0, 0, 5, -5, &graphics);
  EXPECT_EQ(g.Count(), 25);
  CurrColour = RGB(0, 0, 0);
}

TEST(Fonts, FamiliesTextAndHalo) {
  unsigned char helvetica[] = "\x09Helvetica";
  EXPECT_EQ(GetFontFromPString(helvetica), tb::kFontHelvetica);
  unsigned char none[] = "\x05Zzzzz";
  EXPECT_EQ(GetFontFromPString(none), 0);
  int h1 = -1, h2 = -1;
  Font2_ClaimFont(&h1);
  Font2_ClaimFont(&h2);
  EXPECT_EQ(h2, h1 + 1);

  tb::GrafPtr port = tb::NewPort(100, 30);
  tb::SetPort(port);
  EXPECT_EQ(Font_SetFont(tb::kFontHelvetica, 0, 12), 0);
  TextSize16 size;
  UniGetTextExtentPoint32(port, u"Hello", 5, &size);
  EXPECT_GT(size.cx, 15);
  EXPECT_EQ(size.cy, 0);
  EXPECT_EQ(Font_TextOut(10, 20, u"Hello"), 0);
  int left = 100, right = -1, top = 30, bottom = -1;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x)
      if ((tb::GetBufferPixel(port, x, y) & 0xFFFFFF) != 0xFFFFFF) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_GE(left, 10);  // the text starts at x + 1, not at the leading space
  EXPECT_LE(left, 13);
  EXPECT_LE(right, 10 + size.cx + 3);
  EXPECT_LT(top, 20);
  EXPECT_LE(bottom, 23);

  tb::EraseRect(port->portRect);
  GFX_DrawHighlightedText(10, 20, u"Hi", RGB(0, 0, 0), RGB(255, 0, 0));
  RGBColor fore;
  tb::GetForeColor(&fore);
  EXPECT_EQ(fore, RGB(0, 0, 0));
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) {
      uint32_t v = tb::GetBufferPixel(port, x, y) & 0xFFFFFF;
      red += (v >> 16) > 200 && ((v >> 8) & 0xFF) < 120;
    }
  EXPECT_GT(red, 10);  // the halo shows around the text
  tb::SetPort(nullptr);
  tb::DisposePort(port);
}

}  // namespace

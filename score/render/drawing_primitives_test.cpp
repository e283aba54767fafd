// The drawing primitives against a real off-screen world: lines, filled
// shapes and bands land at the mapped place at each zoom, filled
// rectangles clip to the redraw bounds on screen only, the measuring pass
// draws nothing and measures texts as 0, small dots become squares at low
// zoom, and texts switch colour and style at their inline codes and show
// the find-and-replace range.
#include "score/render/drawing_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/fonts.h"
#include "runtime/graphics/primitives.h"
#include "runtime/windows.h"
#include "score/doc/page_state.h"
#include "score/render/music_font.h"
#include "score/render/render_calls_null.h"
#include "score/render/renderer_state.h"
#include "score/render/score_test_world.h"

namespace {

using R = CScoreRenderer;

constexpr int kWorldSize = 240;

// What the renderer asks of the shell, answered by the test.
class PrimitivesRenderCalls : public NullScoreRenderCalls {
 public:
  bool shade = false, performance = false;
  bool PerformanceMode() override { return performance; }
  bool ShadeUnhighlightedObjects() override { return shade; }
};

// An off-screen world that the renderer draws into at zoom z, with the
// document origin at the world's top-left corner and the whole world as
// the redraw rectangle. Palette entries the score uses get pure colours
// that the probes tell apart.
class PrimitivesWorldTest : public ScoreTestWorld {
 protected:
  void SetUp() override {
    OpenWorld(kWorldSize, kWorldSize, &calls_);
    g_FindAndReplace_EditRectN = g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = -1;
    UseZoom(1.0);
  }
  void TearDown() override {
    g_FindAndReplace_EditRectN = g_FindAndReplace_SelStart = g_FindAndReplace_SelEnd = -1;
    CloseWorld();
  }

  void UseZoom(double zoom) {
    R::SetAbsoluteZoomFactor(zoom, false);
    R::SetWindowOrigin(1, 1);
    R::SetRedrawRegion(tb::Rect{0, 0, kWorldSize, kWorldSize});
  }
  void Clear() { PaintWhite(); }
  static bool NotWhite(const RGBColor& c) { return !(c == kProbeWhite); }
  static bool Dark(const RGBColor& c) { return c.red < 0x5000 && c.green < 0x5000 && c.blue < 0x5000; }
  static bool Reddish(const RGBColor& c) { return c.red > 0xA000 && c.green < 0x6000 && c.blue < 0x6000; }
  static bool Green(const RGBColor& c) { return c == kProbeGreen; }
  bool Black(int x, int y) const { return Pixel(x, y) == kProbeBlack; }

  // Port pixel of a document position at the current zoom.
  static int PortX(double x) { return R::DocXToWorldX(x); }
  static int PortY(double y) { return -R::DocYToWorldY(y); }

  PrimitivesRenderCalls calls_;
};

TEST_F(PrimitivesWorldTest, LinesLandAtTheMappedPlaceAtEachZoom) {
  for (double zoom : {1.0, 1.33, 2.0}) {
    SCOPED_TRACE(zoom);
    UseZoom(zoom);
    Clear();
    // A stave line 60 units long at y -40 and a stem 30 units tall at x 90.
    SLine(10, -40, 60, 0, PRINTED_LINE_THICKNESS);
    SLineA(90, -50, 90, -80, PRINTED_LINE_THICKNESS);
    const int row = PortY(-40);
    EXPECT_TRUE(Black(PortX(40), row));
    EXPECT_TRUE(Black(PortX(12), row));
    EXPECT_FALSE(Black(PortX(40), row - 3));
    EXPECT_FALSE(Black(PortX(40), row + 3));
    EXPECT_FALSE(Black(PortX(75), row));  // past the line's end
    EXPECT_TRUE(Black(PortX(90), PortY(-65)));
    EXPECT_FALSE(Black(PortX(90) + 3, PortY(-65)));
    EXPECT_FALSE(Black(PortX(90), PortY(-90)));
  }
}

TEST_F(PrimitivesWorldTest, FilledShapesCoverTheirMappedArea) {
  for (double zoom : {1.0, 1.33, 2.0}) {
    SCOPED_TRACE(zoom);
    UseZoom(zoom);
    Clear();
    SRectangleFill(20, -20, 30, -40);  // x 20..50, y -20 down to -60
    EXPECT_TRUE(Black(PortX(35), PortY(-40)));
    EXPECT_TRUE(Black(PortX(21), PortY(-21)));
    EXPECT_FALSE(Black(PortX(55), PortY(-40)));
    EXPECT_FALSE(Black(PortX(35), PortY(-65)));
    EXPECT_FALSE(Black(PortX(35), PortY(-15)));

    Clear();
    SCircleFill(60, -60, 10);
    EXPECT_TRUE(Black(PortX(60), PortY(-60)));
    EXPECT_TRUE(Black(PortX(65), PortY(-60)));
    EXPECT_FALSE(Black(PortX(60), PortY(-75)));
    EXPECT_FALSE(Black(PortX(51), PortY(-51)));  // outside the disc, inside its box
  }
}

TEST_F(PrimitivesWorldTest, ThickBandsLieAboveTheirEdgeOrBelowForANegativeThickness) {
  UseZoom(2.0);
  Clear();
  SLineThick(20, -50, 80, -50, 4);  // a beam from y -50 up to -46
  EXPECT_TRUE(Black(PortX(50), PortY(-48)));
  EXPECT_FALSE(Black(PortX(50), PortY(-44)));
  EXPECT_FALSE(Black(PortX(50), PortY(-53)));
  EXPECT_FALSE(Black(PortX(85), PortY(-48)));

  Clear();
  drawThickLine(20, -50, 80, -50, -4);  // from y -50 down to -54
  EXPECT_TRUE(Black(PortX(50), PortY(-52)));
  EXPECT_FALSE(Black(PortX(50), PortY(-47)));
  EXPECT_FALSE(Black(PortX(50), PortY(-57)));
}

TEST_F(PrimitivesWorldTest, FilledRectanglesClipToTheRedrawBoundsOnScreenOnly) {
  // Redrawing the left 100 pixels only: the bounds reach 20 units further.
  R::SetRedrawRegion(tb::Rect{0, 0, 100, 100});
  ASSERT_DOUBLE_EQ(R::m_MaxX, 120);
  Clear();
  SRectangleFill(10, -10, 180, -20);
  EXPECT_TRUE(Black(110, 20));
  EXPECT_FALSE(Black(150, 20));

  // A rectangle wholly right of the bounds draws nothing; clipping does
  // not turn it into a band back to the bounds.
  Clear();
  SRectangleFill(150, -10, 40, -20);
  EXPECT_EQ(Find(NotWhite).count, 0);
  Clear();
  SRectangleFill(190, -10, -40, -20);  // the same, given from its right edge
  EXPECT_EQ(Find(NotWhite).count, 0);

  // On paper the whole rectangle is filled.
  R::SetIsPrinting(true);
  Clear();
  SRectangleFill(10, -10, 180, -20);
  EXPECT_TRUE(Black(150, 20));
  EXPECT_TRUE(Black(110, 20));
}

TEST_F(PrimitivesWorldTest, MeasuringPassDrawsNothingAndMeasuresTextsAsZero) {
  R::SetAbsoluteZoomFactor(1.33, false);
  R::SetWindowOrigin(1, 1);
  R::SetRedrawRegion(tb::Rect{0, 0, kWorldSize, kWorldSize});
  struct Stroke {
    const char* what;
    std::function<void()> draw;
  };
  const Stroke strokes[] = {
      {"SLine", [] { SLine(10, -10, 50, -30, 1); }},
      {"SDottedLine", [] { SDottedLine(10, -50, 80, 0, 1); }},
      {"SLineA", [] { SLineA(10, -10, 60, -60, 1); }},
      {"SLineThick", [] { SLineThick(10, -80, 90, -70, 3); }},
      {"SRectangle", [] { SRectangle(20, -20, 40, -30); }},
      {"SRectangleFill", [] { SRectangleFill(20, -20, 40, -30); }},
      {"SCircle", [] { SCircle(80, -80, 12); }},
      {"SCircleFill", [] { SCircleFill(80, -80, 12); }},
      {"Bezier", [] { R::DrawBezier(10, -100, 60, -80, 110, -100, 3); }},
      {"PlotPoint", [] { R::PlotPoint(50, -50); }},
      {"small dot", [] { SSpriteOp("dot", 50, -50, kPlotAction, nullptr, false, -1); }},
      {"barline", [] { R::DrawBarline(40, 10, 20, 10, 24, kScoreInk, 1); }},
      {"STextPrint", [] { STextPrint(10, -60, u"Allegro", kScoreInk, 2, {}, kWindowText); }},
      {"SText", [] { SText(10, -90, u"Andante\x0d\x01x", kScoreInk, 2, {.mapped = true}, -1); }},
  };
  for (const Stroke& s : strokes) {
    Clear();
    BlankDraw = false;
    s.draw();
    EXPECT_GT(Find(NotWhite).count, 0) << s.what << " draws when not measuring";
    Clear();
    BlankDraw = true;
    s.draw();
    EXPECT_EQ(Find(NotWhite).count, 0) << s.what << " draws nothing while measuring";
  }
  BlankDraw = true;
  EXPECT_EQ(STextPrint(10, -60, u"Allegro", kScoreInk, 2, {}, kWindowText), 0);
  EXPECT_EQ(SText(10, -60, u"Allegro", kScoreInk, 2, kWindowText, -1), 0);
  EXPECT_EQ(SText(10, -60, nullptr, kScoreInk, 2, kWindowText, -1), 0);
  EXPECT_FALSE(Rredraw(0, 0, 10, 10));
  // The positions the walk lays out from stay those of a drawing pass.
  EXPECT_DOUBLE_EQ(R::DrawBarline(40, 10, 0, 10, 24, kScoreInk, 1), 44);
  EXPECT_DOUBLE_EQ(R::DrawBarline(40, 10, 0, 10, 24, kScoreInk, 0), 43 + 1.01 / 1.33);
  EXPECT_DOUBLE_EQ(R::DrawRepeatDots(40, 10, kPlotAction, nullptr, 6), 45);
  BlankDraw = false;
  EXPECT_TRUE(Rredraw(0, 0, 10, 10));
  EXPECT_DOUBLE_EQ(R::DrawRepeatDots(40, 10, kPlotAction, nullptr, 6), 45);
  EXPECT_GT(STextPrint(10, -60, u"Allegro", kScoreInk, 2, {}, kWindowText), 4);
}

TEST_F(PrimitivesWorldTest, SmallDotsAreSquaresAtLowZoomOnScreen) {
  for (double zoom : {1.0, 1.33, 1.5}) {
    SCOPED_TRACE(zoom);
    UseZoom(zoom);
    Clear();
    SSpriteOp("dot", 50, -50, kPlotAction, nullptr, false, -1);
    const Ink ink = Find(NotWhite);
    // A square of 2.5 pixels from (x - 1, y - 1) upward.
    EXPECT_GE(ink.count, 4);
    EXPECT_LE(ink.count, 16);
    EXPECT_LE(ink.right - ink.left, 3);
    EXPECT_LE(ink.bottom - ink.top, 3);
    EXPECT_EQ(ink.left, PortX(49));
    EXPECT_LE(std::abs(ink.bottom - PortY(-51)), 1);
  }
  // Other names are not squares, whatever the zoom.
  UseZoom(1.0);
  Clear();
  SSpriteOp("rdot", 50, -50, kPlotAction, nullptr, false, -1);
  SSpriteOp("no such symbol", 50, -50, kPlotAction, nullptr, false, -1);
  EXPECT_EQ(Find(Dark).count, 0);
}

TEST_F(PrimitivesWorldTest, RepeatDotsSitInTheSecondAndThirdSpacesAndSymbolsOutsideTheBoundsAreSkipped) {
  UseZoom(1.0);
  Clear();
  // A staff whose top line is 60 units below the page top, lines 6 apart.
  EXPECT_DOUBLE_EQ(R::DrawRepeatDots(40, 60, kPlotAction, nullptr, 6), 45);
  const Ink upper = Find([](const RGBColor& c) { return NotWhite(c); });
  ASSERT_GT(upper.count, 0);
  // Two little squares at y 3 and 5 gaps below the top line (18 and 30
  // units less 60), 1.1 units right of x, 12 units apart.
  EXPECT_EQ(upper.left, PortX(40.1));
  EXPECT_LE(upper.right - upper.left, 3);
  EXPECT_LE(std::abs(upper.top - PortY(-60 + 30 + 1.5)), 1);
  EXPECT_LE(std::abs(upper.bottom - PortY(-60 + 18 - 1)), 1);
  int rows = 0;
  for (int y = upper.top; y <= upper.bottom; ++y) rows += NotWhite(Pixel(upper.left, y));
  EXPECT_LT(rows, upper.bottom - upper.top + 1);  // two squares, not one bar

  // A symbol whose reference point lies outside the redraw bounds is not
  // drawn on screen.
  R::SetRedrawRegion(tb::Rect{0, 0, 100, 100});
  Clear();
  R::DrawSprite("dot", 150, -50, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
  EXPECT_EQ(Find(NotWhite).count, 0);
  R::DrawSprite("dot", 90, -50, kPlotAction, nullptr, false, MUSICFONT_POINTSIZE_AUTO);
  EXPECT_GT(Find(NotWhite).count, 0);
}

TEST_F(PrimitivesWorldTest, BarlinesAreFilledRectanglesAndGreyWhereShaded) {
  UseZoom(1.0);
  Clear();
  // A barline of 24 units from y -10 down, after a connecting part of 30
  // units through the staves above it.
  const double next = R::DrawBarline(40, 10, 30, 50, 24, kScoreInk, 2);
  EXPECT_DOUBLE_EQ(next, 45);
  EXPECT_TRUE(Black(40, 20));  // the connection, in the ink
  EXPECT_TRUE(Black(41, 60));  // the barline proper
  EXPECT_TRUE(Black(41, 72));
  EXPECT_FALSE(Black(41, 80));
  EXPECT_FALSE(Black(44, 60));

  calls_.shade = true;
  Clear();
  R::DrawBarline(40, 10, 30, 50, 24, kScoreInk, 2);
  EXPECT_TRUE(Pixel(40, 20) == kProbeRed);  // shaded connection
  EXPECT_TRUE(Black(41, 60));               // the barline keeps its colour
  // Performance mode shades nothing.
  calls_.performance = true;
  Clear();
  R::DrawBarline(40, 10, 30, 50, 24, kScoreInk, 2);
  EXPECT_TRUE(Black(40, 20));
}

TEST_F(PrimitivesWorldTest, TextStyleNumbersMapToFamiliesSizesAndStyles) {
  const int times = GetFontFromPString(reinterpret_cast<const unsigned char*>("\x05Times"));
  const int helvetica = GetFontFromPString(reinterpret_cast<const unsigned char*>("\x09Helvetica"));
  struct Case {
    int number, font, size;
    unsigned char style;
  } cases[] = {
      {0, helvetica, 10, 1}, {1, times, 10, 0}, {11, helvetica, 12, 3}, {14, times, 14, 0},
      {24, times, 14, 3},    {27, 0, 12, 0},    {28, helvetica, 9, 0},  {32, times, 11, 0},
  };
  for (const Case& c : cases) {
    int font = -5, size = -5;
    unsigned char style = 99;
    GetFontStyleMacOS(&font, &size, &style, c.number);
    EXPECT_EQ(font, c.font) << c.number;
    EXPECT_EQ(size, c.size) << c.number;
    EXPECT_EQ(style, c.style) << c.number;
  }
  for (int outside : {33, -1, 1000}) {
    int font = -5, size = -5;
    unsigned char style = 99;
    GetFontStyleMacOS(&font, &size, &style, outside);
    EXPECT_EQ(font, -5);
    EXPECT_EQ(size, -5);
    EXPECT_EQ(style, 99);
  }
}

TEST_F(PrimitivesWorldTest, TextsSwitchToGreyAfterATildeAndStopThereOnPaper) {
  UseZoom(1.0);
  Clear();
  const int screenWidth = SText(20, -60, u"H~H", kScoreInk, 6, kWindowText, -1);
  const Ink black = Find(Dark);
  const Ink grey = Find(Reddish);
  ASSERT_GT(black.count, 0);
  ASSERT_GT(grey.count, 0);
  EXPECT_LT(black.right, grey.left);  // first letter in the ink, second in colour 3

  R::SetIsPrinting(true);
  Clear();
  const int printedWidth = SText(20, -60, u"H~H", kScoreInk, 6, kWindowText, -1);
  EXPECT_GT(Find(Dark).count, 0);
  EXPECT_EQ(Find(Reddish).count, 0);
  EXPECT_LT(printedWidth, screenWidth);
}

TEST_F(PrimitivesWorldTest, CarriageReturnSwitchesToBoldOnTheSameLine) {
  UseZoom(1.0);
  Clear();
  const int bold = SText(20, -60, u"m\x0dmmmm", kScoreInk, 2, kWindowText, -1);
  const Ink ink = Find(Dark);
  ASSERT_GT(ink.count, 0);
  EXPECT_LT(ink.bottom - ink.top, 20);  // one line
  Clear();
  const int plain = SText(20, -60, u"m\x0emmmm", kScoreInk, 2, kWindowText, -1);
  EXPECT_GT(bold, plain);  // bold letters are wider
  EXPECT_GT(ink.count, Find(Dark).count);
}

TEST_F(PrimitivesWorldTest, InlineCodesAddTheirWidthsAndTheGuideColour) {
  UseZoom(1.0);
  Clear();
  const int runs = STextPrint(0, -60, u"ab", kScoreInk, 2, {}, kWindowText) +
                   STextPrint(0, -60, u"c", kScoreInk, 2, {}, kWindowText);
  Clear();
  // Two runs, each measured with 4 extra pixels, and one inline note of 9.
  EXPECT_EQ(SText(20, -60,
                  u"ab\x04"
                  u"c",
                  kScoreInk, 2, kWindowText, -1),
            runs + 9);
  // Unknown codes are ignored but still end a run.
  Clear();
  EXPECT_EQ(SText(20, -60,
                  u"ab\x1f"
                  u"c",
                  kScoreInk, 2, kWindowText, -1),
            runs);

  Clear();
  SText(20, -60, u"\x08H", kScoreInk, 6, kWindowText, -1);
  EXPECT_GT(Find([](const RGBColor& c) { return c.blue > 0xA000 && c.red < 0x6000; }).count, 0);
  EXPECT_EQ(Find(Dark).count, 0);
  R::SetIsPrinting(true);
  Clear();
  SText(20, -60, u"\x08H", kScoreInk, 6, kWindowText, -1);
  EXPECT_GT(Find(Dark).count, 0);  // no guide colour on paper
  // A colour number outside the palette falls back to the ink.
  R::SetIsPrinting(false);
  Clear();
  STextPrint(20, -60, u"H", 500, 6, {}, kWindowText);
  EXPECT_GT(Find(Dark).count, 0);
}

TEST_F(PrimitivesWorldTest, FoundRangeIsHighlightedAcrossTheWholeText) {
  UseZoom(1.0);
  const int width = STextPrint(0, -60, u"HH", kScoreInk, 6, {}, kWindowText) - 4;
  ASSERT_GT(width, 0);
  g_FindAndReplace_EditRectN = 5;
  g_FindAndReplace_SelStart = 0;
  g_FindAndReplace_SelEnd = 2;
  Clear();
  SText(20, -60, u"HH", 3, 6, kWindowText, 5);
  const Ink found = Find(Green);
  ASSERT_GT(found.count, 0);
  // From x + 4 - 2 to x + (width + 4) + 2: the measured runs carry the 4
  // extra pixels of every run.
  EXPECT_EQ(found.left, 20 + 4 - 2);
  EXPECT_EQ(found.right, 20 + width + 4 + 2 - 1);
  EXPECT_EQ(Find(Reddish).count, 0);  // the found text is drawn in the ink
  EXPECT_GT(Find(Dark).count, 0);

  // Another record, printing or performance mode: no highlight.
  for (int variant = 0; variant < 3; ++variant) {
    Clear();
    R::SetIsPrinting(variant == 1);
    calls_.performance = variant == 2;
    SText(20, -60, u"HH", kScoreInk, 6, kWindowText, variant == 0 ? 4 : 5);
    EXPECT_EQ(Find(Green).count, 0) << variant;
  }
}

TEST_F(PrimitivesWorldTest, RightAlignedTextsEndAtTheirX) {
  UseZoom(1.0);
  Clear();
  const int w = STextPrint(150, -60, u"HHH", kScoreInk, 6, {}, {.right = true}) - 4;
  const Ink ink = Find(Dark);
  ASSERT_GT(ink.count, 0);
  EXPECT_LE(ink.right, 152);
  EXPECT_GE(ink.left, 150 - w - 2);
  EXPECT_LE(ink.left, 150 - w + 4);
}

TEST_F(PrimitivesWorldTest, ChangingBlockColourWidensTheBoxOnlyWhenAMarkerColourIsTakenAway) {
  // Document y -10 to -20 is port rows 10 to 19 at zoom 1 and this origin.
  const int16_t savedCursor = cursor_colour;
  cursor_colour = 3;  // red in this world
  struct Case {
    const char* shows;
    int from, paint;
    double y0, y1;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"an ink is swapped in the box itself", kScoreInk, kScoreInk, -10, -20, 10, 10, 19, 19},
      {"a marker colour: a unit and a pixel more on every side", 3, 3, -10, -20, 8, 8, 21, 21},
      {"a marker colour with its corners given lower first", 3, 3, -20, -10, 8, 8, 21, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    Wimp_SetColour(c.paint);
    GFX_RectangleFill(0, 0, kWorldSize, -kWorldSize);
    R::ChangeBlockColour(10, c.y0, 20, c.y1, c.from, 0, nullptr);
    const Ink paper = Find([](const RGBColor& p) { return p == kProbeWhite; });
    EXPECT_EQ(paper.left, c.left);
    EXPECT_EQ(paper.top, c.top);
    EXPECT_EQ(paper.right, c.right);
    EXPECT_EQ(paper.bottom, c.bottom);
    EXPECT_EQ(paper.count, (c.right - c.left + 1) * (c.bottom - c.top + 1));
  }
  // Nothing without width or height, and nothing in a measuring pass.
  Wimp_SetColour(3);
  GFX_RectangleFill(0, 0, kWorldSize, -kWorldSize);
  R::ChangeBlockColour(10, -10.2, 20, -10.7, 3, 0, nullptr);
  R::ChangeBlockColour(10.2, -10, 10.9, -20, 3, 0, nullptr);
  BlankDraw = true;
  R::ChangeBlockColour(10, -10, 20, -20, 3, 0, nullptr);
  BlankDraw = false;
  EXPECT_EQ(Find([](const RGBColor& p) { return p == kProbeWhite; }).count, 0);
  cursor_colour = savedCursor;
}

}  // namespace

// The barline and clef helpers on their own: the geometry of each clef
// kind, the octave marks' reach, the colour of rhythm marks on tablature
// staves, and a barline's ends at each zoom.
#include "score/render/barline_clef_helpers.h"

#include <cstring>

#include "score/render/record_drawing_test_util.h"

namespace {

using namespace record_bench;
using R = CScoreRenderer;

class BarlineClefHelpersTest : public RecordBench {};

TEST_F(BarlineClefHelpersTest, ClefKindsNameTheirSymbolLineAndShift) {
  const struct {
    int kind;
    const char* symbol;
    int line, shift;
  } cases[] = {
      {0, "tclef", 4, -1}, {1, "tclef", 4, 0},  {2, "aclef", 3, -2}, {3, "aclef", 3, -1}, {4, "aclef", 3, 0},
      {5, "aclef", 3, 1},  {6, "bclef", 2, -1}, {7, "bclef", 2, 0},  {9, "tclef", 4, 0},  {15, "tclef", 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const char* symbol = nullptr;
    double ax = 0, ay = 0, bx = 0, by = 0;
    int line = -9, shift = -9;
    GetClefDefinition(&symbol, &ax, &ay, &bx, &by, &line, &shift, c.kind, 100, -40, -64, 6, false);
    EXPECT_STREQ(symbol, c.symbol);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(shift, c.shift);
  }
  // Where the octave marks go: a treble clef's above its top and below its
  // bottom line; a small clef's closer in.
  const char* symbol = nullptr;
  double ax = 0, ay = 0, bx = 0, by = 0;
  int line = 0, shift = 0;
  GetClefDefinition(&symbol, &ax, &ay, &bx, &by, &line, &shift, 1, 100, -40, -64, 6, false);
  EXPECT_DOUBLE_EQ(ax, 100 + 1.4 * 6);
  EXPECT_DOUBLE_EQ(ay, -40 + 1.6 * 6);
  EXPECT_DOUBLE_EQ(bx, 106);
  EXPECT_DOUBLE_EQ(by, -64 - 1.55 * 6);
  GetClefDefinition(&symbol, &ax, &ay, &bx, &by, &line, &shift, 7, 100, -40, -64, 6, true);
  EXPECT_DOUBLE_EQ(ax, 100 + 0.6 * 0.666 * 6);
  EXPECT_DOUBLE_EQ(by, -64 + 1.4 * 6);
}

TEST_F(BarlineClefHelpersTest, OctaveMarksReportTheirReach) {
  const struct {
    int code;
    bool small;
    int above, below;
  } cases[] = {
      {0, false, 0, 0},  {1, false, 0, 10}, {2, false, 9, 0}, {3, false, 0, 9},
      {4, false, 10, 0}, {1, true, 0, 6},   {2, true, 6, 0},  {5, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Clear();
    int above = -1, below = -1;
    drawClefShift(c.code, 50, -30, 50, -80, &above, &below, nullptr, c.small);
    EXPECT_EQ(above, c.above);
    EXPECT_EQ(below, c.below);
    const int ink = AnyIn(0, 0, 320, 160).count;
    if (c.above || c.below)
      EXPECT_GT(ink, 10);
    else
      EXPECT_EQ(ink, 0);
  }
  // On a small stave the reach scales by two thirds.
  SmallStave[kStave] = 1;
  int above = 0, below = 0;
  drawClefShift(1, 50, -30, 50, -80, &above, &below, nullptr, false);
  EXPECT_EQ(below, 6);
  SmallStave[kStave] = 0;
}

TEST_F(BarlineClefHelpersTest, TablatureRhythmIsHiddenUnlessItIsPrinted) {
  const uint8_t hidden[1] = {3}, shown[1] = {7};
  const struct {
    const char* what;
    bool tab, printRhythm;
    int colour;
  } cases[] = {
      {"ordinary stave", false, false, 7},
      {"tablature, rhythm not printed", true, false, 3},
      {"tablature, rhythm printed", true, true, 7},
  };
  const bool saved = g_PrintGuitarTabRhythm;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TabStave[kStave] = c.tab;
    g_PrintGuitarTabRhythm = c.printRhythm;
    const uint8_t* map = nullptr;
    EXPECT_EQ(SetHiddenGuitarColour(kStave, 3, 7, hidden, shown, &map), c.colour);
    EXPECT_EQ(map, c.colour == 3 ? hidden : shown);
    EXPECT_TRUE(CurrColour == PaletteColour[c.colour]);
  }
  // A stave number outside the table is an ordinary stave.
  TabStave[kStave] = 0;
  g_PrintGuitarTabRhythm = false;
  EXPECT_EQ(SetHiddenGuitarColour(-1, 3, 7, hidden, shown, nullptr), 7);
  EXPECT_EQ(SetHiddenGuitarColour(65536, 3, 7, hidden, shown, nullptr), 7);
  g_PrintGuitarTabRhythm = saved;
}

TEST_F(BarlineClefHelpersTest, AtEachZoomABarlineStartsAtItsTopLine) {
  // At zoom 1 one device unit is a whole unit, so even an unjoined barline
  // has a join piece of one unit (in grey while objects are shaded); it
  // lies under the barline's own top, which stays at the top line.
  calls_.shade = true;
  for (double zoom : {1.0, DEFAULT_ZOOM_ADJUSTMENT, 2.0}) {
    SCOPED_TRACE(zoom);
    R::SetAbsoluteZoomFactor(zoom, false);
    R::SetWindowOrigin(1, 1);
    R::SetRedrawRegion(tb::Rect{0, 0, kHeight, kWidth});
    Clear();
    s_.walkX = 100;
    Put({0});
    drawBarlineRecord(s_, kStave);
    const int x = R::DocXToWorldX(100);
    EXPECT_TRUE(Dark(Pixel(x, static_cast<int>(kTop * zoom) + 1)));
    EXPECT_TRUE(Dark(Pixel(x, static_cast<int>((kBottom - 1) * zoom))));
    EXPECT_FALSE(NotWhite(Pixel(x, static_cast<int>(kTop * zoom) - 2)));
    EXPECT_FALSE(NotWhite(Pixel(x, static_cast<int>(kBottom * zoom) + 3)));
  }
}

TEST_F(BarlineClefHelpersTest, AChannelWithNothingReadableEndsItsWalk) {
  // The page table names bytes the channel does not hold.
  s_.startPos[3] = 0;
  s_.endPos[3] = 40;
  drawBarlineRecord(s_, 3);
  EXPECT_EQ(s_.startPos[3], 40);
  EXPECT_EQ(ndrawndata, 0);
  Put({0, 0}, 4);
  s_.endPos[4] = 10;
  s_.startPos[4] = 2;
  drawClefRecord(s_, 4);
  EXPECT_EQ(s_.startPos[4], 10);
}

}  // namespace

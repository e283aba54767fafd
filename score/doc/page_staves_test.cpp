// Stave geometry asked of the page's staves: columns clamped to the line
// table, a stave without length, and the vertical test of a thin stave.
#include "score/doc/page_staves.h"

#include <gtest/gtest.h>

#include <cstring>

#include "score/doc/page_image_window.h"
#include "score/doc/scanned_undo.h"
#include "score/doc/test_drawing_port.h"

namespace page_staves_test {

class PageStaves : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(staves_, 0, sizeof staves_);
    StaveData& s = staves_[0];
    s.x1 = 100;
    s.x2 = 1124;
    s.y1 = 200;
    s.y2 = 240;
    s.nlines = 5;
    s.rightY = 200;
    s.gapX1 = s.gapX2 = -1;
    openScan.lineTableValid[0] = 1;
    for (int l = 0; l < kMaxStaveLines; ++l)
      for (int c = 0; c < kLineColumns; ++c) openScan.lineY[0][l][c] = static_cast<int16_t>(l * 10 + c / 100);
  }
  void TearDown() override { openScan.lineTableValid[0] = 0; }
  StaveData staves_[kMaxPageStaves];
};

TEST_F(PageStaves, ColumnsAreClampedToTheLineTable) {
  const struct {
    int x, line, y;
    const char* shows;
  } cases[] = {
      {100, 0, 200, "the left end reads column 0"},
      {600, 2, 200 + 20 + 5, "the middle reads column 500"},
      {5000, 0, 200 + 10, "beyond the right end reads column 1023"},
      {-300, 4, 200 + 40, "left of the stave reads column 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(GetStaveY2L(staves_, 0, c.line, c.x), c.y);
  }
  staves_[0].x2 = staves_[0].x1;  // no length: no division by it
  EXPECT_EQ(GetStaveY2(staves_, 0, 700), 200);
}

TEST_F(PageStaves, AThinStaveAnswersWithinFourWindowUnitsOfItsMiddle) {
  staves_[0].y2 = 203;  // 3 image pixels tall
  for (int l = 0; l < kMaxStaveLines; ++l)
    for (int c = 0; c < kLineColumns; ++c) openScan.lineY[0][l][c] = 0;
  // At zoom 1 the stave is 3 units tall: it spans 197 to 205 (4 pixels
  // either side of 201.5, truncated), answered a pixel higher.
  EXPECT_TRUE(withinStaffVertically(300, 196, staves_, 0, 1.0f, false));
  EXPECT_TRUE(withinStaffVertically(300, 204, staves_, 0, 1.0f, false));
  EXPECT_FALSE(withinStaffVertically(300, 195, staves_, 0, 1.0f, false));
  EXPECT_FALSE(withinStaffVertically(300, 205, staves_, 0, 1.0f, false));
  // A stave 40 tall at zoom 1: its own top and bottom, less a pixel.
  staves_[0].y2 = 240;
  EXPECT_TRUE(withinStaffVertically(300, 199, staves_, 0, 1.0f, true));
  EXPECT_FALSE(withinStaffVertically(300, 240, staves_, 0, 1.0f, true));
}

// Two staves of one system drawn into a picture at full size, the second
// selected: the join between them, and the selected stave's handles only
// when drawn for the window (without scale factors).
class DrawnStaves : public DrawingPortTest {
 protected:
  DrawnStaves() : DrawingPortTest(300, 200) {}
  void SetUp() override {
    DrawingPortTest::SetUp();
    savedStaves_ = openScan.nstaves;
    for (int i = 0; i < 2; ++i) {
      StaveData& s = openScan.staves[i];
      s = StaveData{};
      s.x1 = 50;
      s.x2 = 250;
      s.y1 = static_cast<int16_t>(40 + 80 * i);
      s.y2 = static_cast<int16_t>(s.y1 + 32);
      s.rightY = s.y1;
      s.bendX = 150;
      s.nlines = 5;
      s.group = 1;
      s.gapX1 = s.gapX2 = -1;
      openScan.lineTableValid[i] = 1;
      openScan.irregularLines[i] = 0;
      for (int l = 0; l < kMaxStaveLines; ++l)
        for (int c = 0; c < kLineColumns; ++c) openScan.lineY[i][l][c] = static_cast<int16_t>(8 * l);
    }
    openScan.nstaves = 2;
    selStave = 1;
    draggingstave = -1;
    currScan = -1;
    scannedZoom = 100;
  }
  void TearDown() override {
    openScan.nstaves = savedStaves_;
    openScan.lineTableValid[0] = openScan.lineTableValid[1] = 0;
    selStave = -1;
    DrawingPortTest::TearDown();
  }
  int32_t savedStaves_ = 0;
};

TEST_F(DrawnStaves, SystemsAreJoinedAndTheSelectedStaveHasHandlesOnScreenOnly) {
  {
    tb::PortSaver on(port_);
    const sprite_scalefactors one{1, 1, 1, 1};
    drawStaves(0, 0, &one);
  }
  EXPECT_EQ(Pixel(51, 100), PaletteColour[g_SystemJoinColour]) << "the join from stave 0's bottom to stave 1's top";
  EXPECT_EQ(Pixel(150, 120), PaletteColour[g_NormalStaveSelectedColour]) << "the selected stave's top line";
  EXPECT_EQ(Pixel(150, 40), PaletteColour[g_NormalStaveColour]);
  EXPECT_EQ(Pixel(45, 136), kUntouched) << "no handles in a scaled drawing";

  Clear();
  {
    tb::PortSaver on(port_);
    drawStaves(0, 0, nullptr);
  }
  EXPECT_EQ(Pixel(45, 136), PaletteColour[7]) << "the left end's handle, black";
  EXPECT_EQ(Pixel(41, 136), PaletteColour[0]) << "in a white outline";
  EXPECT_EQ(Pixel(255, 136), PaletteColour[7]) << "the right end's handle";
  EXPECT_EQ(Pixel(150, 157), PaletteColour[7]) << "the bottom handle below the bottom line";
  EXPECT_EQ(Pixel(150, 110), PaletteColour[7]) << "the bend point's handle above the top line";
  EXPECT_EQ(Pixel(45, 56), kUntouched) << "the other stave has none";

  // While the stave is dragged its handles go.
  Clear();
  draggingstave = 1;
  {
    tb::PortSaver on(port_);
    drawStaves(0, 0, nullptr);
  }
  draggingstave = -1;
  EXPECT_EQ(Pixel(45, 136), kUntouched);
}

// A gap in a stave is crossed by grey (dotted) lines between two more end
// lines; a stave without one is solid.
TEST_F(DrawnStaves, AGapIsCrossedByDottedLinesBetweenItsEndLines) {
  openScan.nstaves = 1;
  selStave = -1;
  StaveData& s = openScan.staves[0];
  s.gapX1 = 100;
  s.gapX2 = 180;
  {
    tb::PortSaver on(port_);
    const sprite_scalefactors one{1, 1, 1, 1};
    drawStaves(0, 0, &one);
  }
  const RGBColor ink = PaletteColour[g_NormalStaveColour];
  int solid = 0, gap = 0;
  for (int x = 60; x < 95; ++x) solid += Pixel(x, 40) == ink;
  for (int x = 110; x < 170; ++x) gap += Pixel(x, 40) == ink;
  EXPECT_EQ(solid, 35) << "solid before the gap";
  EXPECT_GT(gap, 10) << "the gap is crossed";
  EXPECT_LT(gap, 50) << "by a dotted line";
  EXPECT_EQ(Pixel(100, 60), ink) << "the gap's left end line";
  EXPECT_EQ(Pixel(180, 60), ink) << "the gap's right end line";
  EXPECT_EQ(Pixel(140, 60), kUntouched) << "between the lines";
}

TEST(StaveFitting, CommonAverageOfTheLargestCluster) {
  const int values[] = {10, 11, 30, 12, 31, 50};
  EXPECT_EQ(CommonAverage(values, 6, 2), 11) << "10, 11 and 12";
  EXPECT_EQ(CommonAverage(values, 6, 0), 10) << "all clusters of one: the first";
  EXPECT_EQ(CommonAverage(values, 0, 2), 0);
}

TEST(StaveFitting, AStaveIsForcedIntoTheImageAndBetweenItsNeighbours) {
  const int savedStaves = openScan.nstaves, savedDpi = openScan.dpi;
  const PageImageInfo savedInfo = openScan.imageInfo;
  openScan.dpi = 200;
  openScan.imageInfo = {1600, 2000, 18};
  openScan.nstaves = 3;
  openScan.staves[0] = StaveData{};
  openScan.staves[0].y2 = 300;
  openScan.staves[2] = StaveData{};
  openScan.staves[2].y1 = 600;
  StaveData& s = openScan.staves[1];
  s = StaveData{};
  s.x1 = -50;  // off the left edge
  s.x2 = 100;  // too short
  s.y1 = 580;
  s.y2 = 590;  // too thin, and its bottom below the next stave once made taller
  s.rightY = 580;
  s.bendX = 0;
  s.bendY = 100;  // above the stave before
  EXPECT_EQ(fitStave(1), 1);
  EXPECT_EQ(s.x1, 25) << "shifted in, then at least D / 8";
  EXPECT_GE(s.x2 - s.x1, 350);
  EXPECT_EQ(s.y2, 600) << "ends at the next stave";
  EXPECT_EQ(s.y2 - s.y1, 40) << "at least 40 tall";
  EXPECT_EQ(s.bendX, s.x1 + 25) << "a bend point an eighth of an inch inside";
  EXPECT_EQ(s.bendY, 300) << "not above the stave before";
  EXPECT_EQ(s.topSlope, (s.rightY - s.y1) * 4096 / (s.x2 - s.x1));
  EXPECT_EQ(fitStave(3), 0);
  openScan.nstaves = savedStaves;
  openScan.dpi = savedDpi;
  openScan.imageInfo = savedInfo;
}

// The window areas of a stave and of a join at half size: the stave's
// box with the lower of its right end and bend point, 20 units around, the
// title band above the image and room for its labels; a stave too short
// for its labels is widened to take them in.
class StaveAreas : public DrawingPortTest {
 protected:
  StaveAreas() : DrawingPortTest(50, 50) {}
  void SetUp() override {
    DrawingPortTest::SetUp();
    savedStaves_ = openScan.nstaves;
    savedZoom_ = scannedZoom;
    openScan.nstaves = 2;
    StaveData& s = openScan.staves[0];
    s = StaveData{};
    s.x1 = 100, s.x2 = 1124, s.y1 = 200, s.y2 = 240, s.nlines = 5;
    s.rightY = 250, s.bendY = 195, s.bendX = 600;
    StaveData& t = openScan.staves[1];
    t = StaveData{};
    t.x1 = 80, t.x2 = 100, t.y1 = 300, t.y2 = 340, t.nlines = 5, t.rightY = 300, t.bendY = 300;
    scannedZoom = 50;
  }
  void TearDown() override {
    openScan.nstaves = savedStaves_;
    scannedZoom = savedZoom_;
    DrawingPortTest::TearDown();
  }
  int savedStaves_ = 0, savedZoom_ = 0;
};

TEST_F(StaveAreas, AStaveAndTheJoinBelowIt) {
  int l, t, r, b;
  staveArea(0, &l, &t, &r, &b);
  EXPECT_EQ(l, 50 - 20);
  EXPECT_EQ(r, 562 + 20);
  EXPECT_EQ(t, 97 - 20 + 26) << "the bend point is highest";
  EXPECT_EQ(b, 145 + 20 + 26 + 28) << "the right end is lowest, and the labels below";

  // 10 units long at half size: its labels reach beyond its ends.
  staveArea(1, &l, &t, &r, &b);
  EXPECT_GT(r, 50 + 20) << "the line word, 28 right of its left end, reaches further";
  EXPECT_LT(l, 40 - 20) << "the warning, ending 28 left of its right end, starts further left";

  stavejoinArea(0, &l, &t, &r, &b);
  EXPECT_EQ(l, 40 - 20);
  EXPECT_EQ(r, 50 + 20);
  EXPECT_EQ(t, 120 + 26);
  EXPECT_EQ(b, 150 + 26);

  // No stave, or no stave below: nothing.
  for (const int i : {-1, 1, 2}) {
    stavejoinArea(i, &l, &t, &r, &b);
    EXPECT_EQ(l | t | r | b, 0) << i;
  }
  staveArea(2, &l, &t, &r, &b);
  EXPECT_EQ(l | t | r | b, 0);
}

}  // namespace page_staves_test


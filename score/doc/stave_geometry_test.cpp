// Tests of stave line tables and stave positions.
#include "score/doc/stave_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "score/doc/scan_store.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"

namespace {

// Checks the line tables against lines drawn into a small sprite, and the position functions
// against values worked out by hand. straightStave builds an outline without a bend, and the
// fixture supplies a zeroed page at 300 dpi with no current image. Tests of the fitting attach a
// sprite and call CreateStaveYData directly; the others read through the page, and one sets
// currScan to 0 to reach the table branch of GetStaveYL.
stave straightStave(int x1, int x2, int y1, int nlines, int gap, int thickness = 1) {
  stave s{};
  s.x1 = static_cast<int16_t>(x1);
  s.x2 = static_cast<int16_t>(x2);
  s.y1 = static_cast<int16_t>(y1);
  s.y2 = static_cast<int16_t>(y1 + gap * (nlines - 1));
  s.nlines = static_cast<int16_t>(nlines);
  s.lineThickness = static_cast<int16_t>(thickness);
  s.bendX = static_cast<int16_t>((x1 + x2) / 2);
  s.bendY = s.rightY = s.y1;
  return s;
}

class StaveGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    page = std::make_unique<readscanattr>();
    // Zeroing clears lineTableValid for all staves, so no table counts as built when a test
    // starts.
    std::memset(page.get(), 0, sizeof *page);
    page->dpi = 300;
    // Both globals steer GetStaveYL; these values select the plain division of the stave height
    // instead of the table.
    currScan = -1;
    ReadingThread = 0;
  }
  void TearDown() override { currScan = -1; }
  // The page keeps only a pointer, so the sprite must outlive the calls that use it, and its name
  // must match the one copied here.
  void attach(TestSprite& sprite) {
    page->image = reinterpret_cast<sprite_areainfo*>(sprite.area());
    std::strcpy(page->imageName, "page");
    page->imageInfo = {sprite.width, sprite.height, 18};
  }
  std::unique_ptr<readscanattr> page;
};

// The gap is 20, so a run must exceed 40 pixels. Even at the left end, where half the window is
// off the stave, 21 samples from 100 to 140 give 42.
TEST_F(StaveGeometry, StraightPrintedStaveFollowsTheModel) {
  TestSprite sprite(1200, 400, "page");
  const stave s = straightStave(100, 1100, 100, 5, 20);
  for (int j = 0; j < 5; ++j) sprite.hline(100, 1100, 100 + 20 * j);
  attach(sprite);
  CreateStaveYData(&s, 0, page.get());
  EXPECT_EQ(page->lineTableValid[0], 1);
  EXPECT_EQ(page->irregularLines[0], 0);
  for (int j = 0; j < 5; ++j)
    for (int c : {0, 511, 1023}) EXPECT_EQ(page->lineY[0][j][c], 20 * j) << j << "," << c;
}

TEST_F(StaveGeometry, TrackingFollowsASlopeAndIgnoresATallBlob) {
  TestSprite sprite(1200, 400, "page");
  stave s = straightStave(100, 1100, 100, 2, 30);
  s.rightY = 110;  // the top line falls by 10 pixels over the stave
  // Halfway between 100 and 110, so the model is a straight slope.
  s.bendY = 105;
  for (int x = 100; x <= 1100; ++x) {
    const int y = 100 + (x - 100) * 10 / 1000;
    sprite.ink(x, y);
    sprite.ink(x, y + 30);
  }
  // A blob 12 pixels tall across the top line in the middle.
  for (int y = 96; y < 108; ++y) sprite.hline(590, 610, y);
  attach(sprite);
  CreateStaveYData(&s, 2, page.get());
  EXPECT_EQ(page->lineTableValid[2], 1);
  EXPECT_NEAR(page->lineY[2][0][1023], 10, 1);
  EXPECT_NEAR(page->lineY[2][1][1023], 40, 1);
  EXPECT_NEAR(page->lineY[2][0][502], 5, 1) << "the blob does not pull the line";
}

TEST_F(StaveGeometry, GapsBelowOnePixelLeaveTheStaveUncomputed) {
  TestSprite sprite(200, 100, "page");
  attach(sprite);
  // The same table slot serves both calls, so the flag must still be 0 after the first and turn 1
  // only with the second.
  stave one = straightStave(10, 190, 50, 1, 0, 0);  // one line, thickness 0: L = 0
  CreateStaveYData(&one, 1, page.get());
  EXPECT_EQ(page->lineTableValid[1], 0);
  stave thick = straightStave(10, 190, 50, 1, 0, 2);  // L = 20
  sprite.hline(10, 190, 50);
  CreateStaveYData(&thick, 1, page.get());
  EXPECT_EQ(page->lineTableValid[1], 1);
}

TEST_F(StaveGeometry, ReadingLinesWithAndWithoutAnImage) {
  // With x1 = 0 and x2 = 1024 each column is exactly one pixel wide, so x equals the column
  // number.
  stave staves[1] = {straightStave(0, 1024, 0, 5, 25)};
  // No image current: evenly divided by the line count.
  EXPECT_EQ(GetStaveY(staves, 0, 500, page.get()), 0);
  // 4 x 100 / 5 = 80.
  EXPECT_EQ(GetStaveYL(staves, 0, 4, 500, page.get()), 80);
  // With an image current the table is built on demand; x outside clamps.
  currScan = 0;
  // Set by hand so that GetStaveYL does not build a table over the values planted next.
  page->lineTableValid[0] = 1;
  // Each entry holds its own column number, so the result shows which column was read.
  for (int c = 0; c < kLineColumns; ++c) page->lineY[0][2][c] = static_cast<int16_t>(c);
  EXPECT_EQ(GetStaveYL(staves, 0, 2, -50, page.get()), 0);
  EXPECT_EQ(GetStaveYL(staves, 0, 2, 5000, page.get()), 1023);
  EXPECT_EQ(GetStaveYL(staves, 0, 2, 300, page.get()), 300);
}

TEST_F(StaveGeometry, GapsAndPositions) {
  stave staves[2] = {straightStave(0, 1000, 100, 5, 20), straightStave(0, 1000, 300, 1, 0)};
  // Kind 2 with a height and lineGap of 0 forces the gap to come from the other stave.
  staves[1].kind = 2;
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(staves, 2, 0, page.get()), 20.0);
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(staves, 2, 1, page.get()), 20.0) << "borrowed from the five-line stave";
  EXPECT_DOUBLE_EQ(calcStaveGapDbl(staves, 0, 1, page.get()), 25.0) << "dpi / 12";
  EXPECT_EQ(calcStaveGapInt(staves, 2, 0, page.get()), 20);

  // Ordinary stave (no image): position 4 the top line, 5 the space below.
  EXPECT_EQ(GetBSStaveYL(staves, 2, 0, 10, 4, page.get()), 100);
  EXPECT_EQ(GetBSStaveYL(staves, 2, 0, 10, 6, page.get()), 116);  // line 1 = trunc(1 x 80 / 5)
  EXPECT_EQ(GetBSStaveYL(staves, 2, 0, 10, 2, page.get()), 80);   // two half gaps above
  // One-line stave of kind 2: position 8 is the line, 4 two gaps above.
  EXPECT_EQ(GetBSStaveYL(staves, 2, 1, 10, 8, page.get()), 300);
  // Position 4 becomes e = 0, four half gaps of 10 above the line: 300 - 40 = 260.
  EXPECT_EQ(GetBSStaveYL(staves, 2, 1, 10, 4, page.get()), 260);
  // 104 half gaps above the top line would be 100 - 1040 = -940, which is clamped to 0.
  EXPECT_EQ(GetBSStaveYL(staves, 2, 0, 10, -100, page.get()), 0) << "never negative";
}

TEST_F(StaveGeometry, StaveWithinItsSystem) {
  stave staves[5]{};
  const int groups[5] = {1, 1, 1, 2, 2};
  for (int i = 0; i < 5; ++i) staves[i].group = static_cast<int16_t>(groups[i]);
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(staves, 5, 0), 0);
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(staves, 5, 2), 2);
  // Stave 3 is the first of group 2, so the count starts again.
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(staves, 5, 3), 0);
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(staves, 5, 4), 1);
  EXPECT_EQ(getStaveInSystemFromAbsoluteStave(staves, 0, 4), 0);
}

}  // namespace

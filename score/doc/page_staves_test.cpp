// Stave geometry asked of the page's staves: columns clamped to the line
// table, a stave without length, and the vertical test of a thin stave.
#include "score/doc/page_staves.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace page_staves_test

// How a page image lies: pages of drawn stave lines, level, skewed and at a
// right angle, are measured and put level; a blank page is not at a right
// angle; a turn of 0 only moves the image.
#include "score/doc/page_deskew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/grey_levels.h"
#include "score/doc/scan_store.h"
#include "score/doc/test_page_image.h"

namespace page_deskew_test {

// Draws pages of staves at a known angle, runs the measuring and turning functions on them and
// compares the angles, sizes and bytes that come out. The functions under test work on shared
// globals: the skew is measured on scannedgreyArea, while turned pages land in openScan. The tests
// therefore pass an area from one pointer to the other and null the old one, so that an image has
// one owner before the next call frees or replaces it.
class PageDeskew : public PageImageTest {
 protected:
  // A w x h page (1 or 8 bits) of five-line staves 2 pixels thick drawn at
  // `degrees` (positive: falling to the right), across the page or, when
  // down, down it.
  static char* StavePage(int w, int h, int bits, double degrees, bool down = false) {
    char* area = newPageSprite(w, h, bits == 1 ? kSpriteMode1Bit : kSpriteMode8Bit);
    EXPECT_NE(area, nullptr);
    uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
    const int64_t rowBytes = Sprite_RowBytes(w, bits);
    // In a grey page 0 is black, so the paper has to be painted light first; in a one-bit page a
    // clear bit is paper.
    if (bits == 8) std::memset(rows, 230, static_cast<size_t>(rowBytes * h));
    // Points off the page are dropped, so a skewed line may run over an edge. In a one-bit row the
    // lowest bit of a byte is its leftmost pixel.
    auto ink = [&](int x, int y) {
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      if (bits == 1)
        rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(1 << (x % 8));
      else
        rows[y * rowBytes + x] = 20;
    };
    const double slope = std::tan(degrees * std::numbers::pi / 180.0);
    const int along = down ? h : w, across = down ? w : h;
    for (int stave = 40; stave + 40 < across; stave += 70)
      for (int line = 0; line < 5; ++line)
        for (int t = along / 10; t < along - along / 10; ++t) {
          // The line pivots about its middle, so the skew shifts both ends equally: on a page 1200
          // wide at 1.5 degrees, t runs from 120 to 1079 and the shift from -13 to 13.
          const int c = stave + 8 * line + static_cast<int>(std::lround((t - along / 2) * slope));
          for (int thick = 0; thick < 2; ++thick) down ? ink(c + thick, t) : ink(t, c + thick);
        }
    return area;
  }
};

TEST_F(PageDeskew, TheSkewOfStaveLinesIsFoundToAShadeAndTurningByItLevelsThem) {
  struct Case {
    double degrees;
    int bits;
  } cases[] = {{0, 1}, {1.5, 1}, {-2.35, 1}, {1.5, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.degrees) + " degrees, " + std::to_string(c.bits) + " bits");
    scannedgreyArea = StavePage(1200, 400, c.bits, c.degrees);
    const int depth = c.bits == 1 ? 2 : 256;
    const double angle = GetSkewAngle(depth, 128, false);
    // The search works to 0.05 degrees; the extra 0.001 absorbs floating-point rounding.
    EXPECT_NEAR(angle, c.degrees, 0.051);
    if (c.bits == 1) {
      void* source = scannedgreyArea;
      scannedgreyArea = nullptr;
      ASSERT_TRUE(RotateBWImage(angle, source, openScan.image));
      EXPECT_EQ(source, nullptr);
      // GetSkewAngle reads scannedgreyArea, so the turned page is handed back there to be measured
      // again.
      scannedgreyArea = openScan.image;
      openScan.image = nullptr;
      EXPECT_NEAR(GetSkewAngle(2, 1, false), 0.0, 0.051) << "the turned page is level";
    } else {
      ASSERT_TRUE(RotateGreyImage(angle, 128, 20, 230));
      EXPECT_EQ(scannedgreyArea, nullptr);
      ASSERT_NE(openScan.altImage, nullptr) << "the grey copy is kept";
      EXPECT_EQ(Sprite_BitsPerPixel(openScan.imageInfo.mode), 1);
      scannedgreyArea = openScan.image;
      openScan.image = nullptr;
      EXPECT_NEAR(GetSkewAngle(2, 1, false), 0.0, 0.051) << "the one-bit page made is level";
    }
    Mem_Free(scannedgreyArea);
    Mem_Free(openScan.altImage);
  }
}

TEST_F(PageDeskew, APageOfLinesDownItLiesAtARightAngleAndIsTurned) {
  openScan.image = reinterpret_cast<sprite_areainfo*>(StavePage(400, 600, 1, 0, true));
  // StavePage returns just the area, so the page's size and mode are set here to match it.
  openScan.imageInfo = {400, 600, kSpriteMode1Bit};
  EXPECT_TRUE(IsAtRightAngle(openScan.image, 2, 1, false));
  scannedgreyArea = StavePage(400, 1200, 1, 0.8, true);
  // Down the page the slope moves x as y grows, so 0.8 degrees off the vertical is 90 - 0.8 = 89.2
  // from the horizontal.
  EXPECT_NEAR(GetSkewAngle(2, 1, false), 89.2, 0.051) << "the search centres on 90 degrees";
  ASSERT_TRUE(AutoRotate90());
  EXPECT_EQ(openScan.imageInfo.width, 600);
  EXPECT_EQ(openScan.imageInfo.height, 400);
  EXPECT_FALSE(IsAtRightAngle(openScan.image, 2, 1, false)) << "its lines now run across";
  EXPECT_FALSE(AutoRotate90());
}

TEST_F(PageDeskew, ABlankPageIsNotAtARightAngle) {
  for (const int bits : {1, 8}) {
    char* blank = StavePage(300, 300, bits, 0, false);
    uint8_t* rows = reinterpret_cast<uint8_t*>(blank) + kSpriteImageOffset;
    // Wipes the staves just drawn; the grey value 230 lies above the threshold of 128 and so
    // counts as paper.
    std::memset(rows, bits == 1 ? 0 : 230, static_cast<size_t>(Sprite_RowBytes(300, bits) * 300));
    EXPECT_FALSE(IsAtRightAngle(blank, bits == 1 ? 2 : 256, 128, false)) << bits;
    EXPECT_FALSE(IsAtRightAngle(blank, bits == 1 ? 2 : 256, 128, true)) << bits;
    Mem_Free(blank);
  }
  EXPECT_FALSE(IsAtRightAngle(nullptr, 2, 1, false));
}

TEST_F(PageDeskew, ATurnOfNothingOnlyMovesTheImage) {
  char* area = StavePage(123, 77, 1, 3.0);
  // The copy takes in the sprite's header as well as its rows, so the comparison below would also
  // show a changed header.
  const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(area),
                                    reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset + Sprite_RowBytes(123, 1) * 77);
  void* source = area;
  ASSERT_TRUE(RotateBWImage(0, source, openScan.image));
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(openScan.image, reinterpret_cast<sprite_areainfo*>(area));
  EXPECT_EQ(std::memcmp(openScan.image, before.data(), before.size()), 0);
  EXPECT_EQ(openScan.imageInfo.width, 123);
  EXPECT_EQ(openScan.imageInfo.height, 77);

  // A real turn makes the page as the turned picture is large.
  source = openScan.image;
  // The turn frees source and replaces the destination, so the two must not name the same area.
  openScan.image = nullptr;
  ASSERT_TRUE(RotateBWImage(30, source, openScan.image));
  EXPECT_EQ(openScan.imageInfo.width, static_cast<int>(123 * std::cos(std::numbers::pi / 6)) +
                                          static_cast<int>(78 * std::sin(std::numbers::pi / 6)));
  // Each product is cut to whole pixels before the sum: 61.5 and 67.5 give 61 + 67 = 128, where
  // cutting the sum would give 129.
  EXPECT_EQ(openScan.imageInfo.height, static_cast<int>(123 * std::sin(std::numbers::pi / 6)) +
                                           static_cast<int>(78 * std::cos(std::numbers::pi / 6)));
}

TEST_F(PageDeskew, FindAngleKeepsOnlyTheWinnersScore) {
  char* area = StavePage(300, 200, 1, 1.0);
  SpriteView v{};
  ASSERT_TRUE(selectSprite(reinterpret_cast<sprite_areainfo*>(area), "page", &v));
  SkewScores scores;
  const double best = FindAngle(0, 2, 0.5, scores, v.pixels, v.rowBytes, 300, 200, 2, 100);
  EXPECT_DOUBLE_EQ(best, 1.0);
  EXPECT_GT(scores.at(1.0), 0);
  EXPECT_EQ(scores.at(0.5), -1) << "the losers stay unscored";
  // A negative range leaves no angle to try: the centre comes back as it was given and no score is
  // stored.
  EXPECT_EQ(FindAngle(0, -1, 0.5, scores, v.pixels, v.rowBytes, 300, 200, 2, 100), 0);
  EXPECT_EQ(scores.at(0), -1);
  Mem_Free(area);
}

}  // namespace page_deskew_test

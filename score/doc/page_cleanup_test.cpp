// Finishing page images drawn by the tests: a lone ink pixel removed, a
// pinhole filled only on a page with enough of them, the frame cleared,
// cuts refused below 3 pixels, the median of both depths, and the grey
// threshold of plain paper.
#include "score/doc/page_cleanup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/scan_store.h"

namespace page_cleanup_test {

class PageCleanup : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = openScan.image; }
  void TearDown() override {
    Mem_Free(openScan.image);
    openScan.image = saved_;
  }
  void MakePage(int w, int h, int mode = kSpriteMode1Bit) {
    std::strcpy(openScan.imageName, "page");
    char* area = newPageSprite(w, h, mode);
    ASSERT_NE(area, nullptr);
    openScan.image = reinterpret_cast<sprite_areainfo*>(area);
    openScan.imageInfo = {w, h, mode};
  }
  int64_t RowBytes() const { return Sprite_RowBytes(openScan.imageInfo.width, 1); }
  uint8_t* Rows() const { return reinterpret_cast<uint8_t*>(openScan.image) + kSpriteImageOffset; }
  void Set(int x, int y) { Rows()[y * RowBytes() + x / 8] |= static_cast<uint8_t>(1 << (x % 8)); }
  bool Ink(int x, int y) const { return (Rows()[y * RowBytes() + x / 8] >> (x % 8)) & 1; }
  void Block(int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y);
  }
  sprite_areainfo* saved_ = nullptr;
};

TEST_F(PageCleanup, ALoneInkPixelGoesAndPinholesAreFilledOnlyWhenCommon) {
  MakePage(64, 40);
  Set(30, 10);             // alone
  Block(20, 20, 40, 23);   // a bar
  Set(33, 11);             // a neighbour of nothing but paper
  std::memset(Rows() + 0, 0, 0);
  cleanUpImage();
  EXPECT_FALSE(Ink(30, 10));
  EXPECT_FALSE(Ink(33, 11));
  EXPECT_TRUE(Ink(25, 21)) << "the bar stays";

  // A pinhole in a solid block: one among many inked pixels is a small
  // share, so it stays; a page of many pinholes has them filled.
  MakePage(64, 40);
  Block(10, 5, 54, 35);
  Rows()[20 * RowBytes() + 3] &= static_cast<uint8_t>(~(1 << 2));  // pixel (26, 20)
  cleanUpImage();
  EXPECT_FALSE(Ink(26, 20)) << "one pinhole in 1300 inked pixels is left";
  for (int y = 8; y < 32; y += 2)
    for (int x = 12; x < 52; x += 2) Rows()[y * RowBytes() + x / 8] &= static_cast<uint8_t>(~(1 << (x % 8)));
  cleanUpImage();
  EXPECT_TRUE(Ink(12, 8)) << "many pinholes are filled";
}

TEST_F(PageCleanup, TheFrameIsClearedAndCutsBelowThreePixelsAreRefused) {
  MakePage(21, 12);
  Block(0, 0, 21, 12);
  makewhiteborder(&openScan);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 21; ++x) {
      const bool frame = y < 2 || y >= 10 || x < 2 || x >= 19;
      ASSERT_EQ(Ink(x, y), !frame) << x << ", " << y;
    }
  sprite_areainfo* before = openScan.image;
  EXPECT_FALSE(Crop(tb::Rect{2, 5, 10, 7})) << "two pixels wide";
  EXPECT_EQ(openScan.image, before);
  EXPECT_EQ(openScan.imageInfo.width, 21);
  ASSERT_TRUE(Crop(tb::Rect{-5, 1, 8, 9}));
  EXPECT_EQ(openScan.imageInfo.width, 8);
  EXPECT_EQ(openScan.imageInfo.height, 8);
  EXPECT_FALSE(Ink(0, 1)) << "old (1, 1): the frame";
  EXPECT_TRUE(Ink(1, 2)) << "old (2, 2)";
}

TEST_F(PageCleanup, TheMedianOfBothDepths) {
  // One bit: a lone pixel goes, a solid block stays, and the page is never
  // left blank in its place.
  MakePage(16, 10);
  Set(3, 3);
  Block(8, 2, 14, 8);
  ASSERT_TRUE(MedianFilter(&openScan.image));
  EXPECT_FALSE(Ink(3, 3));
  EXPECT_TRUE(Ink(10, 5));
  EXPECT_FALSE(Ink(8, 2)) << "a corner has 4 of 9";

  // Eight bits: the fifth of nine values.
  Mem_Free(openScan.image);
  MakePage(5, 5, kSpriteMode8Bit);
  const int64_t row = Sprite_RowBytes(5, 8);
  uint8_t* p = Rows();
  const uint8_t values[9] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
  for (int i = 0; i < 9; ++i) p[(1 + i / 3) * row + 1 + i % 3] = values[i];
  ASSERT_TRUE(MedianFilter(&openScan.image));
  p = Rows();
  EXPECT_EQ(p[2 * row + 2], 5);
  EXPECT_EQ(p[0], 0) << "the outer rows stay 0";
}

// At 300 dpi holes up to 3 pixels square are filled on a page of many
// pinholes, and specks up to 2 pixels square on paper go.
TEST_F(PageCleanup, HolesAreFilledAndSpecksRemovedUpToTheirSizes) {
  const int dpi = openScan.dpi;
  openScan.dpi = 300;
  MakePage(80, 60);
  Block(10, 5, 70, 40);
  auto clear = [&](int x, int y) { Rows()[y * RowBytes() + x / 8] &= static_cast<uint8_t>(~(1 << (x % 8))); };
  for (int y = 8; y < 40; y += 7)
    for (int x = 12; x < 68; x += 4) clear(x, y);  // pinholes on the surveyed rows
  for (int y = 25; y < 27; ++y)
    for (int x = 40; x < 42; ++x) clear(x, y);  // a 2 x 2 hole
  Block(20, 50, 22, 52);                         // a 2 x 2 speck
  Block(40, 48, 44, 52);                         // a 4 x 4 blot
  cleanUpImage();
  EXPECT_TRUE(Ink(40, 25) && Ink(41, 26)) << "the hole is filled";
  EXPECT_FALSE(Ink(20, 50) || Ink(21, 51)) << "the speck is gone";
  EXPECT_TRUE(Ink(41, 49)) << "the blot stays";
  openScan.dpi = dpi;
}

// Rows given by the caller, at their own row length and apart from the
// page's image, are cleaned as the page's image is; rows too short for the
// page's width are left alone.
TEST_F(PageCleanup, RowsOfTheCallersOwnAreCleanedAsThePageIs) {
  const int dpi = openScan.dpi;
  openScan.dpi = 300;
  MakePage(80, 60);
  Block(10, 5, 70, 40);
  for (int y = 8; y < 40; y += 7)
    for (int x = 12; x < 68; x += 4) Rows()[y * RowBytes() + x / 8] &= static_cast<uint8_t>(~(1 << (x % 8)));
  Block(20, 50, 22, 52);  // a speck
  Set(50, 45);            // a lone pixel
  const int64_t pageRow = RowBytes();
  const int ownRow = static_cast<int>(pageRow) + 8;
  std::vector<uint8_t> own(static_cast<size_t>(ownRow * 60), 0);
  for (int y = 0; y < 60; ++y) std::memcpy(&own[static_cast<size_t>(y * ownRow)], Rows() + y * pageRow, pageRow);
  const std::vector<uint8_t> before = own;
  const std::vector<uint8_t> pageBefore(Rows(), Rows() + pageRow * 60);

  cleanUpImage(own.data(), static_cast<int>(pageRow) - 1);
  EXPECT_EQ(own, before) << "rows shorter than the page's width";
  cleanUpImage(own.data(), ownRow);
  EXPECT_EQ(std::vector<uint8_t>(Rows(), Rows() + pageRow * 60), pageBefore) << "the page's image is not touched";
  EXPECT_NE(own, before);
  cleanUpImage();
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x)
      ASSERT_EQ((own[static_cast<size_t>(y * ownRow + x / 8)] >> (x % 8)) & 1, Ink(x, y) ? 1 : 0) << x << ", " << y;
  openScan.dpi = dpi;
}

TEST(PlainPaperThreshold, RaisedBySixthOfTheDistanceToWhiteAtMostTen) {
  EXPECT_EQ(plainPaperThreshold(120), 130);
  EXPECT_EQ(plainPaperThreshold(250), 250);
  EXPECT_EQ(plainPaperThreshold(200), 209);
}

}  // namespace page_cleanup_test

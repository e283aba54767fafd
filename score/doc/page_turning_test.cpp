// Turning a page image: upside down twice and a quarter turn each way give
// the picture back for widths that are and are not multiples of 8, and a
// single turn puts a marked pixel where the picture turned takes it.
#include "score/doc/page_turning.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/scan_store.h"

namespace page_turning_test {

class PageTurning : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = openScan.image; }
  void TearDown() override {
    Mem_Free(openScan.image);
    openScan.image = saved_;
  }
  // A w x h picture with an L of ink and a lone pixel, as the page image.
  void MakePage(int w, int h) {
    std::strcpy(openScan.imageName, "page");
    char* area = newPageSprite(w, h, kSpriteMode1Bit);
    ASSERT_NE(area, nullptr);
    openScan.image = reinterpret_cast<sprite_areainfo*>(area);
    openScan.imageInfo = {w, h, kSpriteMode1Bit};
    for (int y = 0; y < h; ++y) Set(0, y);
    for (int x = 0; x < w; ++x) Set(x, h - 1);
    Set(w - 2, 1);
  }
  int64_t RowBytes() const { return Sprite_RowBytes(openScan.imageInfo.width, 1); }
  uint8_t* Rows() const { return reinterpret_cast<uint8_t*>(openScan.image) + kSpriteImageOffset; }
  void Set(int x, int y) { Rows()[y * RowBytes() + x / 8] |= static_cast<uint8_t>(1 << (x % 8)); }
  bool Ink(int x, int y) const { return (Rows()[y * RowBytes() + x / 8] >> (x % 8)) & 1; }
  std::vector<uint8_t> Picture() const {
    return std::vector<uint8_t>(Rows(), Rows() + RowBytes() * openScan.imageInfo.height);
  }
  sprite_areainfo* saved_ = nullptr;
};

TEST_F(PageTurning, TurnsGiveThePictureBack) {
  for (const auto& [w, h] : {std::pair{8, 5}, std::pair{13, 6}, std::pair{40, 3}, std::pair{33, 33}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    MakePage(w, h);
    const std::vector<uint8_t> before = Picture();

    ASSERT_TRUE(UpsideDown());
    EXPECT_TRUE(Ink(w - 1, 0)) << "the bottom-left corner goes to the top right";
    EXPECT_TRUE(Ink(1, h - 2)) << "the lone pixel, mirrored to x = 1";
    EXPECT_TRUE(Ink(w - 1, 1)) << "the left column is now the right one";
    EXPECT_FALSE(Ink(0, 1)) << "nothing moved over by the row's padding, width " << w;
    ASSERT_TRUE(UpsideDown());
    EXPECT_EQ(Picture(), before);

    ASSERT_TRUE(Rotate90());
    EXPECT_EQ(openScan.imageInfo.width, h);
    EXPECT_EQ(openScan.imageInfo.height, w);
    EXPECT_TRUE(Ink(1, 1)) << "old (w - 2, 1) at (1, W - 1 - (w - 2))";
    ASSERT_TRUE(Rotate90CW());
    EXPECT_EQ(openScan.imageInfo.width, w);
    EXPECT_EQ(Picture(), before);
    Mem_Free(openScan.image);
  }
}

TEST_F(PageTurning, NothingToTurnWithoutAnImage) {
  openScan.image = nullptr;
  EXPECT_FALSE(UpsideDown());
  EXPECT_FALSE(Rotate90());
  EXPECT_FALSE(Rotate90CW());
}

}  // namespace page_turning_test

// The grey-level drawing of page images: the sampling box and its levels at
// full size and reduced, the sampling step of small zooms, 8-bit images
// with whitening and fading, and the clip and surround of the drawing.
#include "score/doc/page_image_drawing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "score/doc/test_drawing_port.h"

namespace sprite_aa {

// A 1-bit picture as sprite rows.
struct Picture {
  int w, h;
  int64_t rowBytes;
  std::vector<uint8_t> rows;
  Picture(int width, int height, int bits = 1)
      : w(width), h(height), rowBytes(Sprite_RowBytes(width, bits)), rows(static_cast<size_t>(rowBytes * height)) {}
  void ink(int x, int y) { rows[static_cast<size_t>(y * rowBytes + x / 8)] |= static_cast<uint8_t>(1 << (x % 8)); }
  SpriteAASource source(int bits = 1) const { return {rows.data(), rowBytes, w, h, bits}; }
};

std::vector<uint8_t> Levels(const Picture& p, sprite_scalefactors sf, int c1, int r1, int bits = 1,
                            bool whiten = false, bool fade = false) {
  std::vector<uint8_t> out;
  spriteAALevels(p.source(bits), sf, 0, 0, c1, r1, whiten, fade, &out);
  return out;
}

TEST(SpriteAA, LevelsFollowTheShareOfInkInTheSampledBox) {
  // Full size: one source pixel each.
  Picture full(4, 1);
  full.ink(1, 0);
  full.ink(3, 0);
  EXPECT_EQ(Levels(full, {1, 1, 1, 1}, 4, 1), (std::vector<uint8_t>{0x20, 0xFF, 0x20, 0xFF}));

  // A quarter: 4 x 4 boxes; the table of ink counts against levels.
  const struct {
    int inked;
    uint8_t level;
  } cases[] = {{0, 0x20}, {1, 0x40}, {2, 0x60}, {6, 0xE0}, {7, 0xFF}, {8, 0xFF}, {16, 0xFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inked);
    Picture quarter(4, 4);
    for (int n = 0; n < c.inked; ++n) quarter.ink(n % 4, n / 4);
    EXPECT_EQ(Levels(quarter, {1, 1, 4, 4}, 1, 1), std::vector<uint8_t>{c.level});
  }

  // Five per cent: 20 x 20 boxes sampled at every second column, so ink in
  // the odd columns only is never seen and ink in the even ones fills the
  // level; every row is sampled.
  Picture odd(40, 20), even(40, 20), oneRow(40, 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) (x % 2 ? odd : even).ink(x, y);
  for (int x = 0; x < 40; x += 2) oneRow.ink(x, 19);
  EXPECT_EQ(Levels(odd, {1, 1, 20, 20}, 2, 1), (std::vector<uint8_t>{0x20, 0x20}));
  EXPECT_EQ(Levels(even, {1, 1, 20, 20}, 2, 1), (std::vector<uint8_t>{0xFF, 0xFF}));
  EXPECT_EQ(Levels(oneRow, {1, 1, 20, 20}, 1, 1), (std::vector<uint8_t>{0x20})) << "1 of 20 rows is level 1/2, 0";
}

TEST(SpriteAA, GreyImagesAreTwiceTheMeanWhitenedOrFaded) {
  Picture grey(4, 1, 8);
  const uint8_t values[4] = {0, 0x20, 0x60, 0xF0};
  std::memcpy(grey.rows.data(), values, 4);
  EXPECT_EQ(Levels(grey, {1, 1, 1, 1}, 4, 1, 8), (std::vector<uint8_t>{0x20, 0x40, 0xC0, 0xFF}));
  EXPECT_EQ(Levels(grey, {1, 1, 1, 1}, 4, 1, 8, true), (std::vector<uint8_t>{0x20, 0x20, 0xC0, 0xFF}))
      << "the lightest grey becomes paper";
  EXPECT_EQ(Levels(grey, {1, 1, 1, 1}, 4, 1, 8, false, true), (std::vector<uint8_t>{0x20, 0x2A, 0x55, 0x6A}));
  EXPECT_EQ(Levels(grey, {1, 1, 2, 1}, 2, 1, 8), (std::vector<uint8_t>{0x20, 0xFF})) << "means of pairs";
}

class SpriteAADrawing : public DrawingPortTest {
 protected:
  SpriteAADrawing() : DrawingPortTest(100, 100) {}
  void SetUp() override {
    DrawingPortTest::SetUp();
    area_.assign(kSpriteImageOffset / 4 + 64, 0);
    auto* a = reinterpret_cast<sprite_area*>(area_.data());
    a->size = static_cast<int32_t>(area_.size() * 4);
    a->first_sprite = 16;
    ASSERT_EQ(Sprite_Create(a, "page", 20, 10, kSpriteMode1Bit), nullptr);
    std::memset(&page_, 0, sizeof page_);
    page_.image = reinterpret_cast<sprite_areainfo*>(a);
    std::strcpy(page_.imageName, "page");
    page_.imageInfo = {20, 10, kSpriteMode1Bit};
  }
  std::vector<int32_t> area_;
  readscanattr page_;
};

TEST_F(SpriteAADrawing, TheClipLimitsTheImageAndTheSurroundIsPaintedAroundIt) {
  const bool keypad = UseV4KeyPad;
  UseV4KeyPad = false;
  // The image's bottom-left at (30, -40) upward: it covers columns 30 to
  // 49 and rows 30 to 39.
  wimp_point pos{30, -40};
  sprite_scalefactors one{1, 1, 1, 1};
  tb::Rect clip{0, 0, 100, 20};  // entirely left of the image
  drawSpriteAA(&page_, &pos, &one, port_, &clip, true, false, false);
  EXPECT_EQ(pos.y, 30) << "the image's top, downward";
  EXPECT_EQ(Pixel(10, 35), PaletteColour[27]) << "the surround";
  EXPECT_EQ(Pixel(35, 35), kUntouched) << "nothing of the image";

  // The whole image, its surround, outline and shadow.
  pos = {30, -40};
  drawSpriteAA(&page_, &pos, &one, port_, nullptr, true, false, false);
  EXPECT_EQ(Pixel(35, 35), buffCTabHandle->entries[0x20]) << "paper";
  EXPECT_EQ(Pixel(29, 35), PaletteColour[2]) << "outline";
  EXPECT_EQ(Pixel(52, 36), PaletteColour[1]) << "shadow";
  EXPECT_EQ(Pixel(80, 80), PaletteColour[27]);

  // An inverted clip draws nothing at all.
  Clear();
  pos = {30, -40};
  tb::Rect inverted{50, 50, 40, 40};
  drawSpriteAA(&page_, &pos, &one, port_, &inverted, true, false, false);
  EXPECT_EQ(Pixel(10, 35), kUntouched);
  // A missing sprite draws nothing either.
  std::strcpy(page_.imageName, "other");
  pos = {30, -40};
  drawSpriteAA(&page_, &pos, &one, port_, nullptr, true, false, false);
  EXPECT_EQ(Pixel(10, 35), kUntouched);
  UseV4KeyPad = keypad;
}

}  // namespace sprite_aa

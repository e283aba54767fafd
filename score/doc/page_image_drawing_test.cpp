// The grey-level drawing of page images: the sampling box and its levels at
// full size and reduced, the sampling step of small zooms, 8-bit images
// with whitening and fading, and the clip and surround of the drawing.
#include "score/doc/page_image_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_region.h"
#include "score/doc/scan_store.h"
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

// While a scan is previewed, the page outside the preview's rectangle
// (columns 1 and 2, rows 1 and 2 here: its right and bottom edges less one
// are outside) is faded: paper as level 2, ink as 0xA0.
TEST(SpriteAA, OutsideAPreviewThePageIsFaded) {
  Picture p(4, 4);
  for (int y = 0; y < 4; ++y) p.ink(2, y);
  const tb::Rect preview{1, 1, 4, 4};
  std::vector<uint8_t> out;
  spriteAALevels(p.source(), {1, 1, 1, 1}, 0, 0, 4, 4, false, false, &out, &preview);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x60, 0x60, 0xA0, 0x60,  //
                                       0x60, 0x20, 0xFF, 0x60,  //
                                       0x60, 0x20, 0xFF, 0x60,  //
                                       0x60, 0x60, 0xA0, 0x60}));
  // A quarter box with 1 inked pixel of 16 (level 1) is faded to level 2,
  // with 5 (level 5) to level 4; inside they keep their levels.
  Picture q(8, 4);
  q.ink(0, 0);
  for (int n = 0; n < 5; ++n) q.ink(4 + n % 4, n / 4);
  const tb::Rect none{100, 100, 200, 200}, all{0, 0, 100, 100};
  spriteAALevels(q.source(), {1, 1, 4, 4}, 0, 0, 2, 1, false, false, &out, &none);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x60, 0xA0}));
  spriteAALevels(q.source(), {1, 1, 4, 4}, 0, 0, 2, 1, false, false, &out, &all);
  EXPECT_EQ(out, (std::vector<uint8_t>{0x40, 0xC0}));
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

// The levels taken the plain way, box by box, as the drawing is defined:
// what the drawing's column sums must reproduce at every scale.
std::vector<uint8_t> BoxByBoxLevels(const Picture& p, sprite_scalefactors sf, int c0, int r0, int c1, int r1,
                                    int bits) {
  auto box = [](int64_t mul, int64_t div, int limit, int* b, int* s) {
    *b = static_cast<int>(std::max<int64_t>(1, (64 * div / std::min(div, mul) + 63) / 64));
    *s = *b > limit ? *b / limit : 1;
    *b /= *s;
  };
  int bx, sx, by, sy;
  box(sf.xmul, sf.xdiv, 8, &bx, &sx);
  box(sf.ymul, sf.ydiv, 32, &by, &sy);
  const uint8_t steps[8] = {0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0, 0xFF};
  std::vector<uint8_t> out(static_cast<size_t>((c1 - c0) * (r1 - r0)), 0x20);
  for (int r = r0; r < r1; ++r)
    for (int c = c0; c < c1; ++c) {
      const int64_t left = static_cast<int64_t>(c * (double(sf.xdiv) / sf.xmul));
      const int64_t top = static_cast<int64_t>(r * (double(sf.ydiv) / sf.ymul));
      if (left >= p.w || top >= p.h) continue;
      int n = 0, samples = 0, sum = 0;
      for (int j = 0; j < by && top + j * sy < p.h; ++j)
        for (int i = 0; i < bx && left + i * sx < p.w; ++i) {
          const uint8_t* row = p.rows.data() + (top + j * sy) * p.rowBytes;
          const int64_t x = left + i * sx;
          if (bits == 1)
            n += (row[x / 8] >> (x % 8)) & 1;
          else
            sum += row[x];
          ++samples;
        }
      const int level = 2 * n * (2048 / (bx * by)) / 256;
      const int grey = std::clamp(2 * sum / samples, 0x20, 0xFF);
      out[static_cast<size_t>((r - r0) * (c1 - c0) + (c - c0))] =
          static_cast<uint8_t>(bits == 1 ? (level >= 8 ? 0xFF : steps[level]) : grey);
    }
  return out;
}

TEST(SpriteAA, LevelsMatchTheBoxByBoxSamplingAtEveryScale) {
  // Scattered ink and grey over a size that is not a multiple of 8, cut
  // anywhere: full size, halves, odd ratios, enlargements, boxes wider
  // than 8 columns and taller than 32 rows, and a cut reaching past the
  // image's right and bottom.
  Picture ink(203, 157), grey(203, 157, 8);
  uint32_t seed = 12345;
  for (auto& b : ink.rows) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24) & 0x91;
  for (auto& b : grey.rows) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  const struct {
    sprite_scalefactors sf;
    int c0, r0, c1, r1;
  } cases[] = {{{1, 1, 1, 1}, 0, 0, 203, 157},  {{1, 1, 2, 2}, 3, 5, 101, 78}, {{2, 3, 7, 5}, 0, 0, 58, 94},
               {{3, 2, 1, 1}, 17, 9, 300, 200}, {{1, 1, 20, 20}, 0, 0, 11, 8}, {{1, 1, 13, 45}, 1, 0, 16, 4},
               {{1, 1, 4, 4}, 40, 30, 60, 45}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sf.xmul << ":" << c.sf.xdiv << " by " << c.sf.ymul << ":" << c.sf.ydiv);
    std::vector<uint8_t> got;
    spriteAALevels(ink.source(), c.sf, c.c0, c.r0, c.c1, c.r1, false, false, &got);
    EXPECT_EQ(got, BoxByBoxLevels(ink, c.sf, c.c0, c.r0, c.c1, c.r1, 1)) << "1 bit";
    got.clear();
    spriteAALevels(grey.source(8), c.sf, c.c0, c.r0, c.c1, c.r1, false, false, &got);
    EXPECT_EQ(got, BoxByBoxLevels(grey, c.sf, c.c0, c.r0, c.c1, c.r1, 8)) << "8 bits";
  }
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
  drawSpriteAA(&page_, &pos, &one, port_, &clip, {.surround = true});
  EXPECT_EQ(pos.y, 30) << "the image's top, downward";
  EXPECT_EQ(Pixel(10, 35), PaletteColour[27]) << "the surround";
  EXPECT_EQ(Pixel(35, 35), kUntouched) << "nothing of the image";

  // The whole image, its surround, outline and shadow.
  pos = {30, -40};
  drawSpriteAA(&page_, &pos, &one, port_, nullptr, {.surround = true});
  EXPECT_EQ(Pixel(35, 35), buffCTabHandle->entries[0x20]) << "paper";
  EXPECT_EQ(Pixel(29, 35), PaletteColour[2]) << "outline";
  EXPECT_EQ(Pixel(52, 36), PaletteColour[1]) << "shadow";
  EXPECT_EQ(Pixel(80, 80), PaletteColour[27]);

  // An inverted clip draws nothing at all.
  Clear();
  pos = {30, -40};
  tb::Rect inverted{50, 50, 40, 40};
  drawSpriteAA(&page_, &pos, &one, port_, &inverted, {.surround = true});
  EXPECT_EQ(Pixel(10, 35), kUntouched);
  // A missing sprite draws nothing either.
  std::strcpy(page_.imageName, "other");
  pos = {30, -40};
  drawSpriteAA(&page_, &pos, &one, port_, nullptr, {.surround = true});
  EXPECT_EQ(Pixel(10, 35), kUntouched);
  UseV4KeyPad = keypad;
}

// The levels are written straight into the port: what lands there must be
// what a copy of an 8-bit picture of them would put there, whatever the
// port's depth, colour table, origin and clip region.
TEST_F(SpriteAADrawing, TheLevelsLandAsACopyOfTheirPictureWould) {
  SpriteView view{};
  ASSERT_TRUE(selectSprite(page_.image, "page", &view));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      if ((x * 7 + y * 3) % 5 < 2) view.pixels[y * view.rowBytes + x / 8] |= static_cast<uint8_t>(1 << (x % 8));
  const SpriteAASource src{view.pixels, view.rowBytes, 20, 10, 1};
  // Enlarged, stretched and faded, and halved, the image's corner off the
  // port and its origin moved, through a clip region with a hole.
  const struct {
    sprite_scalefactors sf;
    bool fade;
  } scales[] = {{{3, 3, 1, 1}, false}, {{2, 1, 1, 1}, true}, {{1, 1, 2, 2}, false}};
  const tb::CTabHandle otherTable = tb::GetCTable(8);
  const struct {
    int depth;
    tb::CTabHandle table;
  } ports[] = {{32, nullptr}, {8, buffCTabHandle}, {8, otherTable}};
  const tb::Rect bounds{0, 0, 20, 40};
  for (const auto& s : scales)
    for (const auto& p : ports) {
      SCOPED_TRACE(testing::Message() << "depth " << p.depth << " scale " << s.sf.xmul << "/" << s.sf.xdiv);
      tb::GWorldPtr drawn = nullptr, copied = nullptr;
      ASSERT_EQ(tb::NewGWorld(&drawn, p.depth, &bounds, p.table), tb::kNoErr);
      ASSERT_EQ(tb::NewGWorld(&copied, p.depth, &bounds, p.table), tb::kNoErr);
      for (tb::GWorldPtr port : {drawn, copied}) {
        tb::PortSaver on(port);
        tb::SetOrigin(3, -2);
        tb::RgnHandle clip = tb::NewRgn(), hole = tb::NewRgn();
        tb::RectRgn(clip, tb::Rect{-2, 0, 16, 30});
        tb::RectRgn(hole, tb::Rect{4, 10, 9, 20});
        tb::DiffRgn(clip, hole, clip);
        tb::SetClip(clip);
        tb::DisposeRgn(hole);
        tb::DisposeRgn(clip);
      }
      // The image's top 4 rows above the port's and its left 3 columns to
      // the left of it.
      sprite_scalefactors sf = s.sf;
      const int W = 20 * sf.xmul / sf.xdiv, H = 10 * sf.ymul / sf.ydiv;
      wimp_point pos{-3, -H + 4};
      GlobalDC = drawn;
      drawSpriteAA(&page_, &pos, &sf, drawn, nullptr, {.fade = s.fade});
      GlobalDC = port_;
      std::vector<uint8_t> levels;
      spriteAALevels(src, sf, 0, 0, W, H, false, s.fade, &levels);
      const tb::Rect local{0, 0, static_cast<int16_t>(H), static_cast<int16_t>(W)};
      tb::GWorldPtr picture = nullptr;
      ASSERT_EQ(tb::NewGWorld(&picture, 8, &local, buffCTabHandle), tb::kNoErr);
      for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c) tb::SetBufferPixel(picture, c, r, levels[static_cast<size_t>(r * W + c)]);
      tb::CopyBits(picture, copied, local, tb::Rect{-4, -3, static_cast<int16_t>(H - 4), static_cast<int16_t>(W - 3)},
                   tb::srcCopy);
      EXPECT_EQ(drawn->words, copied->words);
      EXPECT_NE(drawn->words, std::vector<uint32_t>(drawn->words.size(), p.depth == 32 ? 0xFFFFFFFFu : 0u))
          << "something was drawn";
      tb::DisposeGWorld(picture);
      tb::DisposeGWorld(drawn);
      tb::DisposeGWorld(copied);
    }
}

}  // namespace sprite_aa

// Preparing drawn page images for reading: a skewed one-bit page is put
// level and cut to its ink, a grey negative is inverted, a page with a
// stave file is only thresholded and framed; the histograms without stave
// lines, the widening of 16-level pages, the palette table and the dotted
// line test.
#include "score/doc/page_preprocessing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/alerts.h"
#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "runtime/paths.h"
#include "score/doc/grey_levels.h"
#include "score/doc/page_deskew.h"
#include "score/doc/scan_store.h"
#include "score/doc/score_test_util.h"
#include "score/doc/test_page_image.h"

namespace page_preprocessing_test {

// Draws small pages of staves into scannedgreyArea and runs the preparation, or one of its steps,
// on them. MakeScan writes through Put at 1, 4 or 8 bits per pixel; PreProcessImage turns the scan
// into the one-bit image in openScan, which Ink reads back. The path taken depends on globals as
// well as arguments: AutoRotate, PreviewMode and whether a stave file lies beside scannedFile. The
// fixture therefore resets them, and a test sets its own values before the call.
class PagePreprocessing : public PageImageTest {
 protected:
  void SetUp() override {
    PageImageTest::SetUp();
    folder_ = useFreshMusicPagesFolder();
    AutoRotate = false;
    PreviewMode = false;
    // PreProcessImage looks for this name with .stv added. The fresh folder holds no such file, so
    // inversion, crop and clean-up are not skipped.
    setScannedFile("scan.tif");
    Alert_ClearHistory();
  }
  void TearDown() override {
    AutoRotate = false;
    PageImageTest::TearDown();
  }
  void setScannedFile(const char* leaf) {
    Filename_PosixToSemiPosix((folder_ / leaf).c_str(), scannedFile, kPathMax);
  }

  // A w x h page of `bits` with paper and ink levels (one bit: 0 and 1),
  // five-line staves 2 pixels thick from x = w / 5 to 4w / 5 at `degrees`,
  // with a 7-pixel note head every 40 pixels on their middle lines.
  void MakeScan(int w, int h, int bits, double degrees, int paper, int ink) {
    const int mode = bits == 1 ? kSpriteMode1Bit : bits == 4 ? 20 : kSpriteMode8Bit;
    char* area = newPageSprite(w, h, mode);
    ASSERT_NE(area, nullptr);
    rows_ = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
    rowBytes_ = Sprite_RowBytes(w, bits);
    bits_ = bits;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Put(x, y, paper);
    // The lines pivot on the middle column: at 1.5 degrees and w = 600 the slope is about 0.026,
    // so a line runs from 5 rows above its level at x = 120 to 5 below at x = 479.
    const double slope = std::tan(degrees * std::numbers::pi / 180.0);
    // Staves keep to the middle half of the page: with h = 500 they start at rows 125, 195 and
    // 265, as 335 + 40 is not below 375.
    for (int stave = h / 4; stave + 40 < 3 * h / 4; stave += 70)
      for (int line = 0; line < 5; ++line)
        for (int x = w / 5; x < 4 * w / 5; ++x) {
          const int y = stave + 8 * line + static_cast<int>(std::lround((x - w / 2) * slope));
          Put(x, y, ink);
          Put(x, y + 1, ink);
          if (line == 2 && (x - w / 5) % 40 == 10)
            for (int dy = 13; dy < 20; ++dy)
              for (int dx = 0; dx < 7; ++dx) Put(x + dx, y + dy, ink);
        }
    // An earlier area is not freed here, so a test that draws twice must release the first one
    // itself.
    scannedgreyArea = area;
    openScan.imageInfo = {w, h, mode};
  }
  void Put(int x, int y, int v) {
    // At 4 bits two pixels share a byte, the even one in the high half: x = 5 is the low half of
    // byte 2. At one bit the leftmost pixel is the lowest bit. Nothing checks the bounds, so
    // callers must keep x and y inside the page.
    uint8_t& b = rows_[y * rowBytes_ + (bits_ == 8 ? x : x * bits_ / 8)];
    if (bits_ == 8)
      b = static_cast<uint8_t>(v);
    else if (bits_ == 4)
      b = static_cast<uint8_t>(x & 1 ? (b & 0xF0) | v : (b & 0x0F) | (v << 4));
    else
      b = static_cast<uint8_t>(v ? b | (1 << (x & 7)) : b & ~(1 << (x & 7)));
  }
  static bool Ink(int x, int y) {
    SpriteView v{};
    // An image that cannot be selected reads as paper.
    if (!selectSprite(openScan.image, openScan.imageName, &v)) return false;
    return (v.pixels[y * int64_t(v.rowBytes) + x / 8] >> (x % 8)) & 1;
  }
  static int InkCount() {
    int n = 0;
    for (int y = 0; y < openScan.imageInfo.height; ++y)
      for (int x = 0; x < openScan.imageInfo.width; ++x) n += Ink(x, y);
    return n;
  }

  std::filesystem::path folder_;
  uint8_t* rows_ = nullptr;
  int64_t rowBytes_ = 0;
  int bits_ = 1;
};

TEST_F(PagePreprocessing, ASkewedOneBitPageIsPutLevelAndCutToItsInk) {
  AutoRotate = true;
  MakeScan(600, 500, 1, 1.5, 0, 1);
  ASSERT_TRUE(PreProcessImage(2, true));
  EXPECT_EQ(scannedgreyArea, nullptr) << "the scan became the page's image";
  EXPECT_LT(openScan.imageInfo.width, 600) << "cut to the inked area and half an inch";
  EXPECT_LT(openScan.imageInfo.height, 500);
  // Level again: measured on the prepared page.
  scannedgreyArea = openScan.image;
  // The area now serves as the scan to measure, so openScan lets go of it and it is not held under
  // both names.
  openScan.image = nullptr;
  // The tolerance is tighter than the 0.12 degrees below which PreProcessImage leaves a skew
  // alone.
  EXPECT_NEAR(GetSkewAngle(2, 1, false), 0.0, 0.051);
}

TEST_F(PagePreprocessing, AGreyNegativeIsInvertedAndThresholded) {
  MakeScan(300, 300, 8, 0, 30, 220);  // light staves on a dark page
  ASSERT_TRUE(PreProcessImage(256, false));
  EXPECT_EQ(Sprite_BitsPerPixel(openScan.imageInfo.mode), 1);
  EXPECT_EQ(openScan.imageInfo.width, 300) << "not cropped";
  // With h = 300 the first stave's top line lies at row 75 from x = 60 to 239, and row 60 is bare
  // page above it.
  EXPECT_TRUE(Ink(150, 75)) << "a stave line is ink";
  EXPECT_FALSE(Ink(150, 60)) << "the dark page became paper";
  EXPECT_FALSE(Ink(0, 75)) << "the frame is clear";
}

TEST_F(PagePreprocessing, APageWithAStaveFileIsOnlyThresholdedAndFramed) {
  setScannedFile("staves.tif");
  // PreProcessImage asks only whether this file exists. Neither AutoRotate nor the crop argument
  // then has an effect.
  writeFile(folder_ / "staves.tif.stv", Bytes{0, 0, 0, 0});
  AutoRotate = true;
  MakeScan(300, 300, 8, 2.0, 30, 220);  // a negative, skewed: both left alone
  ASSERT_TRUE(PreProcessImage(256, true));
  EXPECT_EQ(openScan.imageInfo.width, 300);
  EXPECT_EQ(openScan.imageInfo.height, 300);
  // At x = 100 the skew lifts the lines by 2 rows, to 97 and 105 around here, so row 100 is bare
  // page.
  EXPECT_TRUE(Ink(100, 100)) << "the dark page stays ink: not inverted";
  EXPECT_FALSE(Ink(1, 100)) << "but framed";
  EXPECT_FALSE(Ink(100, 298));
}

TEST_F(PagePreprocessing, ADepthThatCannotBePreparedIsRefused) {
  MakeScan(64, 64, 8, 0, 230, 20);
  EXPECT_FALSE(PreProcessImage(300, false));
  // Depth counts levels, not bits: a one-bit page is passed as 2, so 1 is below the accepted
  // range.
  EXPECT_FALSE(PreProcessImage(1, false));
  EXPECT_EQ(Alert_History().size(), 2u);
  EXPECT_NE(scannedgreyArea, nullptr) << "nothing was touched";
}

TEST_F(PagePreprocessing, ASixteenLevelPageIsWidenedAndPrepared) {
  MakeScan(200, 200, 4, 0, 14, 1);
  ASSERT_TRUE(ResampleImageTo256(16));
  SpriteView v{};
  ASSERT_TRUE(selectSprite(static_cast<sprite_areainfo*>(scannedgreyArea), "page", &v));
  EXPECT_EQ(Sprite_BitsPerPixel(v.mode), 8);
  // The factor 17 spreads levels 0 to 15 over 0 to 255, so 14 becomes 238. PreProcessImage scales
  // its threshold by the same factor.
  EXPECT_EQ(v.pixels[0], 14 * 17);
  EXPECT_EQ(v.pixels[50 * v.rowBytes + 100], 17) << "a stave line";
  EXPECT_FALSE(ResampleImageTo256(16)) << "only 16-level images widen";
  // The scan is 8-bit by now, so a 4-bit one must be drawn again to take the 16-level path.
  Mem_Free(scannedgreyArea);
  MakeScan(200, 200, 4, 0, 14, 1);
  whitePos = 14;  // the white a 16-level threshold keeps
  ASSERT_TRUE(PreProcessImage(16, false));
  EXPECT_TRUE(Ink(100, 50));
  EXPECT_FALSE(Ink(100, 45));
}

TEST_F(PagePreprocessing, StaveLinesWeighAsPaperInTheirHistogram) {
  MakeScan(400, 400, 8, 0, 230, 20);
  std::vector<double> hist(256);
  ASSERT_TRUE(MakeHistogram(hist.data(), 256));
  // Three staves of five lines, 2 rows thick and 240 pixels long, cover 7200 of 160000 pixels, or
  // 4.5 per cent; the note heads add only about 0.4.
  const double inkShare = hist[20];
  EXPECT_GT(inkShare, 0.01);
  MakeNonStavelineHistogram(hist.data(), 256);
  EXPECT_LT(hist[20], inkShare / 10) << "the long dark runs count as paper";
  EXPECT_GT(hist[230], 0.95);
  std::vector<double> other(16, 0.5);
  MakeNonStavelineHistogram(other.data(), 16);
  EXPECT_EQ(other, std::vector<double>(16, 0.5)) << "only 256 bins";
}

TEST_F(PagePreprocessing, PaletteTablesTurnPackedIndicesIntoGreyLevels) {
  const tb::RGBColor whiteFirst[2] = {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};
  const uint8_t* map = NormalisePalette(whiteFirst, 1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map[0x00], 0x00);
  EXPECT_EQ(map[0xA5], 0xA5) << "index 1, black, is dark";
  const tb::RGBColor blackFirst[2] = {{0, 0, 0}, {0xFFFF, 0xFFFF, 0xFFFF}};
  map = NormalisePalette(blackFirst, 1);
  // Swapping the palette flips the bits, so a set bit means dark whichever index is black. With 4
  // bits the sense is the reverse: a higher level is lighter.
  EXPECT_EQ(map[0xA5], 0x5A);
  tb::RGBColor ramp[16];
  for (int i = 0; i < 16; ++i) {
    const uint16_t v = static_cast<uint16_t>(0xFFFF - i * 0x1111);
    ramp[i] = {v, v, v};
  }
  map = NormalisePalette(ramp, 4);
  EXPECT_EQ(map[0x0F], 0xF0) << "index 0 (white) is level 15, index 15 (black) level 0";
  // The second argument is the bits per index, not the number of colours: the 16 colours of ramp
  // went in as 4 above.
  EXPECT_EQ(NormalisePalette(ramp, 16), nullptr);
  EXPECT_EQ(Alert_History().size(), 1u) << "too many colours";
}

TEST_F(PagePreprocessing, DottedLinesAreTellFromSolidOnes) {
  openScan.dpi = 400;  // dots every 8 pixels, 4 apart
  MakeScan(200, 100, 1, 0, 0, 0);
  for (int x = 20; x < 180; ++x) {
    if ((x - 20) % 8 < 3) Put(x, 30, 1);  // dots
    Put(x, 60, 1);                        // solid
  }
  // From 21 the dots are sought at 21, 29 and on to 77 and the gaps at 25, 33 and on to 81, all
  // within the drawn stretch.
  EXPECT_TRUE(DottedLineExistsAt(rows_, rowBytes_, 21, 30, 1, 2));
  EXPECT_FALSE(DottedLineExistsAt(rows_, rowBytes_, 21, 60, 1, 2)) << "solid between the dots";
  EXPECT_FALSE(DottedLineExistsAt(rows_, rowBytes_, 21, 45, 1, 2)) << "no dots";
  EXPECT_FALSE(DottedLineExistsAt(rows_, rowBytes_, 21, 30, 1, 16)) << "no such depth";
  // Going down from row 30 the next dot is due at row 38, but rows 36, 38 and 40 are blank.
  EXPECT_FALSE(DottedVLineExistsAt(rows_, rowBytes_, 21, 30, 1, 2));
  EXPECT_FALSE(IsDottedStavePaper(1, 2));
}

}  // namespace page_preprocessing_test

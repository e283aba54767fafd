// Grey statistics of drawn page images: the histogram's shares, the
// threshold between the ink peak and paper, a negative inverted once and
// left alone the second time, and the conversion to a one-bit page.
#include "score/doc/grey_levels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/graphics/sprites.h"
#include "runtime/memory.h"
#include "score/doc/scan_store.h"

namespace grey_levels_test {

// A grey page in scannedgreyArea: paper of one level with dark bars.
class GreyLevels : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = openScan.image;
    openScan.image = nullptr;
    openScan.altImage = nullptr;
  }
  void TearDown() override {
    Mem_Free(scannedgreyArea);
    Mem_Free(openScan.image);
    openScan.image = saved_;
  }
  // width x height at 8 bits at the paper level, the first inkRows rows of
  // every 16 at the ink level.
  void MakeGrey(int width, int height, int paper, int ink, int inkRows) {
    const int64_t rowBytes = Sprite_RowBytes(width, 8);
    std::strcpy(openScan.imageName, "scan");
    char* area = newPageSprite(width, height, kSpriteMode8Bit);
    ASSERT_NE(area, nullptr);
    uint8_t* rows = reinterpret_cast<uint8_t*>(area) + kSpriteImageOffset;
    for (int y = 0; y < height; ++y)
      std::memset(rows + y * rowBytes, (y % 16) < inkRows ? ink : paper, static_cast<size_t>(width));
    scannedgreyArea = area;
    openScan.imageInfo = {width, height, kSpriteMode8Bit};
  }
  sprite_areainfo* saved_ = nullptr;
};

TEST_F(GreyLevels, TheHistogramSharesAndTheThresholdBetweenInkAndPaper) {
  MakeGrey(64, 64, 220, 20, 8);  // sampled rows 0 and 4 of each 16: half ink
  std::vector<double> hist(256);
  ASSERT_TRUE(MakeHistogram(hist.data(), 256));
  EXPECT_DOUBLE_EQ(hist[20], 0.5);
  EXPECT_DOUBLE_EQ(hist[220], 0.5);
  int lo = 0, hi = 0;
  const int t = GetGreyThreshold(hist.data(), 256, false, false, &lo, &hi);
  EXPECT_EQ(lo, 20);
  EXPECT_EQ(hi, 220);
  EXPECT_EQ(whitePos, 220) << "the paper peak";
  EXPECT_GT(t, 20);
  EXPECT_LT(t, 220);
  // Kept white: the threshold lies a little above the middle of the ink
  // peak (the first 20-level window holding it starts at 30) and white.
  const int kept = GetGreyThreshold(hist.data(), 256, false, true, nullptr, nullptr);
  EXPECT_EQ(kept, (30 + 220) / 2 + 30 / 20);
  EXPECT_FALSE(MakeHistogram(hist.data(), 3)) << "an unknown bin count";
  EXPECT_EQ(hist[0], 0.0);
}

TEST_F(GreyLevels, ANegativeIsInvertedOnceAndTheSecondRunLeavesIt) {
  MakeGrey(32, 32, 30, 230, 1);  // dark paper, a quarter of the samples light: a negative
  std::vector<double> hist(256);
  ASSERT_TRUE(MakeHistogram(hist.data(), 256));
  EXPECT_TRUE(AutoInvert(hist.data(), 256));
  EXPECT_DOUBLE_EQ(hist[255 - 30], 0.75) << "the histogram is made again";
  EXPECT_FALSE(AutoInvert(hist.data(), 256));
  EXPECT_DOUBLE_EQ(hist[255 - 30], 0.75);
}

TEST_F(GreyLevels, ConversionMakesInkBelowTheThreshold) {
  MakeGrey(13, 8, 200, 40, 3);
  ASSERT_TRUE(ConvertToBW(120));
  EXPECT_EQ(scannedgreyArea, nullptr) << "the grey image is freed";
  ASSERT_NE(openScan.image, nullptr);
  EXPECT_EQ(openScan.imageInfo.width, 13);
  EXPECT_EQ(openScan.imageInfo.height, 8);
  EXPECT_EQ(std::string(openScan.imageName), "scan");
  const uint8_t* rows = reinterpret_cast<uint8_t*>(openScan.image) + kSpriteImageOffset;
  const int64_t rowBytes = Sprite_RowBytes(13, 1);
  for (int y = 0; y < 8; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(rows[y * rowBytes], y < 3 ? 0xFF : 0x00);
    EXPECT_EQ(rows[y * rowBytes + 1], y < 3 ? 0x1F : 0x00) << "13 pixels: 5 in the second byte";
  }
  EXPECT_FALSE(ConvertToBW(120)) << "no grey image left";
}

}  // namespace grey_levels_test

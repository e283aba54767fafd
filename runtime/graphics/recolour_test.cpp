// Palette swaps and exclusive-or drawing in window coordinates: the
// rectangle lands where the GFX_ primitives would draw it (y upward), the
// drawing port stands in for a missing port, colours outside the palette
// do nothing, and a rectangle drawn twice in exclusive-or leaves no trace.
#include "runtime/graphics/recolour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "runtime/graphics/colours.h"
#include "runtime/graphics/primitives.h"
#include "runtime/windows.h"

namespace {

const RGBColor kSwapWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kSwapBlack{0, 0, 0};
const RGBColor kSwapBlue{0, 0, 0xFFFF};
const RGBColor kSwapYellow{0xFFFF, 0xFFFF, 0};

class RecolourTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(PaletteColour), std::end(PaletteColour), saved_);
    PaletteColour[0] = kSwapWhite;
    PaletteColour[1] = kSwapYellow;
    PaletteColour[7] = kSwapBlack;
    PaletteColour[9] = kSwapWhite;
    PaletteColour[25] = kSwapBlue;
    port_ = tb::NewPort(10, 10);
    savedDC_ = GlobalDC;
    GlobalDC = port_;
    tb::SetPort(port_);
    tb::SetOrigin(0, -10);  // upward y from 0 to 10 lies inside
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) tb::SetBufferPixel(port_, x, y, 0xFF000000u);  // black ink
  }
  void TearDown() override {
    Wimp_SetColour(kSwapBlack);
    tb::SetPort(nullptr);
    GlobalDC = savedDC_;
    tb::DisposePort(port_);
    std::copy(std::begin(saved_), std::end(saved_), PaletteColour);
  }
  // The colour at upward window coordinates (x, y): port (x, -y).
  RGBColor At(int x, int y) const { return tb::PixelColor(port_, tb::GetBufferPixel(port_, x, 10 - y)); }
  int Count(const RGBColor& c) const {
    int n = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) n += tb::PixelColor(port_, tb::GetBufferPixel(port_, x, y)) == c;
    return n;
  }

  tb::GrafPtr port_ = nullptr;

 private:
  RGBColor saved_[kPaletteColourCount];
  tb::GrafPtr savedDC_ = nullptr;
};

TEST_F(RecolourTest, TheWindowRectangleRunsUpwardLikeTheDrawingLayer) {
  // x 2..5 and y 3..7 upward, given by either pair of corners: the pixels
  // of rows y = 4 to 7 (port rows -7 to -4) and columns 2 to 4 change.
  changeBlockColour(5, 3, 2, 7, 7, 25, port_);
  EXPECT_EQ(Count(kSwapBlue), 3 * 4);
  EXPECT_EQ(At(2, 7), kSwapBlue);
  EXPECT_EQ(At(4, 4), kSwapBlue);
  EXPECT_EQ(At(2, 3), kSwapBlack);  // the lower edge is not included
  EXPECT_EQ(At(2, 8), kSwapBlack);
  EXPECT_EQ(At(5, 5), kSwapBlack);
  // The same rectangle drawn by the GFX_ layer covers the same pixels.
  Wimp_SetColour(kSwapYellow);
  GFX_RectangleFill(2, 7, 3, -4);
  EXPECT_EQ(Count(kSwapYellow), 3 * 4);
  EXPECT_EQ(Count(kSwapBlue), 0);
}

TEST_F(RecolourTest, NoPortMeansTheDrawingPortAndBadEntriesOrFlatRectanglesDoNothing) {
  changeBlockColour(0, 1, 10, 0, 7, 25, nullptr);
  EXPECT_EQ(Count(kSwapBlue), 10);
  changeBlockColour(0, 5, 10, 5, 7, 25, nullptr);
  changeBlockColour(3, 0, 3, 10, 7, 25, nullptr);
  changeBlockColour(0, 0, 10, 10, 7, kPaletteColourCount, nullptr);
  changeBlockColour(0, 0, 10, 10, -1, 25, nullptr);
  EXPECT_EQ(Count(kSwapBlue), 10);
}

TEST_F(RecolourTest, ExclusiveOrTurnsTheSecondColourIntoTheFirstAndBackAndEndsAtTheNextColour) {
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) tb::SetBufferPixel(port_, x, y, 0xFFFFFFFFu);  // colour 9, white here
  setEORCol(1, 9);
  GFX_Rectangle(1, 8, 6, -6, 0);
  const int outline = Count(kSwapYellow);
  EXPECT_EQ(outline, 2 * 6 + 2 * 4);
  EXPECT_EQ(At(1, 8), kSwapYellow);
  GFX_Rectangle(1, 8, 6, -6, 0);
  EXPECT_EQ(Count(kSwapYellow), 0);
  // A plain colour draws plainly again.
  Wimp_SetColour(kSwapBlue);
  GFX_Rectangle(1, 8, 6, -6, 0);
  GFX_Rectangle(1, 8, 6, -6, 0);
  EXPECT_EQ(Count(kSwapBlue), outline);
}

}  // namespace

// Recolouring by mix on small 32-bit ports: a pixel on the line from the
// paper to the old colour keeps its place on the line to the new colour,
// every other pixel keeps its colour, and the rectangle is cut to the
// buffer and the clip region. Also the pen's exclusive-or with a colour,
// which swaps two colours and undoes itself.
#include "platform/toolbox/qd_recolour.h"

#include <gtest/gtest.h>

#include "platform/toolbox/qd_draw.h"

namespace tb {
namespace {

uint32_t MixPix(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }
RGBColor MixCol(unsigned r, unsigned g, unsigned b) { return RGBColor{Channel16(r), Channel16(g), Channel16(b)}; }

const RGBColor kMixPaper = MixCol(255, 255, 255);
const RGBColor kMixBlack = MixCol(0, 0, 0);
const RGBColor kMixBlue = MixCol(0, 0, 255);
const RGBColor kMixRed = MixCol(255, 0, 0);

TEST(RecolourByMix, MixesOfPaperAndTheOldColourTakeTheNewOneInTheSameProportion) {
  struct Case {
    const char* shows;
    uint32_t before;
    RGBColor from, to;
    uint32_t after;
  };
  const Case cases[] = {
      {"the old colour becomes the new", MixPix(0, 0, 0), kMixBlack, kMixBlue, MixPix(0, 0, 255)},
      {"a half-mixed edge stays half-mixed", MixPix(128, 128, 128), kMixBlack, kMixBlue, MixPix(128, 128, 255)},
      {"a quarter mix stays a quarter mix", MixPix(191, 191, 191), kMixBlack, kMixRed, MixPix(255, 191, 191)},
      {"a mix off by a rounding step still counts", MixPix(129, 128, 127), kMixBlack, kMixBlue, MixPix(128, 128, 255)},
      {"the paper stays paper", MixPix(255, 255, 255), kMixBlack, kMixBlue, MixPix(255, 255, 255)},
      {"another ink is left alone", MixPix(255, 0, 0), kMixBlack, kMixBlue, MixPix(255, 0, 0)},
      {"a mix of another ink is left alone", MixPix(255, 128, 128), kMixBlack, kMixBlue, MixPix(255, 128, 128)},
      {"a colour past the old one is left alone", MixPix(0, 0, 0), MixCol(128, 128, 128), kMixBlue, MixPix(0, 0, 0)},
      {"from the paper: the paper takes the new colour", MixPix(255, 255, 255), kMixPaper, kMixBlue, MixPix(0, 0, 255)},
      {"from the paper: ink and its edges stay", MixPix(128, 128, 128), kMixPaper, kMixBlue, MixPix(128, 128, 128)},
  };
  GrafPtr port = NewPort(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    SetBufferPixel(port, 1, 1, c.before);
    RecolourByMix(port, MakeRect(0, 0, 4, 4), kMixPaper, c.from, c.to);
    EXPECT_EQ(GetBufferPixel(port, 1, 1), c.after);
  }
  DisposePort(port);
}

TEST(RecolourByMix, StaysInsideItsRectangleTheBufferAndTheClip) {
  GrafPtr port = NewPort(8, 6);
  SetPort(port);
  const auto fillBlack = [&] {
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) SetBufferPixel(port, x, y, MixPix(0, 0, 0));
  };
  const auto blueCount = [&] {
    int n = 0;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) n += GetBufferPixel(port, x, y) == MixPix(0, 0, 255);
    return n;
  };
  fillBlack();
  // Right and bottom edges are not included.
  EXPECT_EQ(RecolourByMix(port, MakeRect(2, 1, 5, 3), kMixPaper, kMixBlack, kMixBlue), 6);
  EXPECT_EQ(GetBufferPixel(port, 2, 1), MixPix(0, 0, 255));
  EXPECT_EQ(GetBufferPixel(port, 4, 2), MixPix(0, 0, 255));
  EXPECT_EQ(GetBufferPixel(port, 5, 2), MixPix(0, 0, 0));
  EXPECT_EQ(GetBufferPixel(port, 1, 1), MixPix(0, 0, 0));

  // Empty rectangles, inside out or flat, change nothing.
  fillBlack();
  EXPECT_EQ(RecolourByMix(port, MakeRect(3, 3, 3, 5), kMixPaper, kMixBlack, kMixBlue), 0);
  EXPECT_EQ(RecolourByMix(port, MakeRect(5, 3, 2, 4), kMixPaper, kMixBlack, kMixBlue), 0);
  EXPECT_EQ(blueCount(), 0);

  // A rectangle reaching far past the buffer is cut to it, also with the
  // port's origin moved.
  SetOrigin(10, 20);
  EXPECT_EQ(RecolourByMix(port, MakeRect(-1000, -1000, 1000, 1000), kMixPaper, kMixBlack, kMixBlue), 48);
  SetOrigin(0, 0);

  // The clip region is the area being painted.
  fillBlack();
  ClipRect(MakeRect(0, 0, 2, 2));
  EXPECT_EQ(RecolourByMix(port, MakeRect(0, 0, 8, 6), kMixPaper, kMixBlack, kMixBlue), 4);
  EXPECT_EQ(GetBufferPixel(port, 2, 2), MixPix(0, 0, 0));
  DisposePort(port);

  // An indexed port is not recoloured.
  GrafPtr indexed = NewPort(4, 4, 8);
  EXPECT_EQ(RecolourByMix(indexed, MakeRect(0, 0, 4, 4), kMixPaper, kMixPaper, kMixBlack), 0);
  DisposePort(indexed);
  EXPECT_EQ(RecolourByMix(nullptr, MakeRect(0, 0, 4, 4), kMixPaper, kMixBlack, kMixBlue), 0);
}

TEST(ExclusiveOrPen, AColourSwapsTwoColoursAndDrawingTwiceUndoesIt) {
  GrafPtr port = NewPort(4, 1);
  SetPort(port);
  const uint32_t yellow = MixPix(238, 238, 0), grey = MixPix(216, 216, 216), other = MixPix(10, 20, 30);
  SetBufferPixel(port, 0, 0, yellow);
  SetBufferPixel(port, 1, 0, grey);
  SetBufferPixel(port, 2, 0, other);
  // The complement of yellow ^ grey swaps yellow and grey.
  RGBForeColor(MixCol(255 - (238 ^ 216), 255 - (238 ^ 216), 255 - (0 ^ 216)));
  PenMode(patXor);
  PaintRect(MakeRect(0, 0, 3, 1));
  EXPECT_EQ(GetBufferPixel(port, 0, 0), grey);
  EXPECT_EQ(GetBufferPixel(port, 1, 0), yellow);
  EXPECT_NE(GetBufferPixel(port, 2, 0), other);
  PaintRect(MakeRect(0, 0, 3, 1));
  EXPECT_EQ(GetBufferPixel(port, 0, 0), yellow);
  EXPECT_EQ(GetBufferPixel(port, 1, 0), grey);
  EXPECT_EQ(GetBufferPixel(port, 2, 0), other);
  // InvertRect inverts whatever the fore colour.
  InvertRect(MakeRect(2, 0, 3, 1));
  EXPECT_EQ(GetBufferPixel(port, 2, 0), MixPix(245, 235, 225));
  DisposePort(port);
}

}  // namespace
}  // namespace tb

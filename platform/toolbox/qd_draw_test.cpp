// Pixel-exact checks of the rasteriser on small ports: each case draws into
// a fresh white port and compares the result with a picture drawn in text,
// '#' for black, '.' for white, 'o' for any other colour.
#include "platform/toolbox/qd_draw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/toolbox/picture.h"
#include "platform/toolbox/qd_copybits.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/qd_region.h"

namespace tb {
namespace {

// RGBColor components run to 0xFFFF, while a 32-bit pixel has 8 bits for each, so kRed corresponds
// to the pixel value 0xFFFF0000 used further down.
const RGBColor kBlack{0, 0, 0};
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kRed{0xFFFF, 0, 0};

// Reads the buffer itself, row by row from its top left pixel, so neither the port's origin nor
// its clip affects the picture. PixelColor translates the stored value, which lets one picture
// format serve 32-bit and indexed ports. The colour match is exact: a very dark grey comes out as
// 'o', not '#'.
std::vector<std::string> Art(GrafPtr port) {
  std::vector<std::string> rows;
  for (int y = 0; y < port->height; ++y) {
    std::string row;
    for (int x = 0; x < port->width; ++x) {
      RGBColor c = PixelColor(port, GetBufferPixel(port, x, y));
      row += c == kBlack ? '#' : c == kWhite ? '.' : 'o';
    }
    rows.push_back(row);
  }
  return rows;
}

// draw works on whatever port is current, which RunCases arranges. expected needs one string for
// each buffer row and one character for each column, because the comparison is of whole vectors.
struct Case {
  const char* name;
  std::function<void()> draw;
  std::vector<std::string> expected;
};

// Gives each case a new port, so a pen, clip or origin set by one case cannot reach the next. A
// failed ASSERT_NE leaves this helper, not the TEST that called it; the EXPECT_EQ failures name
// their case and let the remaining ones run.
void RunCases(const std::vector<Case>& cases, int w, int h) {
  for (const Case& c : cases) {
    GrafPtr port = NewPort(w, h);
    ASSERT_NE(port, nullptr);
    SetPort(port);
    c.draw();
    EXPECT_EQ(Art(port), c.expected) << c.name;
    DisposePort(port);
  }
  // The last port is already disposed but was still current, so the current port is cleared before
  // another test can draw.
  SetPort(nullptr);
}

// The pen covers the pixels right of and below its position, so the end point belongs to the line:
// from h 1 to h 4 a one-pixel pen marks 4 pixels, not 3.
TEST(Rasteriser, LinesIncludeBothEndsAndHangThePenBelowRight) {
  RunCases(
      {
          {"horizontal",
           [] {
             MoveTo(1, 1);
             LineTo(4, 1);
           },
           {"......", ".####.", "......", "......"}},
          {"vertical, drawn upward",
           [] {
             // Drawing from v 3 up to v 0 has to mark the same four pixels as drawing downward, so
             // direction must not drop an end.
             MoveTo(2, 3);
             LineTo(2, 0);
           },
           {"..#...", "..#...", "..#...", "..#..."}},
          {"diagonal",
           [] {
             MoveTo(0, 0);
             LineTo(3, 3);
           },
           {"#.....", ".#....", "..#...", "...#.."}},
          {"one point",
           [] {
             MoveTo(5, 3);
             LineTo(5, 3);
           },
           {"......", "......", "......", ".....#"}},
          {"2x2 pen",
           [] {
             // Pen positions 0 to 3 with a width of 2 reach columns 0 to 4, and a height of 2 from
             // v 1 reaches rows 1 and 2.
             PenSize(2, 2);
             MoveTo(0, 1);
             LineTo(3, 1);
           },
           {"......", "#####.", "#####.", "......"}},
          {"relative Line and pen moves on",
           [] {
             MoveTo(0, 0);
             // The first Line leaves the pen at (2, 0), so the second runs from there to (2, 2)
             // and their shared corner is simply painted again.
             Line(2, 0);
             Line(0, 2);
           },
           {"###...", "..#...", "..#...", "......"}},
          {"zero-width pen draws nothing",
           [] {
             PenSize(0, 1);
             MoveTo(0, 0);
             LineTo(5, 0);
           },
           {"......", "......", "......", "......"}},
          {"grey pattern",
           [] {
             PenPat(kGrayPattern);
             MoveTo(0, 0);
             LineTo(5, 0);
             // The second row starts with a white pixel although its line starts at the same h,
             // since the pattern is tied to the pixel grid and not to the start of a line.
             MoveTo(0, 1);
             LineTo(5, 1);
           },
           {"#.#.#.", ".#.#.#", "......", "......"}},
      },
      6, 4);
}

// Unlike lines, shapes stay inside their rectangle: right and bottom are exclusive, and a frame's
// pen grows inward. The two arcs are halves of the oval's top two rows, split at the middle
// between columns 2 and 3.
TEST(Rasteriser, ShapesFramedPaintedAndErased) {
  RunCases(
      {
          {"frame rect", [] { FrameRect(MakeRect(1, 0, 5, 4)); }, {".####.", ".#..#.", ".#..#.", ".####."}},
          {"frame rect with a 2-pixel pen",
           [] {
             // The top band takes rows 0 and 1 and the bottom band rows 2 and 3, so in a rectangle
             // 4 high they meet and no hole is left.
             PenSize(2, 2);
             FrameRect(MakeRect(0, 0, 6, 4));
           },
           {"######", "######", "######", "######"}},
          {"paint rect excludes right and bottom edges",
           [] { PaintRect(MakeRect(1, 1, 3, 3)); },
           {"......", ".##...", ".##...", "......"}},
          {"empty rect draws nothing",
           [] { PaintRect(MakeRect(3, 3, 3, 5)); },
           {"......", "......", "......", "......"}},
          {"erase uses the back colour",
           [] {
             // The black background makes the erased part visible, since erasing a fresh port
             // would put white on white.
             PaintRect(MakeRect(0, 0, 6, 4));
             EraseRect(MakeRect(2, 1, 4, 3));
           },
           {"######", "##..##", "##..##", "######"}},
          {"fill with a pattern",
           [] { FillRect(MakeRect(0, 0, 4, 2), kGrayPattern); },
           {"#.#...", ".#.#..", "......", "......"}},
          {"oval", [] { PaintOval(MakeRect(0, 0, 6, 4)); }, {".####.", "######", "######", ".####."}},
          {"round rect", [] { PaintRoundRect(MakeRect(0, 0, 6, 4), 4, 4); }, {".####.", "######", "######", ".####."}},
          {"quarter arc from twelve to three o'clock",
           [] { PaintArc(MakeRect(0, 0, 6, 4), 0, 90); },
           {"...##.", "...###", "......", "......"}},
          {"negative arc angle runs anticlockwise",
           [] { PaintArc(MakeRect(0, 0, 6, 4), 0, -90); },
           {".##...", "###...", "......", "......"}},
      },
      6, 4);
}

// These steps build on one another's pixels, so their order matters. With a black foreground,
// patXor swaps black and white; a pixel visited twice would return to its old value and show up as
// a hole in the expected rows.
TEST(Rasteriser, ExclusiveOrInvertsEachPixelOnceAndUndoes) {
  GrafPtr port = NewPort(6, 4);
  SetPort(port);
  // Columns 0 to 2 start black and 3 to 5 white, so one pass must swap the halves and a second
  // must restore them.
  PaintRect(MakeRect(0, 0, 3, 4));
  PenMode(patXor);
  PenSize(2, 2);
  FrameRect(MakeRect(0, 0, 6, 4));  // every pixel of the frame once
  EXPECT_EQ(Art(port), (std::vector<std::string>{"...###", "...###", "...###", "...###"}));
  FrameRect(MakeRect(0, 0, 6, 4));
  EXPECT_EQ(Art(port), (std::vector<std::string>{"###...", "###...", "###...", "###..."}));
  // A thick line whose pen positions overlap still inverts each pixel once
  // (rows 1 and 2 are covered by both pen positions).
  PenSize(3, 3);
  // The pen covers columns 3 to 5, rows 0 to 2 at the first position and rows 1 to 3 at the
  // second, turning the white right half black.
  MoveTo(3, 0);
  LineTo(3, 1);
  EXPECT_EQ(Art(port), (std::vector<std::string>{"######", "######", "######", "######"}));
  InvertRect(MakeRect(0, 0, 6, 4));
  EXPECT_EQ(Art(port), (std::vector<std::string>{"......", "......", "......", "......"}));
  // Inversion of a colour is its complement.
  RGBForeColor(kRed);
  PenNormal();
  PaintRect(MakeRect(0, 0, 1, 1));
  // The red foreground must play no part here: 0xFF0000 becomes its complement 0x00FFFF, whereas
  // exclusive-or with a red pen would flip just green and blue and give white.
  InvertRect(MakeRect(0, 0, 1, 1));
  EXPECT_EQ(GetBufferPixel(port, 0, 0), 0xFF00FFFFu);
  DisposePort(port);
}

// Each case draws more than may appear, or draws away from the buffer's corner, and expects what
// is left after cutting to the port rectangle, the clip region and the visible region.
TEST(Rasteriser, ClippingOriginAndVisibleRegion) {
  RunCases(
      {
          {"clip rect",
           [] {
             ClipRect(MakeRect(2, 1, 4, 3));
             PaintRect(MakeRect(0, 0, 6, 4));
           },
           {"......", "..##..", "..##..", "......"}},
          {"clip region of two rects",
           [] {
             RgnOwner a, b;
             RectRgn(a, MakeRect(0, 0, 2, 2));
             RectRgn(b, MakeRect(4, 2, 6, 4));
             // The first operand is also the destination, so the union has to be worked out before
             // the old contents of a are replaced. The gap between the two rectangles must stay
             // undrawn.
             UnionRgn(a, b, a);
             SetClip(a);
             PaintRect(MakeRect(0, 0, 6, 4));
           },
           {"##....", "##....", "....##", "....##"}},
          {"shapes beyond the buffer are cut",
           [] { PaintRect(MakeRect(-100, 2, 100, 100)); },
           {"......", "......", "######", "######"}},
          {"origin moves local coordinates",
           [] {
             // The buffer's top left pixel is now local (10, 10), so the rectangle from 10 to 12
             // across lands on buffer columns 0 and 1.
             SetOrigin(10, 10);
             PaintRect(MakeRect(10, 10, 12, 11));
           },
           {"##....", "......", "......", "......"}},
          {"visible region narrows drawing",
           [] {
             RgnOwner vis;
             RectRgn(vis, MakeRect(0, 0, 3, 4));
             // The clip region is left alone here, which shows that the visible region cuts by
             // itself: six columns are painted and three appear.
             SetPortVisibleRegion(GetPort(), vis);
             PaintRect(MakeRect(0, 0, 6, 2));
           },
           {"###...", "###...", "......", "......"}},
      },
      6, 4);
}

TEST(Rasteriser, PolygonsFrameAndFill) {
  RunCases(
      {
          {"paint triangle",
           [] {
             // The slanted edge crosses at h = 6 - 1.5 * v. At the middle of row 1, v = 1.5, that
             // is 3.75, so the pixel centres 0.5 to 3.5 lie inside and 4 pixels are black.
             PolyHandle p = OpenPoly();
             MoveTo(0, 0);
             LineTo(6, 0);
             LineTo(0, 4);
             LineTo(0, 0);
             ClosePoly();
             PaintPoly(p);
             KillPoly(p);
           },
           {"#####.", "####..", "##....", "#....."}},
          {"lines while collecting draw nothing; frame draws them",
           [] {
             PolyHandle p = OpenPoly();
             MoveTo(0, 0);
             LineTo(5, 0);
             LineTo(5, 3);
             ClosePoly();
             // The MoveTo start and the two line ends make three points; no closing point is
             // added. FramePoly therefore draws no line from (5, 3) back to (0, 0).
             EXPECT_EQ(p->points.size(), 3u);
             EXPECT_EQ(p->polyBBox, MakeRect(0, 0, 5, 3));
             OffsetPoly(p, 0, 0);
             // The framing pen hangs below and right of the points, so column 5 and row 3 are
             // marked although polyBBox ends at 5 and 3.
             FramePoly(p);
             KillPoly(p);
           },
           {"######", ".....#", ".....#", ".....#"}},
      },
      6, 4);
}

TEST(Rasteriser, RegionsAndScrolling) {
  RunCases(
      {
          {"frame an L-shaped region",
           [] {
             RgnOwner a, b;
             RectRgn(a, MakeRect(0, 0, 6, 2));
             RectRgn(b, MakeRect(0, 0, 3, 4));
             UnionRgn(a, b, a);
             // A region pixel is framed when a neighbour above, below, left or right lies outside.
             // Column 2 of row 1, at the inner corner, stays white because just its diagonal
             // neighbour is outside.
             FrameRgn(a);
           },
           {"######", "#..###", "#.#...", "###..."}},
          {"paint and invert a region",
           [] {
             RgnOwner a;
             RectRgn(a, MakeRect(1, 1, 5, 3));
             PaintRgn(a);
             RgnOwner b;
             RectRgn(b, MakeRect(3, 0, 6, 4));
             // The regions overlap in columns 3 and 4 of rows 1 and 2. Those black pixels turn
             // white, while the rest of b turns from white to black.
             InvertRgn(b);
           },
           {"...###", ".##..#", ".##..#", "...###"}},
          {"scroll left by two, erasing what is uncovered",
           [] {
             PaintRect(MakeRect(4, 0, 5, 4));
             RgnOwner update;
             // The black column moves from 4 to 2. Columns 4 and 5 receive no pixels from inside
             // the rectangle, so they are erased, including the old black column, and reported in
             // update.
             ScrollRect(MakeRect(0, 0, 6, 4), -2, 0, update);
             EXPECT_EQ(update.get()->bounds, MakeRect(4, 0, 6, 4));
           },
           {"..#...", "..#...", "..#...", "..#..."}},
      },
      6, 4);
}

// The operands overlap in the square from 5 to 10, so each operation can be told apart by points
// inside the overlap, in one operand alone, or in the corners of the bounds that neither covers.
TEST(Regions, CombineIntoDisjointRectangles) {
  RgnOwner a, b, out;
  RectRgn(a, MakeRect(0, 0, 10, 10));
  RectRgn(b, MakeRect(5, 5, 15, 15));
  UnionRgn(a, b, out);
  EXPECT_EQ(out.get()->bounds, MakeRect(0, 0, 15, 15));
  EXPECT_TRUE(PtInRgn(Point{12, 12}, out));
  // Vertical 12 is below a, which ends at 10, and horizontal 2 is left of b, which starts at 5.
  // The point is within the union's bounds but not in the union, so testing bounds alone would
  // fail.
  EXPECT_FALSE(PtInRgn(Point{12, 2}, out));  // v, h
  SectRgn(a, b, out);
  // An assertion, not an expectation, because the next line reads the first rectangle and must not
  // run on an empty list.
  ASSERT_EQ(out.get()->rects.size(), 1u);
  EXPECT_EQ(out.get()->rects[0], MakeRect(5, 5, 10, 10));
  DiffRgn(a, b, out);
  EXPECT_FALSE(PtInRgn(Point{7, 7}, out));
  EXPECT_TRUE(PtInRgn(Point{2, 7}, out));
  XorRgn(a, b, out);
  EXPECT_FALSE(PtInRgn(Point{7, 7}, out));
  EXPECT_TRUE(PtInRgn(Point{12, 12}, out));
  RgnOwner same;
  RectRgn(same, MakeRect(0, 0, 10, 10));
  EXPECT_TRUE(EqualRgn(a, same));
  SectRgn(a, same, a);  // operand may be the destination
  EXPECT_TRUE(EqualRgn(a, same));
  // Left equals right, so the rectangle has no width, and the result must be empty whatever out
  // held before.
  SetRectRgn(out, 5, 5, 5, 9);
  EXPECT_TRUE(EmptyRgn(out));
  OffsetRgn(same, 3, 4);
  EXPECT_EQ(same.get()->bounds, MakeRect(3, 4, 13, 14));
}

// A 3x2 source: black, red, white / white, black, red.
GrafPtr Source() {
  // The caller owns the port and must dispose of it. The two pixels not set here rely on a new
  // 32-bit port being white, and the current port is not changed.
  GrafPtr src = NewPort(3, 2);
  SetBufferPixel(src, 0, 0, 0xFF000000);
  SetBufferPixel(src, 1, 0, 0xFFFF0000);
  SetBufferPixel(src, 1, 1, 0xFF000000);
  SetBufferPixel(src, 2, 1, 0xFFFF0000);
  return src;
}

// Each case copies the same source to a fresh destination. Shrinking picks pixels without
// blending: with 3 columns put into 2, destination column 1 reads source column 3 / 2 rounded down
// to 1, the red one.
TEST(CopyBits, ModesScalingAndClipping) {
  GrafPtr src = Source();
  Rect s = MakeRect(0, 0, 3, 2);
  struct BitsCase {
    const char* name;
    int mode;
    Rect dst;
    std::function<void(GrafPtr)> prepare;
    std::vector<std::string> expected;
  };
  std::vector<BitsCase> cases = {
      {"copy", srcCopy, MakeRect(0, 0, 3, 2), nullptr, {"#o...", ".#o..", ".....", "....."}},
      {"copy scaled to double", srcCopy, MakeRect(0, 0, 6, 4), nullptr, {"##oo..", "##oo..", "..##oo", "..##oo"}},
      {"copy shrunk keeps nearest pixels",
       srcCopy,
       MakeRect(0, 0, 2, 1),
       nullptr,
       {"#o...", ".....", ".....", "....."}},
      {"or leaves white source pixels out",
       srcOr,
       MakeRect(0, 0, 3, 2),
       [](GrafPtr p) {
         // Over black, a white source pixel that was wrongly copied would show as '.', so the
         // third pixel of row 0 must remain '#'.
         SetPort(p);
         PaintRect(MakeRect(0, 0, 6, 4));
       },
       {"#o####", "##o###", "######", "######"}},
      {"xor inverts under non-white pixels",
       srcXor,
       MakeRect(0, 0, 3, 2),
       [](GrafPtr p) {
         // Black and red source pixels both turn the black destination white. The mode inverts the
         // whole pixel and does not mix in the source colour, which for red would leave 'o'.
         SetPort(p);
         PaintRect(MakeRect(0, 0, 6, 4));
       },
       {"..####", "#..###", "######", "######"}},
      {"transparent skips the back colour",
       transparent,
       MakeRect(0, 0, 3, 2),
       [](GrafPtr p) {
         SetPort(p);
         PaintRect(MakeRect(0, 0, 6, 4));
         // The destination's back colour decides what is skipped. With red, the red source pixels
         // leave the black below them, while white ones are now copied.
         RGBBackColor(kRed);
       },
       {"##.###", ".#####", "######", "######"}},
      {"clipped to the destination's clip",
       srcCopy,
       MakeRect(0, 0, 3, 2),
       [](GrafPtr p) {
         SetPort(p);
         // Column 0 is outside the clip, so the black source pixel there is lost and the others
         // keep their places; clipping must not shift the source.
         ClipRect(MakeRect(1, 0, 6, 4));
       },
       {".o...", ".#o..", ".....", "....."}},
  };
  for (auto& c : cases) {
    // The first expected row sets the destination's width. A case without a prepare function
    // leaves it white and not current, which is enough because CopyBits is given both ports.
    GrafPtr dst = NewPort(c.expected[0].size(), 4);
    if (c.prepare) c.prepare(dst);
    CopyBits(src, dst, s, c.dst, c.mode);
    EXPECT_EQ(Art(dst), c.expected) << c.name;
    DisposePort(dst);
  }
  DisposePort(src);
  SetPort(nullptr);
}

// One mask drives two calls: CopyDeepMask blends in proportion to the mask, while CopyMask takes
// the source or leaves it. The grey second pixel tells them apart.
TEST(CopyBits, MaskRegionMaskAndDeepMask) {
  GrafPtr src = NewPort(4, 1);
  SetPort(src);
  PaintRect(MakeRect(0, 0, 4, 1));  // all black
  GrafPtr mask = NewPort(4, 1);
  SetBufferPixel(mask, 0, 0, 0xFF000000);  // black: take the source
  SetBufferPixel(mask, 1, 0, 0xFF808080);  // grey: half
  // 2: white keeps the destination, 3: black
  SetBufferPixel(mask, 3, 0, 0xFF000000);
  GrafPtr dst = NewPort(4, 1);
  Rect r = MakeRect(0, 0, 4, 1);
  CopyDeepMask(src, mask, dst, r, r, r, srcCopy);
  EXPECT_EQ(GetBufferPixel(dst, 0, 0), 0xFF000000u);
  // Mask value 0x80 is 128, so the white destination keeps 128/255 and the black source adds
  // nothing, giving 128, or 0x80, in each component.
  EXPECT_EQ(GetBufferPixel(dst, 1, 0), 0xFF808080u);
  EXPECT_EQ(GetBufferPixel(dst, 2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(GetBufferPixel(dst, 3, 0), 0xFF000000u);

  GrafPtr dst2 = NewPort(4, 1);
  // Here the grey mask pixel counts as set and the source pixel is taken whole; the white one
  // still protects the destination.
  CopyMask(src, mask, dst2, r, r, r);
  EXPECT_EQ(Art(dst2), std::vector<std::string>{"##.#"});

  GrafPtr dst3 = NewPort(4, 1);
  RgnOwner only;
  RectRgn(only, MakeRect(1, 0, 2, 1));
  // The region admits just column 1, though the rectangles cover all four columns.
  CopyBits(src, dst3, r, r, srcCopy, only);
  EXPECT_EQ(Art(dst3), std::vector<std::string>{".#.."});
  for (GrafPtr p : {src, mask, dst, dst2, dst3}) DisposePort(p);
  SetPort(nullptr);
}

TEST(CopyBits, IndexedAndDirectPortsConvertColours) {
  GrafPtr grey = NewPort(2, 1, 8);  // grey ramp: 0 white, 255 black
  SetBufferPixel(grey, 0, 0, 255);
  GrafPtr direct = NewPort(2, 1);
  Rect r = MakeRect(0, 0, 2, 1);
  CopyBits(grey, direct, r, r, srcCopy);
  EXPECT_EQ(Art(direct), std::vector<std::string>{"#."});
  // The two pixels are swapped from what the first copy left, so the copy back must change both
  // indexed pixels to pass.
  SetBufferPixel(direct, 1, 0, 0xFF000000);
  SetBufferPixel(direct, 0, 0, 0xFFFFFFFF);
  CopyBits(direct, grey, r, r, srcCopy);
  EXPECT_EQ(GetBufferPixel(grey, 0, 0), 0u);
  EXPECT_EQ(GetBufferPixel(grey, 1, 0), 255u);
  // Drawing on an indexed port picks the nearest table entry.
  SetPort(grey);
  RGBForeColor(RGBColor{0x7F7F, 0x7F7F, 0x7F7F});
  PaintRect(r);
  // The grey has level 0x7F, or 127, and the ramp runs from white at 0 to black at 255, so the
  // nearest entry is 255 - 127 = 128.
  EXPECT_EQ(GetBufferPixel(grey, 0, 0), 128u);
  DisposePort(grey);
  DisposePort(direct);
  SetPort(nullptr);
}

TEST(GWorlds, ResizeKeepsOrStretchesPixels) {
  GWorldPtr w = nullptr;
  Rect b = MakeRect(0, 0, 2, 1);
  ASSERT_EQ(NewGWorld(&w, 32, &b), kNoErr);
  SetBufferPixel(w, 0, 0, 0xFF000000);
  Rect wider = MakeRect(0, 0, 4, 1);
  // Two columns grow to four: the black pixel keeps its place and size, and the new columns are
  // white.
  ASSERT_EQ(UpdateGWorld(&w, 32, &wider, nullptr, nullptr, kClipPix), kNoErr);
  EXPECT_EQ(Art(w), std::vector<std::string>{"#..."});
  Rect wider2 = MakeRect(0, 0, 8, 1);
  // Going from 4 to 8 columns doubles each pixel, so the one black pixel becomes two.
  ASSERT_EQ(UpdateGWorld(&w, 32, &wider2, nullptr, nullptr, kStretchPix), kNoErr);
  EXPECT_EQ(Art(w), std::vector<std::string>{"##......"});
  Rect empty = MakeRect(0, 0, 0, 0);
  GWorldPtr none = nullptr;
  EXPECT_EQ(NewGWorld(&none, 32, &empty), kParamErr);
  EXPECT_EQ(none, nullptr);
  DisposeGWorld(w);
}

// Recording is checked twice: the port must stay untouched while the picture is open, and the
// replay at twice the size must show all that was recorded.
TEST(Pictures, RecordWithoutDrawingAndReplayScaled) {
  GrafPtr port = NewPort(4, 2);
  SetPort(port);
  PicHandle pic = OpenPicture(MakeRect(0, 0, 4, 2));
  PaintRect(MakeRect(0, 0, 2, 1));
  MoveTo(0, 1);
  LineTo(3, 1);
  GrafPtr src = Source();
  CopyBits(src, port, MakeRect(0, 0, 1, 1), MakeRect(3, 0, 4, 1), srcCopy);
  ClosePicture();
  EXPECT_EQ(Art(port), (std::vector<std::string>{"....", "...."}));  // nothing drawn while recording
  // The rectangle, the line and the copy are counted; MoveTo adds no operation of its own.
  EXPECT_EQ(pic->ops.size(), 3u);

  GrafPtr big = NewPort(8, 4);
  SetPort(big);
  // The pen scales along with the coordinates. The line at row 1 becomes one at row 2 drawn with a
  // 2 by 2 pen, which fills rows 2 and 3 over all eight columns.
  DrawPicture(pic, MakeRect(0, 0, 8, 4));
  EXPECT_EQ(Art(big), (std::vector<std::string>{"####..##", "####..##", "########", "########"}));
  KillPicture(pic);
  for (GrafPtr p : {port, big, src}) DisposePort(p);
  SetPort(nullptr);
}

// A refusal is a null port, with no reason given, which is why NewGWorld looks at the depth again
// to choose its error code.
TEST(Ports, RejectBadSizesAndDepths) {
  EXPECT_EQ(NewPort(0, 5), nullptr);
  EXPECT_EQ(NewPort(5, -1), nullptr);
  EXPECT_EQ(NewPort(5, 5, 16), nullptr);
  GrafPtr p = NewPort(3, 3, 8);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rowBytes, 4);                // rows padded to 4 bytes
  EXPECT_EQ(GetBufferPixel(p, 99, 0), 0u);  // outside reads as 0, never overruns
  SetBufferPixel(p, -1, 0, 7);              // outside writes are ignored
  DisposePort(p);
}

}  // namespace
}  // namespace tb

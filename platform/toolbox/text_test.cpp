// Text drawing and measuring, and PNG output of a port.
#include "platform/toolbox/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/toolbox/picture.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/qd_draw.h"

namespace tb {
namespace {

// Draws short strings into small ports and counts dark pixels to see where ink falls, then writes
// a port as PNG and reads its header back. Text calls act on the current port, so each drawing
// test sets its port first and clears the current port after disposing of it. The counter treats a
// red value below 128 as dark, excludes the right and bottom edges, and uses the rectangle's
// coordinates directly as buffer coordinates.
int DarkPixels(GrafPtr port, const Rect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Channel8(PixelColor(port, GetBufferPixel(port, x, y)).red) < 128) ++n;
  return n;
}

TEST(Text, FamiliesByName) {
  EXPECT_EQ(FMGetFontFamilyFromName("Helvetica"), kFontHelvetica);
  EXPECT_EQ(FMGetFontFamilyFromName("times"), kFontTimes);
  EXPECT_EQ(FMGetFontFamilyFromName("No Such Face Anywhere"), 0);
  EXPECT_EQ(FMGetFontFamilyFromName(""), 0);
  // A family outside the classic table must be installed to get a number, so this test needs
  // DejaVu Sans on the machine.
  int16_t dejavu = FMGetFontFamilyFromName("DejaVu Sans");
  EXPECT_GE(dejavu, 1024);
  EXPECT_EQ(FMGetFontFamilyFromName("DejaVu Sans"), dejavu);  // stable number
  EXPECT_EQ(FontFamilyName(dejavu), "DejaVu Sans");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(FontFaceFor("Helvetica").rfind("Liberation Sans", 0), 0u);
}

TEST(Text, DrawsAboveTheBaselineAndAdvancesThePen) {
  GrafPtr port = NewPort(80, 30);
  SetPort(port);
  TextFont(kFontHelvetica);
  TextSize(12);
  int w = TextWidth("Hello");
  EXPECT_GT(w, 15);
  EXPECT_LT(w, 60);
  EXPECT_GT(TextWidth("Hello, world"), w);
  EXPECT_EQ(TextWidth(""), 0);
  TextFace(kStyleBold);
  // Not strictly greater, so a bold face with the same advances passes too.
  EXPECT_GE(TextWidth("Hello"), w);
  // Back to plain, so that the text drawn below has the width w measured above.
  TextFace(0);
  MoveTo(5, 20);
  DrawString("Hello");
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 5 + w);
  EXPECT_GT(DarkPixels(port, MakeRect(5, 8, 5 + w, 21)), 20);  // glyphs above the baseline
  EXPECT_EQ(DarkPixels(port, MakeRect(0, 0, 80, 6)), 0);       // nothing far above
  // Starts one pixel beyond the advance, leaving room for an antialiased edge.
  EXPECT_EQ(DarkPixels(port, MakeRect(6 + w, 0, 80, 30)), 0);  // nothing past the advance
  FontInfo fi;
  GetFontInfo(&fi);
  EXPECT_GT(fi.ascent, 6);
  EXPECT_GT(fi.descent, 0);
  DisposePort(port);
  SetPort(nullptr);
}

TEST(Text, ClippedToTheTextBoxAndRecordedInPictures) {
  GrafPtr port = NewPort(60, 20);
  SetPort(port);
  TextSize(14);
  TextExtent e = MeasureTextBox("WWWW");
  EXPECT_GT(e.height, 10);
  // The box is far narrower than the text, so any dark pixel from column 10 on means clipping
  // failed.
  DrawTextBox("WWWW", MakeRect(0, 0, 10, 20));
  EXPECT_GT(DarkPixels(port, MakeRect(0, 0, 10, 20)), 0);
  EXPECT_EQ(DarkPixels(port, MakeRect(10, 0, 60, 20)), 0);

  // Wipes the first drawing, so the counts below can come only from the picture.
  EraseRect(port->portRect);
  PicHandle pic = OpenPicture(port->portRect);
  MoveTo(2, 15);
  DrawString("Hi");
  ClosePicture();
  EXPECT_EQ(DarkPixels(port, port->portRect), 0);
  DrawPicture(pic, port->portRect);
  EXPECT_GT(DarkPixels(port, port->portRect), 5);
  KillPicture(pic);

  // An indexed port gets whole pixels of the fore colour.
  GrafPtr grey = NewPort(30, 20, 8);
  SetPort(grey);
  TextSize(14);
  MoveTo(1, 15);
  DrawString("Hi");
  int black = 0, other = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      uint32_t v = GetBufferPixel(grey, x, y);
      // White is 0 and black 255 in this port; any other value would mean glyph edges had been
      // blended.
      if (v == 255)
        ++black;
      else if (v != 0)
        ++other;
    }
  EXPECT_GT(black, 5);
  EXPECT_EQ(other, 0);
  DisposePort(grey);
  DisposePort(port);
  SetPort(nullptr);
}

TEST(Png, WritesTheFileOrNothing) {
  // The process id keeps test runs going on at the same time out of each other's files.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("png_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  GrafPtr port = NewPort(4, 3);
  SetPort(port);
  PaintRect(MakeRect(0, 0, 2, 3));
  std::string path = (dir / "shot.png").string();
  std::string error;
  ASSERT_TRUE(WritePortPNG(port, path, nullptr, &error)) << error;
  std::ifstream in(path, std::ios::binary);
  char head[24] = {};
  // A PNG opens with an 8-byte signature, then the header chunk's length and type, so width stands
  // at byte 16 and height at 20, high byte first.
  in.read(head, sizeof head);
  EXPECT_EQ(std::string(head + 1, 3), "PNG");
  auto be32 = [&](int at) {
    return (uint8_t(head[at]) << 24) | (uint8_t(head[at + 1]) << 16) | (uint8_t(head[at + 2]) << 8) |
           uint8_t(head[at + 3]);
  };
  EXPECT_EQ(be32(16), 4u);  // width
  EXPECT_EQ(be32(20), 3u);  // height
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  std::string bad = (dir / "missing" / "shot.png").string();
  EXPECT_FALSE(WritePortPNG(port, bad, nullptr, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(bad));
  // Lies wholly outside the 4 by 3 port, leaving nothing to write.
  Rect outside = MakeRect(10, 10, 20, 20);
  EXPECT_FALSE(WritePortPNG(port, path, &outside));
  DisposePort(port);
  SetPort(nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tb

// Drawing a recorded picture as outlines: each case draws through the
// toolbox calls twice, once painted by the rasteriser into a port and once
// recorded and drawn as outlines onto a Cairo image of the same size. Both
// must ink the same pixels, in the same colours, up to the pixels along a
// curved or slanted edge (each case allows its edges a budget; a shape
// drawn whole instead of framed, a pattern out of phase or a missing
// exclusive-or would exceed it many times over).
#include "platform/toolbox/picture_outlines.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/music_font.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_region.h"
#include "platform/toolbox/text.h"

namespace tb {
namespace {

constexpr int kSide = 120;  // pixels of both drawings

// The colour of every pixel, 0xRRGGBB, row after row.
using Pixels = std::vector<uint32_t>;

Pixels Rasterised(const std::function<void()>& draw) {
  GrafPtr port = NewPort(kSide, kSide, 32);
  {
    PortSaver current(port);
    draw();
  }
  Pixels out;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) out.push_back(GetBufferPixel(port, x, y) & 0xFFFFFFu);
  DisposePort(port);
  return out;
}

Pixels Outlined(const std::function<void()>& draw) {
  GrafPtr port = NewPort(kSide, kSide, 32);
  PicHandle picture = nullptr;
  {
    PortSaver current(port);
    picture = OpenPicture(port->portRect);
    draw();
    ClosePicture();
  }
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  DrawPictureOutlines(cr, *picture, Point{0, 0});
  cairo_destroy(cr);
  cairo_surface_flush(image);
  Pixels out;
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) out.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFFu);
  cairo_surface_destroy(image);
  KillPicture(picture);
  DisposePort(port);
  return out;
}

// Pixels whose colours differ by more than a quarter in some channel
// (text's antialiased edges mix differently and count only when they
// cross the middle).
int Differing(const Pixels& a, const Pixels& b) {
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {16, 8, 0})
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 96) {
        ++n;
        break;
      }
  return n;
}

int Inked(const Pixels& p) {
  int n = 0;
  for (uint32_t v : p) n += v != 0xFFFFFFu;
  return n;
}

void Polygon(std::initializer_list<Point> points, bool frame) {
  PolyHandle poly = OpenPoly();
  bool first = true;
  for (Point p : points) {
    if (first)
      MoveTo(p.h, p.v);
    else
      LineTo(p.h, p.v);
    first = false;
  }
  ClosePoly();
  if (frame)
    FramePoly(poly);
  else
    PaintPoly(poly);
  KillPoly(poly);
}

TEST(PictureOutlines, InkTheSamePixelsAsTheRasteriser) {
  const Rect box = MakeRect(10, 15, 110, 85);
  const struct {
    const char* shows;
    std::function<void()> draw;
    int edgeBudget;
  } cases[] = {
      {"a painted rectangle", [&] { PaintRect(box); }, 0},
      {"a rectangle framed by a 5 by 3 pen",
       [&] {
         PenSize(5, 3);
         FrameRect(box);
       },
       0},
      {"a painted oval", [&] { PaintOval(box); }, 60},
      {"an oval framed by a 4 by 4 pen",
       [&] {
         PenSize(4, 4);
         FrameOval(box);
       },
       80},
      {"a round rectangle framed by a 3 by 3 pen",
       [&] {
         PenSize(3, 3);
         FrameRoundRect(box, 40, 30);
       },
       40},
      {"a painted wedge from 45 degrees through 120", [&] { PaintArc(box, 45, 120); }, 40},
      {"an arc framed by a 6 by 6 pen, counted backwards",
       [&] {
         PenSize(6, 6);
         FrameArc(box, 160, -200);
       },
       80},
      {"a slanted line of a 6 by 3 pen",
       [&] {
         PenSize(6, 3);
         MoveTo(10, 100);
         LineTo(100, 20);
       },
       160},
      {"a painted triangle", [&] { Polygon({{10, 10}, {100, 60}, {110, 20}, {10, 10}}, false); }, 40},
      {"a polygon framed by a 2 by 2 pen",
       [&] {
         PenSize(2, 2);
         Polygon({{10, 10}, {100, 60}, {110, 20}, {10, 10}}, true);
       },
       140},
      {"a square filled with the grey pattern", [&] { FillRect(MakeRect(20, 20, 80, 80), kGrayPattern); }, 0},
      {"a band inverted across a painted square",
       [&] {
         PaintRect(MakeRect(20, 20, 80, 80));
         InvertRect(MakeRect(50, 10, 110, 60));
       },
       0},
      {"an oval erased out of a painted rectangle",
       [&] {
         PaintRect(box);
         EraseOval(MakeRect(30, 30, 90, 70));
       },
       40},
      {"a region of two rectangles, framed",
       [&] {
         RgnOwner a, b;
         RectRgn(a, MakeRect(10, 10, 60, 60));
         RectRgn(b, MakeRect(40, 40, 110, 100));
         UnionRgn(a, b, a);
         PenSize(3, 3);
         FrameRgn(a);
       },
       0},
      {"a red rectangle on a blue one",
       [&] {
         RGBForeColor(RGBColor{0, 0, 0xFFFF});
         PaintRect(box);
         RGBForeColor(RGBColor{0xFFFF, 0, 0});
         PaintRect(MakeRect(30, 30, 90, 70));
       },
       0},
      {"a treble clef of the music font",
       [&] {
         TextFont(musicfont::kFamilyNumber);
         TextSize(300);
         MoveTo(40, 80);
         DrawString("]");
       },
       40},
      {"a word in Times",
       [&] {
         TextFont(kFontTimes);
         TextSize(40);
         MoveTo(10, 70);
         DrawString("Fine");
       },
       60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    const Pixels painted = Rasterised(c.draw);
    const Pixels outlined = Outlined(c.draw);
    ASSERT_GT(Inked(painted), 100) << "the case draws something";
    EXPECT_LE(Differing(painted, outlined), c.edgeBudget);
  }
}

}  // namespace
}  // namespace tb

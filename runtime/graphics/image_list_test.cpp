// Image strips: cutting pictures into cells, and drawing cells with
// magenta transparent, scaled, or through their masks.
#include "runtime/graphics/image_list.h"

#include <gtest/gtest.h>

#include "platform/toolbox/qd_draw.h"

namespace {

const tb::RGBColor kMagenta{0xFFFF, 0, 0xFFFF};
const tb::RGBColor kBlack{0, 0, 0};
const tb::RGBColor kRed{0xFFFF, 0, 0};

// A picture w x h: magenta with a black left half in every 4-pixel cell.
tb::PicHandle Picture(int w, int h) {
  tb::GrafPtr scratch = tb::NewPort(1, 1);
  tb::PortSaver on(scratch);
  tb::PicHandle p = tb::OpenPicture(tb::MakeRect(0, 0, w, h));
  tb::RGBForeColor(kMagenta);
  tb::PaintRect(tb::MakeRect(0, 0, w, h));
  tb::RGBForeColor(kBlack);
  for (int x = 0; x < w; x += 4) tb::PaintRect(tb::MakeRect(x, 0, x + 2, h));
  tb::ClosePicture();
  tb::DisposePort(scratch);
  return p;
}

uint32_t Px(tb::GrafPtr p, int x, int y) { return tb::GetBufferPixel(p, x, y) & 0xFFFFFF; }

TEST(ImageLists, PicturesAreCutIntoCells) {
  GuiImageList strip(28, 28);
  tb::PicHandle wide = Picture(84, 28), narrow = Picture(27, 28);
  EXPECT_EQ(strip.AddBitmap(wide), 0);
  EXPECT_EQ(strip.Count(), 3);
  EXPECT_EQ(strip.AddBitmap(wide), 3);
  EXPECT_EQ(strip.Count(), 6);
  EXPECT_EQ(strip.AddBitmap(narrow), 0);  // narrower than a cell: nothing
  EXPECT_EQ(strip.AddBitmap(nullptr), 0);
  EXPECT_EQ(strip.Count(), 6);
  int w = 0, h = 0;
  strip.BitmapSize(w, h);
  EXPECT_EQ(w, 28);
  EXPECT_EQ(h, 28);
  GuiImageList two(28, 28);
  tb::PicHandle fifty6 = Picture(56, 28);
  EXPECT_EQ(two.AddBitmap(fifty6), 0);
  EXPECT_EQ(two.Count(), 2);
  for (auto p : {wide, narrow, fifty6}) tb::KillPicture(p);
}

TEST(ImageLists, DrawingKeepsMagentaTransparentAndScales) {
  GuiImageList strip(4, 2);
  tb::PicHandle pic = Picture(8, 2);
  strip.AddBitmap(pic);
  tb::GrafPtr port = tb::NewPort(10, 2);
  tb::SetPort(port);
  tb::RGBForeColor(kRed);
  tb::PaintRect(port->portRect);
  tb::RGBBackColor(tb::RGBColor{0x1111, 0x2222, 0x3333});
  strip.Draw(1, 0, 0);
  EXPECT_EQ(Px(port, 0, 0), 0u);  // black copied
  EXPECT_EQ(Px(port, 1, 0), 0u);
  EXPECT_EQ(Px(port, 2, 0), 0xFF0000u);  // magenta left the red
  EXPECT_EQ(Px(port, 4, 0), 0xFF0000u);  // nothing past the cell
  tb::RGBColor back;
  tb::GetBackColor(&back);
  EXPECT_EQ(back, (tb::RGBColor{0x1111, 0x2222, 0x3333}));  // given back
  strip.Draw(0, 2, 0, 8, 0);                                // double width, own height
  EXPECT_EQ(Px(port, 2, 0), 0u);
  EXPECT_EQ(Px(port, 5, 0), 0u);
  EXPECT_EQ(Px(port, 6, 0), 0xFF0000u);
  strip.Draw(2, 0, 0);  // beyond the cells: nothing
  strip.Draw(-1, 0, 0);
  tb::SetPort(nullptr);
  tb::DisposePort(port);
  tb::KillPicture(pic);
}

TEST(ImageLists, MasksAreDrawnInvertedAndBlend) {
  GuiImageList strip(2, 1);
  tb::GrafPtr scratch = tb::NewPort(1, 1);
  tb::SetPort(scratch);
  tb::PicHandle image = tb::OpenPicture(tb::MakeRect(0, 0, 2, 1));
  tb::RGBForeColor(kBlack);
  tb::PaintRect(tb::MakeRect(0, 0, 2, 1));
  tb::ClosePicture();
  // The mask picture is white where the cell shows: the left pixel only.
  tb::PicHandle mask = tb::OpenPicture(tb::MakeRect(0, 0, 2, 1));
  tb::RGBForeColor(tb::RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  tb::PaintRect(tb::MakeRect(0, 0, 1, 1));
  tb::RGBForeColor(kBlack);
  tb::PaintRect(tb::MakeRect(1, 0, 2, 1));
  tb::ClosePicture();
  EXPECT_EQ(strip.AddMaskedBitmap(image, nullptr), 0);
  EXPECT_EQ(strip.Count(), 0);
  EXPECT_EQ(strip.AddMaskedBitmap(image, mask), 0);
  EXPECT_EQ(strip.Count(), 1);
  tb::GrafPtr port = tb::NewPort(2, 1);
  tb::SetPort(port);
  strip.DrawMasked(0, 0, 0);
  EXPECT_EQ(Px(port, 0, 0), 0u);
  EXPECT_EQ(Px(port, 1, 0), 0xFFFFFFu);
  tb::SetPort(nullptr);
  for (auto p : {scratch, port}) tb::DisposePort(p);
  tb::KillPicture(image);
  tb::KillPicture(mask);
}

}  // namespace

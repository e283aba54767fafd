// Tests that draw into a picture: an offscreen port of the given size made
// the drawing port (GlobalDC) for the test and filled with a colour no
// drawing uses, and its pixels read back.
#pragma once

#include <gtest/gtest.h>

#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "runtime/windows.h"

class DrawingPortTest : public ::testing::Test {
 protected:
  explicit DrawingPortTest(int width, int height) : bounds_{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)} {}
  void SetUp() override {
    if (!buffCTabHandle) GFX_Setup();
    ASSERT_EQ(tb::NewGWorld(&port_, 32, &bounds_), tb::kNoErr);
    savedDC_ = GlobalDC;
    GlobalDC = port_;
    Clear();
  }
  void TearDown() override {
    GlobalDC = savedDC_;
    tb::DisposeGWorld(port_);
  }
  // Fills the picture with kUntouched.
  void Clear() {
    tb::PortSaver on(port_);
    tb::RGBForeColor(kUntouched);
    tb::PaintRect(bounds_);
  }
  RGBColor Pixel(int x, int y) {
    tb::PortSaver on(port_);
    RGBColor c{};
    tb::GetCPixel(x, y, &c);
    return c;
  }
  static constexpr RGBColor kUntouched{0x1212, 0x5656, 0x9A9A};
  tb::Rect bounds_;
  tb::GWorldPtr port_ = nullptr;
  tb::GrafPtr savedDC_ = nullptr;
};

// An off-screen port for the wave view's drawing tests: current and
// GlobalDC while it lives, with its pixels read back by colour and a
// picture of it written beside the test program.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/test_picture.h"
#include "runtime/windows.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"

// The time axis the drawing tests work out positions on: 128 pixels a
// second from time 0 at the left border (no instrument or clef column),
// nothing scrolled.
inline constexpr double kTQTestPixelsPerSecond = 128.0;
inline void TQUseTestTimeAxis() {
  waveviewTimeScale = 32.0f;
  waveviewTimeZoom = 4.0f;
  waveviewHScroll = 0;
  notationVScroll = 0;
  g_TQDrawHiresInLoresDisplay = true;
}

class TQTestDrawingPort {
 public:
  TQTestDrawingPort(int width, int height)
      : width_(width), height_(height), port_(tb::NewPort(width, height)),
        saver_(std::make_unique<tb::PortSaver>(port_)), savedDC_(GlobalDC) {
    GlobalDC = port_;
  }
  ~TQTestDrawingPort() {
    GlobalDC = savedDC_;
    saver_.reset();
    tb::DisposePort(port_);
  }
  TQTestDrawingPort(const TQTestDrawingPort&) = delete;
  TQTestDrawingPort& operator=(const TQTestDrawingPort&) = delete;

  tb::GrafPtr port() const { return port_; }
  RGBColor at(int x, int y) const { return tb::PixelColor(port_, tb::GetBufferPixel(port_, x, y)); }
  // Anything darker than a light grey, or coloured.
  bool inked(int x, int y) const {
    const RGBColor c = at(x, y);
    return tb::Channel8(c.red) < 200 || tb::Channel8(c.green) < 200;
  }
  // Inked pixels in columns left .. right - 1 and rows top .. bottom - 1.
  int ink(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(height_, bottom); ++y)
      for (int x = std::max(0, left); x < std::min(width_, right); ++x) n += inked(x, y);
    return n;
  }
  void writePicture(const std::string& name) const {
    std::string error;
    EXPECT_TRUE(tb::WritePortPNG(port_, PictureBesideTestProgram(name), nullptr, &error)) << error;
  }

 private:
  int width_, height_;
  tb::GrafPtr port_;
  std::unique_ptr<tb::PortSaver> saver_;
  tb::GrafPtr savedDC_;
};

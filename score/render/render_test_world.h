// An off-screen world for the renderer's drawing tests: made current and
// set as GlobalDC, with the palette, GlobalDC and the current world given
// back when it goes. Pixel reads and colour counts help the probes.
#pragma once

#include <algorithm>
#include <iterator>

#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"

class RenderTestWorld {
 public:
  explicit RenderTestWorld(int width, int height) : width_(width), height_(height) {
    std::copy(std::begin(PaletteColour), std::end(PaletteColour), savedPalette_);
    const tb::Rect bounds{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    tb::NewGWorld(&world_, 32, &bounds);
    tb::GetGWorld(&savedPort_, &savedDevice_);
    if (world_) tb::SetGWorld(world_, nullptr);
    savedGlobalDC_ = GlobalDC;
    GlobalDC = world_;
  }
  ~RenderTestWorld() {
    GlobalDC = savedGlobalDC_;
    tb::SetGWorld(savedPort_, savedDevice_);
    if (world_) tb::DisposeGWorld(world_);
    std::copy(std::begin(savedPalette_), std::end(savedPalette_), PaletteColour);
  }
  RenderTestWorld(const RenderTestWorld&) = delete;
  RenderTestWorld& operator=(const RenderTestWorld&) = delete;

  tb::GWorldPtr port() const { return world_; }
  RGBColor Pixel(int x, int y) const { return tb::PixelColor(world_, tb::GetBufferPixel(world_, x, y)); }
  // Pixels of colour c in the rectangle [left, right) x [top, bottom).
  int Count(const RGBColor& c, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
      for (int x = std::max(left, 0); x < std::min(right, width_); ++x) n += Pixel(x, y) == c;
    return n;
  }
  int CountAll(const RGBColor& c) const { return Count(c, 0, 0, width_, height_); }

 private:
  int width_, height_;
  tb::GWorldPtr world_ = nullptr;
  RGBColor savedPalette_[kPaletteColourCount];
  tb::CGrafPtr savedPort_ = nullptr;
  tb::GDHandle savedDevice_ = nullptr;
  tb::GrafPtr savedGlobalDC_ = nullptr;
};

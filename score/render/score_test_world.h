// The off-screen world of the renderer's drawing tests: a 32-bit world of
// the given size made current and the drawing port, palette entries of the
// score given pure colours that the probes tell apart (0 white, 7 black, 3
// red, 11 blue, 15 green), the test's answers to the renderer's calls
// installed, and everything put back when the test ends. Probes read the
// world's pixels and find the ink that matches a test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/render/drawing_primitives.h"
#include "score/render/render_calls.h"
#include "score/render/renderer_state.h"

inline const RGBColor kProbeBlack{0, 0, 0};
inline const RGBColor kProbeWhite{0xFFFF, 0xFFFF, 0xFFFF};
inline const RGBColor kProbeRed{0xFFFF, 0, 0};
inline const RGBColor kProbeGreen{0, 0xFFFF, 0};
inline const RGBColor kProbeBlue{0, 0, 0xFFFF};

// Pixels of a port that match a test within port pixels [x0, x1] x
// [y0, y1] (clipped to the port): count and extent.
struct ProbeInk {
  int count = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
};
inline ProbeInk FindInPort(tb::GrafPtr port, const std::function<bool(const RGBColor&)>& match, int x0, int x1,
                           int y0, int y1) {
  ProbeInk ink;
  for (int y = std::max(0, y0); y <= std::min(port->height - 1, y1); ++y)
    for (int x = std::max(0, x0); x <= std::min(port->width - 1, x1); ++x)
      if (match(tb::PixelColor(port, tb::GetBufferPixel(port, x, y)))) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
  return ink;
}

class ScoreTestWorld : public ::testing::Test {
 protected:
  // Call from SetUp (it asserts).
  void OpenWorld(int width, int height, IScoreRenderCalls* calls) {
    width_ = width;
    height_ = height;
    std::copy(std::begin(PaletteColour), std::end(PaletteColour), savedPalette_);
    PaletteColour[0] = kProbeWhite;
    PaletteColour[kScoreInk] = kProbeBlack;
    PaletteColour[3] = kProbeRed;
    PaletteColour[11] = kProbeBlue;
    PaletteColour[15] = kProbeGreen;
    const tb::Rect bounds{0, 0, static_cast<short>(height), static_cast<short>(width)};
    ASSERT_EQ(tb::NewGWorld(&world_, 32, &bounds), tb::kNoErr);
    tb::GetGWorld(&savedPort_, &savedDevice_);
    tb::SetGWorld(world_, nullptr);
    savedGlobalDC_ = GlobalDC;
    GlobalDC = world_;
    ScoreRender_InstallCalls(calls);
    BlankDraw = false;
    Wimp_SetColour(kScoreInk);
  }
  // Call from TearDown.
  void CloseWorld() {
    BlankDraw = false;
    CScoreRenderer::SetIsPrinting(false);
    CScoreRenderer::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    ScoreRender_InstallCalls(nullptr);
    GlobalDC = savedGlobalDC_;
    tb::SetGWorld(savedPort_, savedDevice_);
    if (world_) tb::DisposeGWorld(world_);
    world_ = nullptr;
    std::copy(std::begin(savedPalette_), std::end(savedPalette_), PaletteColour);
    Wimp_SetColour(kScoreInk);
  }

  // Paints the world white and takes the score's ink.
  void PaintWhite() {
    tb::RGBForeColor(kProbeWhite);
    tb::PaintRect(tb::Rect{0, 0, static_cast<short>(height_), static_cast<short>(width_)});
    Wimp_SetColour(kScoreInk);
  }
  RGBColor Pixel(int x, int y) const { return tb::PixelColor(world_, tb::GetBufferPixel(world_, x, y)); }

  // Pixels that match a test within port pixels [x0, x1] x [y0, y1]
  // (clipped to the world): count and extent.
  using Ink = ProbeInk;
  Ink FindIn(const std::function<bool(const RGBColor&)>& match, int x0, int x1, int y0, int y1) const {
    return FindInPort(world_, match, x0, x1, y0, y1);
  }
  Ink Find(const std::function<bool(const RGBColor&)>& match) const { return FindIn(match, 0, width_, 0, height_); }

  tb::GWorldPtr world_ = nullptr;
  int width_ = 0, height_ = 0;

 private:
  RGBColor savedPalette_[kPaletteColourCount];
  tb::CGrafPtr savedPort_ = nullptr;
  tb::GDHandle savedDevice_ = nullptr;
  tb::GrafPtr savedGlobalDC_ = nullptr;
};

// The test bench of the barline, clef, key, time and miscellaneous record
// tests: a real off-screen world at zoom 2 with the document origin at its
// top-left corner, probe colours for the palette entries the score uses
// (0 white, 7 black, 3 red, 11 blue), the music font's table, one stave
// channel and the walk state of one five-line stave whose top line lies at
// y 40 (document units, downward). Records are put into channel 1 (or 0)
// and handed to the drawing one by one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "platform/toolbox/png.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"
#include "score/render/barline_clef_helpers.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/music_font.h"
#include "score/render/page_walk_state.h"
#include "score/render/record_drawers.h"
#include "score/render/render_calls_null.h"
#include "score/render/score_test_world.h"
#include "score/render/renderer_state.h"

namespace record_bench {

inline constexpr int kWidth = 640, kHeight = 320;  // pixels; zoom 2
inline constexpr double kZoom = 2.0;
inline constexpr int kStave = 1;    // the stave channel of the bench
inline constexpr int kTop = 40;     // y of the stave's top line
inline constexpr int kBottom = 64;  // y of its bottom line
inline constexpr int kMiddle = 52;  // y of its middle line
inline const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
inline const RGBColor kBlack{0, 0, 0};
inline const RGBColor kRed{0xFFFF, 0, 0};
inline const RGBColor kBlue{0, 0, 0xFFFF};

class BenchCalls : public NullScoreRenderCalls {
 public:
  bool performance = false, attachment = false, shade = false;
  int selected = -1;
  double imageScale = 0;
  bool PerformanceMode() override { return performance; }
  bool ShadeUnhighlightedObjects() override { return shade; }
  bool DrawAttachment() override { return attachment; }
  int SelectedObject() override { return selected; }
  double ImagePixelsToPageUnits() override { return imageScale; }
};

// Pixels of a colour inside a rectangle: count and extent.
using Ink = ProbeInk;

class RecordBench : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(PaletteColour), std::end(PaletteColour), savedPalette_);
    PaletteColour[0] = kWhite;
    PaletteColour[kScoreInk] = kBlack;
    PaletteColour[3] = kRed;
    PaletteColour[11] = kBlue;
    const tb::Rect bounds{0, 0, kHeight, kWidth};
    ASSERT_EQ(tb::NewGWorld(&world_, 32, &bounds), tb::kNoErr);
    tb::GetGWorld(&savedPort_, &savedDevice_);
    tb::SetGWorld(world_, nullptr);
    savedGlobalDC_ = GlobalDC;
    GlobalDC = world_;
    ScoreRender_InstallCalls(&calls_);
    CMusicFont::InitSymbols();
    BlankDraw = false;
    CScoreRenderer::SetIsPrinting(false);
    CScoreRenderer::SetAbsoluteZoomFactor(kZoom, false);
    CScoreRenderer::SetWindowOrigin(1, 1);
    CScoreRenderer::SetRedrawRegion(tb::Rect{0, 0, kHeight, kWidth});
    CScoreRenderer::SetCurrentStaff(0, kStave);
    CScoreRenderer::OnStartOfNewStaff();
    Clear();

    emptyAllChannels();
    savedVersion_ = CurrentScoreVersion;
    CurrentScoreVersion = 3;
    mm0_1topix = 0.2;
    mm0_5topix = 1.0;
    for (int c = 0; c < kPageTableColumns; ++c) {
      StaveNumLines[c] = 5;
      TabStave[c] = SmallStave[c] = InvisibleStave[c] = 0;
    }
    openScan.nBoxes = 0;
    openScan.numStaves = 2;
    pagenstaves = 0;
    currStave = -1;
    selrectn = -1;
    clearDrawnObjects();
    clearBarlinePositions();
    ndstaves = 0;
    dstavey1[0] = 1000;
    dstavey2[0] = 0;
    barlinedrawn = false;

    s_ = PageWalkState{};
    s_.staveLeftX = 20;
    s_.staveTopY = kTop;
    s_.staveLength = 280;
    s_.walkX = 40;
    s_.anchorX = 28;
    s_.prevBarlineX = 20;
    for (int i = 0; i < kTransEntries; ++i) {
      s_.inkTrans[i] = s_.dimTrans[i] = i;
      s_.greyTrans[i] = i < 3 ? i : 3;
      s_.guideTrans[i] = i < 3 ? i : 11;
    }
    Wimp_SetColour(kScoreInk);
  }
  void TearDown() override {
    BlankDraw = false;
    CScoreRenderer::SetIsPrinting(false);
    CScoreRenderer::SetAppoggiatura(false);
    CScoreRenderer::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    ScoreRender_InstallCalls(nullptr);
    CMusicFont::DeleteSymbols();
    emptyAllChannels();
    CurrentScoreVersion = savedVersion_;
    openScan.nBoxes = 0;
    clearDrawnObjects();
    GlobalDC = savedGlobalDC_;
    tb::SetGWorld(savedPort_, savedDevice_);
    tb::DisposeGWorld(world_);
    std::copy(std::begin(savedPalette_), std::end(savedPalette_), PaletteColour);
    Wimp_SetColour(kScoreInk);
  }

  void Clear() {
    tb::RGBForeColor(kWhite);
    tb::PaintRect(tb::Rect{0, 0, kHeight, kWidth});
    Wimp_SetColour(kScoreInk);
  }
  // The records of a channel, read from its start.
  void Put(const Bytes& bytes, int channel = kStave) {
    setChannel(channel, bytes);
    s_.startPos[channel] = 0;
    s_.endPos[channel] = static_cast<int32_t>(bytes.size());
  }
  // The five lines of the bench's stave, for pictures.
  void StaveLines(int from, int to, int top = kTop) {
    for (int i = 0; i < 5; ++i) SLine(from, -(top + 6 * i), to - from, 0, PRINTED_LINE_THICKNESS);
  }

  // Pixel of a document point (y downward).
  static int Px(double x) { return static_cast<int>(x * kZoom); }
  static int Py(double y) { return static_cast<int>(y * kZoom); }
  RGBColor Pixel(int x, int y) const { return tb::PixelColor(world_, tb::GetBufferPixel(world_, x, y)); }
  static bool Dark(const RGBColor& c) { return c.red < 0x6000 && c.green < 0x6000 && c.blue < 0x6000; }
  static bool Red(const RGBColor& c) { return c.red > 0xA000 && c.green < 0x6000 && c.blue < 0x6000; }
  static bool Blue(const RGBColor& c) { return c.blue > 0xA000 && c.red < 0x6000 && c.green < 0x6000; }
  static bool NotWhite(const RGBColor& c) { return !(c == kWhite); }
  // Ink inside document rectangle (x0, y0)-(x1, y1), y downward.
  template <class Match>
  Ink InkIn(double x0, double y0, double x1, double y1, Match match) const {
    return FindInPort(world_, match, Px(x0), Px(x1) - 1, Py(y0), Py(y1) - 1);
  }
  Ink DarkIn(double x0, double y0, double x1, double y1) const { return InkIn(x0, y0, x1, y1, Dark); }
  Ink AnyIn(double x0, double y0, double x1, double y1) const { return InkIn(x0, y0, x1, y1, NotWhite); }
  // Writes the world as a PNG beside the test program, in the build tree.
  void SavePicture(const char* name) const {
    std::string error;
    EXPECT_TRUE(tb::WritePortPNG(world_, PictureBesideTestProgram(name), nullptr, &error)) << error;
  }

  BenchCalls calls_;
  PageWalkState s_;
  tb::GWorldPtr world_ = nullptr;

 private:
  RGBColor savedPalette_[kPaletteColourCount];
  tb::CGrafPtr savedPort_ = nullptr;
  tb::GDHandle savedDevice_ = nullptr;
  tb::GrafPtr savedGlobalDC_ = nullptr;
  uint8_t savedVersion_ = 3;
};

}  // namespace record_bench

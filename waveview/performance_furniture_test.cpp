// Tests of what the performance area draws last, on a headless wave-view
// window: the border right of the end of the recording, the pinned borders
// and frame outline, and the waveform strip of a track without rhythm with
// its peaks spanning the strip. One picture with the strip is written
// beside the test program.
#include "waveview/performance_furniture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "runtime/graphics/colours.h"
#include "runtime/graphics/vector_graphics.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/mappings.h"
#include "waveview/paint.h"
#include "waveview/paint_frame.h"
#include "waveview/performance_geometry.h"
#include "waveview/sub_toolbar.h"
#include "waveview/test_window.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kFurnitureWidth = 800, kFurnitureHeight = 600;
constexpr uint32_t kBlocks = 300;  // 3 seconds: the recording ends inside the window

// Drives the real painting code against a test window and reads pixels back. The song, the
// wave-redraw entries and the display switches are globals shared by all tests, so whatever a test
// changes has to be put back by TearDown or by the test itself.
class PerformanceFurniture : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    StartTestWaveviewSong(kBlocks);
    // A fatal failure here skips the test body, but TearDown still runs, so it has to cope with a
    // window that did not open.
    ASSERT_TRUE(testWindow.open(20, 20, kFurnitureWidth, kFurnitureHeight));
    GetWaveviewWinClientRect(testWindow.window, &client);
  }
  void TearDown() override {
    // A test may have pointed this at a local vector, which is gone by the time TearDown runs.
    // Clearing the count as well makes the strip's entry limit 0, so nothing is read through the
    // pointer.
    g_TQWaveRedrawEntries = nullptr;
    g_TQWaveRedrawNEntries = 0;
    testWindow.close();
    // Also drops the track flags a test has set, such as kTQTrackWithoutRhythm.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }
  RGBColor at(int x, int y) const { return tb::PixelColor(testWindow.port, tb::GetBufferPixel(testWindow.port, x, y)); }
  // Compares 8 bits a channel, since RGBColor components are wider (white is 0xFFFF) and their low
  // bits do not matter here.
  static bool same(const RGBColor& a, const RGBColor& b) {
    return tb::Channel8(a.red) == tb::Channel8(b.red) && tb::Channel8(a.green) == tb::Channel8(b.green) &&
           tb::Channel8(a.blue) == tb::Channel8(b.blue);
  }
  // Window x of a time on the track's axis (no scroll).
  int timeX(double seconds) const {
    return waveviewTimeOrigin() + static_cast<int>(seconds * waveviewTimeZoom * waveviewTimeScale);
  }

  TQTestWaveviewWindow testWindow;
  RECT client{};
};

TEST_F(PerformanceFurniture, BordersTheFrameAndTheAreaBeyondTheRecording) {
  drawRawWaveData(testWindow.window, client);
  EXPECT_TRUE(tb::WritePortPNG(testWindow.port, PictureBesideTestProgram("waveview_furniture.png")));
  const int middle = g_TQDisplay_TopBorder + 80;  // inside the frequency area, clear of the bars
  // The border fill starts one column right of the recording's end, whose own column keeps its
  // dotted line; 20 pixels further on is well clear of both.
  EXPECT_TRUE(same(at(timeX(3.0) + 20, middle), g_TQColour_Border)) << "the border colour after the recording";
  EXPECT_FALSE(same(at(timeX(2.0), middle), g_TQColour_Border)) << "the recording itself is not covered";
  EXPECT_TRUE(same(at(1, middle), g_TQColour_Border)) << "the left border";
  EXPECT_TRUE(same(at(client.right - 1, middle), g_TQColour_Border)) << "the right border";
  // The outline is drawn after the borders and takes the last column of the left border and the
  // first column of the right one, so these probes also check that order.
  EXPECT_TRUE(same(at(g_TQDisplay_LeftBorder - 1, middle), RGB(0, 0, 64))) << "the frame's outline on the left";
  EXPECT_TRUE(same(at(client.right - g_TQDisplay_RightBorder, middle), RGB(0, 0, 64))) << "and on the right";
  EXPECT_TRUE(same(at(timeX(1.0), g_TQDisplay_TopBorder - 1), RGB(0, 0, 64))) << "and along the top";
}

TEST_F(PerformanceFurniture, TheWaveformStripSpansItsHeightAtFullScale) {
  tunewrightTracks.track[0].flags |= kTQTrackWithoutRhythm;
  // The first second at full scale, the rest silent; one block more of
  // entries than the track has, which the strip never reads.
  std::vector<uint8_t> levels(8 * (kBlocks + 1), 0);
  // Eight entries a block and 100 blocks a second make 800 entries for the first second. A level
  // of 255 gives a half-height of 255 * height / 510, which is height / 2, so each column runs
  // from edge to edge of the strip.
  for (int e = 0; e < 8 * 100; ++e) levels[e] = 255;
  g_TQWaveRedrawEntries = levels.data();
  // The count is 8 * 301 = 2408, which drawWaveStrip caps at 8 * 300 = 2400 from the track's own
  // block count.
  g_TQWaveRedrawNEntries = static_cast<uint32_t>(levels.size());
  ASSERT_GT(g_TQDisplay_WaveHeight, 4);
  drawRawWaveData(testWindow.window, client);
  EXPECT_TRUE(tb::WritePortPNG(testWindow.port, PictureBesideTestProgram("waveview_furniture_strip.png")));
  const int top = g_TQDisplay_TopBorder, height = g_TQDisplay_WaveHeight;
  EXPECT_TRUE(same(at(timeX(0.5), top + 1), g_TQColour_Wave_Foreground)) << "full scale reaches the strip's top";
  EXPECT_TRUE(same(at(timeX(0.5), top + height - 2), g_TQColour_Wave_Foreground)) << "and its bottom";
  EXPECT_TRUE(same(at(timeX(2.0), top + 2), g_TQColour_Wave_Background)) << "silence leaves the background";
  // This line is drawn over the whole track after the peaks, one row above the middle, so it shows
  // even where the level is 0.
  EXPECT_TRUE(same(at(timeX(2.0), top + height / 2 - 1), g_TQColour_Wave_Foreground)) << "the centre line";
}

TEST_F(PerformanceFurniture, TheSliderAndThePanelLeaveTheirRectanglesUnlessRecording) {
  // The same right edge as the painter's xR: 16 pixels are kept for the vertical scroll bar.
  const int32_t xR = client.right - g_TQDisplay_RightBorder - 16;
  g_TQShowSensitivitySlider = true;
  const bool transparencies = g_TQDrawTransparencies;
  g_TQDrawTransparencies = false;  // the panel's ground opaque
  drawRawWaveData(testWindow.window, client);
  g_TQDrawTransparencies = transparencies;
  const int32_t sliderTop = g_TQDisplay_TopBorder + std::max(TQWaveStripHeight(), g_Display_ButtonBarHeight);
  // The rectangles are expected in window coordinates, because drawSliderAndPanel shifts them out
  // of the world after drawing.
  EXPECT_EQ(sliderBackgroundRect[0].right, xR) << "the slider hangs left of the right edge";
  EXPECT_EQ(sliderBackgroundRect[0].left, xR - g_Display_ButtonBarHeight);
  EXPECT_EQ(sliderBackgroundRect[0].top, sliderTop) << "below the bars";
  EXPECT_GT(sliderRect[0].bottom, sliderRect[0].top);
  EXPECT_EQ(TQInstrumentPanelRect.right, xR - 12);
  const int32_t performanceBottom = client.bottom - g_TQDisplay_BottomBorder - TQWaveviewNotationHeight();
  EXPECT_EQ(TQInstrumentPanelRect.bottom, performanceBottom - 12);
  // This row lies below the hit rectangle, which ends 12 pixels above the bottom: the black ground
  // reaches further than the rectangle.
  EXPECT_TRUE(same(at(xR - 50, performanceBottom - 5), RGB(0, 0, 0))) << "the panel's black ground";
  EXPECT_FALSE(same(at(xR - 150, performanceBottom - 5), RGB(0, 0, 0))) << "106 pixels wide";

  // The slider switch stays on, so the -1 values below come from recording alone: the banner step
  // clears the rectangles and the slider step then returns early.
  g_TQCapturingWave = true;
  drawRawWaveData(testWindow.window, client);
  g_TQCapturingWave = false;
  g_TQShowSensitivitySlider = false;
  EXPECT_EQ(sliderRect[0].top, -1) << "while recording neither is drawn";
  EXPECT_EQ(sliderBackgroundRect[0].left, -1);
  EXPECT_EQ(TQInstrumentPanelRect.left, -1);
}

TEST_F(PerformanceFurniture, TheWakeFadesInAfterTheLastNote) {
  // The cases cover zero distance, a cursor before the start (-60 clamped to 0), the slope (10 * 3
  // = 30), the cap reached exactly (64 * 3 = 192) and a distance far beyond it.
  const struct {
    int32_t cursor, from, alpha;
  } alphas[] = {{100, 100, 0}, {100, 120, 0}, {110, 100, 30}, {164, 100, 192}, {400, 100, 192}};
  for (const auto& a : alphas) EXPECT_EQ(TQPlaybackWakeAlpha(a.cursor, a.from), a.alpha) << a.cursor - a.from;

  // Drawn on white: the column left of the cursor in two thirds of the
  // wake's colour, and with gradients and transparencies a band fading in
  // over the 32 pixels before it.
  tb::PortSaver saver(testWindow.port);
  tb::RGBForeColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  tb::PaintRect(testWindow.port->portRect);
  MacGdiplus::Graphics graphics(testWindow.port);
  // A default paint is enough, since TQDrawPlaybackWake takes nothing but the graphics from it.
  TQWaveviewPaint paint;
  paint.graphics = &graphics;
  const bool gradients = g_TQDrawGradients, transparencies = g_TQDrawTransparencies;
  g_TQDrawGradients = g_TQDrawTransparencies = false;
  // Alpha 0 would leave the column invisible, but without transparencies it is drawn at 255. Two
  // thirds of (200, 205, 245) in integer division is (133, 136, 163).
  TQDrawPlaybackWake(paint, 200, 0, 50, 100);
  EXPECT_TRUE(same(at(199, 60), RGB(133, 136, 163))) << "opaque without transparencies";
  // Column 180 lies inside 168 .. 199, where the band would be.
  EXPECT_TRUE(same(at(180, 60), RGB(255, 255, 255))) << "and no band";
  g_TQDrawGradients = g_TQDrawTransparencies = true;
  TQDrawPlaybackWake(paint, 400, 192, 50, 100);
  const RGBColor column = at(399, 60), early = at(370, 60), late = at(396, 60);
  // Over plain white, red 133 at alpha 192 comes to about 163; the band underneath darkens it a
  // little more.
  EXPECT_LT(tb::Channel8(column.red), 200) << "the column at alpha 192";
  EXPECT_GT(tb::Channel8(early.red), tb::Channel8(late.red)) << "the band darkens towards the cursor";
  // The band covers columns 368 .. 399, so 360 is just outside it.
  EXPECT_TRUE(same(at(360, 60), RGB(255, 255, 255))) << "32 pixels wide";
  EXPECT_TRUE(same(at(399, 110), RGB(255, 255, 255))) << "only over its rows";
  g_TQDrawGradients = gradients;
  g_TQDrawTransparencies = transparencies;
}

}  // namespace

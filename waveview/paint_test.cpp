// Tests of the frame of the wave view's paint on a headless window: which
// of the two areas a rectangle repaints and where their worlds land, the
// notation area left out for a single track without rhythm and in the MIDI
// driver mode, the set-up mode that touches no window, the visible time
// range, locked key signatures, the update's locks, and zoom to fit with
// no blocks. In the hi-res display the performance area is left in its
// world's white and the notation area is coloured, over a window filled
// black beforehand.
#include "waveview/paint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/paint_frame.h"
#include "waveview/test_window.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kPaintWindowWidth = 700, kPaintWindowHeight = 700;
constexpr uint8_t kPaintTrackWithoutRhythm = 0x80;

class WaveviewPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    savedGap = g_TQDiatonicStavelineGap;
    // The hi-res display leaves the frequency area unfilled, so a painted
    // area shows the worlds' white.
    savedHires = g_TQDrawHiresInLoresDisplay;
    g_TQDrawHiresInLoresDisplay = true;
    StartTestWaveviewSong();
    ASSERT_TRUE(testWindow.open(50, 50, kPaintWindowWidth, kPaintWindowHeight));
    window = testWindow.window;
    port = testWindow.port;
    blacken();
    GetWaveviewWinClientRect(window, &client);
    performanceBottom = client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight;
  }
  void TearDown() override {
    testWindow.close();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    waveviewTimeZoom = 4.0f;
    waveviewHScroll = 0;
    g_TQMIDIDriverMode = false;
    g_TQSetupNotationInRedraw = false;
    g_TQKeySigLocked = false;
    g_TQDiatonicStavelineGap = savedGap;
    g_TQDrawHiresInLoresDisplay = savedHires;
    tb::ResetEventLoopForTesting();
  }

  void blacken() {
    tb::RGBForeColor(RGBColor{0, 0, 0});
    tb::PaintRect(port->portRect);
  }
  bool white(int x, int y) const {
    const RGBColor c = tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
    return tb::Channel8(c.red) == 255 && tb::Channel8(c.green) == 255 && tb::Channel8(c.blue) == 255;
  }
  bool black(int x, int y) const {
    const RGBColor c = tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
    return c.red == 0 && c.green == 0 && c.blue == 0;
  }

  WindowRef window = nullptr;
  tb::GrafPtr port = nullptr;
  TQTestWaveviewWindow testWindow;
  RECT client{};
  int32_t performanceBottom = 0;
  int32_t savedGap = 0;
  bool savedHires = true;
};

TEST_F(WaveviewPaint, EachAreaLandsInItsPartOfTheRectangle) {
  const int x = 300;
  const int notationBottom = client.bottom - g_TQDisplay_BottomBorder;
  ASSERT_GT(performanceBottom, 100);
  const struct {
    const char* what;
    int top, bottom;  // of the rectangle
    bool withoutRhythm;
    bool midiDriver;
    bool performance;  // (x, 50) is painted
    bool notation;     // (x, performanceBottom + 5) is painted
  } cases[] = {
      {"the whole client area", 0, client.bottom, false, false, true, true},
      {"a rectangle inside the notation area", performanceBottom + 1, notationBottom, false, false, false, true},
      {"a rectangle above the notation area", 0, performanceBottom - 1, false, false, true, false},
      {"the MIDI driver mode draws no notation", 0, client.bottom, false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    blacken();
    g_TQMIDIDriverMode = c.midiDriver;
    drawRawWaveData(window, RECT{client.left, c.top, client.right, c.bottom});
    EXPECT_EQ(white(x, 50), c.performance);
    EXPECT_EQ(white(x, performanceBottom - 2), c.performance);
    EXPECT_EQ(!black(x, performanceBottom + 5), c.notation);
    EXPECT_EQ(!black(x, notationBottom - 1), c.notation);
    EXPECT_TRUE(black(x, notationBottom + 2)) << "the bottom border belongs to the status bar";
  }
}

TEST_F(WaveviewPaint, OneTrackPaintTrackWithoutRhythmHasNoNotationArea) {
  tunewrightTracks.track[0].flags = kPaintTrackWithoutRhythm;
  EXPECT_EQ(TQWaveviewNotationHeight(), 0);
  const int notationBottom = client.bottom - g_TQDisplay_BottomBorder;
  drawRawWaveData(window, client);
  EXPECT_TRUE(white(300, performanceBottom + 5)) << "the performance area reaches the bottom border";
  EXPECT_TRUE(white(300, notationBottom - 1));
  EXPECT_TRUE(black(300, notationBottom + 2));

  tunewrightTracks.nTracks = 2;
  EXPECT_EQ(TQWaveviewNotationHeight(), g_TQDisplay_NotationHeight) << "a second track brings the notation back";
}

TEST_F(WaveviewPaint, TheSetUpModeLeavesTheWindowAlone) {
  g_TQLastDrawnStartTime = -5.0f;
  g_TQSetupNotationInRedraw = true;
  drawRawWaveData(window, RECT{0, 0, 16, 16});
  EXPECT_FALSE(g_TQSetupNotationInRedraw) << "a one-shot request";
  EXPECT_TRUE(black(5, 5));
  EXPECT_TRUE(black(300, performanceBottom + 5));
  EXPECT_EQ(g_TQLastDrawnStartTime, -5.0f) << "the visible range is not the window's";
}

TEST_F(WaveviewPaint, TheVisibleTimeRangeFollowsTheScroll) {
  const int32_t origin = waveviewTimeOrigin();
  const struct {
    const char* what;
    uint32_t blocks;
    float scroll;
    double start, end;  // seconds
  } cases[] = {
      {"at the start", 1000, 0.0f, 0.0, (client.right - origin - 16) / 128.0},
      {"scrolled 256 pixels", 1000, 256.0f, 2.0, (256.0 + client.right - origin - 16) / 128.0},
      {"a track of no duration", 0, 256.0f, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tunewrightTracks.track[0].nSampleBlocks = c.blocks;
    waveviewHScroll = c.scroll;
    drawRawWaveData(window, client);
    EXPECT_NEAR(g_TQLastDrawnStartTime, c.start, 1e-4);
    EXPECT_NEAR(g_TQLastDrawnEndTime, c.end, 1e-4);
  }
}

TEST_F(WaveviewPaint, LockedKeySignaturesAreLeftAlone) {
  tunewrightTracks.track[0].keySignature = 3;
  g_TQKeySigLocked = true;
  drawRawWaveData(window, client);
  EXPECT_EQ(tunewrightTracks.track[0].keySignature, 3);
}

TEST_F(WaveviewPaint, AStaveGapIsAdoptedOnlyWithANewWindowSize) {
  // Zoom to fit follows an adopted gap; a track of no blocks cannot be
  // fitted to, so the zoom stays.
  tunewrightTracks.track[0].nSampleBlocks = 0;
  waveviewTimeZoomFit = true;
  drawRawWaveData(window, client);
  g_TQDiatonicStavelineGap = 1;
  drawRawWaveData(window, client);
  EXPECT_EQ(g_TQDiatonicStavelineGap, 1) << "same window, same notation height";
  tb::SizeWindow(window, kPaintWindowWidth - 20, kPaintWindowHeight - 40, false);
  GetWaveviewWinClientRect(window, &client);
  drawRawWaveData(window, client);
  // The gap of the layout: the diatonic distance from E4 up to G4.
  const TQFrequencyLayout l;
  const int32_t gap =
      convertSemitoneToDiatonicY(64, 0, 0, l.H, l.DL, l.DH) - convertSemitoneToDiatonicY(67, 0, 0, l.H, l.DL, l.DH);
  EXPECT_GT(gap, 1);
  EXPECT_EQ(g_TQDiatonicStavelineGap, gap) << "adopted after the resize";
  EXPECT_EQ(waveviewTimeZoom, 4.0f);
  waveviewTimeZoomFit = false;
}

TEST_F(WaveviewPaint, AnUpdateSkipsThePaintWhileAnotherIsUnderWay) {
  std::atomic<int> stage{0};
  std::thread painter([&] {
    WaitForSingleObject(TQDrawingWaveviewMutex, kNTWaitForever);
    stage = 1;
    while (stage != 2) std::this_thread::yield();
    ReleaseMutex(TQDrawingWaveviewMutex);
  });
  while (stage != 1) std::this_thread::yield();
  TQUpdateWaveview(window);
  EXPECT_TRUE(black(300, 50)) << "skipped";
  stage = 2;
  painter.join();
  TQUpdateWaveview(window);
  EXPECT_TRUE(white(300, 50));
  EXPECT_FALSE(black(300, performanceBottom + 5));
}

}  // namespace

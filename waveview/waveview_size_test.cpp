// Tests of the wave view's work-area size and time zoom, on a headless
// window: the extent follows the song length at the zoom, a zoom keeps the
// time under the window's centre, the scroll is held within the content,
// the drawing thresholds reset only on a zoom in by the user, and zoom to
// fit leaves a song of no blocks alone.
#include "waveview/waveview_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/sprites.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"

namespace {

constexpr int kWindowLeft = 100, kWindowWidth = 800;

class WaveviewSize : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.sampleBlockDuration = 0.01;
    t.nSampleBlocks = 1000;  // 10 seconds
    waveviewTimeScale = 32.0f;
    waveviewTimeZoom = 4.0f;
    waveviewHScroll = 0;
    waveviewTimeZoomFit = false;
    g_TQDrawHiresInLoresDisplay = true;
    // The instrument column is as wide as the widest instrument name, which
    // an earlier test's song may have set; this song's tracks have none.
    savedInstrumentWidth = g_TQDisplay_InstrumentWidth;
    g_TQDisplay_InstrumentWidth = 0;
    tb::Rect r = tb::MakeRect(kWindowLeft, 100, kWindowLeft + kWindowWidth, 500);
    ASSERT_EQ(FW_NewCWindow(&window, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true}), 0);
    waveviewWin = window;
  }
  void TearDown() override {
    FW_DisposeWindow(window);
    tb::DisposeAllWindowsForTesting();
    waveviewWin = reinterpret_cast<WindowRef>(3);
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    waveviewTimeZoom = 4.0f;
    waveviewHScroll = 0;
    waveviewTimeZoomFit = false;
    g_TQMinBlockWidth = 2;
    g_TQMinAmplitudeDrawn = 0;
    g_TQDisplay_InstrumentWidth = savedInstrumentWidth;
    tb::ResetEventLoopForTesting();
  }
  WindowRef window = nullptr;
  int32_t savedInstrumentWidth = 0;
};

TEST_F(WaveviewSize, ExtentIsTheSongAtTheZoom) {
  // 4 left border + 10 s x 4 x 32 + 28 right part, then 16 for the scroll bar.
  EXPECT_EQ(waveviewContentWidth(4.0f), 4 + 1280 + 28);
  setWaveViewWinSize();
  EXPECT_EQ(waveviewRect[2], 4 + 1280 + 28 + 16);
  g_TQDrawHiresInLoresDisplay = false;
  EXPECT_EQ(waveviewTimeOrigin(), 4 + 48 + 0 + 22 + 8 + 24) << "instrument and clef columns";
}

TEST_F(WaveviewSize, ZoomKeepsTheTimeUnderTheCentre) {
  const int32_t a = kWindowWidth / 2 - waveviewTimeOrigin();  // the centre's distance from time 0
  ScaleWaveview(8.0, true);
  EXPECT_FLOAT_EQ(waveviewTimeZoom, 8.0f);
  EXPECT_FLOAT_EQ(waveviewHScroll, static_cast<float>(a)) << "twice the distance, less the anchor";
  EXPECT_EQ(waveviewRect[2], waveviewContentWidth(8.0f) + 16);
}

TEST_F(WaveviewSize, AZoomByAFactorStaysWithinTheLimits) {
  const struct {
    float from;
    double factor;
    bool applied;
    float to;
  } cases[] = {
      {4.0f, 4.0 / 3.0, true, 16.0f / 3.0f},
      {4.0f, 0.75, true, 3.0f},
      {36.0f, 4.0 / 3.0, false, 36.0f},  // past the largest zoom
      {2.0f, 0.75, false, 2.0f},         // below the smallest
  };
  for (const auto& c : cases) {
    waveviewTimeZoom = c.from;
    waveviewTimeZoomFit = true;
    EXPECT_EQ(TQZoomWaveviewBy(c.factor, true), c.applied) << c.from << " x " << c.factor;
    EXPECT_FLOAT_EQ(waveviewTimeZoom, c.to);
    EXPECT_EQ(waveviewTimeZoomFit, !c.applied) << "zoom to fit ends only when the zoom changes";
  }
}

TEST_F(WaveviewSize, ZoomOutNearTheEndClampsTheScroll) {
  waveviewTimeZoom = 8.0f;
  waveviewHScroll = static_cast<float>(waveviewContentWidth(8.0f) - kWindowWidth);
  ScaleWaveview(4.0, true);
  EXPECT_FLOAT_EQ(waveviewHScroll, static_cast<float>(waveviewContentWidth(4.0f) - kWindowWidth))
      << "the content's end meets the window's right edge";
  ScaleWaveview(1.0, true);
  EXPECT_FLOAT_EQ(waveviewHScroll, 0.0f) << "content narrower than the window";
}

TEST_F(WaveviewSize, OnlyAZoomInByTheUserResetsTheThresholds) {
  const struct {
    double zoom;
    bool fit;
    bool resets;
    const char* shows;
  } cases[] = {
      {8.0, false, true, "zoom in"},
      {4.0, false, false, "the same zoom"},
      {2.0, false, false, "zoom out"},
      {8.0, true, false, "zoom in while fitting"},
  };
  for (const auto& c : cases) {
    waveviewTimeZoom = 4.0f;
    waveviewTimeZoomFit = c.fit;
    g_TQMinBlockWidth = 7;
    g_TQMinAmplitudeDrawn = 30;
    ScaleWaveview(c.zoom, true);
    EXPECT_EQ(g_TQMinBlockWidth, c.resets ? 2 : 7) << c.shows;
    EXPECT_EQ(g_TQMinAmplitudeDrawn, c.resets ? 0 : 30) << c.shows;
  }
}

TEST_F(WaveviewSize, ZoomToFit) {
  waveviewTimeZoomFit = true;
  tunewrightTracks.track[0].nSampleBlocks = 0;
  waveviewTimeZoom = 5.0f;
  redrawAndUpdateWaveviewWin();
  EXPECT_FLOAT_EQ(waveviewTimeZoom, 5.0f) << "no blocks: nothing to fit";
  tunewrightTracks.track[0].nSampleBlocks = 1000;
  redrawAndUpdateWaveviewWin();
  EXPECT_TRUE(std::isfinite(waveviewTimeZoom));
  EXPECT_GE(waveviewTimeZoom, waveviewMinTimeZoomFactor);
  EXPECT_LE(waveviewTimeZoom, waveviewMaxTimeZoomFactor);
  // The track's ten seconds span the screen between the panels.
  const double room = screen_size.x - waveviewTimeOrigin() -
                      (g_TQDisplay_WaveEndXOnStave + g_TQDisplay_StaveEndXOnPage + g_TQDisplay_RightBorder);
  EXPECT_NEAR(waveviewTimeZoom * waveviewTimeScale * 10.0, room, 1.0);
}

TEST_F(WaveviewSize, NothingBeforeTheWindowExists) {
  waveviewWin = reinterpret_cast<WindowRef>(3);
  waveviewTimeZoomFit = true;
  waveviewRect[2] = 123;
  redrawAndUpdateWaveviewWin();
  EXPECT_EQ(waveviewRect[2], 123);
  EXPECT_FLOAT_EQ(waveviewTimeZoom, 4.0f);
}

}  // namespace

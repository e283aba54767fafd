// Tests of the end of a wave-view paint: the drawing thresholds a slow
// paint raises (a table of costs), when a paint measures itself at all,
// mode transitions that end only once they are 10 centiseconds old and
// leave a timer instead of waiting, and the eased steps of a track change,
// all at times the tests choose.
#include "waveview/paint_status.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/toolbox/event_loop.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "runtime/windows.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/paint_frame.h"
#include "waveview/test_window.h"

namespace {

// The client width must come out above zero, as measurePaint divides by it and measures nothing
// otherwise.
constexpr int kStatusWindowWidth = 800, kStatusWindowHeight = 500;

// Each row is one call of lowerWaveviewQuality from its own starting thresholds. The rise is half
// the room left below 255, scaled by 1 - 10 / cost: from 40 at cost 1000 it is 215 * 0.99 * 0.5,
// cut to 106, which gives 146. Width 3 rules out the first quality step, the second sets width 4
// and amplitude 32, and 32 is too low for the third.
TEST(WaveviewQuality, ASlowFullWidthPaintRaisesTheThresholds) {
  struct Case {
    uint32_t cost;
    int32_t amplitude, width;          // before
    int32_t wantAmplitude, wantWidth;  // after
    const char* shows;
  } cases[] = {
      {20, 0, 2, 16, 3, "63, then width 3 and amplitude 16, not above 48 so no further"},
      {10, 0, 2, 0, 2, "a tenth of a second changes nothing"},
      {11, 0, 2, 11, 2, "just slower: a small rise, below the first step"},
      {1000, 0, 2, 16, 3, "one step per paint from the finest"},
      {1000, 40, 3, 32, 4, "width 3 above 48: width 4 and amplitude 32"},
      {1000, 90, 4, 64, 5, "width 4 above 96: the coarsest width"},
      {1000, 120, 5, 128, 5, "the amplitude stops at 128 and the width at 5"},
  };
  // The thresholds are globals and this test has no fixture to put them back. The loop uses
  // EXPECT, so a failing row still reaches the restore.
  const int32_t savedAmplitude = g_TQMinAmplitudeDrawn, savedWidth = g_TQMinBlockWidth;
  for (const Case& c : cases) {
    g_TQMinAmplitudeDrawn = c.amplitude;
    g_TQMinBlockWidth = c.width;
    lowerWaveviewQuality(c.cost);
    EXPECT_EQ(g_TQMinAmplitudeDrawn, c.wantAmplitude) << c.shows;
    EXPECT_EQ(g_TQMinBlockWidth, c.wantWidth) << c.shows;
  }
  g_TQMinAmplitudeDrawn = savedAmplitude;
  g_TQMinBlockWidth = savedWidth;
}

// Gives each test a song, an open window and a paint frame filled only as far as the end of a
// paint reads it. No drawing stage runs.
class WaveviewPaintEnd : public ::testing::Test {
 protected:
  // The globals are saved before the ASSERT, because TearDown runs even when SetUp fails there and
  // would otherwise write back the members' zeros.
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    savedAmplitude = g_TQMinAmplitudeDrawn;
    savedWidth = g_TQMinBlockWidth;
    savedScaleMode = g_TQScaleMode;
    savedHScroll = waveviewHScroll;
    savedVScroll = notationVScroll;
    g_TQMinAmplitudeDrawn = 0;
    g_TQMinBlockWidth = 2;
    StartTestWaveviewSong();
    ASSERT_TRUE(testWindow.open(20, 20, kStatusWindowWidth, kStatusWindowHeight));
    paint.window = testWindow.window;
    GetWaveviewWinClientRect(paint.window, &paint.client);
    paint.rect = paint.client;
    // Leaves a notation band 100 pixels high, the area a track transition asks to have repainted.
    paint.performanceBottom = paint.client.bottom - g_TQDisplay_BottomBorder - 100;
  }
  // Pending transitions are cleared as well, since one left in the globals would stop the next
  // test's paint from being measured. The last reset drops follow-up timers.
  void TearDown() override {
    g_TQScaleTransitionTo = 0;
    g_TQTrackTransitionPos = 0;
    g_TQMinAmplitudeDrawn = savedAmplitude;
    g_TQMinBlockWidth = savedWidth;
    g_TQScaleMode = savedScaleMode;
    waveviewHScroll = savedHScroll;
    notationVScroll = savedVScroll;
    testWindow.close();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }
  // Ends a paint that began `ago` centiseconds before now.
  void finishPaintBegun(int64_t ago) {
    // finishWaveviewPaint reads the clock itself, so the measured time is `ago` or slightly more.
    paint.startTick = Time_Monotonic() - ago;
    finishWaveviewPaint(paint);
  }

  TQTestWaveviewWindow testWindow;
  TQWaveviewPaint paint;
  int32_t savedAmplitude = 0, savedWidth = 0;
  uint32_t savedScaleMode = 0;
  float savedHScroll = 0.0f;
  int32_t savedVScroll = 0;
};

// The result tolerates a late clock: from amplitude 0 and width 2, any cost of 14 or more rises
// past 32 and lands on 16.
TEST_F(WaveviewPaintEnd, OnlyASlowPaintOfMoreThanHalfTheWindowIsMeasured) {
  struct Case {
    int32_t widthPercent;
    bool transitionPending;
    int32_t wantAmplitude;
    const char* shows;
  } cases[] = {
      {50, false, 0, "half the window or less never raises the thresholds"},
      {100, true, 0, "a paint while a scale transition is pending is not measured"},
      {100, false, 16, "a full-width paint of 30 centiseconds is"},
  };
  const int32_t width = paint.client.right - paint.client.left;
  for (const Case& c : cases) {
    g_TQMinAmplitudeDrawn = 0;
    g_TQMinBlockWidth = 2;
    paint.rect.right = paint.rect.left + width * c.widthPercent / 100;
    g_TQScaleTransitionTo = c.transitionPending ? 16u : 0u;
    // Measuring comes before the transitions are finished, so the row still counts as pending. The
    // next row has to clear the target itself.
    g_TQScaleTransitionStartTime = Time_Monotonic();
    finishPaintBegun(30);
    EXPECT_EQ(g_TQMinAmplitudeDrawn, c.wantAmplitude) << c.shows;
  }
}

TEST_F(WaveviewPaintEnd, AModeTransitionEndsOnceTenCentisecondsOldAndNeverWaits) {
  g_TQScaleMode = 32;
  g_TQScaleTransitionTo = 16;
  g_TQScaleTransitionStartTime = 1000;
  ASSERT_FALSE(tb::EventLoopCanProgress()) << "nothing else to wait for";
  // The age is 1009 - 1000 = 9, one short of the limit, so a wait of 1 centisecond goes to the
  // timer.
  finishWaveviewTransitions(paint, 1009);
  EXPECT_EQ(g_TQScaleMode, 32u) << "nine centiseconds old: still pending, and the paint went on";
  EXPECT_EQ(g_TQScaleTransitionTo, 16u);
  EXPECT_TRUE(tb::EventLoopCanProgress()) << "a one-shot timer asks for the paint that finishes it";

  finishWaveviewTransitions(paint, 1010);
  EXPECT_EQ(g_TQScaleMode, 16u) << "ten centiseconds old: done";
  EXPECT_EQ(g_TQScaleTransitionTo, 0u);
}

TEST_F(WaveviewPaintEnd, ATrackChangeEasesTheScrollOneStepAPaint) {
  g_TQNTrackTransitions = 8;  // a step time of 15 / 8 = 1 centisecond
  g_TQTrackTransitionPrevHScroll = 0;
  g_TQTrackTransitionNewHScroll = 1000;
  g_TQTrackTransitionPrevVScroll = 0;
  g_TQTrackTransitionNewVScroll = 200;
  g_TQTrackTransitionPos = 8;
  g_TQTrackTransitionStartTime = 1000;
  finishWaveviewTransitions(paint, 1000);
  EXPECT_EQ(g_TQTrackTransitionPos, 8) << "within the step time: no step, and no wait";
  EXPECT_TRUE(tb::EventLoopCanProgress()) << "a timer asks for the next step's paint";

  // An age of 1 equals the step time: enough for a step, but not late enough to skip one.
  finishWaveviewTransitions(paint, 1001);
  EXPECT_EQ(g_TQTrackTransitionPos, 7);
  EXPECT_EQ(g_TQTrackTransitionStartTime, 1001);
  // At position 7 of 8 the angle is 7/9 of a quarter turn less a whole one, about -20 degrees. Its
  // sine plus 1 is 0.658, the share still to go, so the scroll is 1000 - 658 = 342.
  EXPECT_NEAR(waveviewHScroll, 342.0f, 1.0f) << "34 % of the way after the first step";
  EXPECT_NEAR(notationVScroll, 68, 1);

  // Jumps to the last step, which assigns the target scrolls directly, so exact comparison holds.
  g_TQTrackTransitionPos = 1;
  finishWaveviewTransitions(paint, 1002);
  EXPECT_EQ(g_TQTrackTransitionPos, 0);
  EXPECT_EQ(waveviewHScroll, 1000.0f) << "the last step lands on the new track's scroll";
  EXPECT_EQ(notationVScroll, 200);
}

TEST_F(WaveviewPaintEnd, ALatePaintSkipsAStep) {
  g_TQNTrackTransitions = 8;
  g_TQTrackTransitionPos = 7;
  g_TQTrackTransitionStartTime = 1000;
  // An age of 5 exceeds the step time of 1, so the position drops once for lateness and once for
  // the step, 7 to 5. However late the paint, only one extra step is skipped.
  finishWaveviewTransitions(paint, 1005);
  EXPECT_EQ(g_TQTrackTransitionPos, 5);
}

}  // namespace

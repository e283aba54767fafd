// Tests of the input-level meter: its bars painted into a headless meter
// window (full scale reaches 8 pixels below the top in pure red), the bar
// count for an analysis latency kept to 1 .. 1024, the show and hide
// requests with the titles, the MIDI driver's latency line and the
// quiet-input hint. One picture (meter_window.png) is written beside the
// program.
#include "waveview/meter_window.h"

#include <gtest/gtest.h>

#include <string>

#include "audio_io/capture.h"
#include "audio_io/input_level.h"
#include "audio_io/midi.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"
#include "runtime/managed_windows.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/song_model.h"

namespace {

// With the 8-pixel margins the tests expect, this client area leaves 384 columns (x 8 to 391) and
// 240 rows (y 8 to 247) for bars. The literal 240 and 247 in the level cases follow from the
// height, so they must change with it.
constexpr int kMeterTestWidth = 400, kMeterTestHeight = 256;

struct MeterPixel {
  unsigned r, g, b;
  // EXPECT_EQ needs this comparison to check a whole pixel at once.
  bool operator==(const MeterPixel&) const = default;
};
// GoogleTest finds this printer through the namespace of MeterPixel, so it must stay beside the
// struct; without it a failed comparison would show raw bytes.
void PrintTo(const MeterPixel& p, std::ostream* os) { *os << "(" << p.r << ", " << p.g << ", " << p.b << ")"; }

constexpr MeterPixel kMeterBackground{32, 32, 32};

// Wraps a terminated string so that EXPECT_EQ compares the characters; two bare pointers would be
// compared by address.
std::u16string Text(const char16_t* s) { return std::u16string(s); }

// Gives each test a new meter of a fixed size. The meter's state lives in globals, so TearDown
// puts the ones listed there back to idle values, whichever of them the test changed.
class MeterWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    savedBars = g_TQnMeterBars;
    // Creation relies on the record, so it is filled first.
    TQLoadMeterToolWindowRecord();
    window = CreateTQMeterWin();
    // A fatal failure here skips the test body, but TearDown still runs and cleans up.
    ASSERT_NE(window, nullptr);
    // Replaces the size taken from the preferences, on which the pixel positions must not depend.
    tb::SizeWindow(window, kMeterTestWidth, kMeterTestHeight, false);
  }
  void TearDown() override {
    for (uint32_t& bar : g_TQMeterBar) bar = 0;
    g_TQnMeterBars = savedBars;
    g_TQDisplayTQMeterWin = true;
    g_TQLoadingWave = false;
    g_TQCapturingWave = false;
    g_TQMIDIDriverMode = false;
    g_TQStopShowingRecProbsMessage = false;
    g_tqmeterStatus = 0;
    tb::DisposeAllWindowsForTesting();
    // The window has just been disposed of. CreateTQMeterWin shows an existing meter instead of
    // making one, so a stale reference must not reach the next test.
    TQMeterWin = nullptr;
    tb::ResetEventLoopForTesting();
  }

  // Paints the meter into its window's port and reads pixels back.
  void paint() {
    tb::PortSaver saver(tb::GetWindowPort(window));
    RedrawTQMeter(0, 0);
  }
  MeterPixel at(int x, int y) const {
    tb::GrafPtr port = tb::GetWindowPort(window);
    // Colour channels have 16 bits; the shift keeps the high byte, so 0xFFFF reads as 255.
    const RGBColor c = tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
    return {unsigned(c.red >> 8), unsigned(c.green >> 8), unsigned(c.blue >> 8)};
  }
  std::string title() const { return tb::GetWindowTitle(window); }

  WindowRef window = nullptr;
  uint32_t savedBars = 0;
};

TEST_F(MeterWindow, FullScaleLevelIsPureRedFromEightPixelsBelowTheTop) {
  g_TQnMeterBars = 1;
  g_TQMeterBar[0] = g_TQMaxMeterBarValue;
  paint();
  // Written before the pixel checks, so the picture is there to look at when one of them fails.
  EXPECT_TRUE(tb::WritePortPNG(tb::GetWindowPort(window), PictureBesideTestProgram("meter_window.png")));
  const MeterPixel red{255, 0, 0};
  EXPECT_EQ(at(200, 8), red) << "the bar's top row";
  EXPECT_EQ(at(200, 7), kMeterBackground) << "above the bar";
  EXPECT_EQ(at(200, kMeterTestHeight - 9), red) << "the bar's bottom row";
  EXPECT_EQ(at(200, kMeterTestHeight - 8), kMeterBackground) << "below the bar";
  EXPECT_EQ(at(8, 100), red) << "the bar's left edge";
  EXPECT_EQ(at(7, 100), kMeterBackground) << "left margin";
  EXPECT_EQ(at(kMeterTestWidth - 9, 100), red) << "the bar's right edge";
  EXPECT_EQ(at(kMeterTestWidth - 8, 100), kMeterBackground) << "right margin";
}

TEST_F(MeterWindow, LevelsGiveTheirColourAndHeight) {
  // One bar over the whole width; H - 16 = 240 rows for 255 levels.
  struct Case {
    const char* what;
    uint32_t level;
    // The bar stands on row 247 and its top is 8 + (255 - level) * 240 / 255 in whole numbers.
    // Level 128 gives 127 * 240 / 255 = 119, so row 127; level 1 gives 239, so row 247, which is
    // top and bottom at once.
    int top;  // first row of the bar
    MeterPixel colour;
  };
  const Case cases[] = {
      {"level 1: a bar of one row, red with a trace of green", 1, 247, {255, 4, 0}},
      {"a quarter of full scale: yellow", 63, 8 + 192 * 240 / 255, {255, 255, 0}},
      {"half of full scale: green", 128, 8 + 127 * 240 / 255, {0, 255, 0}},
      {"between six and seven eighths: towards yellow", 207, 8 + 48 * 240 / 255, {255 * 16 / 32, 255, 0}},
  };
  g_TQnMeterBars = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_TQMeterBar[0] = c.level;
    paint();
    EXPECT_EQ(at(200, c.top), c.colour);
    // Together with the check above, this pins the top edge to the exact row.
    EXPECT_EQ(at(200, c.top - 1), kMeterBackground);
    EXPECT_EQ(at(200, kMeterTestHeight - 9), c.colour);
  }
  // The bar of level 207 is still in the port, so finding background afterwards also shows that a
  // repaint erases the previous bars.
  g_TQMeterBar[0] = 0;
  paint();
  EXPECT_EQ(at(200, kMeterTestHeight - 9), kMeterBackground) << "a level of 0 draws no bar";
}

// Each bar has only 384 / 1024 = 0.375 of a pixel, so a width cut down to whole pixels would be 0
// and nothing would be drawn.
TEST_F(MeterWindow, MoreBarsThanPixelsAreEachAtLeastOnePixelWide) {
  g_TQnMeterBars = kTQMaxMeterBars;  // 1024 bars over 384 pixels
  for (uint32_t i = 0; i < g_TQnMeterBars; ++i) g_TQMeterBar[i] = i % 2 ? g_TQMaxMeterBarValue : 0;
  // Column 391, read below, belongs to the last bar, which must be full whatever pattern the loop
  // leaves.
  g_TQMeterBar[g_TQnMeterBars - 1] = g_TQMaxMeterBarValue;
  paint();
  EXPECT_EQ(at(kMeterTestWidth - 9, 100), (MeterPixel{255, 0, 0})) << "the newest bar, at the right";
}

TEST(MeterBarCount, FollowsTheLatencyWithinOneTo1024) {
  struct Case {
    const char* what;
    float latency;
    bool loading;
    uint32_t bars;
  };
  // The limit of 1024 applies before the halving: 1e-6 s would give about 11.9 million bars, is
  // held to 1024 and becomes 512 while loading. In the odd case 33 bars halve to 16. Zero and
  // negative latencies must also end within the range.
  const Case cases[] = {
      {"0.371 s: the start count", 0.371f, false, 32},
      {"twice the latency: half the bars", 0.742f, false, 16},
      {"while a wave loads: half", 0.371f, true, 16},
      {"an odd count halved rounds down", 0.371f * 32.0f / 33.0f, true, 16},
      {"a tiny latency: at most 1024", 1e-6f, false, 1024},
      {"no latency at all: 1024", 0.0f, false, 1024},
      {"a tiny latency while loading: half of 1024", 1e-6f, true, 512},
      {"a huge latency: at least 1", 100.0f, false, 1},
      {"a negative latency: at least 1", -1.0f, false, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TQMeterBarCount(c.latency, c.loading), c.bars) << c.what;
}

TEST_F(MeterWindow, ShowPreparesTheBarsAndTitleAndHideAsksOnlyWhenShown) {
  g_nInputDevices = 0;
  // A leftover level, to prove that showing the meter clears the bars.
  g_TQMeterBar[0] = 200;
  TQShowMeter();
  EXPECT_EQ(g_tqmeterStatus, 1);
  EXPECT_EQ(g_TQnMeterBars, 32u);
  EXPECT_EQ(g_TQMeterBar[0], 0u) << "the bars start empty";
  EXPECT_EQ(title(), "Input Level - recording from no input device");

  // Nothing in this test carries requests out, so the window is still hidden and the old request
  // has to be cleared by hand before each new check.
  g_tqmeterStatus = 0;
  TQHideMeter();
  EXPECT_EQ(g_tqmeterStatus, 0) << "a hidden meter is not hidden again";
  // Does the update event's part, since TQShowMeter only leaves a request.
  FW_ShowWindow(window);
  TQShowMeter();
  EXPECT_EQ(g_tqmeterStatus, 0) << "a visible meter is not shown again";
  TQHideMeter();
  EXPECT_EQ(g_tqmeterStatus, -1);

  // Bars and title are prepared only for a hidden meter, so it is hidden before the loading case.
  FW_HideWindow(window);
  g_tqmeterStatus = 0;
  g_TQLoadingWave = true;
  TQShowMeter();
  EXPECT_EQ(g_TQnMeterBars, 16u);
  EXPECT_EQ(title(), "Input Level - reading the wave file");

  g_tqmeterStatus = 0;
  g_TQDisplayTQMeterWin = false;
  TQShowMeter();
  EXPECT_EQ(g_tqmeterStatus, 0) << "an unwanted meter is not shown";
}

// Closing must also clear the display preference; otherwise the next capture would bring the meter
// back.
TEST_F(MeterWindow, ClosingTheMeterHidesItAndKeepsItHidden) {
  FW_ShowWindow(window);
  tb::EventRef close = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowClose);
  tb::SetParam(close, tb::kEventParamDirectObject, tb::typeWindowRef, window);
  EXPECT_EQ(Event_Dispatcher_TQMeter(nullptr, close, nullptr), tb::noErr);
  // Balances CreateEvent; the window itself outlives the close and is examined next.
  tb::ReleaseEvent(close);
  EXPECT_FALSE(tb::IsWindowVisible(window));
  EXPECT_FALSE(g_TQDisplayTQMeterWin);
  TQShowMeter();
  EXPECT_EQ(g_tqmeterStatus, 0);
}

TEST(MeterLatencyText, WarnsOnlyWhileARecentRunOfLateNotesLasts) {
  struct Case {
    const char* what;
    TQMIDILateNotes late;
    int64_t now;
    bool warning;
    const char16_t* text;
  };
  // The advice is the sum divided by the count: 1.5 / 6 = 0.25 s, shown as 0.3, while 13 / 6 is
  // about 2.17 s and passes the 2 s limit. Times are centiseconds, so 1500 - 1000 is 5 s, still
  // recent, and 2000 - 1000 is 10 s, when the warning has ended.
  const Case cases[] = {
      {"six late notes recommending 1.5 s in all", {1000, 6, 1.5f}, 1500, true,
       u"Notes are late: set the latency to at least 0.3s"},
      {"an average above 2 s: no number", {1000, 6, 13.0f}, 1500, true,
       u"Notes are far too late: the computer cannot keep up."},
      {"four late notes: the latency in use", {1000, 4, 1.0f}, 1500, false, u"Latency 0.7s"},
      {"the run is ten seconds old", {1000, 6, 1.5f}, 2000, false, u"Latency 0.7s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char16_t text[256];
    EXPECT_EQ(TQMeterLatencyText(c.late, c.now, 0.7f, text, 256), c.warning);
    EXPECT_EQ(Text(text), Text(c.text));
  }
}

// The meter reads the MIDI driver's own count of late notes: a recent run
// of six warns, no run does not.
TEST(MeterLatencyText, FollowsTheMIDIDriversLateNotes) {
  // This test has no fixture to reset the driver's globals, so it saves them here and restores
  // them at the end.
  const int32_t savedRow = g_TQMIDINumberOfLateNotesInRow, savedTime = g_TQMIDILateNotesTime;
  const double savedSum = g_TQMIDIRecommendedLatency;
  char16_t text[256];
  g_TQMIDINumberOfLateNotesInRow = 6;
  g_TQMIDIRecommendedLatency = 1.5;
  g_TQMIDILateNotesTime = 1000;
  EXPECT_TRUE(TQMeterLatencyText(TQMIDIDriverLateNotes(), 1500, 0.7f, text, 256));
  EXPECT_EQ(Text(text), Text(u"Notes are late: set the latency to at least 0.3s"));
  // The time stays recent, so the empty run alone has to end the warning.
  g_TQMIDINumberOfLateNotesInRow = 0;
  g_TQMIDIRecommendedLatency = 0;
  EXPECT_FALSE(TQMeterLatencyText(TQMIDIDriverLateNotes(), 1500, 0.7f, text, 256));
  g_TQMIDINumberOfLateNotesInRow = savedRow;
  g_TQMIDILateNotesTime = savedTime;
  g_TQMIDIRecommendedLatency = savedSum;
}

TEST(MeterQuietHint, ShownAfterSixSecondsOfQuietCaptureUntilSwitchedOff) {
  g_TQLastTimeInputDisplayedOnMeter = 1000;
  g_TQCapturingWave = true;
  // The limit is strict: 1600 - 1000 is 600 centiseconds, not yet more than six seconds.
  EXPECT_FALSE(TQMeterQuietHintDue(1600)) << "six seconds exactly";
  EXPECT_TRUE(TQMeterQuietHintDue(1601));
  g_TQStopShowingRecProbsMessage = true;
  EXPECT_FALSE(TQMeterQuietHintDue(1601)) << "switched off for good";
  // Cleared again so that the last check can fail only because no capture is running.
  g_TQStopShowingRecProbsMessage = false;
  g_TQCapturingWave = false;
  EXPECT_FALSE(TQMeterQuietHintDue(1601)) << "only during a wave capture";
}

}  // namespace

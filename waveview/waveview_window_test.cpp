// Tests of the wave view window's event handler on a headless window with a
// stand-in shell that records what is routed to it: clicks and keys reach
// the routers as the program's blocks, the wheel zooms within the limits
// and scrolls by its steps, a resize shrinks only a notation band the song
// shows, and closing an unsaved song asks first.
#include "waveview/waveview_window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/alerts.h"
#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "song/save_state.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/scrolling.h"
#include "waveview/shell_calls_null.h"
#include "waveview/test_window.h"
#include "waveview/waveview_size.h"

namespace {

// Holds the words of a block that the tests look at. Clicks leave key at 0, and keys leave the
// other three at 0.
struct RoutedBlock {
  intptr_t x, y, buttons, key;
};

// Copies the words out during the call, because the handler's block lives on its stack and is gone
// afterwards. Shell calls not overridden here come from the null shell.
class RecordingShell final : public NullWaveviewShellCalls {
 public:
  bool WindowClicked(event_pollblock* block) override {
    clicks.push_back({block->word[1], block->word[2], block->word[3], 0});
    return true;
  }
  bool KeyPressed(event_pollblock* block) override {
    keys.push_back({0, 0, 0, block->word[7]});
    return true;
  }
  // The added 100000 shows up in the routed key, which proves that the handler sent the code
  // through the translation.
  int TranslateKeycode(int code) override { return code + 100000; }
  std::vector<RoutedBlock> clicks, keys;
};

// Events are built by hand and given straight to the dispatcher, so no event loop has to run. What
// the handler keeps between events isn't reset by SetUp and carries over from one test to the
// next.
class WaveviewHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    ASSERT_TRUE(win.open(40, 60, 900, 700));
    StartTestWaveviewSong(1000);
    Waveview_InstallShellCalls(&shell);
    // A wide range, so that the scroll steps in the tests don't run into its end.
    waveviewHMax = 100000;
    // Answers left over from an earlier test would otherwise be taken by this one's alerts.
    Alert_ClearAnswers();
    Alert_ClearHistory();
  }
  void TearDown() override {
    Waveview_InstallShellCalls(nullptr);
    // The bars belong to the test window, so the global pointers are cleared before it closes and
    // the next test doesn't meet a dead control.
    for (ControlRef* c : {&waveviewWinData[0], &waveviewWinData[1], &notationWinData[0]}) *c = nullptr;
    TQoutputSaved = 1;
    waveviewTimeZoom = 4.0f;
    waveviewTimeZoomFit = false;
    waveviewHScroll = 0;
    win.close();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }
  // A pointer event at a point of the window, with its own parameters set
  // by fill, straight to the handler.
  template <typename Fill>
  tb::OSStatus Pointer(uint32_t kind, tb::Point local, uint32_t modifiers, Fill fill) {
    tb::EventRef e = tb::CreateEvent(tb::kEventClassMouse, kind);
    // The handler expects a global position and turns it back into a local one, so the test's
    // local point comes out again unchanged.
    tb::SetParam(e, tb::kEventParamMouseLocation, tb::typeQDPoint, tb::LocalToGlobal(win.window, local));
    tb::SetParam(e, tb::kEventParamKeyModifiers, tb::typeUInt32, modifiers);
    fill(e);
    const tb::OSStatus s = Event_Dispatcher_Waveview(nullptr, e, nullptr);
    tb::ReleaseEvent(e);
    return s;
  }
  tb::OSStatus Mouse(uint32_t kind, tb::Point local, uint32_t modifiers = 0, uint16_t button = 1) {
    return Pointer(kind, local, modifiers,
                   [&](tb::EventRef e) { tb::SetParam(e, tb::kEventParamMouseButton, tb::typeUInt16, button); });
  }
  tb::OSStatus Wheel(tb::Point local, int32_t delta, uint16_t axis, uint32_t modifiers = 0) {
    return Pointer(tb::kEventMouseWheelMoved, local, modifiers, [&](tb::EventRef e) {
      tb::SetParam(e, tb::kEventParamMouseWheelDelta, tb::typeSInt32, delta);
      tb::SetParam(e, tb::kEventParamMouseWheelAxis, tb::typeUInt16, axis);
    });
  }
  // The caller stores the bar in the global for the direction it wants to test; TearDown clears
  // those globals.
  ControlRef Bar() {
    ControlRef bar = nullptr;
    tb::CreateScrollBarControl(win.window, tb::Rect{0, 0, 0, 0}, 0, 0, 100000, 100, true, nullptr, &bar);
    return bar;
  }
  TQTestWaveviewWindow win;
  RecordingShell shell;
};

TEST_F(WaveviewHandler, ClicksAndKeysReachTheRoutersAsBlocks) {
  // tb::Point takes the vertical value first: this is y 300, x 400.
  const tb::Point p{300, 400};
  const struct {
    const char* what;
    uint32_t modifiers;
    uint16_t button;
    intptr_t kind;
  } presses[] = {{"a click", 0, 1, 1024},
                 {"with option", tb::optionKey, 1, 256},
                 {"with control", tb::controlKey, 1, 1026},
                 {"another button", 0, 2, 2}};
  int apart = 0;  // each press away from the one before: no double click
  for (const auto& c : presses) {
    shell.clicks.clear();
    // Successive presses lie 40 pixels apart, well over the double-click distance of 7, however
    // quickly they follow each other. The first lands at y 340, x 440 and so is routed as x 440, y
    // -340.
    apart += 40;
    Mouse(tb::kEventMouseDown, tb::Point{int16_t(p.v + apart), int16_t(p.h + apart)}, c.modifiers, c.button);
    Mouse(tb::kEventMouseUp, p, c.modifiers, c.button);
    ASSERT_EQ(shell.clicks.size(), 1u) << c.what;
    EXPECT_EQ(shell.clicks[0].buttons, c.kind) << c.what;
    EXPECT_EQ(shell.clicks[0].x, p.h + apart) << c.what;
    EXPECT_EQ(shell.clicks[0].y, -(p.v + apart)) << c.what << ": y is negated";
  }
  shell.clicks.clear();
  Mouse(tb::kEventMouseDown, tb::Point{500, 500});
  // 5 pixels down and 7 across: the second distance is exactly the limit, which still counts.
  Mouse(tb::kEventMouseDown, tb::Point{505, 507});
  ASSERT_EQ(shell.clicks.size(), 2u);
  EXPECT_EQ(shell.clicks[1].buttons, 4) << "a quick second press within 7 pixels";

  tb::EventRef key = tb::CreateEvent(tb::kEventClassKeyboard, tb::kEventRawKeyDown);
  tb::SetParam(key, tb::kEventParamKeyCode, tb::typeUInt32, uint32_t(123));
  tb::SetParam(key, tb::kEventParamKeyMacCharCodes, tb::typeChar, char(28));
  EXPECT_EQ(Event_Dispatcher_Waveview(nullptr, key, nullptr), tb::noErr);
  tb::ReleaseEvent(key);
  ASSERT_EQ(shell.keys.size(), 1u);
  // The number expected is 31516 + 100000 = 131516.
  EXPECT_EQ(shell.keys[0].key, 100000 + 123 * 256 + 28) << "the key code and character, translated";
}

TEST_F(WaveviewHandler, CommandWheelZoomsOnlyWithinTheLimits) {
  waveviewTimeZoomFit = true;
  waveviewTimeZoom = 30.0f;
  const tb::Point p{300, 400};
  // 30 * 1.5 is 45. The step is refused whole, not cut down to 40, and zoom to fit stays on.
  EXPECT_EQ(Wheel(p, 1, 1, tb::cmdKey), tb::eventNotHandledErr) << "passed on in every case";
  EXPECT_FLOAT_EQ(waveviewTimeZoom, 30.0f) << "45 lies beyond the limit of 40";
  EXPECT_TRUE(waveviewTimeZoomFit);
  // 30 * 2 / 3 is 20, which is within the limits, so this step is taken.
  Wheel(p, -1, 1, tb::cmdKey);
  EXPECT_FLOAT_EQ(waveviewTimeZoom, 20.0f);
  EXPECT_FALSE(waveviewTimeZoomFit) << "a zoom by hand ends zoom to fit";
}

TEST_F(WaveviewHandler, WheelStepsScrollTheirBar) {
  waveviewWinData[1] = Bar();
  // The handler works out the new value from waveviewHScroll and the scroll is then read from the
  // bar, so both start at 1000.
  waveviewHScroll = 1000;
  tb::SetControlValue(waveviewWinData[1], 1000);
  const tb::Point p{300, 400};
  // A step of -2 * 40 = -80 is subtracted, which gives 1080.
  EXPECT_EQ(Wheel(p, -2, 0), tb::noErr);
  EXPECT_FLOAT_EQ(waveviewHScroll, 1080) << "40 pixels a unit";
  // The option step is 1 * 400, so 1080 becomes 680.
  Wheel(p, 1, 1, tb::optionKey);
  EXPECT_FLOAT_EQ(waveviewHScroll, 680) << "option turns the vertical wheel into 400-pixel time steps";
}

TEST_F(WaveviewHandler, WheelOverNotationThatFitsMovesNothing) {
  tunewrightTracks.track[0].nStaves = 1;
  notationWinData[0] = Bar();
  // Brings the bars into line with the single staff before the layout is read.
  SetWaveviewScrollBars(true, false);
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  ASSERT_GT(l.notation, 0);
  // Checks the premise: if one staff didn't fit in the band, the scroll would be right and the
  // test would prove nothing.
  ASSERT_LE(TQNStaves() * g_TQDisplay_TrackSpacing, l.notationVisible());
  // Half the band's height above its lower edge, clear of the divider.
  const int16_t y = int16_t(l.bottom - g_TQDisplay_BottomBorder - l.notation / 2);
  // If it did scroll, a delta of -3 would move the band by 120 pixels.
  EXPECT_EQ(Wheel(tb::Point{y, int16_t(l.leftPanel + 50)}, -3, 1), tb::noErr);
  EXPECT_EQ(notationVScroll, 0);
}

TEST_F(WaveviewHandler, ClosingAnUnsavedSongAsksAndCancelKeepsEverything) {
  TQoutputSaved = 0;
  // 2 is the answer that cancels; queued beforehand, it is what the alert returns during the
  // close.
  Alert_QueueAnswer(2);
  tb::EventRef close = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowClose);
  EXPECT_EQ(Event_Dispatcher_Waveview(nullptr, close, nullptr), tb::noErr);
  tb::ReleaseEvent(close);
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].resourceId, 131);
  EXPECT_EQ(waveviewWin, win.window) << "the window stays";
  EXPECT_EQ(TQCurrentTrack().nSampleBlocks, 1000u) << "and the song";
  EXPECT_EQ(TQoutputSaved, 0) << "nothing is marked saved";
}

// A window made too low for the notation band shrinks the band to the room
// left; a song that shows no band (one track without rhythm) keeps the
// band's height for the next song that shows one.
TEST_F(WaveviewHandler, AResizeShrinksOnlyANotationBandTheSongShows) {
  // TearDown doesn't put this global back, so the test does so itself at the end.
  const int32_t stored = g_TQDisplay_NotationHeight;
  struct Case {
    const char* name;
    bool withoutRhythm;
    bool shrinks;
  };
  const Case cases[] = {
      {"a song that shows the band", false, true},
      {"a song without rhythm, which shows none", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, since the case before may have cut it down.
    g_TQDisplay_NotationHeight = 400;
    uint8_t& flags = tunewrightTracks.track[0].flags;
    // Sets or clears just the rhythm bit and leaves the track's other flags alone.
    flags = static_cast<uint8_t>(c.withoutRhythm ? flags | kTQTrackWithoutRhythm : flags & ~kTQTrackWithoutRhythm);
    // A window 300 high can't hold a band of 400. The resize event is then made by hand and given
    // to the handler directly.
    tb::SizeWindow(win.window, 900, 300, false);
    tb::EventRef resized = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowBoundsChanged);
    EXPECT_EQ(Event_Dispatcher_Waveview(nullptr, resized, nullptr), tb::noErr);
    tb::ReleaseEvent(resized);
    if (c.shrinks) {
      EXPECT_LT(g_TQDisplay_NotationHeight, 300);
      // The band is cut no further than its divider.
      EXPECT_GE(g_TQDisplay_NotationHeight, g_TQDisplay_NotationDividerHeight);
    } else {
      EXPECT_EQ(g_TQDisplay_NotationHeight, 400);
    }
  }
  g_TQDisplay_NotationHeight = stored;
}

}  // namespace

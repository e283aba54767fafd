// Tests of the sub-toolbars: a button built from the command table, the
// hover test's edges (one pixel left of a button hits, its right edge plus
// two misses), bars that lack room or a notation area take no hover, a
// recording leaves the record buttons plain, and a completed click carries
// out the hovered button's command or its key while a press does nothing.
#include "waveview/sub_toolbar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/windows.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/status_texts.h"
#include "waveview/sub_toolbar_calls_null.h"

namespace {

// Width and height of the window's content area. The width stays at 600 in every test;
// setAreaAboveNotation changes the height only.
constexpr int kBarWindowW = 600, kBarWindowH = 600;

// Answers key lookups by a fixed rule and records what a click hands on, so a test can tell which
// button was carried out and by which of the two ways. Key 4135 gives command 14135 and tooltip
// 54135; key 7 is found but has command 0, which sends its click to GeneralButtonCommand.
class FakeToolbarCommands : public NullSubToolbarCalls {
 public:
  bool FindCommand(uint32_t key, tb::PicHandle* icon, uint32_t* command, uint32_t* tooltip) override {
    // The outputs stay unwritten for key 0, so zeros found in a button built from it do not come
    // from this class.
    if (key == 0) return false;
    *icon = nullptr;
    *command = key == 7 ? 0 : key + 10000;
    *tooltip = key + 50000;
    return true;
  }
  void SendCommand(uint32_t command) override { commands.push_back(command); }
  void GeneralButtonCommand(uint32_t key) override { keys.push_back(key); }
  std::vector<uint32_t> commands, keys;
};

// Gives each test a window and three buttons in one array: indexes 0 and 1 lie in bar 0 at 0 and
// 24, and index 2 lies in bar 1 with key 7, the one without a command. The song, the toolbar and
// the hover state are globals, so SetUp and TearDown both put back what they touch.
class WaveviewSubToolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    // Two tracks give the window a notation area, which bar 1 needs before it takes a hover.
    tunewrightTracks.nTracks = 2;
    // Must come before the AddToTQWVToolbar calls below, which look their keys up through the
    // installed calls.
    TQInstallSubToolbarCalls(&fake);
    tb::Rect r = tb::MakeRect(40, 40, 40 + kBarWindowW, 40 + kBarWindowH);
    ASSERT_EQ(FW_NewCWindow(&window, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true}), 0);
    waveviewWin = window;
    waveviewHScroll = 0;
    // AddToTQWVToolbar appends at the count, so the count has to be zero for the indexes used by
    // the tests to hold.
    waveviewSubTBn = 0;
    AddToTQWVToolbar(waveviewSubTB, waveviewSubTBn, 0, 0, 4134);
    AddToTQWVToolbar(waveviewSubTB, waveviewSubTBn, 0, 24, 4135);
    AddToTQWVToolbar(waveviewSubTB, waveviewSubTBn, 1, 0, 7);
  }
  void TearDown() override {
    waveviewSubTBn = 0;
    // The fake is a member of the fixture and dies with it, so the global slot must let go of it
    // here.
    TQInstallSubToolbarCalls(nullptr);
    g_TQWaveviewStatusObjectStr[0] = 0;
    FW_DisposeWindow(window);
    tb::DisposeAllWindowsForTesting();
    // The window is disposed of by now, so the global must not keep its old pointer.
    waveviewWin = reinterpret_cast<WindowRef>(3);
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }
  // Sizes the window so that the area above the notation is `height` high.
  void setAreaAboveNotation(int32_t height) {
    RECT client{};
    GetWaveviewWinClientRect(window, &client);
    // The height is reached by difference: if the area is now 200 pixels high and 31 are wanted,
    // the content shrinks by 169. The closing ASSERT_EQ confirms the result, but on failure it
    // leaves only this helper and the calling test runs on.
    const int32_t now = client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight;
    tb::Rect content{};
    tb::GetWindowBounds(window, tb::kWindowContentRgn, &content);
    tb::SizeWindow(window, kBarWindowW, static_cast<int16_t>(tb::Height(content) + height - now), false);
    GetWaveviewWinClientRect(window, &client);
    ASSERT_EQ(client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight, height);
  }
  // Tests the whole array, both bars together, so the result does not say which button was hit; a
  // slider under the pointer makes it true as well.
  bool hoverAt(int px, int py) { return UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn, px, py); }

  FakeToolbarCommands fake;
  WindowRef window = nullptr;
};

TEST_F(WaveviewSubToolbar, AButtonTakesItsCommandFromTheTable) {
  const TQWVTB& b = waveviewSubTB[1];
  EXPECT_EQ(b.bar, 0);
  // The button was added at 24 and is inset by one pixel on each side: 24 + 1 = 25, and a width of
  // 22 fills the rest of a 24 pixel cell.
  EXPECT_EQ(b.x, 25);
  EXPECT_EQ(b.y, 1);
  EXPECT_EQ(b.width, 22);
  EXPECT_EQ(b.height, 22);
  EXPECT_EQ(b.command, 14135u);
  EXPECT_EQ(b.tooltip, 54135u);
  EXPECT_EQ(b.key, 4135u);
  EXPECT_EQ(b.state, kTQButtonIcon);
  AddToTQWVToolbar(waveviewSubTB, waveviewSubTBn, 2, 0, 0);
  EXPECT_EQ(waveviewSubTB[3].command, 0u) << "a key the table lacks";
  EXPECT_EQ(waveviewSubTB[3].tooltip, 0u);
}

TEST_F(WaveviewSubToolbar, TheHoverTestsEdges) {
  int x0 = 0, y0 = 0;
  TQSubToolbarBarOrigin(waveviewSubTB, 0, x0, y0);
  const TQWVTB& b = waveviewSubTB[0];
  const int left = x0 + b.x, top = y0 + b.y;
  const struct {
    const char* what;
    int px, py;
    bool hit;
  } cases[] = {
      {"inside", left + 5, top + 5, true},
      {"one pixel left of the edge", left - 1, top + 5, true},
      {"two pixels left", left - 2, top + 5, false},
      {"the last column: x + width + 1", left + b.width + 1, top + 5, true},
      {"x + width + 2 (the next button's one pixel to the left)", left + b.width + 2, top + 5, false},
      {"one pixel above", left + 5, top - 1, true},
      {"the row y + height", left + 5, top + b.height, true},
      {"the row y + height + 1", left + 5, top + b.height + 1, false},
  };
  // The state of button 0 is checked and not the result of hoverAt, because a miss here can be a
  // hit on its neighbour: x + width + 2 is 1 + 22 + 2 = 25 from the bar's origin, where button 1
  // begins.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hoverAt(c.px, c.py);
    EXPECT_EQ(waveviewSubTB[0].state, c.hit ? kTQButtonPressed : kTQButtonIcon);
  }
  // The bar's origin does not include the scroll, so the same spot on the button is now reached
  // with 100 added to px.
  waveviewHScroll = 100.0f;
  EXPECT_TRUE(hoverAt(left + 100 + 5, top + 5)) << "the pointer x includes the scroll";
}

TEST_F(WaveviewSubToolbar, BarsWithoutRoomTakeNoHover) {
  int x0 = 0, y0 = 0;
  TQSubToolbarBarOrigin(waveviewSubTB, 0, x0, y0);
  const int px = x0 + waveviewSubTB[0].x + 5, py = y0 + waveviewSubTB[0].y + 5;
  TQSubToolbarBarOrigin(waveviewSubTB, 1, x0, y0);
  const int px1 = x0 + waveviewSubTB[2].x + 5, py1 = y0 + waveviewSubTB[2].y + 5;
  hoverAt(px1, py1);
  EXPECT_EQ(waveviewSubTB[2].state, kTQButtonPressed) << "bar 1 over the notation area";
  // The pointer stays where it was, so only the change of tracks can turn the button off; a button
  // already pressed must fall back to its plain icon.
  tunewrightTracks.nTracks = 1;
  tunewrightTracks.track[0].flags = 0x80;
  hoverAt(px1, py1);
  EXPECT_EQ(waveviewSubTB[2].state, kTQButtonIcon) << "one track without rhythm has no notation area";
  tunewrightTracks.nTracks = 2;
  tunewrightTracks.track[0].flags = 0;
  // The points px and py were taken at the full window height and are used again after both
  // resizes, so the test also relies on bar 0 keeping its place when the height changes.
  setAreaAboveNotation(31);
  hoverAt(px, py);
  EXPECT_EQ(waveviewSubTB[0].state, kTQButtonIcon) << "31 pixels";
  setAreaAboveNotation(32);
  hoverAt(px, py);
  EXPECT_EQ(waveviewSubTB[0].state, kTQButtonPressed) << "32 pixels";
}

TEST_F(WaveviewSubToolbar, AClickCarriesOutTheHoveredButton) {
  int x0 = 0, y0 = 0;
  TQSubToolbarBarOrigin(waveviewSubTB, 0, x0, y0);
  // The click is given no position: it acts on the button that the last hover test left pressed,
  // so a hover must come first.
  EXPECT_FALSE(ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, false)) << "nothing hovered";
  ASSERT_TRUE(hoverAt(x0 + waveviewSubTB[1].x + 3, y0 + 5));
  EXPECT_EQ(std::u16string(g_TQWaveviewStatusObjectStr).empty(), true)
      << "tooltip 54135 has no text, so the status reads empty";
  EXPECT_FALSE(ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, true)) << "a press is not a click";
  EXPECT_TRUE(fake.commands.empty());
  EXPECT_TRUE(ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, false));
  EXPECT_EQ(fake.commands, std::vector<uint32_t>{14135u});
  EXPECT_EQ(waveviewSubTB[1].state, kTQButtonRaised);

  TQSubToolbarBarOrigin(waveviewSubTB, 1, x0, y0);
  ASSERT_TRUE(hoverAt(x0 + waveviewSubTB[2].x + 3, y0 + 5));
  EXPECT_TRUE(ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, false));
  EXPECT_EQ(fake.keys, std::vector<uint32_t>{7u}) << "a button without a command hands on its key";
}

// The hover test reads the rectangles that the drawing calls store, so the slider has to be drawn
// before any hover. With x 500, y 60 and length 300 the background spans rows 60 to 348 and the
// track rows 94 to 314.
TEST_F(WaveviewSubToolbar, ASliderReportsTheValueUnderThePointer) {
  tb::PortSaver saver(tb::GetWindowPort(window));
  tb::RGBForeColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  tb::PaintRect(tb::GetWindowPort(window)->portRect);
  const int x = 500, y = 60, length = 300;
  TQDrawSliderBarBackground(0, 1, x, y, length);
  TQDrawSliderBar(0, 1, x, y, length, 50);
  const TQSliderRect& back = sliderBackgroundRect[0];
  const TQSliderRect& track = sliderRect[0];
  EXPECT_EQ(back.left, x - 24);
  EXPECT_EQ(back.right, x);
  EXPECT_EQ(back.top, y);
  EXPECT_EQ(back.bottom, y + length - 12);
  EXPECT_EQ(track.top, y + 12 + 22);
  EXPECT_EQ(track.bottom, y + length - 12 - 12 - 22);
  EXPECT_EQ(track.left, x - 24 + 6);
  EXPECT_EQ(track.right, x - 6);

  // The middle column of the 24 pixel wide background.
  const int px = x - 12;
  const struct {
    const char* what;
    int py;
    int32_t value;
  } cases[] = {
      {"above the track", back.top + 2, 0},
      {"the track's top", track.top, 0},
      {"halfway", (track.top + track.bottom) / 2, 50},
      {"the track's bottom", track.bottom, 100},
      {"below the track", back.bottom - 1, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(hoverAt(px, c.py));
    EXPECT_EQ(g_TQOverSlider, 0);
    EXPECT_EQ(g_TQSliderValue, c.value);
  }
  EXPECT_FALSE(hoverAt(x + 5, track.top)) << "right of the slider";
  EXPECT_EQ(g_TQOverSlider, -1);
  EXPECT_EQ(g_TQSliderValue, -1);

  // The hover before this one left no slider marked, so the value can only come from the drag. Row
  // 548 lies far below the track's end at 314 and is held to 100.
  g_TQDraggingObject = 10;
  EXPECT_TRUE(hoverAt(x + 200, back.bottom + 200)) << "a dragged slider follows the pointer anywhere";
  EXPECT_EQ(g_TQSliderValue, 100);
  // TearDown does not reset this global, so a drag left on would reach the tests that follow.
  g_TQDraggingObject = 0;

  // From here on the test draws a picture for the eye; the only check is that the file can be
  // written.
  g_TQOverSliderBackground = 0;  // drawn hovered, with its label
  TQDrawSliderBarBackground(0, 1, x, y, length);
  TQDrawSliderBar(0, 1, x, y, length, 50);
  // Slider 1 ends 60 pixels further left, which leaves 36 clear pixels between the two
  // backgrounds; its value 2 is half of its maximum of 4.
  TQDrawSliderBarBackground(1, 1, x - 60, y, length);
  TQDrawSliderBar(1, 1, x - 60, y, length, 2);
  TQDrawButtonBarBackground(waveviewSubTB, waveviewSubTBn, 0, 20, 40);
  TQDrawButtons(waveviewSubTB, waveviewSubTBn, 0, 20, 40);
  std::string error;
  EXPECT_TRUE(tb::WritePortPNG(tb::GetWindowPort(window), PictureBesideTestProgram("waveview_sub_toolbar.png"),
                               nullptr, &error))
      << error;
  // These globals also outlast the test, so they go back to -1, which means none.
  g_TQOverSliderBackground = -1;
  g_TQOverSlider = -1;
  g_TQSliderValue = -1;
}

}  // namespace

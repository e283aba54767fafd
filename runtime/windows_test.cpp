// The window layer's arithmetic: placeholders, state blocks, scroll
// clamping, SetWindowPos flags, SendInFront, forced redraws, docking of
// floating tool windows and the main-thread rule.
#include "runtime/windows.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/screen.h"
#include "runtime/managed_windows.h"
#include "runtime/runtime_calls_null.h"

namespace {

// Wraps a small integer as a handle. The result points at nothing, so it may be compared or handed
// to the window layer but not dereferenced.
WindowRef Placeholder(intptr_t n) { return reinterpret_cast<WindowRef>(n); }

// The window layer keeps its state in globals, which outlive a test, so the fixture sets them at
// both ends. The extents (outputRect, scannedRect) are not among them: a test that reads one has
// to set it first.
class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    outputWin = Placeholder(1);
    scannedWin = Placeholder(2);
    waveviewWin = Placeholder(3);
    mainWin = outimageWin = viewpagesPane = nullptr;
    outputHScroll = outputVScroll = scannedHScroll = scannedVScroll = waveviewVScroll = 0;
    waveviewHScroll = 0;
    outputWinData[0] = outputWinData[1] = nullptr;
    ViewToolbar = true;
    g_IgnoreNextToolbarMovements = 0;
  }
  void TearDown() override {
    // Windows from Make belong to the managed layer, so they are disposed of through it before the
    // toolbox clears its own list.
    for (WindowRef w : tb::GetWindowList()) FW_DisposeWindow(w);
    tb::DisposeAllWindowsForTesting();
    CarbonWindow::s_ToolBar = nullptr;
    // The windows these globals named are gone by now. KindOfWindow goes by the globals alone, so
    // a stale handle left here would still be taken for the score, scanned page or wave view.
    outputWin = Placeholder(1);
    scannedWin = Placeholder(2);
    waveviewWin = Placeholder(3);
    outputWinData[0] = outputWinData[1] = nullptr;
    tb::ResetEventLoopForTesting();
  }
  // A managed document window with content at the global rectangle.
  WindowRef Make(int left, int top, int right, int bottom, bool visible = true, bool floating = false) {
    WindowRef w = nullptr;
    tb::Rect r = tb::MakeRect(left, top, right, bottom);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a handle.
    EXPECT_EQ(FW_NewCWindow(&w, &r, nullptr, floating ? 1985 : 0, nullptr, 0, nullptr,
                            {.visible = visible, .closeBox = true, .floating = floating}),
              0);
    return w;
  }
};

TEST_F(WindowLayerTest, AHandleIsTheKindOfTheGlobalHoldingItWhileItIsAWindow) {
  const WindowRef score = Make(100, 100, 500, 400);
  const WindowRef wave = Make(100, 450, 500, 700);
  const WindowRef other = Make(600, 100, 700, 200);
  const WindowRef gone = Make(600, 300, 700, 400);
  // Disposed of last, with no window made afterwards, so no new window can take over the dead
  // handle and make it look alive.
  FW_DisposeWindow(gone);
  outputWin = score;
  waveviewWin = wave;
  // Kind and existence are separate answers. The disposed window shows it: no global holds it and
  // it is no placeholder, so its kind is Other, yet it does not exist.
  const struct {
    const char* what;
    WindowRef window;
    WindowKind kind;
    bool exists;
  } cases[] = {
      {"null", nullptr, WindowKind::None, false},
      {"the score window", score, WindowKind::Score, true},
      {"the wave view", wave, WindowKind::WaveView, true},
      {"the scanned page's placeholder, held by its global", scannedWin, WindowKind::None, false},
      {"the score's placeholder after its window is made", PlaceholderOf(WindowKind::Score), WindowKind::None, false},
      {"the highest placeholder", Placeholder(9), WindowKind::None, false},
      {"a window no global holds", other, WindowKind::Other, true},
      {"a disposed window", gone, WindowKind::Other, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOfWindow(c.window), c.kind) << c.what;
    EXPECT_EQ(WindowExists(c.window), c.exists) << c.what;
  }
  EXPECT_EQ(PlaceholderOf(WindowKind::Score), Placeholder(1));
  EXPECT_EQ(PlaceholderOf(WindowKind::Scanned), Placeholder(2));
  EXPECT_EQ(PlaceholderOf(WindowKind::WaveView), Placeholder(3));
  EXPECT_EQ(PlaceholderOf(WindowKind::Other), nullptr);
}

TEST_F(WindowLayerTest, PlaceholdersAreNoWindow) {
  window_state s;
  s.x0 = 11;
  s.scrollX = 22;
  // Bit 16 is the visible flag and bit 0 stands in for the other flags: 0x10001 must come back as
  // 1, with the position and scroll set above unchanged.
  s.flags = 0x10001;
  Wimp_GetWindowState(outputWin, &s);
  EXPECT_EQ(s.flags, 1u) << "only the visible flag is cleared";
  EXPECT_EQ(s.x0, 11);
  EXPECT_EQ(s.scrollX, 22);
  window_redrawblock r;
  // An arbitrary starting value, so that a write of either 0 or 1 by the call would show.
  int more = 7;
  r.window = Placeholder(5);
  Wimp_UpdateWindow(&r, &more);
  EXPECT_EQ(more, 7) << "left untouched";
  window_openblock open;
  // Opening this placeholder makes nothing. Placeholder 1 differs: opening it calls the score
  // window's creator, as a later test shows.
  open.window = Placeholder(4);
  Wimp_OpenWindow(&open);
  EXPECT_TRUE(tb::GetWindowList().empty());
  RECT rect{1, 2, 3, 4};
  GetClientRect(Placeholder(9), &rect);
  EXPECT_EQ(rect.left, 1) << "a placeholder has no rectangle";
  // Null and the placeholders part ways here: both are no window, but null asks for the screen's
  // rectangle, which starts below the menu bar.
  GetClientRect(nullptr, &rect);
  EXPECT_EQ(rect.top, tb::GetMBarHeight()) << "0 is the screen";
}

TEST_F(WindowLayerTest, StateBlocksFollowTheWindowTable) {
  scannedWin = Make(100, 100, 500, 400);
  outputWin = Make(100, 100, 600, 500);
  scannedHScroll = 30;
  scannedVScroll = 40;
  window_state s;
  Wimp_GetWindowState(scannedWin, &s);
  // The client area is 400 x 300. The visible area is shifted one to the right, giving x from 1 to
  // 401, and y grows upwards, giving -300 to 0. The vertical scroll of 40 is negated for the same
  // reason.
  EXPECT_EQ(s.x0, 1);
  EXPECT_EQ(s.y0, -300);
  EXPECT_EQ(s.x1, 401);
  EXPECT_EQ(s.y1, 0);
  EXPECT_EQ(s.scrollX, 30);
  EXPECT_EQ(s.scrollY, -40);
  EXPECT_TRUE(s.flags & kWindowStateVisible);
  // The toolbox rectangle runs top, left, bottom, right, so this is 2000 high and 900 wide. The
  // height comes back as the negative lower edge ey0.
  outputRect = tb::Rect{0, 0, 2000, 900};
  window_info info;
  Window_GetInfo(outputWin, &info);
  EXPECT_EQ(info.window, outputWin);
  EXPECT_EQ(info.ex1, 900);
  EXPECT_EQ(info.ey0, -2000);
  WindowRef other = Make(10, 100, 110, 200);
  // The block still holds the score's extent of 900, so the 0 expected below also proves that the
  // call overwrites it.
  Window_GetInfo(other, &info);
  EXPECT_EQ(info.x0, 0) << "other windows are not moved";
  EXPECT_EQ(info.ex1, 0);
}

TEST_F(WindowLayerTest, ScoreScrollIsCutAndTheBarDisabledWhenAllFits) {
  outputWin = Make(100, 100, 600, 500);  // client 500 x 400: visible 485 x 385
  tb::CreateScrollBarControl(outputWin, tb::MakeRect(485, 0, 500, 385), 0, 0, 0, 0, true, nullptr, &outputWinData[0]);
  tb::CreateScrollBarControl(outputWin, tb::MakeRect(0, 385, 485, 400), 0, 0, 0, 0, true, nullptr, &outputWinData[1]);
  // The page hangs below the work area's origin: y from -2000 to 0 becomes a toolbox rectangle
  // from top 0 to bottom 2000.
  Window_SetExtent(outputWin, 0, -2000, 1000, 0);
  EXPECT_EQ(outputRect, (tb::Rect{0, 0, 2000, 1000}));
  EXPECT_EQ(outputVMax, 2000 - 385);
  EXPECT_EQ(outputHMax, 1000 - 485);
  // The control scrolls 27 further than outputVMax: 2000 + 27 - 385 = 1642, against 1615 for the
  // global.
  EXPECT_EQ(tb::GetControlMaximum(outputWinData[0]), 2000 + 27 - 385);
  EXPECT_TRUE(tb::IsControlActive(outputWinData[0]));
  // Scrolled to the end, then the window grows taller than the page.
  outputVScroll = 2000 + 27 - 385;
  outputHScroll = 515;
  SetWindowPos(outputWin, 0, 0, 0, 1200, 2400, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // Cuts the offsets to the new size and sets the bars' activity to match.
  Wimp_SetScroll(outputWin);
  RECT client;
  GetClientRect(outputWin, &client);
  // Taken from the real client height instead of the 2400 asked for. If all of it is granted, visH
  // is 2385, the maximum is 0 and the vertical scroll is cut from 1642 to 27.
  int visH = client.bottom - 15;
  EXPECT_EQ(outputVMax, std::max(0, 2000 - visH));
  EXPECT_EQ(outputVScroll, std::max(0, 2000 - visH) + 27) << "cut to the new maximum plus the extra height";
  EXPECT_EQ(outputHScroll, 0);
  EXPECT_FALSE(tb::IsControlActive(outputWinData[0])) << "everything fits";
  EXPECT_FALSE(tb::IsControlActive(outputWinData[1]));
}

// The shell's creators and the renderer's strip, as the installed calls
// answer them: opening the score window's placeholder makes the window, and
// the strip above the score lengthens its scroll range.
TEST_F(WindowLayerTest, TheScoreWindowIsMadeAndSizedThroughTheInstalledCalls) {
  struct Calls : NullRuntimeCalls {
    WindowRef window = nullptr;  // what the creator makes
    int made = 0;
    void CreateOutput() override {
      ++made;
      // A creator reports its window by replacing the placeholder in the global; it returns
      // nothing.
      outputWin = window;
    }
    int GetScanWinHeight() override { return 40; }
  } calls;
  // Made before the calls are installed, so CreateOutput only has to hand it over. outputWin still
  // holds placeholder 1 until then.
  calls.window = Make(100, 100, 600, 500);  // client 500 x 400: visible 485 x 385
  tb::CreateScrollBarControl(calls.window, tb::MakeRect(485, 0, 500, 385), 0, 0, 0, 0, true, nullptr,
                             &outputWinData[0]);
  Runtime_InstallCalls(&calls);
  outputRect = tb::Rect{0, 0, 2000, 1000};
  window_openblock open;
  open.window = outputWin;
  Wimp_OpenWindow(&open);
  EXPECT_EQ(calls.made, 1);
  EXPECT_EQ(open.window, outputWin) << "the block names the window just made";
  ASSERT_TRUE(tb::IsValidWindowPtr(outputWin));
  // The strip's 40 pixels add to the range: 2000 + 27 + 40 - 385 = 1682.
  EXPECT_EQ(tb::GetControlMaximum(outputWinData[0]), 2000 + 27 + 40 - 385);
  // The installed pointer refers to a local object, so it must not stay installed beyond this
  // test.
  Runtime_InstallCalls(nullptr);
  EXPECT_EQ(Runtime_Calls().GetScanWinHeight(), 0) << "without the shell's calls the strip has no height";
}

TEST_F(WindowLayerTest, SetWindowPosFlags) {
  WindowRef a = Make(200, 200, 400, 300);
  WindowRef b = Make(300, 300, 500, 400);
  ASSERT_EQ(tb::FrontWindow(), b);
  // The cases build on each other, so their order matters: each starts from the position, size and
  // window order the one before it left.
  struct Case {
    const char* what;
    int order;
    uint32_t flags;
    tb::Rect content;
    WindowRef front;
  } cases[] = {
      {"move only, then select", 0, 6, tb::MakeRect(10, 20, 210, 120), a},
      {"size only, keep order and selection", 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE,
       tb::MakeRect(10, 20, 60, 50), a},
      {"send to the back without selecting", 4, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, tb::MakeRect(10, 20, 60, 50),
       b},
      {"bring to the front", 2, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, tb::MakeRect(10, 20, 60, 50), a},
      {"an order of 9 changes nothing", 9, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE, tb::MakeRect(10, 20, 60, 50), a},
  };
  for (const Case& c : cases) {
    // The same numbers are passed each time and the flags decide which count. Flags 6 keep size
    // and order, so the 200 x 100 window only moves to (10, 20); the second case then applies 50 x
    // 30.
    SetWindowPos(a, c.order, 10, 20, 50, 30, c.flags);
    RECT r;
    GetWindowRect(a, &r);
    EXPECT_EQ(tb::MakeRect(r.left, r.top, r.right, r.bottom), c.content) << c.what;
    EXPECT_EQ(tb::FrontWindow(), c.front) << c.what;
  }
}

TEST_F(WindowLayerTest, SendInFrontPlacesDirectlyBeforeTheTarget) {
  WindowRef c = Make(10, 100, 100, 200);
  WindowRef b = Make(10, 100, 100, 200);
  WindowRef a = Make(10, 100, 100, 200);  // order a, b, c
  // A new window goes to the front, hence the starting order a, b, c. Moving a directly before c
  // leaves b first.
  SendInFront(a, c);
  EXPECT_EQ(tb::GetWindowList(), (std::vector<WindowRef>{b, a, c}));
  SendInFront(c, b);  // b is in front: c comes to the front
  EXPECT_EQ(tb::GetWindowList(), (std::vector<WindowRef>{c, b, a}));
  SendInFront(c, Placeholder(7));  // not in the list: behind the last other window
  EXPECT_EQ(tb::GetWindowList(), (std::vector<WindowRef>{b, a, c}));
}

TEST_F(WindowLayerTest, ForcedRedrawsShiftByScrollAndSkipWorkers) {
  scannedWin = Make(100, 100, 500, 400);
  scannedHScroll = 50;
  scannedVScroll = 20;
  // Clears the update region left by making the window, so the bounds read later come from the
  // forced redraw alone.
  tb::ValidWindowRect(scannedWin, tb::MakeRect(0, 0, 400, 300));
  // Work area (x0, y0, x1, y1) = (60, -100, 160, -40): toolbox rect left 60,
  // top 40, right 160, bottom 100; less the scroll, plus one in x.
  Window_ForceRedraw(scannedWin, 60, -100, 160, -40);
  // With scroll (50, 20): left 60 - 50 + 1 = 11, right 160 - 50 + 1 = 111, top 40 - 20 = 20,
  // bottom 100 - 20 = 80.
  EXPECT_EQ(tb::GetWindowUpdateBounds(scannedWin), tb::MakeRect(11, 20, 111, 80));
  tb::ValidWindowRect(scannedWin, tb::MakeRect(0, 0, 400, 300));
  std::thread worker([&] { Window_ForceRedraw(scannedWin, 0, -300, 400, 0); });
  worker.join();
  EXPECT_TRUE(tb::EmptyRect(tb::GetWindowUpdateBounds(scannedWin))) << "a worker's request does nothing";
  // A worker's SetWindowPos waits for the main thread.
  std::thread mover([&] { SetWindowPos(scannedWin, 0, 5, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
  // After the join the worker's call has returned, so an unchanged position means the move is
  // still waiting, not that it has yet to be asked for.
  mover.join();
  RECT r;
  GetWindowRect(scannedWin, &r);
  EXPECT_EQ(r.left, 100) << "not moved on the worker";
  // One pass of the main thread's loop carries out the move handed over by the worker.
  tb::RunCurrentEventLoop(0);
  GetWindowRect(scannedWin, &r);
  EXPECT_EQ(r.left, 5);
  // Invisible windows are not redrawn.
  tb::HideWindow(scannedWin);
  tb::ValidWindowRect(scannedWin, tb::MakeRect(0, 0, 400, 300));
  Window_ForceWholeRedraw(scannedWin);
  EXPECT_TRUE(tb::EmptyRect(tb::GetWindowUpdateBounds(scannedWin)));
}

TEST_F(WindowLayerTest, FloatingToolWindowDocksAndIsPlacedAgainAtTheSameSpot) {
  FloatingToolWindow tool;
  tool.window = Make(1000, 600, 1200, 700, true, true);
  tool.width = 200;
  tool.height = 100;
  // Works out the docking corner and offsets from where the window stands;
  // SetFloatingToolWindowPos does the reverse, so the two together must not move it.
  DragFloatingToolWindowUpdate(&tool);
  EXPECT_EQ(tool.corner, 3) << "centre right of and below the screen's";
  RECT before;
  GetWindowRect(tool.window, &before);
  SetFloatingToolWindowPos(&tool);
  RECT after;
  GetWindowRect(tool.window, &after);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.top, before.top);
  // Docked top left at a negative offset: kept on the screen.
  tool.corner = 0;
  tool.xOffset = -500;
  tool.yOffset = -500;
  SetFloatingToolWindowPos(&tool);
  RECT area;
  GetClientRect(nullptr, &area);
  // The correction is written back into the block as well, so the next placement starts from the
  // corrected offsets.
  EXPECT_EQ(tool.xOffset, -area.left);
  EXPECT_EQ(tool.yOffset, -(area.top + 25));
  // A resize ignores the two movement notices it causes.
  ResizeFloatingToolWindow(&tool, 150, 80);
  EXPECT_EQ(g_IgnoreNextToolbarMovements, 2);
  // Each call uses up one of the two ignored notices. Had one been treated as a drag, the corner
  // would have been worked out afresh.
  DragFloatingToolWindowUpdate(&tool);
  DragFloatingToolWindowUpdate(&tool);
  EXPECT_EQ(tool.corner, 0) << "the notices were not taken as drags";
  GetWindowRect(tool.window, &after);
  EXPECT_EQ(after.right - after.left, 150);
  tool.corner = 7;  // no corner: left where it is
  SetFloatingToolWindowPos(&tool);
  RECT same;
  GetWindowRect(tool.window, &same);
  EXPECT_EQ(same.left, after.left);
}

TEST_F(WindowLayerTest, UserMovesStayBelowTheMainToolbar) {
  mainWin = Make(0, 22, 1440, 48, true);  // the strip under the menu bar
  WindowRef w = Make(100, 200, 500, 400);
  tb::Rect strip;
  tb::GetWindowBounds(mainWin, tb::kWindowStructureRgn, &strip);
  // The event is built by hand and passed straight to the check, which reads the proposed bounds
  // from it and writes the corrected ones back to the same parameter.
  tb::EventRef e = tb::CreateEvent(tb::kEventClassWindow, tb::kEventWindowBoundsChanging);
  uint32_t attrs = tb::kWindowBoundsChangeOriginChanged | tb::kWindowBoundsChangeUserDrag;
  tb::Rect proposed = tb::MakeRect(100, 30, 500, 230);
  tb::SetParam(e, tb::kEventParamAttributes, tb::typeUInt32, attrs);
  tb::SetParam(e, tb::kEventParamCurrentBounds, tb::typeQDRectangle, proposed);
  CheckWindowSizeAndPosition(e, w);
  tb::Rect corrected;
  tb::GetParam(e, tb::kEventParamCurrentBounds, tb::typeQDRectangle, corrected);
  tb::Rect widths = tb::GetWindowStructureWidths(w);
  // The bounds in the event are the content's. Taking off the frame's top width gives the window's
  // outer top edge, which must meet the toolbar's lower edge.
  EXPECT_EQ(corrected.top - widths.top, strip.bottom);
  EXPECT_EQ(tb::Height(corrected), 200) << "moved, not resized";
  // A resize past the bottom of the screen is pulled up.
  attrs = tb::kWindowBoundsChangeSizeChanged;
  proposed = tb::MakeRect(100, 200, 500, 5000);
  tb::SetParam(e, tb::kEventParamAttributes, tb::typeUInt32, attrs);
  tb::SetParam(e, tb::kEventParamCurrentBounds, tb::typeQDRectangle, proposed);
  CheckWindowSizeAndPosition(e, w);
  tb::GetParam(e, tb::kEventParamCurrentBounds, tb::typeQDRectangle, corrected);
  // The frame below the content counts too: the outer bottom edge, not the content's, lands on the
  // screen's.
  EXPECT_EQ(corrected.bottom + widths.bottom, tb::ScreenHeight());
  tb::ReleaseEvent(e);
}

}  // namespace

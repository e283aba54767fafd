// Managed windows: groups, the toolbar zone and keeping windows reachable.
#include "runtime/managed_windows.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/screen.h"

namespace {

// Windows and the toolbar pointer are process-wide state, so the fixture clears them around each
// test; otherwise a window or toolbar left by one test would change positions and front order in
// the next.
class ManagedWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
  }
  void TearDown() override {
    // Managed windows go through the facade first, which ignores windows it did not make; the
    // sweep after this loop takes those.
    for (WindowRef w : tb::GetWindowList()) FW_DisposeWindow(w);
    tb::DisposeAllWindowsForTesting();
    // The static outlives a test, so it must not keep pointing at a window that is gone.
    CarbonWindow::s_ToolBar = nullptr;
  }
  // Structure bounds take in the frame as well as the content, so they differ from the rectangle a
  // window was made with.
  static tb::Rect Structure(WindowRef w) {
    tb::Rect r;
    tb::GetWindowBounds(w, tb::kWindowStructureRgn, &r);
    return r;
  }
  // No option asks for a toolbar: the rectangle's top, equal to the menu bar's height, is what
  // makes it one. Its content is 26 pixels high, so the strip ends at the menu bar's height plus
  // 26.
  WindowRef Toolbar(bool visible) {
    WindowRef bar = nullptr;
    tb::Rect r = tb::MakeRect(0, tb::GetMBarHeight(), tb::ScreenWidth(), tb::GetMBarHeight() + 26);
    // A failure here is recorded but does not stop the test, since ASSERT_EQ cannot be used in a
    // function that returns a value; bar may then come back null.
    EXPECT_EQ(FW_NewCWindow(&bar, &r, nullptr, 2, nullptr, 0, nullptr, {.visible = visible}), 0);
    return bar;
  }
};

TEST_F(ManagedWindowsTest, TheToolbarStripPushesOtherWindowsOut) {
  WindowRef doc = nullptr;
  tb::Rect r = tb::MakeRect(100, 60, 500, 300);
  // A Pascal string: the first byte, 5, is the length of "Score". The hex escape ends at S because
  // S is not a hex digit; a title starting with A to F would be swallowed by it.
  const unsigned char title[] = "\x05Score";
  ASSERT_EQ(FW_NewCWindow(&doc, &r, title, 0, nullptr, 7, nullptr, {.visible = true, .closeBox = true}), 0);
  EXPECT_EQ(tb::GetWindowTitle(doc), "Score");
  EXPECT_EQ(tb::GetWRefCon(doc), 7);
  tb::Rect before = Structure(doc);
  WindowRef bar = Toolbar(false);
  ASSERT_NE(bar, nullptr);
  CarbonWindow* cw = GetCarbonWindow(bar);
  ASSERT_NE(cw, nullptr);
  EXPECT_TRUE(cw->Attributes() & kCarbonWindowToolbar) << "made at the menu bar's height";
  EXPECT_EQ(Structure(doc), before) << "a hidden toolbar is no zone";
  FW_ShowWindow(bar);
  EXPECT_EQ(CarbonWindow::s_ToolBar, cw);
  EXPECT_EQ(Structure(doc).top, tb::GetMBarHeight() + 26) << "moved below the strip";
  // An unchanged height shows that the document was moved down whole, not trimmed at the top.
  EXPECT_EQ(tb::Height(Structure(doc)), tb::Height(before));
  FW_HideWindow(bar);
  EXPECT_EQ(CarbonWindow::s_ToolBar, nullptr);
  FW_DisposeWindow(bar);
  EXPECT_FALSE(tb::IsValidWindowPtr(bar));
}

TEST_F(ManagedWindowsTest, TallDocumentIsCutButFloatingKeepsItsHeight) {
  WindowRef bar = Toolbar(true);
  int areaTop = tb::GetMBarHeight() + 26;
  int areaBottom = tb::ScreenHeight();
  // The content runs from 30 to 2030, so it starts near the menu bar and is 2000 pixels high,
  // meant to exceed the space between strip and screen bottom.
  tb::Rect tall = tb::MakeRect(100, 30, 400, 30 + 2000);
  WindowRef doc = nullptr, floater = nullptr;
  ASSERT_EQ(FW_NewCWindow(&doc, &tall, nullptr, 0, nullptr, 0, nullptr, {.closeBox = true}), 0);
  ASSERT_EQ(FW_NewCWindow(&floater, &tall, nullptr, 1985, nullptr, 0, nullptr, {.closeBox = true, .floating = true}),
            0);
  // A later change of the toolbar's registration repositions everything.
  CarbonWindow::RepositionWindows();
  tb::Rect d = Structure(doc), f = Structure(floater);
  EXPECT_EQ(d.top, areaTop);
  EXPECT_EQ(d.bottom, areaBottom);
  EXPECT_EQ(f.top, areaTop);
  // The structure is the 2000 pixels of content plus the frame, hence greater than and not equal.
  EXPECT_GT(tb::Height(f), 2000) << "floating windows keep their size";
  EXPECT_EQ(tb::GetWindowGroup(floater), tb::GetWindowGroupOfClass(tb::kFloatingWindowClass));
  EXPECT_EQ(FW_findFrontNonFloatWindow(), bar) << "the two are not visible";
}

TEST_F(ManagedWindowsTest, WindowsFarOffScreenComeBack) {
  struct Case {
    const char* what;
    tb::Rect content;
  } cases[] = {
      {"left of the screen", tb::MakeRect(-900, 200, -700, 400)},
      {"right of the screen", tb::MakeRect(3000, 200, 3200, 400)},
      {"below the screen", tb::MakeRect(100, 2000, 300, 2200)},
  };
  // Each content is 200 by 200 and lies wholly outside on one side, so moving alone can bring it
  // back.
  for (const Case& c : cases) {
    WindowRef w = nullptr;
    ASSERT_EQ(FW_NewCWindow(&w, &c.content, nullptr, 4, nullptr, 0, nullptr, {}), 0);
    GetCarbonWindow(w)->RepositionWindow(tb::GetAvailableWindowPositioningBounds());
    tb::Rect s = Structure(w);
    tb::Rect area = tb::GetAvailableWindowPositioningBounds();
    EXPECT_TRUE(s.left >= area.left && s.right <= area.right && s.top >= area.top && s.bottom <= area.bottom) << c.what;
    // The frame adds one pixel on each side: 200 wide content gives a structure 202 wide.
    EXPECT_EQ(tb::Width(s), tb::Width(c.content) + 2) << c.what << ": moved, not cut";
    FW_DisposeWindow(w);
  }
}

TEST_F(ManagedWindowsTest, FacadeLeavesUnmanagedWindowsAloneAndRejectsBadArguments) {
  WindowRef plain = nullptr;
  // Made straight from the toolbox, so no CarbonWindow stands behind it.
  tb::CreateNewWindow(tb::kDocumentWindowClass, 0, tb::MakeRect(10, 100, 100, 200), &plain);
  FW_SelectWindow(plain);
  FW_ShowWindow(plain);
  EXPECT_FALSE(tb::IsWindowVisible(plain));
  FW_DisposeWindow(plain);
  EXPECT_TRUE(tb::IsValidWindowPtr(plain));
  // The facade left it alive, so the toolbox call has to dispose of it.
  tb::DisposeWindow(plain);
  tb::Rect r = tb::MakeRect(0, 100, 10, 110);
  EXPECT_EQ(FW_NewCWindow(nullptr, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true}), -50);
  WindowRef w = nullptr;
  EXPECT_EQ(FW_NewCWindow(&w, nullptr, nullptr, 0, nullptr, 0, nullptr, {.visible = true}), -50);
  EXPECT_EQ(FW_GetNewDialog(nullptr, 1, nullptr, true), -50);
  DialogRef d = nullptr;
  EXPECT_EQ(FW_GetNewDialog(&d, 31999, nullptr, true), -50) << "no such dialog";
  // An empty rectangle makes a one-pixel window at its corner.
  tb::Rect empty = tb::MakeRect(300, 300, 300, 300);
  ASSERT_EQ(FW_NewCWindow(&w, &empty, nullptr, 4, nullptr, 0, nullptr, {}), 0);
  tb::Rect c;
  tb::GetWindowBounds(w, tb::kWindowContentRgn, &c);
  // Measured on the content, as the frame would add to the single pixel: 300 to 300 becomes 300 to
  // 301.
  EXPECT_EQ(tb::Width(c), 1);
  EXPECT_EQ(tb::Height(c), 1);
}

TEST_F(ManagedWindowsTest, WorkersNeitherMakeNorChangeWindows) {
  WindowRef w = nullptr;
  tb::Rect r = tb::MakeRect(100, 100, 300, 300);
  OSStatus made = 0;
  std::thread maker(
      [&] { made = FW_NewCWindow(&w, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true}); });
  // Joining before made and w are read keeps the two threads from touching them at once.
  maker.join();
  EXPECT_EQ(made, -50);
  // Creation is refused outright, not queued for the main thread as showing is.
  EXPECT_TRUE(tb::GetWindowList().empty());
  FW_NewCWindow(&w, &r, nullptr, 0, nullptr, 0, nullptr, {.closeBox = true});
  std::thread shower([&] { FW_ShowWindow(w); });
  shower.join();
  EXPECT_FALSE(tb::IsWindowVisible(w)) << "not on the worker";
  // The show handed over by the worker is carried out only when this thread runs its loop.
  tb::RunCurrentEventLoop(0);
  EXPECT_TRUE(tb::IsWindowVisible(w)) << "on the main thread's next turn";
}

TEST_F(ManagedWindowsTest, ShowingAVisibleWindowChangesNothing) {
  WindowRef a = nullptr, b = nullptr;
  tb::Rect r = tb::MakeRect(100, 100, 300, 300);
  FW_NewCWindow(&a, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true});
  FW_NewCWindow(&b, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true});
  // The window made last is in front, which gives the next call an order it could disturb.
  EXPECT_EQ(tb::FrontWindow(), b);
  FW_ShowWindow(a);
  EXPECT_EQ(tb::FrontWindow(), b) << "no reordering, no selection";
  FW_SelectWindow(a);
  EXPECT_EQ(tb::FrontWindow(), a);
  EXPECT_EQ(FW_findFrontNonFloatWindow(), a);
  EXPECT_EQ(CarbonWindow::GetFrontWindow(0), GetCarbonWindow(a));
}

}  // namespace

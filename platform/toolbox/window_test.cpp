// Windows of the virtual screen: layers and activation, parts under the
// pointer, dragging, resizing and closing by synthetic clicks, update
// regions and properties.
#include "platform/toolbox/window.h"

#include <gtest/gtest.h>

#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/pasteboard.h"
#include "platform/toolbox/screen.h"
#include "platform/toolbox/script_events.h"

namespace tb {
namespace {

// Drives the toolbox through its public calls and compares window order, bounds, hit parts, events
// and stored values with worked-out results. The window tests share a fixture that clears windows
// and the event loop around each test, and its window maker attaches one handler that appends to
// g_events. Tests empty that list just before the step they examine, since showing windows also
// sends events. Mouse input is posted first and takes effect when the event loop is run. The
// pasteboard and cursor tests need no window and work on process-wide state, so they compare
// counters with earlier readings.
std::vector<std::pair<WindowRef, uint32_t>> g_events;
// Returns eventNotHandledErr so that recording does not consume the event. The close test depends
// on this: the window is disposed of only because no handler claims the close.
OSStatus Record(EventHandlerCallRef, EventRef e, void*) {
  WindowRef w = nullptr;
  GetParam(e, kEventParamDirectObject, typeWindowRef, w);
  g_events.push_back({w, e->kind});
  return eventNotHandledErr;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEventLoopForTesting();
    DisposeAllWindowsForTesting();
    // Cleared last, so that events sent while leftover windows are disposed of cannot reach the
    // next test.
    g_events.clear();
  }
  void TearDown() override {
    DisposeAllWindowsForTesting();
    ResetEventLoopForTesting();
  }
  // The window comes back invisible, with the recorder already attached, so the activation caused
  // by a later ShowWindow is recorded too. The check is EXPECT because ASSERT cannot be used in a
  // function that returns a value; after a failure the code runs on.
  WindowRef Make(WindowClass c, Rect r, WindowAttributes a = kWindowStandardDocumentAttributes) {
    WindowRef w = nullptr;
    EXPECT_EQ(CreateNewWindow(c, a, r, &w), noErr);
    static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowActivated},
                                          {kEventClassWindow, kEventWindowDeactivated},
                                          {kEventClassWindow, kEventWindowClose},
                                          {kEventClassWindow, kEventWindowBoundsChanged}};
    // The count 4 must match the entries in kinds.
    InstallWindowEventHandler(w, Record, 4, kinds, nullptr, nullptr);
    return w;
  }
};

TEST_F(WindowTest, LayersKeepFloatingAndModalWindowsInFront) {
  WindowRef doc1 = Make(kDocumentWindowClass, MakeRect(100, 100, 400, 300));
  WindowRef palette = Make(kFloatingWindowClass, MakeRect(500, 100, 600, 200));
  WindowRef doc2 = Make(kDocumentWindowClass, MakeRect(150, 150, 450, 350));
  for (WindowRef w : {doc1, palette, doc2}) ShowWindow(w);
  // The palette is older than doc2 yet stays ahead of it, because the layer counts before age;
  // among the documents the newer one leads.
  EXPECT_EQ(GetWindowList(), (std::vector<WindowRef>{palette, doc2, doc1}));
  EXPECT_EQ(FrontNonFloatingWindow(), doc2);
  EXPECT_TRUE(IsWindowActive(doc2));
  EXPECT_TRUE(IsWindowHilited(palette)) << "floating windows stay highlighted";
  g_events.clear();
  SelectWindow(doc1);
  EXPECT_EQ(GetWindowList(), (std::vector<WindowRef>{palette, doc1, doc2}));
  // The order matters too: the old window is deactivated before the new one is activated.
  EXPECT_EQ(g_events, (std::vector<std::pair<WindowRef, uint32_t>>{{doc2, kEventWindowDeactivated},
                                                                   {doc1, kEventWindowActivated}}));
  WindowRef modal = Make(kMovableModalWindowClass, MakeRect(200, 200, 400, 300), 0);
  ShowWindow(modal);
  EXPECT_EQ(GetWindowList().front(), modal);
  EXPECT_EQ(ActiveNonFloatingWindow(), modal);
  // The modal window is alone in its layer, so the back of that layer is still the front of the
  // whole list.
  SendBehind(modal, doc2);  // another layer: to the back of its own
  EXPECT_EQ(GetWindowList().front(), modal);
  DisposeWindow(modal);
  EXPECT_EQ(ActiveNonFloatingWindow(), doc1);
  SetApplicationActive(false);
  EXPECT_FALSE(IsWindowHilited(palette));
  // The flag belongs to the application and not to a window, so it is put back for the tests that
  // follow.
  SetApplicationActive(true);
}

TEST_F(WindowTest, AStripActivatedOnItsOwnStaysInFrontWithoutTakingTheActivation) {
  WindowRef doc = Make(kDocumentWindowClass, MakeRect(100, 100, 400, 300));
  WindowRef strip = Make(kPlainWindowClass, MakeRect(100, 100, 400, 126), 0);
  SetWindowActivationScope(strip, kWindowActivationScopeIndependent);
  for (WindowRef w : {doc, strip}) ShowWindow(w);
  g_events.clear();
  // BringToFront changes only the order, whereas SelectWindow would also activate.
  BringToFront(strip);
  EXPECT_EQ(GetWindowList().front(), strip);
  EXPECT_TRUE(IsWindowActive(doc)) << "the document stays the active window";
  EXPECT_EQ(g_events, (std::vector<std::pair<WindowRef, uint32_t>>{})) << "nothing deactivated";
}

TEST_F(WindowTest, PartsUnderThePointer) {
  WindowRef w = Make(kDocumentWindowClass, MakeRect(100, 100, 400, 300));
  ShowWindow(w);
  Rect s;
  GetWindowBounds(w, kWindowStructureRgn, &s);
  // The frame adds 1 pixel on each side and the title bar 22 more on top: 100 - 22 - 1 = 77.
  EXPECT_EQ(s, MakeRect(99, 100 - kTitleBarHeight - 1, 401, 301));
  Rect close;
  GetWindowBounds(w, kWindowCloseBoxRgn, &close);
  // Points are given vertical first, while MakeRect takes left, top, right, bottom. The int16_t
  // casts are needed because int arithmetic may not narrow inside braces.
  struct Case {
    const char* what;
    Point p;
    WindowPartCode part;
  } cases[] = {
      {"the menu bar", Point{5, 200}, inMenuBar},
      {"the title bar", Point{int16_t(100 - 10), 250}, inDrag},
      {"the close box", Point{int16_t(close.top + 2), int16_t(close.left + 2)}, inGoAway},
      {"the content", Point{200, 200}, inContent},
      {"the grow box", Point{295, 395}, inGrow},
      {"the desktop", Point{600, 800}, inDesk},
  };
  for (const Case& c : cases) {
    WindowRef hit = nullptr;
    EXPECT_EQ(FindWindow(c.p, &hit), c.part) << c.what;
  }
  CollapseWindow(w, true);
  WindowRef hit = nullptr;
  EXPECT_EQ(FindWindow(Point{200, 200}, &hit), inDesk) << "a collapsed window is its title bar";
  // Collapsing leaves the content origin at 100, 100, so 110 down and 120 across become 10 and 20.
  EXPECT_EQ(GlobalToLocal(w, Point{110, 120}), (Point{10, 20}));
}

TEST_F(WindowTest, DragResizeAndCloseByClicks) {
  WindowRef w = Make(kDocumentWindowClass, MakeRect(100, 100, 400, 300));
  ShowWindow(w);
  PostDrag(Point{90, 250}, Point{190, 300});  // the title bar, 100 down and 50 right
  RunCurrentEventLoop(0);
  Rect c;
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(c, MakeRect(150, 200, 450, 400));
  // The content now ends at 450 across and 400 down, so the 15-pixel grow box starts at 435 and
  // 385 and holds this point. Moving 25 down and 55 right makes 300 by 200 into 355 by 225.
  PostDrag(Point{395, 445}, Point{420, 500});  // the grow box
  RunCurrentEventLoop(0);
  GetWindowBounds(w, kWindowContentRgn, &c);
  EXPECT_EQ(Width(c), 355);
  EXPECT_EQ(Height(c), 225);
  EXPECT_EQ(Width(*GetWindowPortBounds(w, nullptr)), 355) << "the port follows the size";
  Rect close;
  // Asked for only now, because the bounds are global and the drag has moved the box.
  GetWindowBounds(w, kWindowCloseBoxRgn, &close);
  PostClick(Point{int16_t(close.top + 2), int16_t(close.left + 2)});
  RunCurrentEventLoop(0);
  EXPECT_FALSE(IsValidWindowPtr(w)) << "an unhandled close disposes of the window";
  bool sawClose = false;
  // The recorded pointer may name the disposed window, so only the kind is read.
  for (auto& [win, kind] : g_events) sawClose |= kind == kEventWindowClose;
  EXPECT_TRUE(sawClose);
}

TEST_F(WindowTest, UpdateRegionsAndProperties) {
  WindowRef w = Make(kDocumentWindowClass, MakeRect(100, 100, 400, 300));
  ShowWindow(w);
  // Uses up the update that showing the window left pending, so the region starts empty.
  SendPendingUpdates();
  EXPECT_TRUE(EmptyRect(GetWindowUpdateBounds(w)));
  InvalWindowRect(w, MakeRect(10, 10, 20, 20));
  InvalWindowRect(w, MakeRect(50, 5, 60, 15));
  // Only the bounds are kept, so the union also takes in the gap between the two rectangles.
  EXPECT_EQ(GetWindowUpdateBounds(w), MakeRect(10, 5, 60, 20));
  InvalWindowRect(w, MakeRect(-50, -50, -10, -10));
  EXPECT_EQ(GetWindowUpdateBounds(w), MakeRect(10, 5, 60, 20)) << "outside the port adds nothing";
  // Covers the whole 300 by 200 port, so nothing of the region remains.
  ValidWindowRect(w, MakeRect(0, 0, 300, 200));
  EXPECT_TRUE(EmptyRect(GetWindowUpdateBounds(w)));
  int value = 5;
  EXPECT_EQ(SetWindowProperty(w, FourCC("TNWR"), FourCC("Mine"), &value), noErr);
  void* out = nullptr;
  EXPECT_EQ(GetWindowProperty(w, FourCC("TNWR"), FourCC("Mine"), &out), noErr);
  // The property holds the pointer itself, so the address is compared and not the number behind
  // it.
  EXPECT_EQ(out, &value);
  EXPECT_NE(GetWindowProperty(w, FourCC("TNWR"), FourCC("Else"), &out), noErr);
  DisposeWindow(w);
  EXPECT_NE(GetWindowProperty(w, FourCC("TNWR"), FourCC("Mine"), &out), noErr) << "a disposed window is no window";
}

TEST(Pasteboard, TextAndWaveFlavours) {
  PasteboardClear();
  uint32_t before = PasteboardChangeCount();
  EXPECT_FALSE(PasteboardHasFlavor(kPasteboardFlavorText));
  EXPECT_TRUE(PasteboardPutText("C4 quarter"));
  // The zero byte shows that a flavour is kept by length and not as a terminated string.
  std::vector<uint8_t> wave{'R', 'I', 'F', 'F', 0, 1, 2};
  EXPECT_TRUE(PasteboardPutFlavor(kPasteboardFlavorWave, wave));
  EXPECT_FALSE(PasteboardPutFlavor("", wave));
  std::string text;
  // The text is still there after the wave was put, so flavours lie side by side until a clear.
  EXPECT_TRUE(PasteboardCopyText(text));
  EXPECT_EQ(text, "C4 quarter");
  std::vector<uint8_t> out;
  EXPECT_TRUE(PasteboardCopyFlavor(kPasteboardFlavorWave, out));
  EXPECT_EQ(out, wave);
  PasteboardClear();
  EXPECT_GT(PasteboardChangeCount(), before);
  EXPECT_FALSE(PasteboardCopyFlavor(kPasteboardFlavorWave, out));
}

TEST(Cursors, ThemeAndResourceCursors) {
  InitCursor();
  uint64_t changes = CursorChangeCount();
  SetThemeCursor(ThemeCursor::Watch);
  EXPECT_EQ(CurrentThemeCursor(), ThemeCursor::Watch);
  EXPECT_GT(CursorChangeCount(), changes);
  Cursor c;
  EXPECT_FALSE(GetCursor(31999, &c)) << "no such cursor";
  // The count runs on for the whole process, so only the difference is tested.
  int beeps = BeepCount();
  SysBeep(1);
  EXPECT_EQ(BeepCount(), beeps + 1);
  InitCursor();
}

}  // namespace
}  // namespace tb

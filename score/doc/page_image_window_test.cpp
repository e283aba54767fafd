// The page-image window: the pointer's feedback over the staves and the
// preview rectangle, the drawing of the preview rectangle and of a page
// being read, and the small helpers: the zoom that fits an image into the
// window, decimal digits, and the names made from file names.
#include "score/doc/page_image_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/resources.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"
#include "runtime/events.h"
#include "runtime/runtime_calls_null.h"
#include "score/doc/page_reading_control.h"
#include "score/doc/page_state.h"
#include "score/doc/scan_store.h"
#include "score/doc/scanned_undo.h"
#include "score/doc/score_channels.h"
#include "score/doc/score_test_util.h"
#include "score/doc/test_drawing_port.h"

namespace {

// The preview rectangle the shell would answer (image pixels).
struct PreviewCalls : NullRuntimeCalls {
  tb::Rect preview{100, 100, 500, 400};  // top, left, bottom, right
  bool PagePreview(tb::Rect* p) override {
    if (!PreviewMode) return false;
    *p = preview;
    return true;
  }
};

// The page-image window at 100 per cent, unscrolled, over a page of two
// staves 40 pixels high whose top lines run level: the first (selected)
// from x 100 to 600 at y 200, bent at x 350; the second at y 400.
class ScannedPointer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Res_Load());
    GFX_LoadCursors();
    ASSERT_EQ(tb::CreateNewWindow(tb::kDocumentWindowClass, 0, tb::MakeRect(50, 60, 850, 760), &window_), tb::noErr);
    tb::ShowWindow(window_);
    tb::SelectWindow(window_);
    saved_ = scannedWin;
    scannedWin = window_;
    scannedZoom = 100;
    scannedHScroll = scannedVScroll = 0;
    std::memset(&openScan, 0, sizeof openScan);
    openScan.pageWidth = 1000;
    openScan.nstaves = 2;
    for (int i = 0; i < 2; ++i) {
      StaveData& s = openScan.staves[i];
      s.x1 = 100;
      s.x2 = 600;
      s.y1 = s.rightY = static_cast<int16_t>(200 + 200 * i);
      s.y2 = static_cast<int16_t>(s.y1 + 40);
      s.nlines = 5;
      s.bendX = 350;
      openScan.lineTableValid[i] = 1;
      for (int l = 0; l < kMaxStaveLines; ++l)
        for (int c = 0; c < kLineColumns; ++c) openScan.lineY[i][l][c] = static_cast<int16_t>(10 * l);
    }
    selStave = 0;
    selStavePtr = selStavePtrN = -1;
    draggingstave = -1;
    draggingpreview = false;
  }
  void TearDown() override {
    Runtime_InstallCalls(nullptr);
    PreviewMode = false;
    selStave = -1;
    scannedWin = saved_;
    tb::DisposeWindow(window_);
    std::memset(&openScan, 0, sizeof openScan);
  }
  // Puts the pointer over image pixel (g, h) and runs the idle handler.
  void PointAt(int g, int h) {
    // The work area's origin, as the window's redraw places it.
    const tb::Point local{static_cast<int16_t>(kPageImageTitleBand + h), static_cast<int16_t>(1 + g)};
    tb::SetGlobalMouse(tb::LocalToGlobal(window_, local), false);
    EXPECT_TRUE(ScannedHandler(nullptr, nullptr));
  }
  // The pointer shown is the cursor given (the arrow for ptr_default).
  static bool Showing(CCrsrHandle cursor) {
    bool custom = false;
    tb::Cursor shown;
    const tb::ThemeCursor theme = tb::CurrentThemeCursor(&custom, &shown);
    if (!cursor) return !custom && theme == tb::ThemeCursor::Arrow;
    return custom && std::memcmp(shown.data, cursor->data, sizeof shown.data) == 0;
  }
  tb::WindowRef window_ = nullptr;
  tb::WindowRef saved_ = nullptr;
};

TEST_F(ScannedPointer, OverTheStavesThePointerShowsWhatADragWouldMove) {
  ASSERT_NE(ptr_adjusthv, nullptr) << "the cursors are loaded";
  const struct {
    int g, h;
    int handle, stave;
    CCrsrHandle pointer;
    const char* shows;
  } cases[] = {
      {95, 220, 2, 0, ptr_adjusthv, "the left end of the selected stave"},
      {605, 220, 1, 0, ptr_adjusthv, "its right end"},
      {350, 195, 3, 0, ptr_adjusthv, "its bend point, just above the top line"},
      {350, 245, 4, 0, ptr_adjustv, "its bottom, below the middle"},
      {300, 220, 0, 0, ptr_default, "inside it"},
      {605, 220, 1, 0, ptr_adjusthv, "its right end again"},
      {300, 420, -1, 1, ptr_default, "inside another stave: no handle"},
      {650, 100, -1, -1, ptr_default, "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    PointAt(c.g, c.h);
    EXPECT_EQ(selStavePtr, c.handle);
    EXPECT_EQ(selStavePtrN, c.stave);
    EXPECT_TRUE(Showing(c.pointer));
  }
  // A drag under way, or a page without width: nothing changes.
  draggingstave = 0;
  PointAt(95, 220);
  EXPECT_EQ(selStavePtr, -1);
  draggingstave = -1;
  openScan.pageWidth = 0;
  PointAt(95, 220);
  EXPECT_EQ(selStavePtr, -1);
}

TEST_F(ScannedPointer, EnteringTheWindowStartsTheFeedbackAndLeavingEndsIt) {
  Event_Initialise();
  enterScanned();
  const tb::Point local{static_cast<int16_t>(kPageImageTitleBand + 220), static_cast<int16_t>(1 + 95)};
  tb::SetGlobalMouse(tb::LocalToGlobal(window_, local), false);
  EXPECT_TRUE(Dispatch_Null(window_, 0)) << "the window's idle event runs the feedback";
  EXPECT_EQ(selStavePtr, 2);
  EXPECT_TRUE(Showing(ptr_adjusthv));
  leaveScanned();
  EXPECT_EQ(selStavePtr, -1);
  EXPECT_TRUE(Showing(ptr_default));
  EXPECT_FALSE(Dispatch_Null(window_, 0)) << "nothing claims the idle event any more";
}

TEST_F(ScannedPointer, InPreviewModeThePointerTakesTheRectanglesCornersAndEdges) {
  PreviewCalls calls;
  Runtime_InstallCalls(&calls);
  PreviewMode = true;
  // The preview runs from (100, 100) to (400, 500); an edge takes 4 pixels
  // either side at 100 per cent.
  const struct {
    int g, h, handle;
    CCrsrHandle pointer;
  } cases[] = {
      {100, 100, 1, ptr_adjustd2}, {250, 97, 2, ptr_adjustv},  {403, 104, 3, ptr_adjustd1}, {400, 300, 4, ptr_adjusth},
      {400, 500, 5, ptr_adjustd2}, {250, 503, 6, ptr_adjustv}, {97, 500, 7, ptr_adjustd1},  {104, 300, 8, ptr_adjusth},
      {250, 300, 9, ptr_default},  {50, 50, 0, ptr_default},   {95, 300, 0, ptr_default},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.g) + ", " + std::to_string(c.h));
    PointAt(c.g, c.h);
    EXPECT_EQ(PreviewHandle, c.handle);
    EXPECT_TRUE(Showing(c.pointer));
  }
  EXPECT_EQ(selStavePtrN, -1) << "the staves are not asked in preview mode";
}

// The window drawn into a picture of 300 by 200 at 100 per cent: the page
// image's top-left corner at (1, 26), below the title band.
class ScannedDrawing : public DrawingPortTest {
 protected:
  ScannedDrawing() : DrawingPortTest(300, 200) {}
  void SetUp() override {
    DrawingPortTest::SetUp();
    std::memset(&openScan, 0, sizeof openScan);
    sprite_.hline(10, 180, 20, 2);
    sprite_.hline(10, 180, 60, 2);
    openScan.image = reinterpret_cast<sprite_areainfo*>(sprite_.area());
    std::strcpy(openScan.imageName, "page");
    openScan.imageInfo = {200, 120, kSpriteMode1Bit};
    scannedZoom = 100;
    currScan = 0;
  }
  void TearDown() override {
    Runtime_InstallCalls(nullptr);
    PreviewMode = false;
    ReadingThread = 0;
    ReadingGrey = 0;
    currScan = -1;
    std::memset(&openScan, 0, sizeof openScan);
    DrawingPortTest::TearDown();
  }
  void Redraw() { RedrawScanned(1, 0, port_, RECT{0, 0, 299, 199}); }
  TestSprite sprite_{200, 120, "page"};
};

TEST_F(ScannedDrawing, ThePreviewRectangleIsDrawnLitAboveAndLeftShadedBelowAndRight) {
  PreviewCalls calls;
  calls.preview = tb::Rect{10, 20, 90, 150};
  Runtime_InstallCalls(&calls);
  PreviewMode = true;
  Redraw();
  EXPECT_EQ(Pixel(1 + 20, 26 + 50), PaletteColour[0]) << "left edge";
  EXPECT_EQ(Pixel(1 + 80, 26 + 10), PaletteColour[0]) << "top edge";
  EXPECT_EQ(Pixel(1 + 150, 26 + 50), PaletteColour[3]) << "right edge";
  EXPECT_EQ(Pixel(1 + 80, 26 + 90), PaletteColour[3]) << "bottom edge";
  EXPECT_NE(Pixel(1 + 80, 26 + 50), PaletteColour[3]) << "inside, the page";
}

TEST_F(ScannedDrawing, APageBeingReadShowsTheInkOfTheRowsReadInAnotherColour) {
  Redraw();
  const RGBColor ink = Pixel(1 + 100, 26 + 20);
  ASSERT_EQ(Pixel(1 + 100, 26 + 60), ink) << "both lines in the page's ink";
  ASSERT_NE(ink, PaletteColour[1]);
  ReadingThread = 1;
  ReadingGrey = 40;  // rows 0 to 39 read
  Clear();
  Redraw();
  EXPECT_EQ(Pixel(1 + 100, 26 + 20), PaletteColour[1]) << "a line read";
  EXPECT_EQ(Pixel(1 + 100, 26 + 60), ink) << "a line not read yet";
}

TEST(PageImageWindow, TheFittedZoomFillsTheTighterSide) {
  const struct {
    int imageW, imageH, windowW, windowH, zoom;
    const char* shows;
  } cases[] = {
      {1000, 1400, 600, 800, 53, "relatively wider window: the height fits, 48 units to spare"},
      {1400, 1000, 600, 800, 41, "relatively taller window: the width fits, 26 units to spare"},
      {2480, 3508, 1024, 768, 20, "an A4 page at 300 dpi on a small screen"},
      {10, 10, 4000, 4000, 999, "never above 999"},
      {100000, 100000, 100, 100, 1, "never below 1"},
      {0, 100, 600, 800, 1, "no image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    EXPECT_EQ(scannedZoomFor(c.imageW, c.imageH, c.windowW, c.windowH), c.zoom);
  }
}

TEST(PageImageWindow, NumbersAndNames) {
  char16_t digits[16];
  for (auto [n, text] : {std::pair{0, u"0"}, {7, u"7"}, {1000000000, u"1000000000"}, {2147483647, u"2147483647"}}) {
    IntToString(digits, n);
    EXPECT_EQ(std::u16string(digits), text);
  }
  const struct {
    const char16_t* in;
    const char16_t* endNumbers;
    const char16_t* endPage;
  } names[] = {
      {u"Sonata: 12", u"Sonata_", u"Sonata"},
      {u"Minuet page 3.tif", u"Minuet page 3.tif", u"Minuet"},
      {u"Air_p2.bmp", u"Air_p2.bmp", u"Air"},
      {u"Song 1, 2", u"Song 1,", u"Song 1"},
      {u"1234", u"", u"1"},
      {u"a/b\\c'd\"e 9", u"a_b_c_d_e", u"a/b\\c'd\"e"},
      {u"page 4", u"page", u"page"},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(std::string(n.in, n.in + std::char_traits<char16_t>::length(n.in)));
    EXPECT_EQ(std::u16string(LoseEndNumbers(n.in)), n.endNumbers);
    EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(n.in)), n.endPage);
  }
}

}  // namespace

// The page-image strip: its height from the distances between the drawn
// staves of the shown page (within a system, between systems, a single
// stave), none without a stored image or in performance mode, the zoom
// that fits the window clamped, and its painting: the background and the
// message over a page without an image, and the page image drawn in grey
// levels with the strip's frame and the insertion box marked on it.
#include "score/render/page_image_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/graphics/colours.h"
#include "runtime/graphics/sprites.h"
#include "runtime/graphics/toolbar_bitmaps.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_channels.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/render_calls_null.h"
#include "score/render/renderer_state.h"
#include "score/render/score_test_world.h"

namespace {

using R = CScoreRenderer;

constexpr int kStripPageId = 77;
constexpr int kStripWindowWidth = 300, kStripWindowHeight = 150;
const RGBColor kStripBackground{0x2020, 0x8080, 0x2020};
const RGBColor kStripInk{0, 0, 0};
const RGBColor kStripWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kImageGrey{0x8080, 0x8080, 0x8080};

class StripRenderCalls : public NullScoreRenderCalls {
 public:
  bool performance = false, zoomFit = false;
  bool PerformanceMode() override { return performance; }
  bool OutputZoomFit() override { return zoomFit; }
};

// A blank 1-bit page image of 40 by 100 pixels.
constexpr int kImageWidth = 40, kImageHeight = 100;

class PageImageStripTest : public ScoreTestWorld {
 protected:
  void SetUp() override {
    if (!buffCTabHandle) GFX_Setup();  // the grey ramp the page image is drawn with
    OpenWorld(kStripWindowWidth, kStripWindowHeight, &calls_);
    saved_ = {NumPages, CurrentPage, nScans, ndstaves, R::m_OutimageHeight1To1};
    NumPages = 1;
    CurrentPage = 1;
    pageids[0] = kStripPageId;
    nScans = 1;
    ScanList[0].uid = kStripPageId;
    R::SetAbsoluteZoomFactor(1.0, false);
  }
  void TearDown() override {
    CloseWorld();
    NumPages = saved_[0];
    CurrentPage = saved_[1];
    nScans = saved_[2];
    ndstaves = saved_[3];
    R::m_OutimageHeight1To1 = saved_[4];
    imageexists = false;
    openScan.image = nullptr;
    openScan.imageName[0] = 0;
    currStave = -1;
    if (buffCTabHandle) buffCTabHandle->entries[0x20] = savedPaper_;
  }
  // An image in memory, shown at half size with a stave under the pointer.
  void LoadFakeImage() {
    imageexists = true;
    image_.assign(kSpriteImageOffset / 4 + 4 * kImageHeight + 16, 0);
    auto* area = reinterpret_cast<sprite_area*>(image_.data());
    area->size = static_cast<int32_t>(image_.size() * 4);
    area->first_sprite = 16;
    ASSERT_EQ(Sprite_Create(area, "page1", kImageWidth, kImageHeight, kSpriteMode1Bit), nullptr);
    openScan.image = reinterpret_cast<sprite_areainfo*>(area);
    std::strcpy(openScan.imageName, "page1");
    openScan.imageInfo.width = kImageWidth;
    // The image's paper, as the grey drawing gives it, in a colour of its own.
    ASSERT_TRUE(buffCTabHandle);
    savedPaper_ = buffCTabHandle->entries[0x20];
    buffCTabHandle->entries[0x20] = kImageGrey;
    openScan.pageWidth = 200;
    mm0_1topix = 1.0;
    outimageZoom = 50;
    currStave = 0;
    outimageDispx = outimageDispy = 40;
    openScan.originX = openScan.originY = 0;
    openScan.imageInfo.height = 100;
  }
  // Pixels of colour c in [left, right) x [top, bottom).
  int Count(const RGBColor& c, int left, int top, int right, int bottom) const {
    return FindIn([&](const RGBColor& p) { return p == c; }, left, right - 1, top, bottom - 1).count;
  }
  // Drawn staves with these middles and systems.
  static void drawnStaves(std::initializer_list<std::pair<int, int>> staves) {
    ndstaves = 0;
    for (auto [y, system] : staves) {
      dstavey[ndstaves] = y;
      pagestaves[ndstaves].group = static_cast<int16_t>(system);
      ++ndstaves;
    }
  }

  StripRenderCalls calls_;
  std::array<int32_t, 5> saved_{};
  std::vector<int32_t> image_;
  RGBColor savedPaper_{};
};

TEST_F(PageImageStripTest, HeightFollowsTheDistancesBetweenDrawnStaves) {
  const struct {
    std::initializer_list<std::pair<int, int>> staves;
    int height;
    const char* shows;
  } cases[] = {
      {{{100, 0}, {175, 0}}, 118, "staves 75 apart in one system"},
      {{{100, 0}, {180, 0}}, 120, "80 apart reaches the largest strip"},
      {{{100, 0}, {140, 0}, {400, 1}, {440, 1}}, 60, "close staves of one system; the gap between systems is not used"},
      {{{100, 0}, {170, 1}, {240, 2}}, 108, "one-stave systems use the distance between systems"},
      {{{100, 0}}, 120, "a single stave"},
      {{}, 120, "no drawn stave"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shows);
    drawnStaves(c.staves);
    EXPECT_EQ(ReCalculateOutimageHeight(false), c.height);
    EXPECT_EQ(R::m_OutimageHeight1To1, c.height);
    EXPECT_FALSE(BlankDraw) << "the measuring pass is over";
  }
}

TEST_F(PageImageStripTest, NoStripWithoutAStoredImageInPerformanceModeOrWithoutPages) {
  drawnStaves({{100, 0}, {175, 0}});
  ScanList[0].uid = kStripPageId + 1;
  EXPECT_EQ(ReCalculateOutimageHeight(false), kNoOutimageStrip);
  EXPECT_EQ(ScoreRenderer_GetScanWinHeight(), 0);
  ScanList[0].uid = kStripPageId;
  calls_.performance = true;
  EXPECT_EQ(ReCalculateOutimageHeight(false), kNoOutimageStrip);
  calls_.performance = false;
  R::m_OutimageHeight1To1 = 110;
  NumPages = 0;
  EXPECT_EQ(ReCalculateOutimageHeight(false), kNoOutimageStrip);
  EXPECT_EQ(R::m_OutimageHeight1To1, 110) << "the stored height stays when there are no pages";
}

TEST_F(PageImageStripTest, StripHeightIsNeverNegativeAndTheFitZoomIsClamped) {
  // Without a score window there is no room for a strip.
  R::m_OutimageHeight1To1 = 120;
  EXPECT_EQ(ScoreRenderer_GetScanWinHeight(), 0);
  // The zoom that fits no window at all is taken as the smallest zoom.
  drawnStaves({{100, 0}});
  calls_.zoomFit = true;
  ReCalculateOutimageHeight(false);
  EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), 0.1);
  calls_.zoomFit = false;
  R::SetAbsoluteZoomFactor(2.0, false);
  ReCalculateOutimageHeight(false);
  EXPECT_DOUBLE_EQ(R::GetAbsoluteZoomFactor(), 2.0) << "without fitting the zoom stays";
}

TEST_F(PageImageStripTest, PaintsTheBackgroundAndTheImageWithItsFrameIntoTheUpdateArea) {
  PaletteColour[27] = kStripBackground;
  PaletteColour[kScoreInk] = kStripInk;
  const bool savedKeypad = UseV4KeyPad;
  UseV4KeyPad = false;
  R::m_OutimageHeight1To1 = kNoOutimageStrip;

  // No image in memory: the background fills the update area only.
  const tb::Rect area = tb::MakeRect(10, 5, 200, 100);
  RedrawOutImage(1, 1, world_, &area);
  EXPECT_EQ(Pixel(150, 90), kStripBackground);
  EXPECT_EQ(Pixel(250, 50), kStripWhite) << "outside the update area";
  EXPECT_EQ(Pixel(50, 120), kStripWhite);
  EXPECT_EQ(Count(kImageGrey, 0, 0, 300, 150), 0);

  // An image in memory and a stave under the pointer: it is drawn at half
  // size from x less two screen units, its row 40 (the shown line) at the
  // strip's top, so its bottom 60 rows show down to row 29; the frame's
  // black edges run down the page's left side.
  LoadFakeImage();
  const tb::Rect whole = tb::MakeRect(0, 0, 300, 150);
  RedrawOutImage(20, 0, world_, &whole);
  const Ink paper = Find([](const RGBColor& p) { return p == kImageGrey; });
  EXPECT_EQ(paper.left, 18) << "columns 18 to 37";
  EXPECT_EQ(paper.right, 37);
  EXPECT_EQ(paper.bottom, 29);
  EXPECT_EQ(Pixel(19, 1), kStripInk);
  EXPECT_EQ(Pixel(20, 1), kStripInk);
  EXPECT_EQ(Pixel(280, 50), kStripBackground) << "right of the page";
  EXPECT_EQ(Pixel(30, 50), kStripBackground) << "below the page";

  // The placeholder image is not drawn.
  std::memcpy(openScan.imageName, kWaitImageName, sizeof kWaitImageName);
  RedrawOutImage(20, 0, world_, &whole);
  EXPECT_EQ(Count(kImageGrey, 0, 0, 300, 150), 0);
  UseV4KeyPad = savedKeypad;
}

TEST_F(PageImageStripTest, TheImagesInkTakesTheMarkerColourInTheInsertionBoxWhileThePointerIsOverTheScore) {
  R::m_OutimageHeight1To1 = kNoOutimageStrip;
  R::SetWindowOrigin(1, 1);  // document and window units coincide at zoom 1
  PaletteColour[spritecol] = kImageGrey;
  PaletteColour[cursor_colour] = kProbeBlue;
  LoadFakeImage();
  // The image covers port columns 18 to 37 and rows 0 to 29; the box, y
  // downward, becomes window y -22 to -26 upward: rows 22 to 25.
  irectx1 = 20;
  irectx2 = 30;
  irecty1 = 21;
  irecty2 = 25;
  const tb::Rect whole = tb::MakeRect(0, 0, 300, 150);
  for (bool over : {false, true}) {
    SCOPED_TRACE(over);
    inoutput = over;
    RedrawOutImage(20, 0, world_, &whole);
    const Ink marked = Find([](const RGBColor& p) { return p == kProbeBlue; });
    if (!over) {
      EXPECT_EQ(marked.count, 0);
      continue;
    }
    EXPECT_EQ(marked.count, 10 * 4);
    EXPECT_EQ(marked.left, 20);
    EXPECT_EQ(marked.right, 29);
    EXPECT_EQ(marked.top, 22);
    EXPECT_EQ(marked.bottom, 25);
  }
  // No stave under the pointer: no box.
  currStave = -1;
  RedrawOutImage(20, 0, world_, &whole);
  EXPECT_EQ(Find([](const RGBColor& p) { return p == kProbeBlue; }).count, 0);
  inoutput = false;
  irectx1 = irectx2 = irecty1 = irecty2 = -1;
}

}  // namespace

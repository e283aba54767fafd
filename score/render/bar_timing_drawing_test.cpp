// The bar timing marks drawn into an off-screen world: a bad bar gets the
// red frame above and below it (solid when it is the bar selected in the
// rhythm-error list, dotted otherwise) and its time in the voice's colour;
// a right bar, the measuring pass and "Show bad timing" off draw nothing;
// a bar without its closing barline gets the red dotted double line.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/music_font.h"
#include "platform/toolbox/qd_draw.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/render/bar_timing.h"
#include "score/render/bar_timing_calls_null.h"
#include "score/render/drawing_primitives.h"
#include "score/render/music_font.h"
#include "score/render/renderer_state.h"
#include "score/render/score_test_world.h"

namespace {

using R = CScoreRenderer;

constexpr int kMarksWorldSize = 200;
const RGBColor kMarksWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kMarksBlack{0, 0, 0};
const RGBColor kVoice0Blue{0, 0, 0xFFFF};
const RGBColor kFrameRed{0xFFFF, 0, 0x4040};

class MarksShownCalls : public NullBarTimingCalls {
 public:
  bool DrawBeatCount() override { return show; }
  bool show = true;
};

// A world at zoom 1 whose pixel (x, -y) is document (x, y); a stave 24
// units high with its top at y -100, a bar from x 40 closed at x 150.
class BarTimingDrawingTest : public ScoreTestWorld {
 protected:
  static constexpr int kTop = -100, kHeight = 24, kBarStart = 40, kBarEnd = 150;

  void SetUp() override {
    OpenWorld(kMarksWorldSize, kMarksWorldSize, nullptr);
    PaletteColour[kScoreInk] = kMarksBlack;
    PaletteColour[HCol1] = kVoice0Blue;
    CMusicFont::InitSymbols();
    musicfont::Load();
    BarTiming_InstallCalls(&calls_);
    BlankDraw = false;
    R::SetAbsoluteZoomFactor(1.0, false);
    R::SetWindowOrigin(1, 1);
    R::SetRedrawRegion(tb::Rect{0, 0, kMarksWorldSize, kMarksWorldSize});
    Wimp_SetColour(kScoreInk);
  }
  void TearDown() override {
    BlankDraw = false;
    BarTiming_InstallCalls(nullptr);
    CMusicFont::DeleteSymbols();
    CloseWorld();
  }

  // Pixels of colour c in [left, right) x [top, bottom).
  int Count(const RGBColor& c, int left, int top, int right, int bottom) const {
    return FindIn([&](const RGBColor& p) { return p == c; }, left, right - 1, top, bottom - 1).count;
  }
  int CountAll(const RGBColor& c) const { return Count(c, 0, 0, kMarksWorldSize, kMarksWorldSize); }
  // Red pixels in the port row of document y between the bar's ends.
  int RedInRow(int docY) const { return Count(kFrameRed, kBarStart + 4, -docY, kBarEnd - 2, -docY + 1); }
  // The longest run of red along that row.
  int LongestRedRun(int docY) const {
    int best = 0, run = 0;
    for (int x = 0; x < kMarksWorldSize; ++x) {
      run = Pixel(x, -docY) == kFrameRed ? run + 1 : 0;
      best = std::max(best, run);
    }
    return best;
  }

  // One bar of a 4/4 time with these voice times, marked as drawn by the
  // check.
  void MarkBar(int voice0, bool current) {
    int times[4] = {voice0, 0, 0, 0};
    bool tuplets[4] = {};
    drawbeatcount(times, 4, 5, kBarEnd, kTop, tuplets, true, kBarStart, kHeight, current);
    EXPECT_EQ(times[0], 0) << "the bar's times are used up";
  }

  MarksShownCalls calls_;
};

TEST_F(BarTimingDrawingTest, ShortBarIsFramedInRedAboveAndBelow) {
  MarkBar(1000, false);
  // Upper frame at top + 4 and one unit above; lower at top - height + 2 - 6.
  const int upper = kTop + 4, lower = kTop - kHeight + 2 - 6;
  EXPECT_GT(RedInRow(upper), 10);
  EXPECT_GT(RedInRow(upper + 1), 10);
  EXPECT_GT(RedInRow(lower), 10);
  EXPECT_GT(RedInRow(lower - 1), 10);
  EXPECT_EQ(RedInRow(upper + 6), 0);
  EXPECT_EQ(Count(kFrameRed, 0, 0, kBarStart, kMarksWorldSize), 0) << "nothing left of the bar";
  EXPECT_EQ(Count(kFrameRed, kBarEnd + 2, 0, kMarksWorldSize, kMarksWorldSize), 0) << "nothing right of the bar";
  // Dotted: broken into short runs.
  EXPECT_LT(LongestRedRun(upper), (kBarEnd - kBarStart) / 2);
  // The missing time, 16 + 8 units, in voice 0's colour above the barline.
  EXPECT_GT(Count(kVoice0Blue, kBarEnd - 20, 0, kMarksWorldSize, -kTop), 0);
  EXPECT_EQ(Pixel(kBarStart - 10, -upper), kMarksWhite);
}

TEST_F(BarTimingDrawingTest, SelectedBarHasASolidFrame) {
  MarkBar(1000, true);
  const int upper = kTop + 4;
  EXPECT_GE(LongestRedRun(upper), kBarEnd - kBarStart - 4);
}

TEST_F(BarTimingDrawingTest, NothingDrawnForARightBarTheMeasuringPassOrWithTheCheckOff) {
  MarkBar(1020, false);  // within the tolerance
  EXPECT_EQ(CountAll(kFrameRed), 0);
  EXPECT_EQ(CountAll(kVoice0Blue), 0);
  BlankDraw = true;
  MarkBar(1000, false);
  drawMissingBarlineWarning(100, kTop, kHeight);
  BlankDraw = false;
  EXPECT_EQ(CountAll(kFrameRed), 0);
  calls_.show = false;
  int times[4] = {1000, 0, 0, 0};
  bool tuplets[4] = {};
  drawbeatcount(times, 4, 5, kBarEnd, kTop, tuplets, true, kBarStart, kHeight, false);
  drawMissingBarlineWarning(100, kTop, kHeight);
  EXPECT_EQ(CountAll(kFrameRed), 0);
  EXPECT_EQ(CountAll(kVoice0Blue), 0);
}

TEST_F(BarTimingDrawingTest, MissingBarlineIsADottedDoubleLineOverTheStave) {
  const RGBColor before = CurrColour;
  drawMissingBarlineWarning(100, kTop, kHeight);
  EXPECT_EQ(CurrColour, before) << "the caller's colour is given back";
  int column99 = 0, column100 = 0;
  for (int y = 0; y < kMarksWorldSize; ++y) {
    column99 += Pixel(99, y) == kFrameRed;
    column100 += Pixel(100, y) == kFrameRed;
  }
  EXPECT_GT(column99, 10);
  EXPECT_GT(column100, 10);
  // It reaches 14 units beyond the stave at both ends, and no further.
  EXPECT_EQ(Count(kFrameRed, 90, 0, 110, -kTop - 16), 0);
  EXPECT_GT(Count(kFrameRed, 90, -kTop - 14, 110, -kTop), 0);
  EXPECT_GT(Count(kFrameRed, 90, -kTop + kHeight, 110, -kTop + kHeight + 14), 0);
  EXPECT_EQ(Count(kFrameRed, 90, -kTop + kHeight + 16, 110, kMarksWorldSize), 0);
  // Dotted: some rows of the stave are left white.
  int gaps = 0;
  for (int y = -kTop; y < -kTop + kHeight; ++y) gaps += Pixel(99, y) == kMarksWhite;
  EXPECT_GT(gaps, 2);
}

}  // namespace

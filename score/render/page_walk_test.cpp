// The page drawing walk against a small score of two staves over two
// systems, drawn into an off-screen port standing in for the score window:
// stave lines land at their y at each zoom, every record gets one position
// of the drawn-object index in walk order and keeps it in every pass, the
// number of passes, a measuring pass that paints nothing, a channel cut
// short mid-record, an empty stave segment, the instrument buttons, the
// pointer's marks over the drawn page, and the window redraw's clip bounds
// and colour map.
#include "score/render/page_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/toolbox/png.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/qd_gworld.h"
#include "platform/toolbox/window.h"
#include "runtime/graphics/colours.h"
#include "runtime/windows.h"
#include "score/doc/page_management.h"
#include "score/doc/page_state.h"
#include "score/doc/score_test_util.h"
#include "score/editor/core/instrument_abbreviations.h"
#include "score/render/drawing_primitives.h"
#include "score/render/drawn_objects.h"
#include "score/render/page_image_strip.h"
#include "score/render/render_calls_null.h"
#include "score/render/renderer_state.h"
#include "score/render/score_test_world.h"
#include "score/render/staff_furniture.h"
#include "score/render/window_redraw.h"

namespace {

using R = CScoreRenderer;

const RGBColor kWalkWhite{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor kWalkBlack{0, 0, 0};
constexpr int kWalkPortW = 820, kWalkPortH = 1020;

// What the walk asks of the editor, answered and recorded by the test.
class WalkRecordingCalls : public NullScoreRenderCalls {
 public:
  bool shade = false, performance = false;
  int sectionFirst = 0, sectionLast = 0;
  bool ShadeUnhighlightedObjects() override { return shade; }
  bool PerformanceMode() override { return performance; }
  void PerformanceStaveRange(int* first, int* last) override {
    *first = sectionFirst;
    *last = sectionLast;
  }
  struct Visit {
    int position;
    const char* record;
  };
  std::vector<Visit> visits;
  int sameTimeCalls = 0;
  bool sameTimeChanges = false;
  bool IsPositionSelected(int n, const char* record) override {
    visits.push_back({n, record});
    return false;
  }
  bool updateSameTimeFlagsInPage() override {
    ++sameTimeCalls;
    return sameTimeChanges;
  }
  int selectedObject = -1;
  bool placing = false;
  bool dragging = false;
  int dragBox[4] = {0, 0, 0, 0};
  double pageUnits = 0;  // image pixels to page units; 0 leaves page texts unfitted
  double ImagePixelsToPageUnits() override { return pageUnits; }
  int SelectedObject() override { return selectedObject; }
  bool PlacingObject() override { return placing; }
  bool DraggingSelection(int* x, int* y, int* x2, int* y2) override {
    *x = dragBox[0];
    *y = dragBox[1];
    *x2 = dragBox[2];
    *y2 = dragBox[3];
    return dragging;
  }
};

Bytes stavePosition(int xTenths, int yTenths) {
  return miscRecord(
      16, {uint8_t(xTenths & 0xFF), uint8_t(xTenths >> 8), uint8_t(yTenths & 0xFF), uint8_t(yTenths >> 8)}, 5);
}
const Bytes kWalkClef{0x01, 0x00};
const Bytes kWalkNote{0x04, 0, 0, 0, 0};
const Bytes kWalkBar{0x00};
const Bytes kWalkSystemEnd{0x80};
const Bytes kWalkScoreEnd{0x90};

class PageWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::copy(std::begin(PaletteColour), std::end(PaletteColour), savedPalette_);
    savedPage_ = MyColours[0];
    PaletteColour[0] = kWalkWhite;
    PaletteColour[kScoreInk] = kWalkBlack;
    MyColours[0] = kWalkWhite;
    const tb::Rect bounds{0, 0, kWalkPortH, kWalkPortW};
    ASSERT_EQ(tb::NewGWorld(&window_, 32, &bounds), tb::kNoErr);
    tb::GetGWorld(&savedPort_, &savedDevice_);
    tb::SetGWorld(window_, nullptr);
    savedGlobalDC_ = GlobalDC;
    GlobalDC = window_;
    ScoreRender_InstallCalls(&calls_);
    savedStrip_ = R::m_OutimageHeight1To1;
    R::m_OutimageHeight1To1 = kNoOutimageStrip;
    BlankDraw = false;
    FirstRedraw = 0;
    redobarlinex = false;
    currStave = -1;
    ninstbutts = oninstbutts = 0;
    BuildScore();
  }
  void TearDown() override {
    BlankDraw = false;
    R::SetIsPrinting(false);
    R::SetAbsoluteZoomFactor(DEFAULT_ZOOM_ADJUSTMENT, false);
    R::m_OutimageHeight1To1 = savedStrip_;
    ScoreRender_InstallCalls(nullptr);
    GlobalDC = savedGlobalDC_;
    tb::SetGWorld(savedPort_, savedDevice_);
    tb::DisposeGWorld(window_);
    std::copy(std::begin(savedPalette_), std::end(savedPalette_), PaletteColour);
    MyColours[0] = savedPage_;
    emptyAllChannels();
    openScan.numStaves = 0;
    pagenstaves = 0;
    ninstbutts = oninstbutts = 0;
  }

  // Two five-line staves (channels 1 and 2) in two systems, stave tops at
  // document y 60 and 150, then 250 and 340; channel 0 has no texts.
  void BuildScore() {
    emptyAllChannels();
    CurrentScoreVersion = 5;
    channel1_ = cat({stavePosition(120, 120), kWalkClef, kWalkNote, kWalkNote, kWalkBar, kWalkSystemEnd,
                     stavePosition(120, 500), kWalkNote, kWalkBar, kWalkSystemEnd, kWalkScoreEnd});
    channel2_ = cat({stavePosition(120, 300), kWalkClef, kWalkNote, kWalkBar, kWalkSystemEnd, stavePosition(120, 680),
                     kWalkNote, kWalkBar, kWalkSystemEnd, kWalkScoreEnd});
    setChannel(0, cat({kWalkSystemEnd, kWalkSystemEnd, kWalkScoreEnd}));
    setChannel(1, channel1_);
    setChannel(2, channel2_);
    for (int c = 0; c < 3; ++c) {
      StaveNumLines[c] = 5;
      TabStave[c] = SmallStave[c] = InvisibleStave[c] = 0;
      StaveInstrument[c][0] = 0;
    }
    setPageStats();
    CurrentPage = 1;
    openScan.numStaves = 3;
    openScan.nBoxes = 0;
    openScan.pageWidth = 800;   // 400 document units
    openScan.pageHeight = 900;  // 450
    pagenstaves = 4;
    const int16_t systems[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
      pagestaves[i] = StaveData{};
      pagestaves[i].group = systems[i];
    }
  }

  void Draw(double zoom) {
    // A page unit is half a document unit: staves 48 page units high.
    StaveSize = 48;
    mm0_1topix = 0.5;
    R::SetAbsoluteZoomFactor(zoom, false);
    tb::RGBForeColor(tb::RGBColor{0x8000, 0x8000, 0x8000});
    tb::PaintRect(tb::Rect{0, 0, kWalkPortH, kWalkPortW});
    tb::Rect rect{0, 0, kWalkPortH - 20, kWalkPortW - 20};
    calls_.visits.clear();
    RedrawOutput(1, 1, nullptr, &rect, false, nullptr);
  }

  RGBColor Pixel(int x, int y) const { return tb::PixelColor(window_, tb::GetBufferPixel(window_, x, y)); }
  // Whether a dark pixel lies within a pixel of the port row of document
  // y (downward) at document x.
  bool LineAt(double x, double y) const {
    const double zoom = R::GetAbsoluteZoomFactor();
    const int px = static_cast<int>(x * zoom), py = static_cast<int>(y * zoom);
    for (int dy = -1; dy <= 1; ++dy)
      if (Pixel(px, py + dy) == kWalkBlack) return true;
    return false;
  }

  // Positions given to the records of one pass: the record pointer of each
  // position, in walk order.
  std::map<int, const char*> PassPositions(size_t from, size_t count) const {
    std::map<int, const char*> out;
    for (size_t i = from; i < from + count && i < calls_.visits.size(); ++i)
      out[calls_.visits[i].position] = calls_.visits[i].record;
    return out;
  }
  int PassesOver(const char* record) const {
    return static_cast<int>(std::count_if(calls_.visits.begin(), calls_.visits.end(),
                                          [&](const WalkRecordingCalls::Visit& v) { return v.record == record; }));
  }

  WalkRecordingCalls calls_;
  tb::GWorldPtr window_ = nullptr;
  Bytes channel1_, channel2_;

 private:
  RGBColor savedPalette_[kPaletteColourCount];
  RGBColor savedPage_{};
  tb::CGrafPtr savedPort_ = nullptr;
  tb::GDHandle savedDevice_ = nullptr;
  tb::GrafPtr savedGlobalDC_ = nullptr;
  int32_t savedStrip_ = 0;
};

TEST_F(PageWalkTest, StaveLinesLieAtTheirYAtEachZoom) {
  for (double zoom : {1.0, 1.33, 2.0}) {
    SCOPED_TRACE(zoom);
    Draw(zoom);
    for (int top : {60, 150, 250, 340}) {
      for (int line = 0; line < 5; ++line) EXPECT_TRUE(LineAt(200, top + 6 * line)) << top << " line " << line;
      EXPECT_FALSE(LineAt(200, top + 3));  // between two lines
      EXPECT_FALSE(LineAt(200, top - 6));  // above the stave
    }
    // Staves of a page without boxes end 40 units short of its right edge
    // (400): the lines stop at 360; left of the brace nothing is drawn.
    EXPECT_TRUE(LineAt(355, 60));
    EXPECT_FALSE(LineAt(365, 60));
    EXPECT_FALSE(LineAt(30, 66));
    // The system's left line joins the first stave's top to the second's
    // bottom.
    EXPECT_TRUE(LineAt(60, 120));
    EXPECT_FALSE(LineAt(60, 200));
  }
}

TEST_F(PageWalkTest, WritesAPictureOfTheDrawnPage) {
  Uni_strncpy(StaveInstrument[1], u"Flute", kInstrumentNameUnits);
  Uni_strncpy(StaveInstrument[2], u"Oboe", kInstrumentNameUnits);
  Draw(2.0);
  // Beside the test program, in the build tree.
  const std::string path =
      PictureBesideTestProgram("page_walk_test.png");
  EXPECT_TRUE(tb::WritePortPNG(window_, path));
}

TEST_F(PageWalkTest, EveryRecordTakesOnePositionInWalkOrderAndKeepsItInEveryPass) {
  Draw(1.33);
  // The score has 10 + 9 records in the stave channels and 3 in channel 0.
  constexpr size_t kRecords = 11 + 10 + 3;
  // A page without object boxes draws everything in each pass; passes
  // follow while its barlines are being aligned.
  ASSERT_GE(calls_.visits.size(), kRecords);
  ASSERT_EQ(calls_.visits.size() % kRecords, 0u);
  EXPECT_EQ(ndrawndata, static_cast<int16_t>(kRecords));
  const auto first = PassPositions(0, kRecords);
  for (size_t pass = 1; pass < calls_.visits.size() / kRecords; ++pass)
    EXPECT_EQ(PassPositions(pass * kRecords, kRecords), first) << "pass " << pass;
  ASSERT_EQ(first.size(), kRecords);
  EXPECT_EQ(first.begin()->first, 0);
  EXPECT_EQ(first.rbegin()->first, static_cast<int>(kRecords - 1));

  // Walk order: channel 1's first system, channel 2's, then the second
  // system, channel 0 last.
  const char* c1 = manuscriptArea[1];
  const char* c2 = manuscriptArea[2];
  EXPECT_EQ(first.at(0), c1);
  EXPECT_EQ(first.at(6), c2);
  EXPECT_EQ(first.at(11), c1 + 21);  // channel 1's second stave position
  EXPECT_EQ(first.at(kRecords - 3), manuscriptArea[0]);
  // The stave position records are indexed with their channel and offset.
  EXPECT_EQ(drawndata[6].channel, 2);
  EXPECT_EQ(drawndata[6].offset, 0);

  // Drawn staves, top to bottom, and their buttons.
  ASSERT_EQ(ndstaves, 4);
  const int middles[4] = {72, 162, 262, 352};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(dstavey[i], middles[i]);
    EXPECT_EQ(dstavey1[i], middles[i] - 40);
    EXPECT_EQ(dstavey2[i], middles[i] + 40);
    EXPECT_EQ(instbuttx[i], 60);
    EXPECT_EQ(instbutty[i], middles[i]);
    EXPECT_EQ(buttstave[i], 1 + i % 2);
    EXPECT_EQ(buttgroup[i], i / 2);
  }
  EXPECT_EQ(ninstbutts, 4);
  EXPECT_EQ(oninstbutts, 4);
}

TEST_F(PageWalkTest, PassesStopAtTenAndAMeasuringPassPaintsNothing) {
  const char* firstRecord = manuscriptArea[1];
  // The editor keeps changing flags: the walk still stops after 10.
  FirstRedraw = 1;
  calls_.sameTimeChanges = true;
  Draw(1.0);
  EXPECT_EQ(PassesOver(firstRecord), kMaxWalkPasses);
  EXPECT_EQ(FirstRedraw, 0);

  // A measuring pass: one pass, the index and buttons filled, nothing
  // painted, BlankDraw cleared.
  calls_.sameTimeChanges = false;
  ninstbutts = 0;
  BlankDraw = true;
  Draw(1.0);
  EXPECT_FALSE(BlankDraw);
  EXPECT_EQ(PassesOver(firstRecord), 1);
  EXPECT_EQ(ndrawndata, 24);
  EXPECT_EQ(ninstbutts, 4);
  EXPECT_FALSE(LineAt(200, 60));
  EXPECT_FALSE(Pixel(200, 60) == kWalkWhite);  // not even the background

  // A screen redraw while a page prints draws nothing.
  R::SetIsPrinting(true);
  Draw(1.0);
  EXPECT_TRUE(calls_.visits.empty());
}

TEST_F(PageWalkTest, AChannelCutShortMidRecordEndsThereAndAnEmptySegmentMakesNoStave) {
  // Channel 1's second system is only its system-end marker; its first
  // system ends in a note cut short after 3 of its 5 bytes.
  Bytes cut = cat({stavePosition(120, 120), kWalkClef, kWalkSystemEnd, kWalkSystemEnd, kWalkNote});
  cut.resize(cut.size() - 2);
  setChannel(1, cut);
  setPageStats();
  Draw(1.0);
  const char* end1 = manuscriptArea[1] + manuscriptPtr[1];
  for (const auto& v : calls_.visits)
    if (v.record >= manuscriptArea[1] && v.record < manuscriptArea[1] + 256) {
      EXPECT_LT(v.record, end1 - 2);
    }
  // Channel 1 gives one stave, channel 2 two: the empty segment moves the
  // staves below it up and gets no button.
  EXPECT_EQ(ndstaves, 3);
  EXPECT_EQ(ninstbutts, 3);
  EXPECT_EQ(buttstave[0], 1);
  EXPECT_EQ(buttstave[1], 2);
  EXPECT_EQ(buttstave[2], 2);
}

TEST_F(PageWalkTest, APageBeyondTheScoreShowsOnlyTheSurroundAndRemovesTheButtons) {
  Draw(1.0);
  ASSERT_EQ(ninstbutts, 4);
  CurrentPage = 2;  // the score has one page
  Draw(1.0);
  EXPECT_TRUE(calls_.visits.empty());
  EXPECT_EQ(ninstbutts, 0);
  EXPECT_FALSE(LineAt(200, 60));
  EXPECT_EQ(Pixel(200, 60), kWalkWhite);  // the page background
}

TEST_F(PageWalkTest, ShadingGreysStavesOffThePointerAndPerformanceModePaintsOnlyItsSection) {
  const RGBColor red{0xFFFF, 0, 0}, green{0, 0xFFFF, 0};
  PaletteColour[3] = red;
  PaletteColour[2] = green;
  calls_.shade = true;
  currStave = 1;
  Draw(1.33);
  const double zoom = R::GetAbsoluteZoomFactor();
  const auto inkAt = [&](double x, double y) {
    for (int dy = -1; dy <= 1; ++dy) {
      const RGBColor c = Pixel(int(x * zoom), int(y * zoom) + dy);
      if (!(c == kWalkWhite)) return c;
    }
    return kWalkWhite;
  };
  EXPECT_EQ(inkAt(200, 150), kWalkBlack);  // the stave under the pointer
  EXPECT_EQ(inkAt(200, 60), red);
  EXPECT_EQ(inkAt(200, 250), red);

  // Performance mode, section of row 1 only: every record is still walked
  // and indexed, only row 1 is painted, in the normal ink.
  calls_.shade = false;
  calls_.performance = true;
  calls_.sectionFirst = calls_.sectionLast = 1;
  currStave = -1;
  Draw(1.0);
  EXPECT_EQ(ndrawndata, 24);
  EXPECT_EQ(ndstaves, 4);
  EXPECT_TRUE(LineAt(200, 150));
  EXPECT_FALSE(LineAt(200, 60));
  EXPECT_FALSE(LineAt(200, 250));
  // The thumbnail of the page's staves at the top left, framed in colour 2.
  bool framed = false;
  for (int x = 0; x < 6; ++x) framed = framed || Pixel(x, 60) == green;
  EXPECT_TRUE(framed);
}

TEST_F(PageWalkTest, StavesOfAPageWithObjectBoxesTakeTheirLengthFromThePageStaves) {
  const double savedZoom = outimageZoom;
  outimageZoom = 50.0;  // the image at half size
  openScan.nBoxes = 1;
  for (int i = 0; i < 4; ++i) {
    pagestaves[i].x1 = 100;
    pagestaves[i].x2 = 500;  // 400 image pixels: 200 document units
  }
  Draw(1.0);
  for (int top : {60, 150, 250, 340}) {
    SCOPED_TRACE(top);
    EXPECT_TRUE(LineAt(255, top));
    EXPECT_FALSE(LineAt(265, top));
  }
  EXPECT_EQ(dstavexst[0], 60);
  EXPECT_EQ(dstavexen[0], 260);
  openScan.nBoxes = 0;
  outimageZoom = savedZoom;
}

// A page's object boxes are the same whether it is the score's last page
// or not: the score-end markers take no box, so the page text walked after
// them is fitted to its own box rather than to one past the table's end.
TEST_F(PageWalkTest, APageTextAfterTheScoreEndMarkersIsFittedToItsOwnBox) {
  const double savedZoom = outimageZoom;
  const int32_t savedWidth = DocPageSizeX;
  outimageZoom = 100.0;
  DocPageSizeX = 800;
  calls_.pageUnits = 1.0;
  // The title, at 127 page units across and 63 down.
  setChannel(0, cat({miscRecord(5, {127, 0, 63, 0, 'S', 0, 'o', 0, 'n', 0, 'g', 0}, 5), kWalkScoreEnd}));
  setPageStats();
  // Boxes for the 10 + 9 stave records that are not score-end markers,
  // then the title's, drawn narrower than its text.
  constexpr int kTitleBox = 19;
  openScan.nBoxes = kTitleBox + 1;
  for (int i = 0; i < kTitleBox; ++i) {
    const int16_t box[4] = {-100, -99, 0, 0};
    std::copy_n(box, 4, openScan.boxes[i]);
  }
  const int16_t title[4] = {60, 61, 20, 40};
  std::copy_n(title, 4, openScan.boxes[kTitleBox]);
  Draw(1.0);
  EXPECT_GT(openScan.boxes[kTitleBox][1], 61) << "the title's box is widened to its text";
  EXPECT_EQ(openScan.boxes[kTitleBox][0], 60) << "and keeps its left edge";
  EXPECT_EQ(openScan.boxes[kTitleBox - 1][1], -99) << "the box before it is left alone";
  calls_.pageUnits = 0;
  openScan.nBoxes = 0;
  DocPageSizeX = savedWidth;
  outimageZoom = savedZoom;
}

TEST_F(PageWalkTest, BarlineAlignmentEndsWithAPassThatConfirmsTheBarlines) {
  redobarlinex = true;
  Draw(1.0);
  // Layout, the passes that raise barlines to their aligned x, the one that
  // confirms them, then the symbols; never more than ten.
  EXPECT_GE(PassesOver(manuscriptArea[1]), 3);
  EXPECT_LE(PassesOver(manuscriptArea[1]), 10);
  EXPECT_FALSE(redobarlinex);
}

// ---- Staff groups, names and buttons ----

TEST_F(PageWalkTest, NamedStavesShowTheirNamesLeftOfTheStaff) {
  Uni_strncpy(StaveInstrument[1], u"Flute", kInstrumentNameUnits);
  Uni_strncpy(StaveInstrument[2], u"Oboe", kInstrumentNameUnits);
  Draw(2.0);
  const double zoom = R::GetAbsoluteZoomFactor();
  for (int middle : {72, 162}) {
    SCOPED_TRACE(middle);
    int dark = 0, rightmost = -1;
    for (int y = int((middle - 12) * zoom); y < int((middle + 4) * zoom); ++y)
      for (int x = 5; x < int(60 * zoom) - 2; ++x)  // between the page's edge and the staff
        if (Pixel(x, y) == kWalkBlack) {
          ++dark;
          rightmost = std::max(rightmost, x);
        }
    EXPECT_GT(dark, 20);
    EXPECT_LE(rightmost, int(58 * zoom) + 1);  // the name ends 2 units before the staff
  }
}

struct JoinCase {
  const char* shows;
  const char16_t *nameA, *nameB;
  int linesA, linesB;
  int16_t systemB;
  bool joined;
};

TEST_F(PageWalkTest, StavesAreJoinedByNameOrByKind) {
  const JoinCase cases[] = {
      {"unnamed 1-line and 3-line staves", u"", u"", 1, 3, 0, true},
      {"unnamed 5-line and 4-line staves", u"", u"", 5, 4, 0, false},
      {"a named staff below an unnamed one", u"", u"Flute", 5, 5, 0, false},
      {"two staves of one name", u"Piano", u"Piano", 5, 5, 0, true},
      {"one name across systems", u"Piano", u"Piano", 5, 5, 1, false},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.shows);
    Uni_strncpy(StaveInstrument[1], c.nameA, kInstrumentNameUnits);
    Uni_strncpy(StaveInstrument[2], c.nameB, kInstrumentNameUnits);
    StaveNumLines[1] = c.linesA;
    StaveNumLines[2] = c.linesB;
    buttstave[0] = 1;
    buttstave[1] = 2;
    pagestaves[1].group = c.systemB;
    EXPECT_EQ(R::IsStaffJoinedToPreviousStaff(1), c.joined);
    EXPECT_EQ(R::IsStaffJoinedToNextStaff(0), c.joined);
  }
  EXPECT_FALSE(R::IsStaffJoinedToPreviousStaff(0));
  EXPECT_FALSE(R::IsStaffJoinedToPreviousStaff(-1));
  EXPECT_FALSE(R::IsStaffJoinedToPreviousStaff(65536));
}

TEST_F(PageWalkTest, AGroupOfThreeLeavesTwoEntriesAndNarrowButtonsWiden) {
  pagenstaves = 3;
  for (int i = 0; i < 3; ++i) {
    pagestaves[i].group = 0;
    buttstave[i] = 1 + i % 2;
  }
  Uni_strncpy(StaveInstrument[1], u"Organ", kInstrumentNameUnits);
  Uni_strncpy(StaveInstrument[2], u"Organ", kInstrumentNameUnits);
  StaffBracketStack brackets;
  for (int row = 0; row < 3; ++row) R::OnNewStaff(row, 60, 60 + 80 * row, 84 + 80 * row, 7, 14, 17, brackets);
  ASSERT_EQ(brackets.size(), 2u);
  EXPECT_EQ(brackets.top().m_row, 2);
  EXPECT_EQ(brackets.top().m_startY, 60);
  EXPECT_TRUE(R::IsLastMemberOfGroup(2));
  EXPECT_FALSE(R::IsLastMemberOfGroup(1));

  // A staff starting at x 20 gets a button of at least 32 pixels.
  R::SetAbsoluteZoomFactor(1.0, false);
  ninstbutts = 1;
  pagenstaves = 1;
  instbuttx[0] = 20;
  instbutty[0] = 100;
  SetupInstrumentButtons();
  EXPECT_EQ(instbuttrect[0].left, 0);
  EXPECT_EQ(instbuttrect[0].right, 32);
  EXPECT_EQ(instbuttrect[0].top, 100 - 11 + 26 + 3);
  EXPECT_EQ(oninstbutts, 1);
  EXPECT_EQ(std::u16string(instbuttstr[0]), u"Organ");  // the stave's first appearance

  // The stave's second row on the page is labelled with its abbreviation.
  pagenstaves = 3;
  ninstbutts = 3;
  for (int i = 0; i < 3; ++i) instbuttx[i] = 60;
  SetupInstrumentButtons();
  EXPECT_EQ(std::u16string(instbuttstr[1]), u"Organ");
  EXPECT_EQ(std::u16string(instbuttstr[2]), instAbbr(u"Organ"));
  // Grouped rows leave room for the brace: their buttons end 12 units
  // left of the staff, an ungrouped one 1 unit.
  EXPECT_EQ(instbuttrect[1].right, 48);
}

// ---- The window redraw ----

TEST_F(PageWalkTest, AnUnknownWindowOnlyPublishesItsArea) {
  RECT area{};
  area.left = 10;
  area.top = 20;
  area.right = 110;
  area.bottom = 220;
  WindowRedrawRect(nullptr, 1, 1, window_, area);
  EXPECT_EQ(bminx, 10);
  EXPECT_EQ(bmaxx, 110);
  EXPECT_EQ(bminy, -220);
  EXPECT_EQ(bmaxy, -20);
  EXPECT_EQ(paint_rect.right, 110);
  EXPECT_TRUE(calls_.visits.empty());
}

TEST_F(PageWalkTest, TheScoreWindowIsDrawnShortOfItsScrollBarsBelowTheStrip) {
  tb::WindowRef window = nullptr;
  ASSERT_EQ(tb::CreateNewWindow(tb::kDocumentWindowClass, 0, tb::MakeRect(100, 100, 500, 400), &window), tb::noErr);
  tb::WindowRef savedOutput = outputWin;
  outputWin = window;
  RECT client{};
  GetClientRect(window, &client);
  RECT area = client;
  area.right += 40;  // reaching under the scroll bars
  area.bottom += 40;
  R::SetAbsoluteZoomFactor(1.0, false);
  WindowRedrawRect(window, 1, 101, window_, area);
  EXPECT_EQ(bmaxx, client.right - kRedrawScrollBarAllowance);
  EXPECT_EQ(bminy, -(client.bottom - kRedrawScrollBarAllowance));
  EXPECT_EQ(paint_rect.bottom, client.bottom - kRedrawScrollBarAllowance);
  EXPECT_FALSE(calls_.visits.empty());  // the page was walked
  // The score's origin lies below the strip (no strip here) and 26 more.
  EXPECT_DOUBLE_EQ(R::GetWindowOriginY(), (101 - ScoreRenderer_GetScanWinHeight() - kScoreBelowStrip - 1) / 1.0);
  outputWin = savedOutput;
  tb::DisposeWindow(window);
}

// The pointer's marks over the drawn page. Palette entries of the marks get
// colours the probes tell apart; the page is white.
class PointerMarksTest : public PageWalkTest {
 protected:
  void SetUp() override {
    PageWalkTest::SetUp();
    savedStripPage_ = MyColours[1];
    MyColours[1] = kWalkWhite;  // the page's colour while the strip is shown
    PaletteColour[cursor_colour] = kMarkBox;
    PaletteColour[cursor_colour2] = kMarkCaret;
    PaletteColour[1] = kMarkDrag;
    PaletteColour[9] = kWalkWhite;
    selrectn = -1;
  }
  void TearDown() override {
    selrectn = -1;
    currStave = -1;
    crectx1 = crectx2 = crecty1 = crecty2 = -1;
    MyColours[1] = savedStripPage_;
    PageWalkTest::TearDown();
  }
  // Pixels of a colour in port columns [x0, x1) and rows [y0, y1).
  ProbeInk Find(const RGBColor& c, int x0 = 0, int y0 = 0, int x1 = kWalkPortW, int y1 = kWalkPortH) const {
    return FindInPort(window_, [&](const RGBColor& p) { return p == c; }, x0, x1 - 1, y0, y1 - 1);
  }

  const RGBColor kMarkBox{0, 0, 0xFFFF};
  const RGBColor kMarkCaret{0xFFFF, 0, 0};
  const RGBColor kMarkDrag{0, 0xFFFF, 0};

 private:
  RGBColor savedStripPage_{};
};

TEST_F(PointerMarksTest, ACaretCrossesTheBandOfTheStaveUnderThePointer) {
  R::m_OutimageHeight1To1 = 110;  // the strip is shown: the band reaches 55 units either side
  Draw(1.0);
  ASSERT_EQ(ndstaves, 4);
  currStave = 2;
  crectx1 = 150;
  Draw(1.0);
  // From x 149 to 151 (the right edge not included), down the band from
  // 2 units above its top (262 - 55) to 2 units below its bottom (262 + 55),
  // in port rows (window y upward, port row -y), crossing the stave's lines.
  const ProbeInk caret = Find(kMarkCaret);
  EXPECT_EQ(caret.left, 149);
  EXPECT_EQ(caret.right, 150);
  EXPECT_EQ(caret.top, 262 - 55 - 2);
  EXPECT_EQ(caret.bottom, 262 + 55 + 1);
  EXPECT_GT(caret.count, 2 * (2 * 55) - 2 * 5);
  EXPECT_TRUE(LineAt(150, 250));  // the stave's lines stay black
  EXPECT_EQ(Find(kMarkBox).count, 0);

  // No caret while an object waits to be placed, nor without the strip.
  calls_.placing = true;
  Draw(1.0);
  EXPECT_EQ(Find(kMarkCaret).count, 0);
  calls_.placing = false;
  R::m_OutimageHeight1To1 = kNoOutimageStrip;
  Draw(1.0);
  EXPECT_EQ(Find(kMarkCaret).count, 0);
}

TEST_F(PointerMarksTest, AnObjectUnderThePointerIsBoxedUnlessItIsTheSelectedOne) {
  currStave = 1;
  selrectn = 3;
  crectx1 = 200;
  crectx2 = 240;
  crecty1 = 300;  // window y downward: the box runs from port row 300 to 320
  crecty2 = 320;
  Draw(1.0);
  // The box, one pixel taller at the top and bottom.
  const ProbeInk box = Find(kMarkBox);
  EXPECT_EQ(box.left, 200);
  EXPECT_EQ(box.right, 239);
  EXPECT_EQ(box.top, 299);
  EXPECT_EQ(box.bottom, 320);
  EXPECT_EQ(box.count, 40 * 22);
  EXPECT_EQ(Find(kMarkCaret).count, 0);  // no caret over an object

  calls_.selectedObject = 3;
  Draw(1.0);
  EXPECT_EQ(Find(kMarkBox).count, 0);
}

TEST_F(PointerMarksTest, ASelectionBeingDraggedIsOutlinedInExclusiveOr) {
  calls_.dragging = true;
  const int drag[4] = {100, -400, 160, -430};  // document units, y upward
  std::copy(std::begin(drag), std::end(drag), calls_.dragBox);
  Draw(1.0);
  // (The page's edge is drawn in colour 1 too: only the middle counts.)
  const ProbeInk outline = Find(kMarkDrag, 50, 380, 300, 440);
  EXPECT_EQ(outline.left, 100);
  EXPECT_EQ(outline.right, 159);
  EXPECT_EQ(outline.top, 400);
  EXPECT_EQ(outline.bottom, 429);
  EXPECT_EQ(outline.count, 2 * 60 + 2 * 28);
  // Plain drawing afterwards.
  tb::PenState pen;
  tb::GetPenState(&pen);
  EXPECT_EQ(pen.pnMode, tb::patCopy);
}

class ShadingCalls : public NullScoreRenderCalls {
 public:
  bool ShadeUnhighlightedObjects() override { return true; }
};

TEST_F(PageWalkTest, TextColourMapsFollowTheInkAndShading) {
  char base[kPaletteColourCount];
  for (int i = 0; i < kPaletteColourCount; ++i) base[i] = static_cast<char>(i + 1);
  ShadingCalls shading;
  ScoreRender_InstallCalls(&shading);
  char map[8];
  settrans(3, map, false, base);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(map[i], base[3]);
  settrans(7, map, false, base);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(map[i], base[i]);
  settrans(HLightCol, map, true, base);
  EXPECT_EQ(map[1], base[0]);
  for (int i = 3; i < 8; ++i) EXPECT_EQ(map[i], base[HLightCol]);
}

}  // namespace

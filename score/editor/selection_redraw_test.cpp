// The areas a selection change redraws: the selected object's box with its
// symbol's overhangs and the staves it meets, and the band of the multiple
// selection.
#include "score/editor/selection_redraw.h"

#include <gtest/gtest.h>

#include "runtime/graphics/sprites.h"
#include "score/doc/score_channels.h"
#include "score/editor/selection.h"
#include "score/render/drawn_objects.h"
#include "score/render/instrument_buttons.h"
#include "score/render/renderer_state.h"

void PrintTo(const RedrawBox& b, std::ostream* os) {
  *os << "(" << b.x1 << ", " << b.y1 << ")-(" << b.x2 << ", " << b.y2 << ")";
}

namespace {

constexpr int d = 2;  // the screen pixel size of these tests

class SelectionRedraw : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDelta = screen_delta;
    screen_delta = {d, d};
    savedHeight = CScoreRenderer::m_OutimageHeight1To1;
    CScoreRenderer::m_OutimageHeight1To1 = 400;
    clearDrawnObjects();
    nedmults = 0;
    editrectn = -1;
    // Two drawn staves: rows 1000-1100 and 2000-2100, drawn from x 50 to
    // 3000, their instrument buttons at x 20 and 30.
    ndstaves = 2;
    const int32_t tops[2] = {1000, 2000};
    for (int s = 0; s < 2; ++s) {
      dstavey1[s] = tops[s];
      dstavey2[s] = tops[s] + 100;
      dstavey[s] = tops[s] + 50;
      dstavexst[s] = 50;
      dstavexen[s] = 3000;
      instbuttx[s] = 20 + 10 * s;
    }
    for (int c = 0; c < kPageTableColumns; ++c) InvisibleStave[c] = 0;
  }
  void TearDown() override {
    screen_delta = savedDelta;
    CScoreRenderer::m_OutimageHeight1To1 = savedHeight;
    ndstaves = 0;
    nedmults = 0;
    for (int c = 0; c < kPageTableColumns; ++c) InvisibleStave[c] = 0;
    clearDrawnObjects();
  }
  // Adds a drawn object on drawn stave s (channel s + 1).
  static int place(int s, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    const int n = ndrawndata++;
    drawndata[n] = {x1, x2, y1, y2, s + 1, 0, s};
    for (int t = s; t < kDrawnStaveSlots; ++t) dstaven[t] = t < ndstaves ? ndrawndata : 0;
    return n;
  }

  wimp_point savedDelta{};
  int32_t savedHeight = 0;
};

// Records, each with its own overhangs, far from every stave.
TEST_F(SelectionRedraw, EachRecordWidensTheBoxByWhatItsSymbolOverhangs) {
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
    RedrawBox expected;  // beyond the plain widening of x2 + d and y +- 2 d
  };
  const int x1 = 100, y1 = 5000, x2 = 200, y2 = 5050;
  const RedrawBox plain{x1, y1 - 2 * d, x2 + d, y2 + 2 * d};
  auto with = [&](int l, int t, int r, int b) {
    return RedrawBox{plain.x1 + l * d, plain.y1 + t * d, plain.x2 + r * d, plain.y2 + b * d};
  };
  const std::vector<Case> cases = {
      {"barline", {0x00}, with(-1, 0, 0, 0)},
      {"clef", {0x01, 0}, with(0, -3, 0, 3)},
      {"key signature", {0x02}, plain},
      {"crotchet stem up with a flag slot", {0x0C, 4 << 2, 0, 0, 0x20, 0}, with(0, -16, 5, 0)},
      {"crotchet stem up, beamed", {0x0C, 4 << 2, 0, 0, 0x60, 0}, with(0, -16, 0, 0)},
      {"minim stem down", {0x0C, 5 << 2, 0, 0, 0x00, 0}, with(0, 0, 0, 16)},
      {"semibreve, dotted", {0x0C, 7 << 2, 0x20, 0, 0, 0}, with(-3, 0, 3, 0)},
      {"chord with an accidental on its second note", {0x14, 7 << 2, 0, 0, 0, 0x00, 0x40}, with(-16, -6, 0, 6)},
      {"multirest of several bars", {0x2D, 0}, with(-4, -20, 4, 0)},
      {"one-bar rest record", {0x1D, 0}, plain},
      {"plain rest", {0x05, 0}, plain},
      {"tuplet group", {0x06, 0, 0, 0, 0}, with(-9, -8, 9, 8)},
      {"other group", {0x0E, 0, 0, 0, 0}, plain},
      {"text", {0x07, 0, 0, 0, 0, 0}, with(-4, -4, 4, 4)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selectionRedrawBox(x1, y1, x2, y2, reinterpret_cast<const char*>(c.record.data())), c.expected)
        << c.what;
  }
  EXPECT_EQ(selectionRedrawBox(x1, y1, x2, y2, nullptr), plain) << "no edit block";
}

TEST_F(SelectionRedraw, ANoteOnAStaveRedrawsTheStaveFromItsStartToTheScreensEdge) {
  const uint8_t stemUp[] = {0x0C, 4 << 2, 0, 0, 0x60, 0};
  const RedrawBox box = selectionRedrawBox(400, 1040, 420, 1060, reinterpret_cast<const char*>(stemUp));
  EXPECT_EQ(box, (RedrawBox{50, 1000 - 32, MAX_SCREEN_COORD, 1100 + 32}));

  // A stave drawn beyond the screen's edge is redrawn to its end; one the
  // box passes within 32 units of counts; the first stave does not.
  dstavexen[1] = MAX_SCREEN_COORD + 500;
  EXPECT_EQ(selectionRedrawBox(400, 1940, 420, 1970, nullptr),
            (RedrawBox{50, 1940 - 2 * d, MAX_SCREEN_COORD + 500, 2100 + 32}));
  // A box ending past the stave's end keeps its own right edge.
  EXPECT_EQ(selectionRedrawBox(400, 1040, 5000, 1060, nullptr).x2, 5000 + d);
}

TEST_F(SelectionRedraw, DrawnStaveCountsOutsideTheTableAreBounded) {
  ndstaves = -3;
  EXPECT_EQ(selectionRedrawBox(400, 1040, 420, 1060, nullptr), (RedrawBox{400, 1040 - 2 * d, 420 + d, 1060 + 2 * d}));
  ndstaves = 1000;  // every row of the table is looked at, none beyond it
  for (int s = 2; s < kDrawnStaveRows; ++s) {
    dstavey1[s] = dstavey2[s] = -100000;
    dstavexst[s] = dstavexen[s] = 0;
  }
  EXPECT_EQ(selectionRedrawBox(400, 1040, 420, 1060, nullptr).x1, 50);
}

TEST_F(SelectionRedraw, TheMultipleSelectionRedrawsTheBandOfItsStaves) {
  RedrawBox band{};
  EXPECT_FALSE(multSelectionRedrawBand(&band)) << "no selection";

  const int a = place(0, 300, 1010, 320, 1030);
  const int b = place(0, 10, 1010, 30, 1030);
  const int c = place(1, 500, 2010, 520, 2030);
  editmultn[0] = static_cast<int16_t>(a);
  editmultn[1] = -1;
  editmultn[2] = static_cast<int16_t>(b);
  editmultn[3] = static_cast<int16_t>(c);
  nedmults = 4;
  ASSERT_TRUE(multSelectionRedrawBand(&band));
  // Half the strip height about each stave's centre; the left edge the
  // least of the first object of each stave and the instrument buttons.
  EXPECT_EQ(band, (RedrawBox{20, -200 - 2050, MAX_SCREEN_COORD, 200 - 1050}));

  // Deleted entries and positions outside the drawn objects count for
  // nothing.
  editmultn[0] = -1;
  editmultn[1] = 500;
  editmultn[2] = -7;
  nedmults = 3;
  EXPECT_FALSE(multSelectionRedrawBand(&band));
}

TEST_F(SelectionRedraw, ObjectsOnInvisibleOrUndrawnStavesRedrawTheirOwnBox) {
  const int a = place(0, 300, 1010, 320, 1030);
  InvisibleStave[1] = 1;  // channel 1 is drawn stave 0
  editmultn[0] = static_cast<int16_t>(a);
  nedmults = 1;
  RedrawBox band{};
  ASSERT_TRUE(multSelectionRedrawBand(&band));
  EXPECT_EQ(band, (RedrawBox{300 - 8 * d, 1010 - 8 * d, MAX_SCREEN_COORD, 1030 + 8 * d}));

  // A position past every drawn stave.
  InvisibleStave[1] = 0;
  ndstaves = 0;
  ASSERT_TRUE(multSelectionRedrawBand(&band));
  EXPECT_EQ(band, (RedrawBox{300 - 8 * d, 1010 - 8 * d, MAX_SCREEN_COORD, 1030 + 8 * d}));
}

TEST_F(SelectionRedraw, DeselectingEmptiesTheSelections) {
  const int a = place(0, 300, 1010, 320, 1030);
  editrectn = a;
  editmultn[0] = static_cast<int16_t>(a);
  nedmults = 1;
  redrawMultStaves();
  drawObjectSel();
  EXPECT_EQ(nedmults, 0);
  EXPECT_EQ(editrectn, -1);
  editrectn = 9999;  // beyond the drawn objects
  drawObjectSel();
  EXPECT_EQ(editrectn, -1);
}

}  // namespace

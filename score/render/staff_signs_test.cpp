// Barline, clef, key signature and time signature records drawn one by one
// into an off-screen world with the walk state of one stave: where their
// ink lands, the boxes they give the drawn-object index, how far they move
// the walk on and what they leave in the walk state.
#include "score/render/staff_signs.h"

#include "score/doc/record_fields.h"
#include "score/render/record_drawing_test_util.h"

namespace {

using namespace record_bench;
using R = CScoreRenderer;

class StaffSignsTest : public RecordBench {
 protected:
  // The brackets of a page where this stave is joined to the one above.
  class JoinedAbove : public IStaffBrackets {
   public:
    int opened = -1;
    bool IsStaffJoinedToPreviousStaff(int) override { return true; }
    bool IsStaffJoinedToNextStaff(int) override { return false; }
    bool IsStaffInSameSystemAsPreviousStaff(int) override { return true; }
    void OnNewStaff(int row, double, double, double, int) override { opened = row; }
  };
};

uint8_t barline(int type) { return makeBarlineRecord(type); }
uint8_t clef(int code) { return makeClefRecord(code); }
uint8_t key(int count, bool sharps) { return makeKeyRecord(sharps, count, false); }
Bytes timeSig(int numerator, int code, TimeRecordFlags flags = {}) { return timeRecord(numerator, code, flags); }

TEST_F(StaffSignsTest, APlainBarlineSpansTheStaveAtWalkX) {
  s_.walkX = 100;
  Put({barline(0)});
  drawBarlineRecord(s_, kStave);
  // A thin line from the top line to the bottom line, nothing beyond.
  EXPECT_GT(DarkIn(99, kTop + 1, 102, kTop + 3).count, 0);
  EXPECT_GT(DarkIn(99, kBottom - 3, 102, kBottom - 1).count, 0);
  EXPECT_EQ(DarkIn(99, kTop - 6, 102, kTop - 1).count, 0);
  EXPECT_EQ(DarkIn(99, kBottom + 2, 102, kBottom + 8).count, 0);
  EXPECT_EQ(DarkIn(103, 0, 160, 160).count, 0);
  EXPECT_EQ(s_.walkX, 112);
  EXPECT_DOUBLE_EQ(s_.prevBarlineX, 101);
  EXPECT_EQ(s_.lastObjectX, 100);
  EXPECT_EQ(s_.startPos[kStave], 1);
  EXPECT_TRUE(barlinedrawn);
  ASSERT_EQ(ndrawndata, 1);
  const DrawnEntry& e = drawndata[0];
  EXPECT_EQ(e.x1, 98);
  EXPECT_EQ(e.x2, 102);
  EXPECT_EQ(e.y1, kTop);
  EXPECT_EQ(e.y2, kBottom);
  EXPECT_EQ(e.channel, kStave);
  EXPECT_EQ(e.offset, 0);
  EXPECT_EQ(e.stave, 0);
}

TEST_F(StaffSignsTest, EachBarlineTypeTakesItsRoomAndBox) {
  const struct {
    const char* what;
    int type;
    int advance;
    double next;   // prevBarlineX - x
    int boxRight;  // box x2 - x
    int lines;     // separate lines across the stave
    bool dots;
  } cases[] = {
      {"double", 1, 15, 4.5, 2, 2, false},    {"start repeat", 2, 21, 10, 12, 2, true},
      {"end repeat", 3, 21, 10, 12, 2, true}, {"both repeats", 4, 29, 18, 20, 3, true},
      {"final", 7, 19, 8, 10, 2, false},      {"double (6)", 6, 15, 4.5, 2, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    clearDrawnObjects();
    s_.walkX = 100;
    s_.prevBarlineX = 20;
    Put({barline(c.type)});
    drawBarlineRecord(s_, kStave);
    EXPECT_EQ(s_.walkX, 100 + c.advance);
    EXPECT_DOUBLE_EQ(s_.prevBarlineX, 100 + c.next);
    EXPECT_EQ(s_.lastBarlineType, c.type);
    ASSERT_EQ(ndrawndata, 1);
    EXPECT_EQ(drawndata[0].x1, 100);
    EXPECT_EQ(drawndata[0].x2, 100 + c.boxRight);
    // Separate lines: count the runs of dark columns along the row just
    // below the top line, where no dot stands.
    int runs = 0;
    bool inRun = false;
    for (int x = Px(96); x < Px(126); ++x) {
      const bool dark = Dark(Pixel(x, Py(kTop + 2)));
      if (dark && !inRun) ++runs;
      inRun = dark;
    }
    EXPECT_EQ(runs, c.lines);
    // Repeat dots sit 1.5 and 2.5 line spacings above the bottom line.
    const Ink lowDot = DarkIn(100, kBottom - 9 - 2, 122, kBottom - 9 + 2);
    const Ink highDot = DarkIn(100, kBottom - 15 - 2, 122, kBottom - 15 + 2);
    const Ink between = DarkIn(100, kBottom - 12 - 1, 122, kBottom - 12 + 1);
    if (c.dots) {
      EXPECT_GT(lowDot.count, runs * 8) << "a dot beside the lines";
      EXPECT_GT(highDot.count, runs * 8);
      EXPECT_LT(between.count, lowDot.count);
    }
  }
}

TEST_F(StaffSignsTest, BarlinesThatDrawNothingOrWereDrawnBefore) {
  // Type 5 draws nothing and takes no room or index position.
  s_.walkX = 100;
  Put({barline(5)});
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(s_.walkX, 100);
  EXPECT_DOUBLE_EQ(s_.prevBarlineX, 20);
  EXPECT_EQ(ndrawndata, 0);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);

  // The symbol pass after the furniture pass: the same room and index
  // position as when drawing, and no ink.
  Put({barline(7)});
  s_.furnitureDrawn = true;
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(s_.walkX, 119);
  EXPECT_DOUBLE_EQ(s_.prevBarlineX, 108);
  EXPECT_EQ(ndrawndata, 1);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);

  // A stave that is not painted: one index position, the x stays.
  Put({barline(0)});
  s_.furnitureDrawn = false;
  s_.drawThisStave = false;
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(s_.walkX, 119);
  EXPECT_EQ(ndrawndata, 2);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);

  // Page and score markers draw nothing; like every record the walk visits
  // they take one index position, and the walk moves past them.
  s_.drawThisStave = true;
  Put({kEndOfPage, kEndOfScore});
  drawBarlineRecord(s_, kStave);
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(s_.startPos[kStave], 2);
  EXPECT_EQ(ndrawndata, 4);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
}

TEST_F(StaffSignsTest, ABarlineEndingTheSystemIsPulledToTheStavesEnd) {
  // The stave ends at 20 + 280 = 300; a final barline belongs at 294.
  openScan.nBoxes = 1;  // a page laid out from its boxes (no stave rows, so x is the walk's)
  openScan.boxes[0][0] = -1;
  // Signatures left at a system's end to warn of the next one: 3/4 and
  // two flats, both hidden placeholders.
  const Bytes courtesyTime = timeSig(3, 5, {.hidden = true});
  const uint8_t courtesyKey = makeKeyRecord(false, 2, true);
  const struct {
    const char* what;
    Bytes records;
    int walkX;
    int expected;
  } cases[] = {
      {"final barline 10 short of the end", {barline(7), kEndOfSegment}, 290, 294},
      {"final barline 30 short stays", {barline(7), kEndOfSegment}, 270, 270},
      {"final barline beyond its place is pulled back", {barline(7), kEndOfSegment}, 298, 294},
      {"after a courtesy time then key signature", cat({{barline(7)}, courtesyTime, {courtesyKey, kEndOfSegment}}), 290,
       294},
      {"not at a system end", {barline(7), barline(0)}, 290, 290},
      {"a plain barline goes to the very end", {barline(0), kEndOfSegment}, 286, 300},
      {"a plain barline over a courtesy time signature", cat({{barline(0)}, courtesyTime, {kEndOfSegment}}), 286, 300},
      {"a plain barline does not look over a key signature", {barline(0), courtesyKey, kEndOfSegment}, 286, 286},
      {"a plain barline 16 short stays", {barline(0), kEndOfSegment}, 284, 284},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s_.walkX = c.walkX;
    Put(c.records);
    drawBarlineRecord(s_, kStave);
    EXPECT_EQ(s_.lastObjectX, c.expected);
  }
  // Without object boxes no barline is pulled.
  openScan.nBoxes = 0;
  s_.walkX = 290;
  s_.barlineNumber = 0;
  clearBarlinePositions();
  Put({barline(7), kEndOfSegment});
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(s_.lastObjectX, 290);
}

TEST_F(StaffSignsTest, AJoinedStavesBarlineHangsFromTheOneAbove) {
  // The stave above had its barline at x 150 with its bottom at y 20.
  R::RememberBarlinePosition(150, 20);
  R::OnStartOfNewStaff();
  JoinedAbove brackets;
  s_.brackets = &brackets;
  s_.walkX = 90;
  Put({barline(0)});
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(s_.lastObjectX, 150);
  EXPECT_GT(DarkIn(149, 22, 152, 38).count, 0) << "the join piece between the staves";
  EXPECT_GT(DarkIn(149, kTop + 2, 152, kBottom - 2).count, 0);
  EXPECT_EQ(DarkIn(149, 10, 152, 18).count, 0);
}

TEST_F(StaffSignsTest, ASystemStartBarlineClearsTheStaveBeforeIt) {
  // It clears the stave before it and opens the stave for the bracket
  // code.
  class SameSystem : public JoinedAbove {
   public:
    bool IsStaffJoinedToPreviousStaff(int) override { return false; }
  } brackets;
  s_.brackets = &brackets;
  StaveLines(20, 300);
  s_.prevBarlineX = 20;
  s_.walkX = 60;
  Put({kSystemStartLine});
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(brackets.opened, 0);
  EXPECT_EQ(AnyIn(22, kTop - 1, 58, kBottom + 1).count, 0) << "stave lines cleared before the barline";
  EXPECT_GT(DarkIn(59, kTop + 1, 62, kBottom - 1).count, 0) << "the barline";
  EXPECT_GT(AnyIn(80, kTop - 1, 120, kBottom + 1).count, 0) << "stave lines kept after it";
  // The walk moves on as after any system-start barline.
  EXPECT_EQ(s_.walkX, 76);
}

TEST_F(StaffSignsTest, ClefsStandOnTheirLines) {
  // Each clef's ink, compared with the ink of the usual clef of its kind:
  // a clef drawn one line lower has its ink one line gap (12 pixels) lower.
  auto inkOf = [&](int code) {
    Clear();
    clearDrawnObjects();
    s_.walkX = 40;
    Put({clef(code), 0});
    drawClefRecord(s_, kStave);
    EXPECT_EQ(s_.clefCode, code);
    EXPECT_EQ(s_.walkX, 68);
    EXPECT_EQ(ndrawndata, 1);
    EXPECT_EQ(drawndata[0].x1, 40);
    EXPECT_EQ(drawndata[0].x2, 61);
    return AnyIn(30, 0, 80, 160);
  };
  const Ink treble = inkOf(1), alto = inkOf(4), bass = inkOf(7);
  ASSERT_GT(treble.count, 100);
  ASSERT_GT(alto.count, 100);
  ASSERT_GT(bass.count, 100);
  // The treble clef curls round the second line and reaches well above
  // and below the stave; the alto clef fills the stave; the bass clef
  // hangs from the top line.
  EXPECT_LT(treble.top, Py(kTop - 4));
  EXPECT_GT(treble.bottom, Py(kBottom + 2));
  EXPECT_NEAR(alto.top, Py(kTop), 4);
  EXPECT_NEAR(alto.bottom, Py(kBottom), 4);
  EXPECT_NEAR(bass.top, Py(kTop), 4);
  const struct {
    int code;
    const Ink& usual;
    int linesLower;
  } moved[] = {{0, treble, 1}, {2, alto, 2}, {3, alto, 1}, {5, alto, -1}, {6, bass, 1}};
  for (const auto& m : moved) {
    SCOPED_TRACE(m.code);
    const Ink ink = inkOf(m.code);
    EXPECT_NEAR(ink.top - m.usual.top, m.linesLower * Py(6), 1);
    EXPECT_NEAR(ink.bottom - m.usual.bottom, m.linesLower * Py(6), 1);
  }
}

TEST_F(StaffSignsTest, ClefMarksChangesAndTheOtherClefs) {
  // An octave mark below the treble clef lowers its box's bottom.
  Put({clef(1), 0});
  drawClefRecord(s_, kStave);
  const int plainBottom = drawndata[0].y2;
  Clear();
  clearDrawnObjects();
  s_.walkX = 40;
  Put({clef(1), 1});
  drawClefRecord(s_, kStave);
  EXPECT_EQ(drawndata[0].y2, plainBottom + 10);
  EXPECT_GT(AnyIn(40, kBottom + 8, 60, kBottom + 30).count, 20) << "the 8 below";

  // Well into the stave a clef is a change, drawn small; after a
  // system-start barline it is full size again.
  clearDrawnObjects();
  s_.walkX = 100;
  Put({clef(7), 0});
  drawClefRecord(s_, kStave);
  EXPECT_EQ(drawndata[0].x2 - drawndata[0].x1, 14);
  EXPECT_FALSE(R::IsAppoggiatura());
  s_.lastBarlineType = 9;
  s_.walkX = 100;
  Put({clef(7), 0});
  drawClefRecord(s_, kStave);
  EXPECT_EQ(drawndata[1].x2 - drawndata[1].x1, 21);
  EXPECT_EQ(s_.lastBarlineType, 0);

  // The percussion clef: two bars across the middle line.
  Clear();
  clearDrawnObjects();
  s_.walkX = 40;
  Put({clef(10), 0});
  drawClefRecord(s_, kStave);
  EXPECT_GT(DarkIn(40, kMiddle - 5, 44, kMiddle + 5).count, 20);
  EXPECT_GT(DarkIn(45.5, kMiddle - 5, 49, kMiddle + 5).count, 20);
  EXPECT_EQ(DarkIn(40, kTop - 10, 60, kMiddle - 7).count, 0);
  EXPECT_EQ(drawndata[0].y1, kMiddle - 12);
  EXPECT_EQ(drawndata[0].y2, kMiddle + 12);

  // Tablature: the "TAB" letters.
  Clear();
  s_.walkX = 40;
  Put({clef(9), 0});
  drawClefRecord(s_, kStave);
  EXPECT_GT(AnyIn(38, kTop - 2, 60, kBottom + 2).count, 50);

  // A clef code with no clef: the code is in force, nothing is drawn and
  // the record only takes its index position.
  Clear();
  const int before = ndrawndata;
  s_.walkX = 40;
  Put({clef(12), 0});
  drawClefRecord(s_, kStave);
  EXPECT_EQ(s_.clefCode, 12);
  EXPECT_EQ(ndrawndata, before + 1);
  EXPECT_EQ(s_.walkX, 40);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
}

// The rows (downward) of the key signature signs of a clef's table row.
int signRow(int e) { return kTop + 27 - e * 3; }

TEST_F(StaffSignsTest, KeySignaturesPlaceTheirSignsByClef) {
  // Three sharps under the treble clef: F, C and G of the table's row.
  s_.walkX = 100;
  Put({key(3, true)});
  drawKeyRecord(s_, kStave);
  const int sharpsRow[3] = {9, 6, 10};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Ink sign = AnyIn(100 + 7 * i + 1, 20, 100 + 7 * i + 4, 90);
    ASSERT_GT(sign.count, 20);
    // A sharp is centred on its line or space.
    EXPECT_NEAR((sign.top + sign.bottom) / 2.0, Py(signRow(sharpsRow[i])), 3);
  }
  EXPECT_EQ(s_.walkX, 100 + 21 + 10);
  EXPECT_EQ(s_.keyCount[kStave], 3);
  EXPECT_EQ(s_.keySharps[kStave], 1);
  ASSERT_EQ(ndrawndata, 1);
  EXPECT_EQ(drawndata[0].x1, 100);
  EXPECT_EQ(drawndata[0].x2, 121);
  EXPECT_EQ(drawndata[0].y1, kTop - 12);
  EXPECT_EQ(drawndata[0].y2, kTop + 36);

  // The same sharps under the bass clef sit a line gap lower.
  Clear();
  s_.clefCode = 7;
  s_.walkX = 100;
  Put({key(1, true)});
  drawKeyRecord(s_, kStave);
  const Ink bassSharp = AnyIn(101, 20, 104, 100);
  EXPECT_NEAR((bassSharp.top + bassSharp.bottom) / 2.0, Py(signRow(7)), 3);
}

TEST_F(StaffSignsTest, ACancellationDrawsNaturalsWhereTheSignsWere) {
  // Three flats, then two cancellations: each draws three naturals at the
  // flat positions, and the key in force stays three flats.
  s_.walkX = 40;
  Put({key(3, false), key(0, false), key(0, false)});
  drawKeyRecord(s_, kStave);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Clear();
    const int x = s_.walkX;
    drawKeyRecord(s_, kStave);
    EXPECT_EQ(s_.walkX, x + 21 + 10);
    EXPECT_EQ(s_.keyCount[kStave], 3);
    EXPECT_EQ(s_.keySharps[kStave], 0);
    const int flatRows[3] = {5, 8, 4};
    for (int i = 0; i < 3; ++i) {
      const Ink sign = AnyIn(x + 7 * i + 1, 20, x + 7 * i + 4, 90);
      ASSERT_GT(sign.count, 20);
      EXPECT_NEAR((sign.top + sign.bottom) / 2.0, Py(signRow(flatRows[i])), 3);
    }
    EXPECT_EQ(AnyIn(x + 21, 0, 320, 160).count, 0) << "no fourth natural";
  }
}

TEST_F(StaffSignsTest, AFirstCancellationIsGreyOnScreenAndBlankOnPaper) {
  s_.walkX = 40;
  Put({key(0, false)});
  drawKeyRecord(s_, kStave);
  EXPECT_EQ(s_.walkX, 40 + 7 * 7 + 10);
  EXPECT_GT(InkIn(40, 0, 89, 160, Red).count, 100) << "seven grey naturals";
  EXPECT_EQ(DarkIn(40, 0, 89, 160).count, 0);
  EXPECT_EQ(s_.keyCount[kStave], -1);

  Clear();
  R::SetIsPrinting(true);
  s_.printing = true;
  s_.walkX = 40;
  Put({key(0, false)});
  drawKeyRecord(s_, kStave);
  EXPECT_EQ(s_.walkX, 40 + 7 * 7 + 10);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
}

TEST_F(StaffSignsTest, KeySignaturesNotDrawnStillCount) {
  // An invisible key: a small box, no ink, no room; it is in force.
  s_.walkX = 100;
  Put({makeKeyRecord(true, 2, true)});
  drawKeyRecord(s_, kStave);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
  EXPECT_EQ(s_.walkX, 100);
  EXPECT_EQ(drawndata[0].x1, 98);
  EXPECT_EQ(drawndata[0].x2, 102);
  EXPECT_EQ(s_.keyCount[kStave], 2);
  // In the pass that skips symbols: one position, the key still in force.
  s_.skipSymbols = true;
  Put({key(4, false)});
  drawKeyRecord(s_, kStave);
  EXPECT_EQ(ndrawndata, 2);
  EXPECT_EQ(s_.scanOrdinal, 1);
  EXPECT_EQ(s_.keyCount[kStave], 4);
  EXPECT_EQ(s_.keySharps[kStave], 0);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
}

TEST_F(StaffSignsTest, TimeSignaturesPrintDigitsAndTakeTheirRoom) {
  const struct {
    const char* what;
    Bytes record;
    int advance;        // of walkX
    int numeratorLeft;  // where the numerator's ink starts, from x
    int boxRight;       // box x2 - x
  } cases[] = {
      {"6/8", timeSig(6, 4), 28, 0, 9},
      {"12/16 (two digits each)", timeSig(12, 3), 38, 0, 19},
      {"3/128 (numerator moved over)", timeSig(3, 0), 48, 10, 29},
      {"common time", timeSig(4, 5, {.symbol = true}), 28, 0, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    clearDrawnObjects();
    s_.walkX = 100;
    Put(c.record);
    drawTimeRecord(s_, kStave);
    EXPECT_EQ(s_.walkX, 100 + c.advance);
    ASSERT_EQ(ndrawndata, 1);
    EXPECT_EQ(drawndata[0].x1, 100);
    EXPECT_EQ(drawndata[0].x2, 100 + c.boxRight);
    EXPECT_EQ(drawndata[0].y1, kTop);
    EXPECT_EQ(drawndata[0].y2, kBottom);
    // Digits fill the upper and the lower half of the stave.
    const Ink upper = AnyIn(95, kTop - 2, 140, kMiddle);
    const Ink lower = AnyIn(95, kMiddle, 140, kBottom + 2);
    EXPECT_GT(upper.count, 40);
    EXPECT_GT(lower.count, 40);
    EXPECT_NEAR(upper.left, Px(100 + c.numeratorLeft), 3);
    EXPECT_EQ(AnyIn(0, 0, 95, 160).count, 0);
  }
  EXPECT_EQ(s_.timeNumerator, 4);
  EXPECT_EQ(s_.timeDenominatorCode, 5);
  EXPECT_EQ(s_.timeSymbol, 1);
}

TEST_F(StaffSignsTest, TimeSignatureFlagsColourAndHide) {
  // Shown on screen only (a pickup bar's signature, placed over its notes):
  // a small grey sign above the top line, nothing on the stave, no room
  // taken, and its index entry around the sign; nothing on paper.
  s_.walkX = 100;
  Put(timeSig(3, 5, {.notPrinted = true}));
  drawTimeRecord(s_, kStave);
  EXPECT_GT(InkIn(98, kTop - 16, 130, kTop - 1, Red).count, 10) << "the sign above the stave";
  EXPECT_EQ(AnyIn(95, kTop + 1, 130, 80).count, 0) << "nothing over the notes";
  EXPECT_EQ(s_.walkX, 100);
  EXPECT_EQ(s_.timeNumerator, 3) << "in force";
  EXPECT_EQ(drawndata[ndrawndata - 1].x1, 100);
  EXPECT_LT(drawndata[ndrawndata - 1].y2, kTop);
  // The guide colour.
  Clear();
  s_.walkX = 100;
  Put(timeSig(3, 5, {.marked = true}));
  drawTimeRecord(s_, kStave);
  EXPECT_GT(InkIn(95, 30, 130, 80, Blue).count, 40);
  // On paper the screen-only signature is passed over, yet in force.
  Clear();
  R::SetIsPrinting(true);
  s_.printing = true;
  s_.walkX = 100;
  const int before = ndrawndata;
  Put(timeSig(5, 4, {.notPrinted = true}));
  drawTimeRecord(s_, kStave);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
  EXPECT_EQ(ndrawndata, before + 1);
  EXPECT_EQ(s_.walkX, 100);
  EXPECT_EQ(s_.timeNumerator, 5);
  // A void signature: not in force, boxed off the page, no room.
  R::SetIsPrinting(false);
  s_.printing = false;
  Put(timeSig(7, 4, {.hidden = true}));
  drawTimeRecord(s_, kStave);
  EXPECT_EQ(s_.timeNumerator, 5);
  EXPECT_EQ(s_.walkX, 100);
  EXPECT_EQ(drawndata[ndrawndata - 1].x1, -100);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
}

TEST_F(StaffSignsTest, AnEndingBracketsLineRunsAlongItsBars) {
  // A bracket over two bars, begun at the stave's start: its line starts
  // four line gaps in and reaches each following barline.
  s_.voltaBarsLeft = 2;
  s_.voltaStave = kStave;
  s_.voltaInk = kScoreInk;
  s_.voltaYOffset = 20;  // half millimetres above the middle line: y 32
  s_.prevBarlineX = s_.staveLeftX;
  s_.walkX = 120;
  Put({barline(0), barline(0), barline(0)});
  drawBarlineRecord(s_, kStave);
  EXPECT_GT(DarkIn(46, 31, 118, 34).count, 100);
  EXPECT_EQ(DarkIn(30, 31, 43, 34).count, 0);
  s_.walkX = 200;
  drawBarlineRecord(s_, kStave);
  EXPECT_GT(DarkIn(125, 31, 198, 34).count, 100);
  EXPECT_EQ(s_.voltaBarsLeft, 0);
  s_.walkX = 260;
  drawBarlineRecord(s_, kStave);
  EXPECT_EQ(DarkIn(205, 31, 258, 34).count, 0) << "the bracket ended";
}

TEST_F(StaffSignsTest, ABarOfSignsLooksLikeMusic) {
  StaveLines(20, 300);
  s_.walkX = 28;
  Put(cat({{clef(1), 0, key(3, true)},
           timeSig(6, 4),
           {barline(0), clef(7), 0, barline(3), barline(4), barline(2), barline(1), key(0, false), barline(7)}}));
  auto kindAt = [&] { return recordKind(manuscriptArea[kStave] + s_.startPos[kStave]); };
  s_.lastBarlineType = 9;
  while (s_.startPos[kStave] < s_.endPos[kStave]) {
    switch (kindAt()) {
      case kBlockBarline:
        drawBarlineRecord(s_, kStave);
        s_.walkX += 20;
        break;
      case kBlockClef: drawClefRecord(s_, kStave); break;
      case kBlockKeySig: drawKeyRecord(s_, kStave); break;
      default: drawTimeRecord(s_, kStave); break;
    }
  }
  SavePicture("staff_signs_sample.png");
  EXPECT_EQ(ndrawndata, 11);
}

}  // namespace

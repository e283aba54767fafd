// Miscellaneous records drawn one by one into an off-screen world: page
// texts at their page positions, texts attached to the last note and the
// stave's middle line, coda and segno signs, ending brackets, guitar chord
// symbols and diagrams, and the records that wait for the next chord; with
// the boxes they give the drawn-object index, and records whose lengths
// claim more than they hold.
#include "score/editor/core/guitar_chord_fields.h"
#include "score/editor/core/page_objects.h"
#include "score/render/group_drawing.h"
#include "score/render/record_drawing_test_util.h"

namespace {

using namespace record_bench;

class MiscRecordsTest : public RecordBench {
 protected:
  void SetUp() override {
    RecordBench::SetUp();
    StaveNumLines[0] = 0;
  }
  void TearDown() override {
    pagenstaves = 0;
    RecordBench::TearDown();
  }
  // A page text record (title, composer...) at page position (x, y).
  static Bytes pageTextRecord(int kind, int16_t x, int16_t y, const std::u16string& text) {
    return absoluteText(kind, x, y, text, 3);
  }
  void DrawOne(const Bytes& record, int channel = kStave) {
    Put(record, channel);
    drawMiscRecord(s_, channel);
  }
};

TEST_F(MiscRecordsTest, ATitleStandsAtItsPagePosition) {
  // Tenths of a millimetre at 0.2 units each: x 20, baseline y 10 + 13.
  DrawOne(pageTextRecord(kMiscTitle, 100, 50, u"Title"), 0);
  const Ink ink = DarkIn(0, 0, 320, 160);
  ASSERT_GT(ink.count, 50);
  EXPECT_NEAR(ink.left, Px(20), 3);
  EXPECT_LE(ink.bottom, Py(23) + 2);
  EXPECT_GE(ink.top, Py(23 - 16));
  ASSERT_EQ(ndrawndata, 1);
  const DrawnEntry& e = drawndata[0];
  EXPECT_EQ(e.x1, 18);
  EXPECT_NEAR(e.x2, ink.right / kZoom, 6);
  EXPECT_EQ(e.y1, 10);
  EXPECT_EQ(e.y2, 26);
  EXPECT_EQ(e.stave, -1);
  EXPECT_EQ(e.channel, 0);
  EXPECT_EQ(s_.startPos[0], static_cast<int>(pageTextRecord(kMiscTitle, 100, 50, u"Title").size()));
  EXPECT_FALSE(s_.atStaveStart);
}

TEST_F(MiscRecordsTest, PageTextsBelongToTheFurniturePass) {
  // A negative position is taken as the page's corner.
  DrawOne(pageTextRecord(kMiscComposer, -30, -200, u"Composer"), 0);
  EXPECT_EQ(drawndata[0].x1, -2);
  EXPECT_EQ(drawndata[0].y1, 0);
  EXPECT_NEAR(DarkIn(0, 0, 320, 160).left, 0, 3);
  // In the symbol pass a page text only takes its place; in performance
  // mode it takes none.
  Clear();
  s_.furnitureDrawn = true;
  DrawOne(pageTextRecord(kMiscTitle, 100, 50, u"Title"), 0);
  EXPECT_EQ(ndrawndata, 2);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
  calls_.performance = true;
  s_.furnitureDrawn = false;
  DrawOne(pageTextRecord(kMiscTitle, 100, 50, u"Title"), 0);
  EXPECT_EQ(ndrawndata, 2);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
  // Under the pointer a shaded page text is drawn in the normal ink.
  calls_.performance = false;
  s_.ink = 3;
  selrectn = ndrawndata;
  DrawOne(pageTextRecord(kMiscTitle, 100, 50, u"Title"), 0);
  EXPECT_GT(DarkIn(0, 0, 320, 160).count, 50);
  Clear();
  selrectn = -1;
  DrawOne(pageTextRecord(kMiscTitle, 100, 50, u"Title"), 0);
  EXPECT_EQ(DarkIn(0, 0, 320, 160).count, 0);
  EXPECT_GT(InkIn(0, 0, 320, 160, Red).count, 50);
}

TEST_F(MiscRecordsTest, APageTextIsFittedToItsObjectBox) {
  // Image pixels of 0.5 page units; a page 2000 pixels wide.
  calls_.imageScale = 0.5;
  outimageZoom = 100;
  DocPageSizeX = 1000;
  pagenstaves = 1;
  openScan.nBoxes = 1;
  const struct {
    const char* what;
    int16_t x1, x2;
    bool moved;
  } cases[] = {
      {"room on the right: left-aligned, the box ends with the text", 100, 200, false},
      {"room on the left: right-aligned", 1800, 1900, true},
      {"room on both sides: centred", 900, 1100, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearDrawnObjects();
    s_.scanOrdinal = 0;
    s_.passAgain = false;
    openScan.boxes[0][0] = c.x1;
    openScan.boxes[0][1] = c.x2;
    DrawOne(pageTextRecord(kMiscTitle, 100, 50, u"Title"), 0);
    const int w = drawndata[0].x2 + 4 - 20;  // the text's width
    ASSERT_GT(w, 10);
    const int16_t* box = openScan.boxes[0];
    EXPECT_EQ(box[1] - box[0], w);
    EXPECT_EQ(s_.passAgain, c.moved);
    const int x = absoluteTextX(MiscHeader(manuscriptArea[0], 3).payload());
    EXPECT_EQ(x, c.moved ? static_cast<int>(box[0] * 0.5) : 100);
  }
  // The centred text keeps its middle.
  EXPECT_EQ(openScan.boxes[0][0] + openScan.boxes[0][1], 2000);
  // A text past the page's boxes has none of its own to fit.
  clearDrawnObjects();
  s_.scanOrdinal = 1;
  s_.passAgain = false;
  openScan.boxes[0][0] = 900;
  openScan.boxes[0][1] = 1100;
  DrawOne(pageTextRecord(kMiscTitle, 100, 50, u"Title"), 0);
  EXPECT_EQ(openScan.boxes[0][0], 900);
  EXPECT_FALSE(s_.passAgain);
}

TEST_F(MiscRecordsTest, AttachedTextsHangFromTheNoteAndTheMiddleLine) {
  s_.anchorX = 200;
  const struct {
    const char* what;
    int kind;
    int8_t y;
    int baseline;  // y (downward) of the text's baseline
  } cases[] = {
      {"staff text 4 below the middle", kMiscStaffText, -4, kMiddle + 4},
      {"lyric 4 below the middle sits one lower", kMiscLyric, -4, kMiddle + 5},
      {"lyric 4 above the middle", kMiscLyric, 4, kMiddle - 4},
      {"dynamic", kMiscDynamic, -10, kMiddle + 10},
      {"tempo", kMiscTempo, 20, kMiddle - 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    clearDrawnObjects();
    DrawOne(relativeText(c.kind, 10, encodeSignMagnitude(c.y), u"mf text", 3));
    const Ink ink = AnyIn(150, 0, 320, 160);
    ASSERT_GT(ink.count, 20);
    EXPECT_NEAR(ink.left, Px(210), 3);
    EXPECT_LE(ink.bottom, Py(c.baseline) + 6);
    ASSERT_EQ(ndrawndata, 1);
    EXPECT_EQ(drawndata[0].x1, 208);
    EXPECT_EQ(drawndata[0].y1, c.baseline - 13);
    EXPECT_EQ(drawndata[0].y2, c.baseline + 3);
    EXPECT_EQ(drawndata[0].stave, 0);
  }
  // A selected text shows its attachment line from the note when asked.
  PaletteColour[attachmentcol] = kBlue;
  calls_.attachment = true;
  s_.selected = true;
  Clear();
  DrawOne(relativeText(kMiscStaffText, 10, encodeSignMagnitude(-30), u"x", 3));
  EXPECT_GT(InkIn(198, kMiddle, 212, kMiddle + 32, Blue).count, 4);
  calls_.attachment = false;
  Clear();
  DrawOne(relativeText(kMiscStaffText, 10, encodeSignMagnitude(-30), u"x", 3));
  EXPECT_EQ(InkIn(0, 0, 320, 160, Blue).count, 0);
  s_.selected = false;
  // A rehearsal mark is framed.
  Clear();
  DrawOne(relativeText(kMiscRehearsal, 10, 20, u"A", 3));
  EXPECT_GT(DarkIn(203, 0, 206, 60).count, 10) << "the frame's left side";
  // In the pass that skips symbols an attached text only takes its place.
  Clear();
  s_.skipSymbols = true;
  const int before = ndrawndata;
  DrawOne(relativeText(kMiscStaffText, 10, 4, u"text", 3));
  EXPECT_EQ(ndrawndata, before + 1);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
}

TEST_F(MiscRecordsTest, TextRecordsThatClaimTooLittleOrTooMuch) {
  // An 8-bit record whose length byte leaves no room for a text: drawn
  // empty, its offsets read as far as they go.
  CurrentScoreVersion = 2;
  DrawOne({makeMiscKindByte(kMiscStaffText), 1, 10});
  EXPECT_EQ(ndrawndata, 1);
  EXPECT_EQ(s_.startPos[kStave], 3);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
  // An 8-bit text of that version is drawn.
  DrawOne(relativeText(kMiscStaffText, 10, 0, u"Hi", 2));
  EXPECT_GT(AnyIn(30, 0, 80, 80).count, 20);
  clearDrawnObjects();
  DrawOne({makeMiscKindByte(kMiscStaffText), 1, 10});
  // An odd UTF-16 byte count: the last half unit is not read.
  CurrentScoreVersion = 3;
  DrawOne({makeMiscKindByte(kMiscStaffText), 5, 0, 10, 0, 'A', 0, 'B'});
  EXPECT_EQ(ndrawndata, 2);
  // A length past the channel's bytes: the record is not read, takes its
  // place and ends the channel's walk.
  Clear();
  DrawOne({makeMiscKindByte(kMiscStaffText), 0x2C, 0x01, 10, 0, 'A', 0});
  EXPECT_EQ(ndrawndata, 3);
  EXPECT_EQ(s_.startPos[kStave], s_.endPos[kStave]);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
  // Nothing left to read: nothing happens.
  drawMiscRecord(s_, kStave);
  EXPECT_EQ(ndrawndata, 3);
  // Channels outside the walk's are refused.
  drawMiscRecord(s_, -1);
  drawMiscRecord(s_, kWalkChannels);
  EXPECT_EQ(ndrawndata, 3);
}

TEST_F(MiscRecordsTest, CodaAndSegnoSigns) {
  s_.anchorX = 150;
  // "To coda": the text ends left of the sign.
  DrawOne(relativeText(kMiscCoda, 0, 10, u"To Coda", 3));
  EXPECT_LT(drawndata[0].x1, 150 - 10);
  EXPECT_EQ(drawndata[0].x2, 175);
  EXPECT_GT(AnyIn(150, 0, 175, 160).count, 50) << "the sign";
  EXPECT_GT(AnyIn(100, 0, 148, 160).count, 20) << "the text before it";
  // Any other text follows the sign.
  Clear();
  DrawOne(relativeText(kMiscCoda, 0, 10, u"D.S.", 3));
  EXPECT_EQ(drawndata[1].x1, 150);
  EXPECT_GT(drawndata[1].x2, 180);
  EXPECT_EQ(AnyIn(100, 0, 148, 160).count, 0);
  EXPECT_GT(AnyIn(177, 0, 220, 160).count, 20);
  // A segno without text is the sign; with text, the text alone.
  Clear();
  DrawOne(relativeText(kMiscSegno, 0, 10, u"", 3));
  EXPECT_EQ(drawndata[2].x2, 170);
  EXPECT_EQ(drawndata[2].y1, kMiddle - 10);
  const int signInk = AnyIn(140, 0, 200, 160).count;
  EXPECT_GT(signInk, 50);
  Clear();
  DrawOne(relativeText(kMiscSegno, 0, 10, u"al Fine", 3));
  EXPECT_EQ(drawndata[3].y1, kMiddle - 10 - 13);
  EXPECT_EQ(drawndata[3].y2, kMiddle - 10 + 3);
}

TEST_F(MiscRecordsTest, AnEndingBracketStartsWithItsHook) {
  // Begun at the stave's start: four line gaps further right.
  s_.prevBarlineX = s_.staveLeftX;
  DrawOne(endingRecord(0, 20, 2, u"1.", 3));
  EXPECT_EQ(s_.voltaBarsLeft, 2);
  EXPECT_EQ(s_.voltaYOffset, 20);
  EXPECT_EQ(s_.voltaStave, kStave);
  EXPECT_EQ(s_.voltaInk, kScoreInk);
  EXPECT_GT(DarkIn(43.5, 33, 45, 41).count, 4) << "the hook below the bracket's line";
  EXPECT_EQ(drawndata[0].x1, 44);
  EXPECT_EQ(drawndata[0].x2, 84);
  EXPECT_EQ(drawndata[0].y1, 32);
  EXPECT_EQ(drawndata[0].y2, 42);
}

TEST_F(MiscRecordsTest, AGuitarChordDiagramShowsItsStrings) {
  // Open, 2, 2, 1, open, not played, from the fifth fret.
  Bytes record = miscRecord(kMiscGuitarChord, {0, 0, 0, 0, 0, 0, 0}, 3);
  guitarframe frame{};
  frame.baseFret = 5;
  const uint8_t frets[6] = {0, 2, 2, 1, 0, 7};
  std::copy(std::begin(frets), std::end(frets), frame.frets);
  ASSERT_TRUE(SetGuitarChordBlockSymbol(reinterpret_cast<char*>(record.data()), true, &frame));
  DrawOne(record);
  // Strings 5 apart from x 28; the nut 30.5 below the page's top, frets
  // about 4.3 apart downward.
  auto dotBeside = [&](int string, double y) {
    return DarkIn(28 + 5 * string + 1.2, y - 1, 28 + 5 * string + 2.2, y + 1);
  };
  EXPECT_GT(dotBeside(1, 37).count, 0) << "fret 2";
  EXPECT_GT(dotBeside(2, 37).count, 0) << "fret 2";
  EXPECT_GT(dotBeside(3, 32.7).count, 0) << "fret 1";
  EXPECT_EQ(dotBeside(4, 37).count, 0) << "an open string has no dot";
  EXPECT_EQ(dotBeside(0, 32.7).count, 0);
  EXPECT_GT(AnyIn(26, 22, 31, 29).count, 3) << "the open circle above the nut";
  EXPECT_GT(AnyIn(51, 22, 56, 29).count, 3) << "the cross of the string not played";
  EXPECT_GT(AnyIn(55, 25, 90, 40).count, 20) << "5fr";
  ASSERT_EQ(ndrawndata, 1);
  EXPECT_EQ(drawndata[0].x1, 28);
  EXPECT_GT(drawndata[0].x2, 60);
  EXPECT_EQ(drawndata[0].y1, 25);
  EXPECT_EQ(drawndata[0].y2, 52);
}

TEST_F(MiscRecordsTest, AChordSymbolStandsOnItsLine) {
  Bytes record = miscRecord(kMiscGuitarChord, {10, 20, 0, 0, 0, 0, 0}, 3);
  SetGuitarChordBlockText(reinterpret_cast<char*>(record.data()), true, 3, 1, 0);
  s_.anchorX = 100;
  DrawOne(record);
  const Ink ink = DarkIn(100, 0, 200, 60);
  ASSERT_GT(ink.count, 20);
  EXPECT_NEAR(ink.left, Px(110), 3);
  EXPECT_LE(ink.bottom, Py(kMiddle - 20) + 2);
  EXPECT_EQ(drawndata[0].x1, 110);
  EXPECT_NEAR(drawndata[0].x2, ink.right / kZoom, 6);
  EXPECT_EQ(drawndata[0].y1, kMiddle - 20 - 10);
}

TEST_F(MiscRecordsTest, FingeringsAndHairpinsWaitForTheNextChord) {
  s_.originX = 7;
  s_.originY = 9;
  DrawOne(miscRecord(kMiscFingering, {1, 2}, 3));
  EXPECT_EQ(s_.pendingFingering, 3);
  EXPECT_EQ(s_.fingeringEntry, 0);
  EXPECT_EQ(s_.fingeringInk, kScoreInk);
  DrawOne(hairpinRecord(kMiscCrescendo, {.length = 40, .halfOpening = 4}, 3));
  ASSERT_EQ(ndrawndata, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(drawndata[i].x1, 7);
    EXPECT_EQ(drawndata[i].y1, 9);
    EXPECT_EQ(drawndata[i].stave, -1);
  }
  // Sub-kinds that show nothing take their place only.
  s_.walkX = 77;
  DrawOne(miscRecord(3, {1, 2, 3}, 3));
  EXPECT_EQ(ndrawndata, 3);
  EXPECT_EQ(s_.lastObjectX, 77);
  EXPECT_EQ(AnyIn(0, 0, 320, 160).count, 0);
}

TEST_F(MiscRecordsTest, AHairpinKeepsItsShapeInAPendingSlotUntilTheSlotsRunOut) {
  mm0_5topix = 2.0;
  // Offset 5 to the left, start 3 up, length 40, end 4 down, half opening
  // 3, all in half millimetres.
  DrawOne(hairpinRecord(kMiscDiminuendo,
                        {.offsetX = -5, .startHeight = -3, .length = 40, .endHeight = 4, .halfOpening = 3}, 3));
  const PendingGroupSlot* held = nullptr;
  int taken = 0;
  for (const auto& voice : s_.groups.slots)
    for (const auto& slot : voice)
      if (!slot.isFree()) {
        held = &slot;
        ++taken;
      }
  ASSERT_EQ(taken, 1);
  EXPECT_EQ(held->kind, kHairpinDiminuendo);
  EXPECT_EQ(held->hairpinX, -10);
  EXPECT_EQ(held->hairpinStartY, kMiddle - 6);
  EXPECT_EQ(held->hairpinLength, 80);
  EXPECT_EQ(held->hairpinEndY, kMiddle + 8);
  EXPECT_EQ(held->hairpinHalf, 6);
  EXPECT_EQ(held->entry, 0);
  // Every slot of the stave taken: the next hairpin is dropped, its box
  // left empty so that it cannot be hit.
  for (int i = 1; i < kGroupVoices * kGroupSlotsPerVoice; ++i)
    DrawOne(hairpinRecord(kMiscCrescendo, {.length = 40, .halfOpening = 4}, 3));
  s_.originX = 7;
  DrawOne(hairpinRecord(kMiscCrescendo, {.length = 40, .halfOpening = 4}, 3));
  const DrawnEntry& dropped = drawndata[kGroupVoices * kGroupSlotsPerVoice];
  // The index's least box at the origin, as for other dropped groups.
  EXPECT_EQ(dropped.x1, 0);
  EXPECT_EQ(dropped.x2, 2);
  EXPECT_EQ(dropped.y1, 0);
  EXPECT_EQ(dropped.y2, 2);
}

TEST_F(MiscRecordsTest, APageOfTextsLooksRight) {
  // A stave lower on the page, with room for a chord diagram above it.
  s_.staveTopY = 90;
  StaveLines(20, 300, 90);
  Bytes diagram = miscRecord(kMiscGuitarChord, {0, 30, 0, 0, 0, 0, 0}, 3);
  guitarframe frame{};
  const uint8_t frets[6] = {7, 0, 2, 2, 1, 0};
  std::copy(std::begin(frets), std::end(frets), frame.frets);
  SetGuitarChordBlockSymbol(reinterpret_cast<char*>(diagram.data()), true, &frame);
  SetGuitarChordBlockText(reinterpret_cast<char*>(diagram.data()), true, 1, 2, 0);
  Bytes records = cat({pageTextRecord(kMiscTitle, 500, 40, u"Sample Title"), diagram});
  s_.anchorX = 60;
  Put(records, 0);
  drawMiscRecord(s_, 0);
  Put(diagram);
  drawMiscRecord(s_, kStave);
  s_.anchorX = 120;
  DrawOne(relativeText(kMiscLyric, 0, encodeSignMagnitude(-24), u"words", 3));
  DrawOne(relativeText(kMiscDynamic, 0, encodeSignMagnitude(-30), u"mf", 3));
  DrawOne(relativeText(kMiscStaffText, 0, 22, u"dolce", 3));
  s_.anchorX = 200;
  DrawOne(relativeText(kMiscCoda, 0, 16, u"Coda", 3));
  DrawOne(relativeText(kMiscSegno, 60, 16, u"", 3));
  DrawOne(relativeText(kMiscRehearsal, 20, 40, u"B", 3));
  s_.prevBarlineX = 160;
  DrawOne(endingRecord(0, 40, 1, u"2.", 3));
  SavePicture("misc_records_sample.png");
  EXPECT_EQ(ndrawndata, 9);
}

}  // namespace

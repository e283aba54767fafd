// Tests of the writer's driver: stave starts and system markers, the clef
// memory, the order in which objects are taken, a whole small system in
// golden bytes, the page texts of channel 0, the page's box table and the
// growth of a channel.
#include "score/generate/record_writer.h"

#include <gtest/gtest.h>

#include "score/generate/page_finishing.h"
#include "score/generate/writer_test_util.h"

namespace {

class RecordWriterTest : public WriterTest {};

TEST_F(RecordWriterTest, NoteLengthsInUnits) {
  struct Case {
    int value, dots, units;
  };
  const Case cases[] = {{5, 0, 32}, {5, 1, 48}, {6, 2, 112}, {0, 0, 1}, {8, 0, 256}, {15, 0, 1}};
  for (const Case& k : cases) EXPECT_EQ(CalcshdsqUnits(k.value, k.dots), k.units) << k.value << "/" << k.dots;
  // A quarter worth 256, as score generation counts beats.
  EXPECT_EQ(CalcUnits(5, 0, 256), 256);
  EXPECT_EQ(CalcUnits(4, 1, 256), 192);
  EXPECT_EQ(CalcUnits(7, 0, 256), 1024);
}

TEST_F(RecordWriterTest, EmptySystemGetsStaveStartsAndEveryChannelAMarker) {
  WriterPage page(2);
  EXPECT_EQ(page.write(), 1);
  // x: 200 px x 127/300 = 84; y: 400 px gives 169, 700 px gives 296.
  EXPECT_EQ(tempChannel(1), (WBytes{135, 4, 0, 84, 0, 169, 0, kEndOfSegment}));
  EXPECT_EQ(tempChannel(2), (WBytes{135, 4, 0, 84, 0, 40, 1, kEndOfSegment}));
  for (int c = 3; c < kUsedChannels; ++c) EXPECT_EQ(tempChannel(c), WBytes{kEndOfSegment}) << c;
  EXPECT_TRUE(tempChannel(0).empty());
  // One box for each record the page walk visits, in its order: channel 1's
  // stave start and marker, then channel 2's.
  ASSERT_EQ(readScan.nBoxes, 4);
  EXPECT_EQ(readScan.boxes[0][0], -100);
  EXPECT_EQ(readScan.boxes[0][1], -99);
  EXPECT_EQ(readScan.boxes[0][2], 400);
  EXPECT_EQ(readScan.boxes[0][3], 500);
  for (int marker : {1, 3}) {
    EXPECT_EQ(readScan.boxes[marker][0], -100) << marker;
    EXPECT_EQ(readScan.boxes[marker][1], -99) << marker;
  }
  EXPECT_EQ(readScan.boxes[2][2], 700) << "channel 2's stave start";
  EXPECT_EQ(readsome, 1);
}

TEST_F(RecordWriterTest, FirstSystemOfAScoreStartsTrebleAndLastOfSeveralStavesBass) {
  struct Case {
    const char* name;
    int staves;
    int page;
    int clef1, clef2;  // lastclef of channels 1 and 2 after the system
  };
  const Case cases[] = {
      {"one stave: treble", 1, 1, 2, 5},
      {"two staves: treble and bass", 2, 1, 2, 8},
      {"a later page keeps the memory", 2, 2, 5, 5},
  };
  for (const Case& k : cases) {
    resetWriterWorld();
    for (int c = 0; c < 16; ++c) lastclef[c] = 5, lastclefshift[c] = 1;
    readPage = k.page;
    WriterPage page(k.staves);
    EXPECT_EQ(page.write(), 1);
    EXPECT_EQ(lastclef[1], k.clef1) << k.name;
    EXPECT_EQ(lastclef[2], k.clef2) << k.name;
    EXPECT_EQ(lastclefshift[1], k.page == 1 ? 0 : 1) << k.name;
  }
  // The repeated clef of a stave is written from that memory: bass on the
  // second stave of the first system.
  resetWriterWorld();
  WriterPage page(2);
  page.addSymbol(1, kSymClefRepeat, 210);
  page.write();
  EXPECT_EQ(writtenObjects(2), (std::vector<WBytes>{{57, 0}}));
}

TEST_F(RecordWriterTest, SymbolGoesFirstWhenItsMiddleIsAtOrLeftOfTheNote) {
  struct Case {
    int restLeft;
    bool restFirst;
  };
  for (const Case& k : {Case{290, true}, Case{296, false}}) {
    resetWriterWorld();
    WriterPage page;
    page.addNote(0, 300, 16);
    page.addSymbol(0, kSymRest0 + 5, k.restLeft);  // middle at restLeft + 10
    page.write();
    const std::vector<WBytes> objects = writtenObjects(1);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[k.restFirst ? 0 : 1], (WBytes{85, 0})) << k.restLeft;
  }
}

TEST_F(RecordWriterTest, SmallSystemInGoldenBytes) {
  WriterPage page;
  page.addSymbol(0, 2, 210);                       // treble clef
  page.addSymbol(0, kSymKeySharps, 240, 3);        // three sharps
  page.addTimeSignature(0, 300, 4, 4);             // 4/4 in digits
  page.addNote(0, 350, 16);                        // a quarter on the middle line
  page.addSymbol(0, kSymBarline0, 420, 0, 4);      // single barline
  page.addSymbol(0, kSymRest0 + 5, 450);           // quarter rest
  page.addSymbol(0, kSymBarline0 + 7, 500, 0, 8);  // final barline
  ASSERT_EQ(page.write(), 1);
  const std::vector<WBytes> expected = {{9, 0},  {58}, {35, 5}, {12, 20, 0, 0, 0, 16}, {0}, {3, 128},
                                        {85, 0}, {56}, {3, 128}};
  EXPECT_EQ(writtenObjects(1), expected);
  for (int c = 2; c < kUsedChannels; ++c) EXPECT_EQ(tempChannel(c), WBytes{kEndOfSegment}) << c;
  for (const symbol& y : page.symbols) EXPECT_EQ(y.state, 10);
  EXPECT_EQ(page.notes[0].state, 10);
}

TEST_F(RecordWriterTest, PageTextsGoToChannelZeroByType) {
  WriterPage page;
  const int title = page.addText16(u"Song", 1, 300, 150);
  const int other = page.addText16(u"x", 5, 300, 200);
  const int general = page.addText256(u"Notes", 18, 600, 300) & ~kLongTextRef;
  ASSERT_EQ(MakeInternalBaseStave(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256), 1);
  // x 300 px is 127 page units, y 150 px 63; 600 px 254, 300 px 127.
  const std::vector<WBytes> expected = {
      {47, 12, 0, 127, 0, 63, 0, 'S', 0, 'o', 0, 'n', 0, 'g', 0},
      {143, 14, 0, 254, 0, 127, 0, 'N', 0, 'o', 0, 't', 0, 'e', 0, 's', 0},
  };
  EXPECT_EQ(tempRecords(0), expected);
  EXPECT_EQ(page.texts16[title].type, kTextConsumed);
  EXPECT_EQ(page.texts16[other].type, 5);  // neither written nor consumed
  EXPECT_EQ(page.texts256[general].type, kTextConsumed);
  // The page walk reaches channel 0 after the stave channels' page-end
  // markers: the texts' boxes follow those. The score-end marker takes no
  // box, so the page's boxes stay right when another page follows it.
  EXPECT_EQ(readScan.nBoxes, 0);
  FinishPageBoxes(2);
  ASSERT_EQ(readScan.nBoxes, 3);
  EXPECT_EQ(readScan.boxes[0][0], -100);
  EXPECT_NE(readScan.boxes[1][0], -100);
  EXPECT_NE(readScan.boxes[2][0], -100);
}

TEST_F(RecordWriterTest, ObjectsBeyondTheBoxTableAreLeftOutAndReportedOncePerPage) {
  WriterPage page;
  for (int i = 0; i < 5; ++i) page.addSymbol(0, kSymRest0 + 5, 300 + 40 * i);
  readScan.nBoxes = kMaxBoxes - 3;  // room for the stave start and two rests
  page.write();
  EXPECT_EQ(writtenObjects(1), (std::vector<WBytes>{{85, 0}, {85, 0}}));
  EXPECT_EQ(readScan.nBoxes, kMaxBoxes);
  EXPECT_EQ(readScan.boxes[kMaxBoxes - 1][0], 340);  // the last box is the last rest written
  for (const symbol& y : page.symbols) EXPECT_EQ(y.state, 10);
  ASSERT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(Alert_History()[0].resourceId, kAlertMessageReport);

  // The next system of the same page is told nothing new.
  WriterPage next;
  next.addSymbol(0, kSymRest0 + 5, 300);
  next.write();
  EXPECT_EQ(Alert_History().size(), 1u);
  EXPECT_EQ(readScan.nBoxes, kMaxBoxes);

  // A new page has room again.
  resetWriterWorld();
  WriterPage fresh;
  fresh.addSymbol(0, kSymRest0 + 5, 300);
  fresh.write();
  EXPECT_EQ(writtenObjects(1).size(), 1u);
  EXPECT_TRUE(Alert_History().empty());
}

TEST_F(RecordWriterTest, ChannelGrowsPastItsFirstBlockWithoutLosingRecords) {
  WriterPage page;
  const std::u16string lyric(150, u'a');
  constexpr int kRests = 120;  // about 37,000 bytes of lyrics
  for (int i = 0; i < kRests; ++i) {
    symbol& rest = page.addSymbol(0, kSymRest0 + 5, 300 + 10 * i);
    WriterPage::attach(rest, 19, page.addText256(lyric, 13, 300 + 10 * i, 600));
  }
  ASSERT_EQ(page.write(), 1);
  const std::vector<WBytes> objects = writtenObjects(1);
  ASSERT_EQ(objects.size(), 2u * kRests);
  for (int i = 0; i < kRests; ++i) {
    EXPECT_EQ(objects[2 * i], (WBytes{85, 0}));
    ASSERT_EQ(objects[2 * i + 1].size(), 5u + 300u);
    EXPECT_EQ(objects[2 * i + 1][0], 15);  // lyric
  }
}

TEST_F(RecordWriterTest, TiedPiecesOfANoteBecomeATieWhenThePageIsFinished) {
  WriterPage page;
  const int s = page.addSlurtie(360, 440, 470);
  WriterPage::attach(page.addNote(0, 350, 16, 6), 162, s);  // a half note ...
  WriterPage::attach(page.addNote(0, 450, 16, 5), 167, s);  // ... tied to a quarter
  page.write();
  EXPECT_EQ(writtenObjects(1)[0], (WBytes{142, 0, 0, 1, static_cast<uint8_t>(-120)}));
  FinishPage();
  const std::vector<WBytes> expected = {
      {150, 1, 0, 1, static_cast<uint8_t>(-120)}, {12, 24, 0, 0, 0, 16}, {12, 20, 0, 0, 0, 16}};
  EXPECT_EQ(writtenObjects(1), expected);
}

}  // namespace

// Tests of the symbol records: clefs, keys, time signatures from their
// digits, barlines with their placeholders, rests and what a rest carries.
#include <gtest/gtest.h>

#include <functional>

#include "score/generate/writer_test_util.h"

namespace {

class SymbolRecordTest : public WriterTest {};

// Joins the objects of a freshly built page into one byte string, so record boundaries are lost: a
// barline and the placeholder behind it compare as a single list such as {0, 3, 128}. The reset
// comes first because callers run many pages inside one test.
WBytes symbolBytesOf(const std::function<void(WriterPage&)>& build) {
  resetWriterWorld();
  WriterPage page;
  build(page);
  page.write();
  WBytes out;
  for (const WBytes& r : writtenObjects(1)) out.insert(out.end(), r.begin(), r.end());
  return out;
}

TEST_F(SymbolRecordTest, EachSymbolKindWritesItsRecord) {
  struct Case {
    const char* name;
    // What value means depends on type: octave mark for a clef, accidental count for a key, hidden
    // flag for common time, dots for a timed rest, number of bars for a bar rest.
    int type, value;
    WBytes bytes;
  };
  // Worked bytes: clef type 8 is written as kind 7, 8 x 7 + 1 = 57; three sharps give 3 x 16 + 8 +
  // 2 = 58, and count 8 sets bit 7 instead, 128 + 2 = 130. The 20 bars are split over two bytes as
  // 4 + 16 x 1.
  const Case cases[] = {
      {"treble clef", 2, 0, {9, 0}},
      {"bass clef an octave below", 8, 1, {57, 1}},
      {"percussion clef", 11, 0, {81, 0}},
      {"two flats", kSymKeyFlats, 2, {34}},
      {"three sharps", kSymKeySharps, 3, {58}},
      {"two sharps", kSymKeySharps, 2, {42}},
      {"no accidentals (count 8) in flats is a hidden key", kSymKeyFlats, 8, {130}},
      {"no accidentals (count 8) in sharps is a hidden key", kSymKeySharps, 8, {138}},
      {"common time", kSymCommonTime, 0, {35, 37}},
      {"common time not printed", kSymCommonTime, kTimeDigitHidden, {35, 45}},
      {"cut time", kSymCutTime, 0, {19, 38}},
      {"single barline", kSymBarline0, 0, {0, 3, 128}},
      {"double barline", kSymBarline0 + 1, 0, {8, 3, 128}},
      {"start repeat", kSymBarline0 + 2, 0, {16, 3, 128}},
      {"end repeat", kSymBarline0 + 3, 0, {24, 3, 128}},
      {"end and start repeat", kSymBarline0 + 4, 0, {32, 3, 128}},
      {"final barline", kSymBarline0 + 7, 0, {56, 3, 128}},
      {"double barline of the editor", kSymBarline0 + 8, 0, {64, 3, 128}},
      {"a system-start line is not a bar end: single", kSymBarline0 + 9, 0, {0, 3, 128}},
      {"quarter rest", kSymRest0 + 5, 0, {85, 0}},
      {"dotted eighth rest", kSymRest0 + 4, 1, {69, 1}},
      {"20-bar rest", kSymBarRest, 20, {77, 1}},
      {"unknown symbol", 99, 0, {}},
  };
  // The unknown type matches no branch of writeSymbolRecord, which still marks it written, so the
  // expected list is empty.
  for (const Case& k : cases)
    EXPECT_EQ(symbolBytesOf([&](WriterPage& p) { p.addSymbol(0, k.type, 300, k.value); }), k.bytes) << k.name;
}

TEST_F(SymbolRecordTest, RestFieldsGoIntoItsSecondByte) {
  // Voice takes the top two bits of the second byte, 2 x 64 = 128. The other three fields add 16
  // and 32 there and 128 to the first byte, 85 + 128 = 213. A scale of 100 is the lowest that sets
  // its flag.
  EXPECT_EQ(symbolBytesOf([](WriterPage& p) {
              symbol& r = p.addSymbol(0, kSymRest0 + 5, 300);
              r.voice = 2;
              r.sameTime = 1;
              r.scale = 100;
              r.restMark = 1;
            }),
            (WBytes{213, 16 + 32 + 128}));
  // The voice shares the second byte with the upper part of the bar count: 128 + 1.
  EXPECT_EQ(symbolBytesOf([](WriterPage& p) { p.addSymbol(0, kSymBarRest, 300, 20).voice = 2; }), (WBytes{77, 129}));
}

TEST_F(SymbolRecordTest, TimeSignatureIsReadFromItsDigits) {
  struct Case {
    const char* name;
    int numerator, denominator, value;
    WBytes bytes;
  };
  // The first byte is 8 x numerator + 3; the second is 7 less one per halving of the denominator,
  // plus 8 when hidden. So 12/8 gives 99 and 7 - 3 = 4. For 45/4, 45 exceeds 31, so single digits
  // are tried from the left and 4 wins.
  const Case cases[] = {
      {"12/8", 12, 8, 0, {99, 4}},
      {"4/4", 4, 4, 0, {35, 5}},
      {"3/4", 3, 4, 0, {27, 5}},
      {"2/2", 2, 2, 0, {19, 6}},
      {"1/4 not printed (pickup bar)", 1, 4, kTimeDigitHidden, {11, 13}},
      {"4/4 not printed after the pickup", 4, 4, kTimeDigitHidden, {35, 13}},
      {"45/4: the leftmost digit that fits", 45, 4, 0, {35, 5}},
      {"4/3: no such denominator, nothing", 4, 3, 0, {}},
  };
  for (const Case& k : cases) {
    resetWriterWorld();
    WriterPage page;
    page.addTimeSignature(0, 300, k.numerator, k.denominator, k.value);
    page.write();
    WBytes out;
    for (const WBytes& r : writtenObjects(1)) out.insert(out.end(), r.begin(), r.end());
    EXPECT_EQ(out, k.bytes) << k.name;
    // Digits are marked while being gathered, before the values are judged, so even the rejected
    // 4/3 must leave none behind to start another signature.
    for (const symbol& d : page.symbols) EXPECT_EQ(d.state, 10) << k.name << ": every digit is consumed";
  }
}

TEST_F(SymbolRecordTest, BarlineAndItsPlaceholderGetTheirBoxes) {
  WriterPage page;
  page.addSymbol(0, kSymBarline0, 300, 0, 4);
  page.write();
  ASSERT_EQ(readScan.nBoxes, 4);  // stave start, barline, placeholder, system marker
  EXPECT_EQ(readScan.boxes[1][0], 300);
  EXPECT_EQ(readScan.boxes[1][1], 304);
  // The placeholder sits one pixel right of the barline's box, 304 + 1, with no width, height or
  // duration.
  EXPECT_EQ(readScan.boxes[2][0], 305);
  EXPECT_EQ(readScan.boxes[2][1], 305);
  EXPECT_EQ(readScan.boxes[2][2], kTestStaveTop);
  EXPECT_EQ(readScan.boxes[2][3], kTestStaveTop);
  EXPECT_EQ(readScan.boxSeconds[2], 0.0f);
}

TEST_F(SymbolRecordTest, RestCarriesGroupsBeforeAndMarksAndTextsAfter) {
  WriterPage page;
  symbol& rest = page.addSymbol(0, kSymRest0 + 5, 300);
  rest.voice = 1;
  WriterPage::attach(rest, 208);                                      // pedal down
  WriterPage::attach(rest, 192, 2 + 3 * 256 + 4 * 65536);             // triplet of eighths
  // This adds no object of its own: kind 146 becomes mark 2, patched into the rest already
  // written. With voice 1 the second byte is 64 + 8.
  WriterPage::attach(rest, 146);                                      // fermata shape 2
  WriterPage::attach(rest, 16, page.addText16(u"G7", 10, 300, 350));  // chord symbol
  const int fingering = page.addText16(u"3", 16, 300, 360);
  WriterPage::attach(rest, 31, fingering);  // a finger number on a rest is passed over
  const int italic = page.addText16(u"dolce", 15, 300, 370);
  WriterPage::attach(rest, 23, italic);  // italic texts belong to notes only
  page.write();
  // Chord symbol: x 0; y (450 - 350) px = 8.47 mm truncated; root G (10),
  // type 7 (12): 10 + 32 x 4, 8 x 10 + 1.
  const std::vector<WBytes> expected = {
      {214, 0, 0, 0, 0}, {134, 32, 64, 131, 15}, {85, 64 + 8}, {119, 7, 0, 0, 8, 2, 0, 0, 138, 81}};
  EXPECT_EQ(writtenObjects(1), expected);
  // Passing a text over must also leave its type as it was.
  EXPECT_EQ(page.texts16[fingering].type, 16);
  EXPECT_EQ(page.texts16[italic].type, 15);
}

TEST_F(SymbolRecordTest, BarlineClosesATupletAnnouncedByItsNumber) {
  WriterPage page;
  for (int i = 0; i < 3; ++i) {
    note& n = page.addNote(0, 300 + 100 * i, 16, 4);
    n.beamed = 1;
    n.beamStart = i == 0;
  }
  WriterPage::attach(page.notes[0], 17, page.addText16(u"3", 11, 300, 350));
  page.addSymbol(0, kSymBarline0, 620, 0, 4);
  page.write();
  const std::vector<WBytes> objects = writtenObjects(1);
  // Tuplet group, three chords, barline and hidden time signature; the assertion stops the test
  // before a shorter list is indexed.
  ASSERT_EQ(objects.size(), 6u);
  // Three eighths in the time of two: extent 32, three notes of 16.
  EXPECT_EQ(objects[0], (WBytes{134, 32, 0, 3, 15}));
  EXPECT_EQ(objects[1][0], 12);
  // The barline seals open tuplets before writing its own record, so the group is complete by here
  // yet stands ahead of its first chord.
  EXPECT_EQ(objects[4], WBytes{0});
  // The group's box stands where the tuplet began, before the chords'.
  EXPECT_EQ(readScan.boxes[1][0], 300);
  EXPECT_EQ(readScan.boxes[1][1], 310);
  // Stave start, tuplet group, three chords, barline with placeholder, system marker.
  EXPECT_EQ(readScan.nBoxes, 1 + 1 + 3 + 2 + 1);
}

}  // namespace

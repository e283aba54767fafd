// Tests of the chord records: merging heads into chords, chords at the same
// time, the 31-head limit, slur, tie, tuplet and fingering records before a
// chord, marks and accidentals, tablature heads, and the texts, chord
// symbols and chord diagrams after it.
#include <gtest/gtest.h>

#include "score/generate/writer_test_util.h"

namespace {

class ChordRecordTest : public WriterTest {};

TEST_F(ChordRecordTest, NotesOfOneVoiceAndStemAtOnePlaceMergeWithHeadsBottomToTop) {
  WriterPage page;
  page.addNote(0, 300, 16);
  page.addNote(0, 300, 12);
  page.addNote(0, 300, 14);
  page.write();
  // The first byte is 8 times the number of heads plus 4, so three heads give 28. The head lines
  // start at index 5 and come out ascending, although the notes were added as 16, 12, 14.
  EXPECT_EQ(writtenObjects(1), (std::vector<WBytes>{{28, 20, 0, 0, 0, 12, 14, 16}}));
}

TEST_F(ChordRecordTest, RepeatedPositionKeepsTwoHeadsOnTheStaveAndOneOutside) {
  struct Case {
    int line;
    WBytes bytes;
  };
  for (const Case& k : {Case{16, {20, 20, 0, 0, 0, 16, 16}}, Case{25, {12, 20, 0, 0, 0, 25}}}) {
    resetWriterWorld();
    WriterPage page;
    for (int i = 0; i < 3; ++i) page.addNote(0, 300, k.line);
    page.write();
    EXPECT_EQ(writtenObjects(1), std::vector<WBytes>{k.bytes}) << k.line;
    // Notes whose heads were left out must reach state 10 as well.
    for (const note& n : page.notes) EXPECT_EQ(n.state, 10);
  }
}

TEST_F(ChordRecordTest, DifferentStemsAtOnePlaceMakeASecondChordAtTheSameTime) {
  WriterPage page;
  page.addNote(0, 300, 16, 5, 0, false);
  page.addNote(0, 300, 12, 5, 1, true);
  page.write();
  // The second byte rises from 20 to 21 for a chord at the time of the one before it. It does not
  // come from the stem: the lone chord in MarksFlagsAndAccidentalsGoIntoTheRecord also passes true
  // and keeps 20.
  const std::vector<WBytes> expected = {{12, 20, 0, 0, 0, 16}, {12, 21, 0, 0, 8 + 32, 12}};
  EXPECT_EQ(writtenObjects(1), expected);
  for (const note& n : page.notes) EXPECT_NE(n.staveTop, -1000);
}

TEST_F(ChordRecordTest, ChordKeepsAtMost31Heads) {
  WriterPage page;
  for (int i = 0; i < 40; ++i) page.addNote(0, 300, i % 32);
  page.addSymbol(0, kSymBarline0, 400, 0, 4);
  page.write();
  const std::vector<WBytes> objects = writtenObjects(1);
  ASSERT_EQ(objects.size(), 3u);  // the chord, the barline and its placeholder
  // 8 * 31 + 4 = 252 still fits the byte that holds the count; 32 heads would need 260.
  EXPECT_EQ(objects[0][0], 8 * 31 + 4);
  ASSERT_EQ(objects[0].size(), 5u + 31u);
  // Equal neighbours are allowed because a line on the stave may keep two heads.
  for (size_t k = 6; k < objects[0].size(); ++k) EXPECT_LE(objects[0][k - 1], objects[0][k]);
  EXPECT_EQ(objects[1], WBytes{0});
  for (const note& n : page.notes) EXPECT_EQ(n.state, 10);
}

TEST_F(ChordRecordTest, SlursAndTiesStandBeforeTheirChord) {
  const uint8_t shape = static_cast<uint8_t>(-120);
  struct Case {
    const char* name;
    int startKind, endAt;  // endAt: index of the note with the end, -1 none
    int number;
    WBytes group;
  };
  // Bytes 1 and 2 of a group, low byte first, tell how many chords lie between start and end: an
  // end at note 1 gives 0, at note 2 gives 1. A 162 curve without an end gives 255, 255.
  const Case cases[] = {
      {"a slur kept from a rescored score", 163, -1, 1, {246, 0, 0, 1, shape}},
      {"a tie", 164, -1, 1, {142, 0, 0, 1, shape}},
      {"a tie to the next piece, ended at the next chord", 162, 1, 1, {142, 0, 0, 1, shape}},
      {"a tie ended two chords on", 162, 2, 1, {142, 1, 0, 1, shape}},
      {"a curve that never meets its end", 162, -1, 1, {142, 255, 255, 1, shape}},
      {"a dropped curve", 162, 1, -1, {}},
  };
  for (const Case& k : cases) {
    resetWriterWorld();
    WriterPage page;
    const int s = page.addSlurtie(310, 500, 440, static_cast<int8_t>(k.number));
    for (int i = 0; i < 3; ++i) page.addNote(0, 300 + 100 * i, 16);
    WriterPage::attach(page.notes[0], k.startKind, s);
    if (k.endAt >= 0) WriterPage::attach(page.notes[k.endAt], 167, s);
    page.write();
    const std::vector<WBytes> objects = writtenObjects(1);
    // An empty group means the curve must write nothing, which leaves just the three chords.
    if (k.group.empty()) {
      EXPECT_EQ(objects.size(), 3u) << k.name;
    } else {
      ASSERT_EQ(objects.size(), 4u) << k.name;
      EXPECT_EQ(objects[0], k.group) << k.name;
    }
  }
}

TEST_F(ChordRecordTest, TwoCurvesFromOneChordToOnePlaceAreOneSlur) {
  WriterPage page;
  const int a = page.addSlurtie(310, 500, 300);  // far above: written as not a tie
  // The right ends, 500 and 505, differ slightly and must still count as one place.
  const int b = page.addSlurtie(310, 505, 440);
  WriterPage::attach(page.addNote(0, 300, 16), 162, a);
  WriterPage::attach(page.addNote(0, 300, 14), 162, b);
  page.write();
  const std::vector<WBytes> objects = writtenObjects(1);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0][0], 142);  // the second curve makes the first a slur
}

TEST_F(ChordRecordTest, TupletAttachmentWritesItsGroup) {
  for (bool brackets : {true, false}) {
    resetWriterWorld();
    // The setting changes one bit of the group: the fourth byte is 128 + 3 = 131 with brackets and
    // 3 without.
    BracketTuplets = brackets;
    WriterPage page;
    note& n = page.addNote(0, 300, 16, 4, 1, true);
    // The value packs 2, 3 and 4 into its three lowest bytes, lowest first.
    WriterPage::attach(n, 192, 2 + 3 * 256 + 4 * 65536);
    page.write();
    EXPECT_EQ(writtenObjects(1)[0], (WBytes{134, 32, 64, static_cast<uint8_t>(brackets ? 131 : 3), 15}));
  }
}

TEST_F(ChordRecordTest, FingeringNumbersAreStoredFromTheLowestTextUp) {
  WriterPage page;
  const int lines[3] = {20, 16, 12};
  const char16_t* fingers[3] = {u"3", u"1", u"2"};
  for (int i = 0; i < 3; ++i) {
    note& n = page.addNote(0, 300, lines[i]);
    WriterPage::attach(n, 31, page.addText16(fingers[i], 16, 300, 330 + 20 * i));
  }
  page.write();
  const std::vector<WBytes> objects = writtenObjects(1);
  ASSERT_EQ(objects.size(), 2u);
  // Each byte holds two fingers, the low half first. y grows downwards, so the text at 370 ("2")
  // is lowest, then "1" at 350 and "3" at 330, which gives 0x12 and 0x03. The second byte, 5,
  // counts the bytes after the third.
  EXPECT_EQ(objects[0], (WBytes{127, 5, 0, 0x12, 0x03, 0, 0, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(page.texts16[i].type, kTextConsumed);
}

TEST_F(ChordRecordTest, MarksFlagsAndAccidentalsGoIntoTheRecord) {
  WriterPage page;
  note& n = page.addNote(0, 300, 16, 5, 2, true);
  WriterPage::attach(n, 149);  // staccato dot
  WriterPage::attach(n, 152);  // accent
  WriterPage::attach(n, 155);  // tenuto
  WriterPage::attach(n, 130);  // flat
  n.small = 1;
  n.grace = 1;
  n.headShape = 2;
  page.write();
  EXPECT_EQ(writtenObjects(1), (std::vector<WBytes>{{12, 20, 5 << 5, 128 + 1 + 4, 2 + 4 + 16 + 32, 16 + 96}}));
}

TEST_F(ChordRecordTest, PedalsAndOrnamentsStandBeforeTheChordAndTakeTheirText) {
  WriterPage page;
  note& n = page.addNote(0, 300, 16);
  const int trill = page.addText16(u"tr", 7, 300, 350);
  WriterPage::attach(n, 213, trill);  // lower mordent, with the text it was read from
  WriterPage::attach(n, 209);         // pedal release
  page.write();
  // The text "tr" adds no object of its own, since the ornament stands for it.
  const std::vector<WBytes> expected = {{230, 0, 0, 2, 0}, {214, 0, 0, 1, 0}, {12, 20, 0, 0, 0, 16}};
  EXPECT_EQ(writtenObjects(1), expected);
  EXPECT_EQ(page.texts16[trill].type, kTextConsumed);
}

TEST_F(ChordRecordTest, SortingHeadsCarriesTheirSelectionFlags) {
  char record[8] = {28, 20, 0, 0, 0, 16, 12, 14};
  int8_t selected[32] = {1, 0, 0};  // the head at 16 is selected
  // Both bounds are included: heads sit at record[5] to record[7]. Flags count from the first
  // head, so record[k] belongs to selected[k - 5], and the flag of 16 moves from 0 to 2.
  sortNotes(record, 5, 7, 0, selected);
  EXPECT_EQ(record[5], 12);
  EXPECT_EQ(record[6], 14);
  EXPECT_EQ(record[7], 16);
  EXPECT_EQ(selected[0], 0);
  EXPECT_EQ(selected[2], 1);
  // Tablature heads go by string; an unknown stave type is left alone.
  char tab[7] = {20, 20, 0, 0, 0, 64 + 1, 32 + 9};
  sortNotes(tab, 5, 6, 1);
  EXPECT_EQ(tab[5], 32 + 9);
  char other[7] = {20, 20, 0, 0, 0, 16, 12};
  sortNotes(other, 5, 6, 3);
  EXPECT_EQ(other[5], 16);
}

TEST_F(ChordRecordTest, TablatureHeadsAreStringAndFret) {
  WriterPage page(0);
  page.addStave(1, 6);
  page.addNote(0, 300, 2).fret = 5;
  page.addNote(0, 300, 0).fret = 3;
  page.addNote(0, 300, 2).fret = 7;  // a second head on one string is left out
  page.write();
  // A head is 32 times the string plus the fret: string 0, fret 3 gives 3, and string 2, fret 5
  // gives 64 + 5. Of the two notes on string 2 the one added first stays.
  EXPECT_EQ(writtenObjects(1), (std::vector<WBytes>{{20, 20, 0, 0, 0, 3, 64 + 5}}));
}

TEST_F(ChordRecordTest, TextsChordSymbolsAndDiagramsFollowTheChord) {
  WriterPage page;
  note& n = page.addNote(0, 300, 16);
  WriterPage::attach(n, 19, page.addText16(u"la", 13, 324, 560));    // lyric
  WriterPage::attach(n, 16, page.addText16(u"C#m7", 10, 300, 344));  // chord symbol above
  WriterPage::attach(n, 27, page.addText16(u"1.", 21, 300, 330));    // ending bracket
  const int hidden = page.addText16(u"?", 13, 300, 560);
  page.texts16[hidden].text[0] = 0xFFFF;
  WriterPage::attach(n, 19, hidden);
  guitarframe& bare = page.frames[page.nFrames++];
  bare = guitarframe{};
  bare.baseFret = 255;
  bare.left = 312, bare.bottom = 350;
  // The last argument is the index in page.frames, so it must match the order in which the frames
  // were taken: 0 for bare, 1 for grid.
  WriterPage::attach(n, 176, 0);
  guitarframe& grid = page.frames[page.nFrames++];
  grid = guitarframe{};
  // Each string takes three bits, starting at bit 6 of the three bytes after the position: 3 + 7 *
  // 64 + 3 * 512 + 2 * 4096 + 1 * 262144 = 272323, stored low byte first as 195, 39, 4.
  const uint8_t strings[6] = {7, 3, 2, 0, 1, 0};  // x32010
  for (int k = 0; k < 6; ++k) grid.frets[k] = strings[k];
  grid.name[0] = u'C';
  grid.left = 300, grid.bottom = 350;
  WriterPage::attach(n, 176, 1);
  page.write();
  // Middle of the stave 450. Lyric: x 24 px = 2 mm, y -110 px = -9.3 mm.
  // Chord symbol: y 106 px = 8.97 mm, rounded to 9; C# (1) with m7 (18).
  // Diagrams: y 100 px = 8.47 mm, rounded to 8.
  const std::vector<WBytes> expected = {
      {12, 20, 0, 0, 0, 16},
      {119, 7, 0, 1, 8, 0, 0, 0, 0, 0},
      {119, 7, 0, 0, 8, 195, 39, 4, 0, 0},
      {15, 6, 0, 2, 128 + 9, 'l', 0, 'a', 0},
      {119, 7, 0, 0, 9, 2, 0, 0, 65, 10},
      {103, 7, 0, 0, 10, 0, '1', 0, '.', 0},
  };
  // Diagrams come before the texts although they were attached last. Bytes 3 and 4 are the x and y
  // offsets in mm, with 128 added to y below the middle of the stave, hence 128 + 9 for the lyric.
  // The ending bracket lies 120 px up, 10.16 mm, rounded to 10.
  EXPECT_EQ(writtenObjects(1), expected);
  EXPECT_EQ(page.texts16[hidden].type, 13);  // never written, never consumed
}

}  // namespace

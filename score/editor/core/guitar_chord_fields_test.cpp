// Tests of the guitar chord fields: which records are chords, where the
// chord data lie in each score version, and that diagram and symbol are
// packed without disturbing each other.
#include "score/editor/core/guitar_chord_fields.h"

#include <gtest/gtest.h>

#include "score/doc/score_records.h"
#include "score/doc/score_test_util.h"
#include "score/editor/core/page_objects.h"

namespace {

// A guitar chord record in the layout of version: header, length, the text
// offsets, five bytes of chord data.
Bytes chordRecordOf(unsigned version, std::initializer_list<uint8_t> data = {0, 0, 0, 0, 0}) {
  // The length byte 7 counts the two offsets and the five data bytes, so it is the same in both
  // layouts.
  Bytes r{0x77, 7};
  // From version 3 a further byte stands between the length and the offsets, which moves the chord
  // data from 4 to 5.
  if (version >= 3) r.push_back(0);
  r.push_back(10);  // x offset
  r.push_back(20);  // y offset
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// Bytes holds unsigned bytes while the setters take char*.
char* mut(Bytes& b) { return reinterpret_cast<char*>(b.data()); }

// The score version is a global that these tests change, so it is saved and put back around each
// of them to keep other tests unaffected.
class GuitarChordFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CurrentScoreVersion; }
  void TearDown() override { CurrentScoreVersion = saved_; }
  uint8_t saved_ = 5;
};

// Each record fails the check in one of its first two bytes. The data are filled with 0xFF so that
// an accessor that skipped the check would return something other than 0.
TEST_F(GuitarChordFieldsTest, OnlyGuitarChordRecordsAreReadOrWritten) {
  CurrentScoreVersion = 5;
  struct Case {
    const char* what;
    Bytes record;
  } others[] = {
      {"a chord record whose length byte is not 7", {0x77, 8, 0, 10, 20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
      {"a fingering record", {0x7F, 7, 0, 10, 20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"a note", {0x0C, 0x14, 0, 0, 0, 16, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  guitarframe frame{};
  frame.baseFret = 3;
  for (Case& c : others) {
    // Copied before the setters run, to show at the end that neither of them changed a byte.
    const Bytes before = c.record;
    EXPECT_EQ(isGuitarChordBlock(rec(c.record)), 0) << c.what;
    EXPECT_EQ(GuitarChordBlockKey(rec(c.record)), 0) << c.what;
    EXPECT_EQ(GuitarChordBlockType(rec(c.record)), 0) << c.what;
    EXPECT_EQ(GuitarChordBlockBass(rec(c.record)), 0) << c.what;
    EXPECT_FALSE(GuitarChordBlockDisplayText(rec(c.record))) << c.what;
    EXPECT_FALSE(GuitarChordBlockDisplaySymbol(rec(c.record))) << c.what;
    EXPECT_FALSE(GuitarChordBlockSymbol(rec(c.record), &frame)) << c.what;
    EXPECT_FALSE(SetGuitarChordBlockSymbol(mut(c.record), true, &frame)) << c.what;
    SetGuitarChordBlockText(mut(c.record), true, 3, 9, 4);
    EXPECT_EQ(c.record, before) << c.what;
  }
}

// Versions 2 and 3 are the two sides of the layout change; 1 and 5 lie further out on each side.
TEST_F(GuitarChordFieldsTest, ChordDataLieOneByteFurtherFromVersion3) {
  const struct {
    unsigned version;
    int dataAt;
  } cases[] = {{1, 4}, {2, 4}, {3, 5}, {5, 5}};
  for (const auto& c : cases) {
    CurrentScoreVersion = static_cast<uint8_t>(c.version);
    Bytes r = chordRecordOf(c.version);
    ASSERT_EQ(isGuitarChordBlock(rec(r)), c.dataAt) << "version " << c.version;
    // The type is split over two bytes, and 45 has bits set in both halves, so losing either half
    // shows.
    SetGuitarChordBlockText(mut(r), true, 7, 0x2D, 19);  // type 45: bits 0-2 = 5, bits 3-5 = 5
    EXPECT_EQ(r[c.dataAt], 0x02);
    // 7 + 32 * 45 = 1447, whose low byte is 167: the root fills the low five bits and the type's
    // low three bits lie above it.
    EXPECT_EQ(r[c.dataAt + 3], (7 + 32 * 45) & 0xFF);
    // The value is 157: the bass lies in the upper five bits, over the type's high three bits.
    EXPECT_EQ(r[c.dataAt + 4], 8 * 19 + 5);
    EXPECT_EQ(r[c.dataAt - 2], 10) << "the text offsets stay";
    EXPECT_EQ(GuitarChordBlockKey(rec(r)), 7);
    EXPECT_EQ(GuitarChordBlockType(rec(r)), 45);
    EXPECT_EQ(GuitarChordBlockBass(rec(r)), 19);
    EXPECT_TRUE(GuitarChordBlockDisplayText(rec(r)));
    EXPECT_FALSE(GuitarChordBlockDisplaySymbol(rec(r)));
  }
}

TEST_F(GuitarChordFieldsTest, DiagramAndSymbolLeaveEachOtherAlone) {
  CurrentScoreVersion = 5;
  Bytes r = chordRecordOf(5);
  // The largest root, type and bass set every bit of their fields, so a diagram written over any
  // of them would clear bits and show.
  SetGuitarChordBlockText(mut(r), true, 31, 63, 31);
  guitarframe frame{};
  frame.baseFret = 15;
  // Neighbouring strings differ, and both ends of the range, 0 and 7, occur.
  const uint8_t strings[6] = {7, 0, 5, 7, 1, 6};
  std::copy_n(strings, 6, frame.frets);
  ASSERT_TRUE(SetGuitarChordBlockSymbol(mut(r), true, &frame));
  EXPECT_TRUE(GuitarChordBlockDisplayText(rec(r)));
  EXPECT_EQ(GuitarChordBlockKey(rec(r)), 31);
  EXPECT_EQ(GuitarChordBlockType(rec(r)), 63);
  EXPECT_EQ(GuitarChordBlockBass(rec(r)), 31);

  // Smaller values over the largest ones check that the old bits are cleared and not merely
  // combined with the new. The diagram written before must survive this.
  SetGuitarChordBlockText(mut(r), false, 2, 1, 9);
  EXPECT_FALSE(GuitarChordBlockDisplayText(rec(r)));
  EXPECT_TRUE(GuitarChordBlockDisplaySymbol(rec(r)));
  guitarframe back{};
  ASSERT_TRUE(GuitarChordBlockSymbol(rec(r), &back));
  EXPECT_EQ(back.baseFret, 15);
  for (int s = 0; s < 6; ++s) EXPECT_EQ(back.frets[s], strings[s]) << "string " << s + 1;

  // Hiding the diagram must clear only its flag and leave the symbol alone.
  ASSERT_TRUE(SetGuitarChordBlockSymbol(mut(r), false, &frame));
  EXPECT_FALSE(GuitarChordBlockDisplaySymbol(rec(r)));
  EXPECT_EQ(GuitarChordBlockKey(rec(r)), 2);
}

// Runs through all 16 first frets with 8 string patterns each. The same record is written again
// every time, so bits left from the previous round would show as well.
TEST_F(GuitarChordFieldsTest, EveryStringValueUnpacksAsPacked) {
  CurrentScoreVersion = 2;
  Bytes r = chordRecordOf(2);
  for (int fret = 0; fret < 16; ++fret) {
    for (int v = 0; v < 8; ++v) {
      guitarframe frame{};
      frame.baseFret = static_cast<uint8_t>(fret);
      // Each string gets a different value so that a field leaking into its
      // neighbour shows.
      for (int s = 0; s < 6; ++s) frame.frets[s] = static_cast<uint8_t>((v + s) & 7);
      ASSERT_TRUE(SetGuitarChordBlockSymbol(mut(r), true, &frame));
      guitarframe back{};
      ASSERT_TRUE(GuitarChordBlockSymbol(rec(r), &back));
      EXPECT_EQ(back.baseFret, fret);
      for (int s = 0; s < 6; ++s) EXPECT_EQ(back.frets[s], frame.frets[s]) << "fret " << fret << " string " << s;
    }
  }
}

}  // namespace

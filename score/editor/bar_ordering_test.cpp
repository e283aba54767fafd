// Tests of the bar passes: notes put in front of rests that sound with
// them (records, drawn index, boxes and selection following), the
// same-time flags of a table of bars, and the pass over a whole page.
#include "score/editor/bar_ordering.h"

#include <gtest/gtest.h>

#include "score/editor/drawn_page_test_util.h"

namespace {

using namespace bar_records;
using namespace drawn_page;

// The same-time flag of every note and rest of channel 1, in order.
std::vector<int> sameTimeFlags() {
  std::vector<int> out;
  const Bytes c = channelBytes(1);
  // Each step adds the record's own length, so a data byte inside a record is not taken for a
  // record kind; kinds other than notes and rests add nothing to the result.
  for (size_t p = 0; p < c.size(); p += static_cast<size_t>(getnumbytes(rec(c) + p))) {
    if (recordKind(&c[p]) == kBlockNote) out.push_back(NoteRecord(&c[p]).sameTime());
    if (recordKind(&c[p]) == kBlockRest) out.push_back(RestRecord(&c[p]).sameTime());
  }
  return out;
}

class BarOrderingTest : public ::testing::Test {
 protected:
  // The passes work on global page data, which would otherwise carry over into the next test.
  void TearDown() override {
    layOut({});
    resetBarCorrection();
  }
};

// The rest opens a group from 100 to 120 with its middle at 110. The note's box, 102 to 122, spans
// that middle, so the note is moved in front.
TEST_F(BarOrderingTest, ANoteSoundingWithARestMovesInFrontOfIt) {
  const Bytes rest = restRec({.voice = 2});
  const Bytes note = noteRec({.heads = {18}, .voice = 1});
  layOut({{{barlineRec(), 80, 82}, {rest, 100, 120}, {note, 102, 122}}});
  editrectn = 2;  // the note
  int follow = 1;
  int16_t multiple[] = {1, 2, 0};
  EXPECT_TRUE(updateNoteRestOrderingInBar(&follow, multiple));
  EXPECT_EQ(channelBytes(1), cat({barlineRec(), note, rest}));
  // The note takes over the rest's old offset, right behind the one-byte barline, and the rest
  // moves on by the note's length.
  EXPECT_EQ(drawndata[1].offset, 1);
  EXPECT_EQ(drawndata[2].offset, 1 + static_cast<int>(note.size()));
  EXPECT_EQ(boxLefts(), (std::vector<int>{80, 102, 100}));
  EXPECT_EQ(editrectn, 1) << "the selected note is followed";
  EXPECT_EQ(follow, 2);
  // Position 1 named the rest and becomes 2, position 2 named the note and becomes 1, and 0 lies
  // before both and stays.
  EXPECT_EQ(std::vector<int16_t>(std::begin(multiple), std::end(multiple)), (std::vector<int16_t>{2, 1, 0}));
}

// The rest's middle is 110 and the note starts exactly there. The comparison is strict, so the
// note opens a group of its own and nothing moves.
TEST_F(BarOrderingTest, ANoteNotReachingAcrossTheRestsMiddleStaysBehindIt) {
  const Bytes bar = cat({restRec({.voice = 2}), noteRec({.voice = 1})});
  layOut({{{restRec({.voice = 2}), 100, 120}, {noteRec({.voice = 1}), 110, 130}}});
  editrectn = 1;
  EXPECT_FALSE(updateNoteRestOrderingInBar(nullptr));
  EXPECT_EQ(channelBytes(1), bar);
  EXPECT_EQ(editrectn, 1);
  editrectn = -1;
  EXPECT_FALSE(updateNoteRestOrderingInBar(nullptr));
}

TEST_F(BarOrderingTest, SameTimeFlagsFollowTheBoxes) {
  struct Case {
    const char* what;
    std::vector<Placed> bar;
    std::vector<int> flags;
    bool tablature = false;
  };
  // For a box from 100 to 120 the tolerance is 2 * 20 / 3 = 13, so a following note of another
  // voice may start before 133 and still join, unless stems, beams or positions cancel the
  // tolerance.
  const Bytes up = noteRec({.heads = {16}});
  const Bytes downLow = noteRec({.heads = {10}, .voice = 1, .stemDown = true, .split = true});
  // Only the head differs from downLow: this one is too close to the first note's head to cancel
  // the tolerance, so a start at 125 still joins.
  const Bytes downNear = noteRec({.heads = {15}, .voice = 1, .stemDown = true, .split = true});
  const Case cases[] = {
      {"two voices on one x", {{up, 100, 120}, {downLow, 100, 120}}, {0, 1}},
      {"a stem-down note well below joins only by truly overlapping", {{up, 100, 120}, {downLow, 125, 140}}, {0, 0}},
      {"a stem-down note close by joins within the tolerance", {{up, 100, 120}, {downNear, 125, 140}}, {0, 1}},
      {"a whole note lends its tolerance to another voice",
       {{noteRec({.value = kWhole}), 100, 160}, {noteRec({.heads = {17}, .voice = 1}), 165, 175}},
       {0, 1}},
      {"notes of one voice over each other's middle join, a later one starts anew",
       {{up, 100, 120}, {up, 100, 120}, {up, 130, 150}},
       {0, 1, 0}},
      {"a rest of another voice under a note", {{up, 100, 120}, {restRec({.voice = 1}), 100, 120}}, {0, 1}},
      {"flags already set are cleared where nothing overlaps",
       {{noteRec({.sameTime = true}), 100, 120}, {restRec({.voice = 1, .sameTime = true}), 200, 220}},
       {0, 0}},
      {"a tablature stave has no tolerance", {{up, 100, 120}, {downNear, 125, 140}}, {0, 0}, true},
  };
  for (const Case& c : cases) {
    layOut({c.bar});
    // Set for every case, so that the tablature setting of one case does not reach the next.
    TabStave[1] = c.tablature ? 1 : 0;
    editrectn = 0;
    updateSameTimeFlagsInBar();
    EXPECT_EQ(sameTimeFlags(), c.flags) << c.what;
  }
  // Joining within the tolerance only clears the note's bit 2 of byte 2.
  layOut({{{up, 100, 120}, {downNear, 125, 140}}});
  editrectn = 1;
  updateSameTimeFlagsInBar();
  // The index is byte 2 of the second record. The note starts at 125, past the group's right edge
  // of 120, so it joins by tolerance alone and loses the mark that split had set.
  EXPECT_EQ(channelBytes(1)[up.size() + 2] & 4, 0);
  layOut({{{up, 100, 120}, {downLow, 100, 120}}});
  editrectn = 1;
  updateSameTimeFlagsInBar();
  // Here the boxes truly overlap, so the mark stays.
  EXPECT_EQ(channelBytes(1)[up.size() + 2] & 4, 4);
}

TEST_F(BarOrderingTest, ThePagePassTidiesEveryBarAndKeepsTheSelection) {
  const Bytes rest = restRec({.voice = 1});
  const Bytes note = noteRec({});
  layOut({{{rest, 100, 120}, {note, 102, 122}, {barlineRec(), 150, 152}, {rest, 200, 220}, {note, 202, 222}}});
  editrectn = 4;
  EXPECT_TRUE(updateSameTimeFlagsInPage());
  Bytes flagged = rest;
  // The rest now follows the note and overlaps it, so it carries the same-time flag, the top bit
  // of its first byte.
  flagged[0] |= 0x80;
  EXPECT_EQ(channelBytes(1), cat({note, flagged, barlineRec(), note, flagged}));
  // The pass uses editrectn for its own walk, so the selection is followed in a saved copy and
  // restored at the end.
  EXPECT_EQ(editrectn, 3) << "the selected note keeps its selection at its new place";
  // A second pass finds nothing to move.
  EXPECT_FALSE(updateSameTimeFlagsInPage());
  ndrawndata = 0;
  EXPECT_FALSE(updateSameTimeFlagsInPage());
}

TEST_F(BarOrderingTest, BarsOutsideTheIndexOrStartingWithABarlineAreLeftAlone) {
  const Bytes bar = cat({restRec({.voice = 1}), noteRec({})});
  layOut({{{restRec({.voice = 1}), 100, 120}, {noteRec({}), 102, 122}}});
  // The page has two drawn positions, so 2 is the first one outside the index. With a valid
  // selection this bar would be reordered, so unchanged bytes show that neither pass touched it.
  for (int selected : {-1, 2, 500}) {
    editrectn = selected;
    EXPECT_FALSE(updateNoteRestOrderingInBar(nullptr));
    updateSameTimeFlagsInBar();
  }
  EXPECT_EQ(channelBytes(1), bar);
  // An entry whose offset lies past its channel is not read.
  drawndata[1].offset = 4000;
  // Selecting the intact first entry makes the search for the bar's end run into the bad one.
  editrectn = 0;
  EXPECT_FALSE(updateNoteRestOrderingInBar(nullptr));
  updateSameTimeFlagsInBar();
  EXPECT_EQ(channelBytes(1), bar);
}

}  // namespace

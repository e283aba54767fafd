// Tests of the notation lookup tables and the grid groupings: the grid of
// every supported time signature, the note and rest patterns that spell each
// length, and the cutting, dotting and joining of positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rhythm/solver/notation_lookup.h"
#include "rhythm/solver/note_groupings.h"

using Talvest::CTimeSig;

namespace {

// A pattern as text: value denominators with dots, tied by "~".
template <class Pattern>
std::string Spell(const Pattern& p) {
  std::string s;
  for (std::uint32_t i = 0; i < p.Count(); ++i) {
    if (i) s += "~";
    // Code 7 is a whole note and prints 1, code 5 a quarter and prints 4, code 3 a sixteenth and
    // prints 16. The dots follow the number, so a double-dotted quarter reads "4..".
    s += std::to_string(1 << (7 - p.Entry(i).valueCode)) + std::string(p.Entry(i).dots, '.');
  }
  return s;
}

// Lengths run from the whole bar down to the finest level, with zero levels kept, so the expected
// lists must name them too.
std::vector<std::uint32_t> Lengths(const NoteGroupings& g) {
  std::vector<std::uint32_t> out;
  for (unsigned i = 0; i < g.Count(); ++i) out.push_back(g.Level(i).GroupingLength());
  return out;
}

// Turns positions into plain (start, length) pairs, which the tables below can write as nested
// braces.
std::vector<std::pair<unsigned, unsigned>> AsPairs(const IPositions& p) {
  std::vector<std::pair<unsigned, unsigned>> out;
  for (const IPosition& x : p) out.emplace_back(x.Start(), x.Length());
  return out;
}

class Lookup : public ::testing::Test {
 protected:
  // Drops the singleton first, so that the depth and tables of an earlier case cannot carry over
  // into this one. A reference from an earlier call should not be used after the next one.
  NotationLookup& Set(int num, int den) {
    NotationLookup::Destroy();
    NotationLookup* l = NotationLookup::Instance();
    EXPECT_TRUE(l->ChangeTimeSignature(CTimeSig(num, den)));
    return *l;
  }
  void TearDown() override { NotationLookup::Destroy(); }
};

// The bar follows from the resolution as resolution * num / den: 6/8 has 32 units per whole note,
// so 32 * 6 / 8 = 24 units per bar. The resolution differs between signatures, so equal lengths
// can mean different values: 16 units are a whole note in 4/4 but a half note in 2/4.
TEST_F(Lookup, GridOfEverySupportedTimeSignature) {
  struct Case {
    int num, den;
    std::uint32_t resolution, bar;
    // Default depth gives five levels. In 2/8 and 3/8 the fourth level is already one unit, so the
    // fifth is 0.
    std::vector<std::uint32_t> levels;
    // The beat is not at a fixed level: it is the second in 3/4 (8 of 32 units, a quarter) and the
    // third in 12/8 (6 of 16, a dotted quarter).
    std::uint32_t beat;
  } cases[] = {
      {2, 2, 16, 16, {16, 8, 4, 2, 1}, 8},   {2, 4, 32, 16, {16, 8, 4, 2, 1}, 8},
      {2, 8, 32, 8, {8, 4, 2, 1, 0}, 4},     {3, 2, 16, 24, {24, 8, 4, 2, 1}, 8},
      {3, 4, 32, 24, {24, 8, 4, 2, 1}, 8},   {3, 8, 32, 12, {12, 4, 2, 1, 0}, 4},
      {4, 2, 8, 16, {16, 8, 4, 2, 1}, 4},    {4, 4, 16, 16, {16, 8, 4, 2, 1}, 4},
      {4, 8, 32, 16, {16, 8, 4, 2, 1}, 4},   {6, 2, 8, 24, {24, 12, 4, 2, 1}, 12},
      {6, 4, 16, 24, {24, 12, 4, 2, 1}, 12}, {6, 8, 32, 24, {24, 12, 4, 2, 1}, 12},
      {9, 2, 8, 36, {36, 12, 4, 2, 1}, 12},  {9, 4, 16, 36, {36, 12, 4, 2, 1}, 12},
      {9, 8, 32, 36, {36, 12, 4, 2, 1}, 12}, {12, 2, 4, 24, {24, 12, 6, 2, 1}, 6},
      {12, 4, 8, 24, {24, 12, 6, 2, 1}, 6},  {12, 8, 16, 24, {24, 12, 6, 2, 1}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
    NotationLookup& l = Set(c.num, c.den);
    EXPECT_EQ(l.GetResolution(), c.resolution);
    EXPECT_EQ(l.GetLength(), c.bar);
    EXPECT_EQ(Lengths(l.Groupings()), c.levels);
    EXPECT_EQ(l.Groupings().BeatGroupings().GroupingLength(), c.beat);
  }
}

// Notes take dots in every metre, but rests in simple time are spelled without them: 7 units in
// 4/4 are 4 + 2 + 1, a double-dotted quarter as a note and three separate values as a rest. A
// length of 0 gives an empty note but still a rest. A full 3/4 bar of rest is written as a whole
// rest, although the bar is shorter than a whole note.
TEST_F(Lookup, NoteAndRestPatterns) {
  struct Case {
    int num, den;
    std::uint32_t length;
    const char* note;
    const char* rest;
  } cases[] = {
      {4, 4, 0, "", "1"},
      {4, 4, 1, "16", "16"},
      {4, 4, 2, "8", "8"},
      {4, 4, 3, "8.", "8~16"},
      {4, 4, 4, "4", "4"},
      {4, 4, 5, "4~16", "4~16"},
      {4, 4, 6, "4.", "4~8"},
      {4, 4, 7, "4..", "4~8~16"},
      {4, 4, 8, "2", "2"},
      {4, 4, 9, "2~16", "2~16"},
      {4, 4, 10, "2~8", "2~8"},
      {4, 4, 11, "2~8.", "2~8~16"},
      {4, 4, 12, "2.", "2~4"},
      {4, 4, 13, "2.~16", "2~4~16"},
      {4, 4, 14, "2..", "2~4~8"},
      {4, 4, 15, "2...", "2~4~8~16"},
      {4, 4, 16, "1", "1"},
      {3, 4, 24, "2.", "1"},
      {2, 4, 0, "", "2"},
      {2, 4, 16, "2", "1"},
      // Compound time has dotted rests.
      {6, 8, 3, "16.", "16."},
      {6, 8, 6, "8.", "8."},
      {6, 8, 12, "4.", "4."},
      {6, 8, 24, "2.", "2."},
      {9, 8, 36, "1~8", "1"},
      {12, 8, 24, "1~2", "1"},
      // Bars longer than a whole note: whole notes, then the remainder.
      {3, 2, 24, "1~2", "1~2"},
      {4, 2, 16, "1~1", "1~1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den << " length " << c.length);
    NotationLookup& l = Set(c.num, c.den);
    EXPECT_EQ(Spell(l.GetNoteNotationFor(c.length)), c.note);
    EXPECT_EQ(Spell(l.GetRestNotationFor(c.length)), c.rest);
  }
  // Lengths beyond a bar repeat the bar's pattern.
  NotationLookup& l = Set(4, 4);
  // 36 units are two bars of 16 and a remainder of 4, hence two whole notes and a quarter.
  EXPECT_EQ(Spell(l.GetNoteNotationFor(36)), "1~1~4");
  EXPECT_EQ(Spell(l.GetRestNotationFor(32)), "1~1");
  // Fresh short patterns leave the stem undecided; others and rests hold 0.
  EXPECT_EQ(l.GetNoteNotationFor(1).Entry(0).stemDirection, kTQStemUnset);
  EXPECT_EQ(l.GetNoteNotationFor(4).Entry(0).stemDirection, 0);
  EXPECT_EQ(l.GetRestNotationFor(4).Entry(0).stemDirection, 0);
}

// One more level of depth halves the grid unit, so in 4/4 both the resolution and the bar go from
// 16 to 32 and a sixth level appears.
TEST_F(Lookup, DepthOnlyGrowsUntilTheTimeSignatureChanges) {
  NotationLookup& l = Set(4, 4);
  EXPECT_TRUE(l.Create(CTimeSig(4, 4), 5));
  EXPECT_EQ(l.GetResolution(), 32u);
  EXPECT_EQ(l.GetLength(), 32u);
  EXPECT_EQ(l.Groupings().Count(), 6u);
  EXPECT_TRUE(l.Create(CTimeSig(4, 4), 3));  // not deeper: nothing rebuilt
  EXPECT_EQ(l.GetResolution(), 32u);
  // The time signature is the same, yet the resolution falls back to 16: this call returns to the
  // default depth, while Create with a smaller depth leaves the finer grid in place.
  EXPECT_TRUE(l.ChangeTimeSignature(CTimeSig(4, 4)));
  EXPECT_EQ(l.GetResolution(), 16u);
  // Tables built for another time signature are rebuilt.
  EXPECT_TRUE(l.Create(CTimeSig(3, 4), 4));
  EXPECT_EQ(l.GetLength(), 24u);
}

// Beats in 4/4 start at units 0, 4, 8 and 12. A position of 5 units from unit 2 is cut at the beat
// on 4, and the 3 units left there become 2 + 1. Dotting merges that pair into one value of 3,
// while joining merges 2 + 2 across the beat. Joining stops at the middle of the bar, so the
// pieces on either side of unit 8 stay apart.
TEST_F(Lookup, CuttingDottingAndJoining) {
  const NoteGroupings& g = Set(4, 4).Groupings();
  struct Case {
    const char* what;
    IPosition position;
    std::vector<std::pair<unsigned, unsigned>> split, dottedNote, dottedRest, joined;
  } cases[] = {
      {"a whole beat is not cut", {4, 4}, {{4, 4}}, {{4, 4}}, {{4, 4}}, {{4, 4}}},
      {"the whole bar is not cut", {0, 16}, {{0, 16}}, {{0, 16}}, {{0, 16}}, {{0, 16}}},
      {"units 2 to 7: eighth tied to a dotted eighth",
       {2, 5},
       {{2, 2}, {4, 2}, {6, 1}},
       {{2, 2}, {4, 3}},
       {{2, 2}, {4, 3}},
       {{2, 4}, {6, 1}}},
      {"quarter on the second eighth joins", {2, 4}, {{2, 2}, {4, 2}}, {{2, 2}, {4, 2}}, {{2, 2}, {4, 2}}, {{2, 4}}},
      {"quarter on the fourth eighth stays tied",
       {6, 4},
       {{6, 2}, {8, 2}},
       {{6, 2}, {8, 2}},
       {{6, 2}, {8, 2}},
       {{6, 2}, {8, 2}}},
      {"sixteenth then eighth dots for notes only",
       {5, 3},
       {{5, 1}, {6, 2}},
       {{5, 3}},
       {{5, 1}, {6, 2}},
       {{5, 1}, {6, 2}}},
      {"a dotted value that would cross the beat is not made",
       {3, 3},
       {{3, 1}, {4, 2}},
       {{3, 1}, {4, 2}},
       {{3, 1}, {4, 2}},
       {{3, 1}, {4, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IPositions pieces;
    // Split reports whether it cut anything; an uncut position is still returned, as the one piece
    // in the list.
    EXPECT_EQ(g.Split(c.position, pieces), c.split.size() > 1);
    EXPECT_EQ(AsPairs(pieces), c.split);
    // DotMe and JoinMe change the list they are given, so each starts from its own copy of the
    // split pieces.
    IPositions note = pieces, rest = pieces, joined = pieces;
    // The second argument is 0 for notes and 1 for rests. It matters when the short piece comes
    // first: 1 + 2 units from unit 5 become a dotted note but stay two rests.
    g.DotMe(note, 0);
    EXPECT_EQ(AsPairs(note), c.dottedNote);
    g.DotMe(rest, 1);
    EXPECT_EQ(AsPairs(rest), c.dottedRest);
    g.JoinMe(joined);
    EXPECT_EQ(AsPairs(joined), c.joined);
  }
}

TEST(Positions, GapsAndOverlaps) {
  // The difference is the gap from the end of the right operand to the start of the left one, here
  // units 4 to 8.
  EXPECT_EQ(IPosition(8, 4) - IPosition(0, 4), IPosition(4, 4));
  EXPECT_EQ(IPosition(4, 4) - IPosition(0, 4), IPosition(4, 0));  // adjacent: an empty gap at the end
  EXPECT_EQ(IPosition(0, 4) - IPosition(8, 4), IPosition());      // before: no gap
  EXPECT_EQ(IPosition(2, 2) - IPosition(0, 4), IPosition());      // overlapping: no gap, no wrap
  EXPECT_TRUE(IPosition(2, 4).Overlaps(IPosition(0, 4)));
  EXPECT_FALSE(IPosition(0, 8).Overlaps(IPosition(2, 4)));  // begins before: never overlaps
  IPosition a, b;
  EXPECT_TRUE(IPosition(0, 8).Split(4, a, b));
  EXPECT_EQ(a, IPosition(0, 4));
  EXPECT_EQ(b, IPosition(4, 4));
  // A cut at the very end would leave nothing for the second part, so it is refused.
  EXPECT_FALSE(IPosition(0, 8).Split(8, a, b));
}

TEST(NotationBlock, EntryDurations) {
  TQNotationNoteDuration e{};
  e.valueCode = kTQValueQuarter;
  // Equal normal and actual counts mean no tuplet, so the written value counts in full.
  e.tupletNormal = e.tupletActual = 1;
  EXPECT_EQ(TQNotation_EntryBeatUnits(e), 256);
  e.dots = 1;
  EXPECT_EQ(TQNotation_EntryBeatUnits(e), 384);
  e.dots = 3;
  // Each dot adds half of the value before it: 256 + 128 + 64 + 32 = 480.
  EXPECT_EQ(TQNotation_EntryBeatUnits(e), 480);
  TQNotationNoteDuration t{};
  t.valueCode = kTQValueEighth;
  t.tupletNormal = 2;
  t.tupletActual = 3;
  t.tupletUnitCode = kTQValueEighth;
  t.tupletState = kTQTupletEnd;
  // An eighth is 128 units and a triplet member lasts two thirds of it, 85.33, cut to 85.
  EXPECT_EQ(TQNotation_EntryBeatUnits(t), 85);
  // The whole triplet lasts two eighths, 2 * 128 = 256. Adding up three rounded members would give
  // only 255.
  EXPECT_EQ(TQNotation_TupletBeatUnits(t), 256);
}

}  // namespace

// Tests of the stave-line pitches of a clef: lines, marked line positions,
// the stave's range and the spans that need leger lines.
#include <gtest/gtest.h>

#include "waveview/stave_line_pitches.h"

namespace {

// The tests build an instrument with a single clef and compare the stave functions with pitches
// written out by hand, where 60 is middle C. One test asks which pitches lie on a line and where
// each clef's range ends, one collects the marked y values of a treble and bass pair, and one
// checks the spans needing leger lines. No state passes between tests, so a new clef kind or pitch
// can be added as another table row.
ClefsForInstrument clefOfKind(unsigned char kind) {
  ClefsForInstrument c{};
  c.clef[0] = kind;
  c.count = 1;
  return c;
}

TEST(StaveLinePitches, LinesOfTheTrebleClefAndTheRangesOfEveryKind) {
  const ClefsForInstrument treble = clefOfKind(2);
  EXPECT_TRUE(noteIsOnStaveLine(&treble, 0, 64));
  EXPECT_TRUE(noteIsOnStaveLine(&treble, 0, 77));
  EXPECT_FALSE(noteIsOnStaveLine(&treble, 0, 65));
  EXPECT_TRUE(noteIsOnStaveLine(&treble, 2, 62)) << "transposed up a tone, D4 reads as E4";
  EXPECT_TRUE(noteIsOnStaveLine(nullptr, 0, 64)) << "no instrument: the treble clef";

  // A pair (kind 12) runs from the bass stave's bottom line, 43, to the treble's top line, 77.
  // Kind 9 is expected to give the treble range.
  struct Case {
    unsigned char kind;
    int bottom, top;
  } cases[] = {{1, 67, 81}, {2, 64, 77}, {3, 61, 74}, {4, 57, 71}, {5, 53, 67},
               {6, 50, 64}, {7, 47, 61}, {8, 43, 57}, {12, 43, 77}, {9, 64, 77}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    const ClefsForInstrument clef = clefOfKind(c.kind);
    int bottom = 0, top = 0;
    calcStaveLines(&clef, 0, &bottom, &top);
    EXPECT_EQ(bottom, c.bottom);
    EXPECT_EQ(top, c.top);
    calcStaveLines(&clef, 3, &bottom, &top);
    EXPECT_EQ(bottom, c.bottom - 3) << "less the transposition";
  }
}

TEST(StaveLinePitches, MarkedLinesOfATrebleAndBassPair) {
  const ClefsForInstrument pair = clefOfKind(12);
  TQClefCoords coords;
  // Each y is 1000 minus its pitch, so a value stored in the wrong field shows up. Pitch 60 is no
  // marked line and comes last, where a wrong match would overwrite a value already recorded.
  for (int pitch : {64, 67, 77, 57, 53, 43, 60}) setStaveYValueForNote(&pair, 0, pitch, 1000 - pitch, &coords);
  EXPECT_EQ(coords.bottom, 1000 - 64 - 1);
  EXPECT_EQ(coords.secondFromBottom, 1000 - 67);
  EXPECT_EQ(coords.top, 1000 - 77);
  EXPECT_EQ(coords.bassTop, 1000 - 57);
  EXPECT_EQ(coords.bassFourth, 1000 - 53);
  EXPECT_EQ(coords.bassBottom, 1000 - 43 - 1);
}

TEST(StaveLinePitches, LegerLineSpans) {
  const ClefsForInstrument treble = clefOfKind(2), pair = clefOfKind(12);
  // Spans stop one semitone short of the stave: the treble's outer lines are 64 and 77, so they
  // end at 63 below and start at 78 above.
  struct Case {
    const char* what;
    const ClefsForInstrument* clef;
    int pitch, from, to;
  } cases[] = {
      {"middle C below the treble stave", &treble, 60, 60, 63},
      {"C sharp is written on C's line", &treble, 61, 60, 63},
      {"A5 above the stave", &treble, 81, 78, 81},
      {"B flat 5 is written on B's line", &treble, 82, 78, 83},
      {"middle C above the bass stave of a pair", &pair, 60, 58, 60},
      {"C sharp below the treble stave of a pair", &pair, 61, 60, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int from = 0, to = 0;
    bool parity = false;
    calcLegerLines(c.clef, 0, c.pitch, &from, &to, &parity);
    EXPECT_EQ(from, c.from);
    EXPECT_EQ(to, c.to);
    EXPECT_TRUE(parity) << "no transposition moves by two octaves: even";
  }
  int from = 0, to = 0;
  calcLegerLines(&treble, 0, 70, &from, &to, nullptr);
  EXPECT_GT(from, to) << "on the stave: none";
  bool parity = true;
  calcLegerLines(&treble, 2, 60, &from, &to, &parity);
  EXPECT_FALSE(parity) << "a tone moves by one letter";
}

}  // namespace

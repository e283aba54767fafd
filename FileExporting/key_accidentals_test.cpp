// Tests of the key-signature accidentals by stave line: the lines each key
// marks under the treble, bass and C clefs, and counts out of range.
#include "FileExporting/key_accidentals.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Lines of table holding value, among 1..31.
std::set<int> keyLinesWith(const int16_t* table, int value) {
  std::set<int> lines;
  for (int line = 1; line < kLineAccidentalEntries; ++line)
    if (table[line] == value) lines.insert(line);
  return lines;
}

TEST(KeyAccidentals, MarksTheKeysLettersOnEveryOctave) {
  struct Case {
    const char* what;
    int sharps, count, clef;
    int value;
    std::set<int> lines;
  };
  const Case cases[] = {
      // Treble: line 12 E4, so F on 6, 13, 20, 27 and C on 3, 10, 17, 24, 31.
      {"treble, two sharps: F and C", 1, 2, 1, 1, {3, 6, 10, 13, 17, 20, 24, 27, 31}},
      // Bass: line 12 G2, so B on 7, 14, 21, 28.
      {"bass, one flat: B", 0, 1, 7, -1, {7, 14, 21, 28}},
      // Alto: line 12 F3, so F on 5, 12, 19, 26.
      {"alto, one sharp: F", 1, 1, 4, 1, {5, 12, 19, 26}},
      // G clef on the first line: line 12 G4, as the bass clef's letters.
      {"G clef on line 1, one flat: B", 0, 1, 0, -1, {7, 14, 21, 28}},
      {"no key: nothing marked", 1, 0, 1, 1, {}},
      {"seven flats mark every line", 0, 7, 1, -1, {}},
  };
  for (const Case& c : cases) {
    int16_t table[kLineAccidentalEntries];
    for (int16_t& e : table) e = 9;
    UpdateAccidentals(table, c.sharps, c.count, c.clef);
    EXPECT_EQ(table[0], 9) << c.what;
    if (c.count == 7) {
      EXPECT_EQ(keyLinesWith(table, c.value).size(), 31u) << c.what;
    } else {
      EXPECT_EQ(keyLinesWith(table, c.value), c.lines) << c.what;
      EXPECT_EQ(keyLinesWith(table, 0).size(), 31u - c.lines.size()) << c.what;
    }
  }
}

TEST(KeyAccidentals, CountsBeyondSevenAndUnknownClefsStayInRange) {
  int16_t many[kLineAccidentalEntries] = {}, seven[kLineAccidentalEntries] = {};
  UpdateAccidentals(many, 1, 40, 1);
  UpdateAccidentals(seven, 1, 7, 1);
  for (int line = 1; line < kLineAccidentalEntries; ++line) EXPECT_EQ(many[line], seven[line]) << line;

  int16_t percussion[kLineAccidentalEntries] = {}, treble[kLineAccidentalEntries] = {};
  UpdateAccidentals(percussion, 0, 3, 10);
  UpdateAccidentals(treble, 0, 3, 1);
  for (int line = 1; line < kLineAccidentalEntries; ++line) EXPECT_EQ(percussion[line], treble[line]) << line;
}

}  // namespace

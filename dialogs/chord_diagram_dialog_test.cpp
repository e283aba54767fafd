// The chord diagram dialog's fretboard: where a click lands (string and
// fret space from the spacing of the drawn grid), what it does to the
// string, and the clicks that miss the board.
#include <gtest/gtest.h>

#include "dialogs/chord_diagram_dialog.h"

namespace {

constexpr int kItemHeight = 144;

// The middle of string j's fret space r (0: above the nut), y downward
// from the item's top, for spacing s.
int StringX(int s, int j) { return s + j * s + 2; }
int RowY(int s, int r) { return 7 * s / 4 + (r - 1) * s + s / 2 + 2; }

guitarframe Frame(std::initializer_list<int> frets) {
  guitarframe f{};
  int j = 0;
  for (int v : frets) f.frets[j++] = static_cast<uint8_t>(v);
  return f;
}

TEST(ChordDiagramBoard, TheSpacingFollowsTheItemsHeight) {
  EXPECT_EQ(ChordDiagramSpacing(kItemHeight), 19);
  EXPECT_EQ(ChordDiagramSpacing(96), 13);
  EXPECT_EQ(ChordDiagramSpacing(0), 0);
}

TEST(ChordDiagramBoard, AClickAboveTheNutMutesAStringAndASecondOpensIt) {
  const int s = ChordDiagramSpacing(kItemHeight);
  guitarframe f = Frame({3, 2, 0, 0, 7, 1});
  // Fretted, open and muted strings, each clicked above the nut.
  ASSERT_TRUE(chordEditorClick(s, StringX(s, 0), RowY(s, 0), &f));
  EXPECT_EQ(f.frets[0], 7) << "a fretted string is muted";
  ASSERT_TRUE(chordEditorClick(s, StringX(s, 2), RowY(s, 0), &f));
  EXPECT_EQ(f.frets[2], 7) << "an open string is muted";
  ASSERT_TRUE(chordEditorClick(s, StringX(s, 4), RowY(s, 0), &f));
  EXPECT_EQ(f.frets[4], 0) << "a muted string is opened";
  ASSERT_TRUE(chordEditorClick(s, StringX(s, 0), RowY(s, 0), &f));
  EXPECT_EQ(f.frets[0], 0) << "clicked again, it opens";
  EXPECT_EQ(f.frets[1], 2) << "the other strings stay";
  EXPECT_EQ(f.frets[5], 1);
}

TEST(ChordDiagramBoard, AClickInAFretSpaceStopsTheStringThere) {
  const int s = ChordDiagramSpacing(kItemHeight);
  for (int j = 0; j < g_CDNStrings; ++j)
    for (int r = 1; r <= 5; ++r) {
      guitarframe f = Frame({7, 7, 7, 7, 7, 7});
      ASSERT_TRUE(chordEditorClick(s, StringX(s, j), RowY(s, r), &f)) << j << " " << r;
      for (int k = 0; k < g_CDNStrings; ++k) EXPECT_EQ(f.frets[k], k == j ? r : 7) << j << " " << r;
    }
  // The first and last pixels of a fret space still count as that space.
  guitarframe f{};
  const int top = 7 * s / 4 - 2;  // fret space 1 begins 2 pixels above the top line
  ASSERT_TRUE(chordEditorClick(s, StringX(s, 3), top, &f));
  EXPECT_EQ(f.frets[3], 1);
  ASSERT_TRUE(chordEditorClick(s, StringX(s, 3), top + s - 1, &f));
  EXPECT_EQ(f.frets[3], 1);
  ASSERT_TRUE(chordEditorClick(s, StringX(s, 3), top + s, &f));
  EXPECT_EQ(f.frets[3], 2);
}

TEST(ChordDiagramBoard, ClicksBesideOrBelowTheBoardChangeNothing) {
  const int s = ChordDiagramSpacing(kItemHeight);
  const guitarframe before = Frame({1, 2, 3, 4, 5, 6});
  struct Case {
    int x, y;
    const char* where;
  };
  const Case cases[] = {
      {StringX(s, 6), RowY(s, 2), "right of the sixth string"},
      {StringX(s, 0), RowY(s, 6), "below the fifth fret space"},
      {StringX(s, 2), RowY(s, 9), "far below the board"},
      {-2 * s, RowY(s, 2), "far left of the first string"},
      {StringX(s, 2), -3 * s, "far above the board"},
  };
  for (const Case& c : cases) {
    guitarframe f = before;
    EXPECT_FALSE(chordEditorClick(s, c.x, c.y, &f)) << c.where;
    for (int j = 0; j < g_CDNStrings; ++j) EXPECT_EQ(f.frets[j], before.frets[j]) << c.where;
  }
  guitarframe f = before;
  EXPECT_FALSE(chordEditorClick(0, 10, 10, &f)) << "no board";
}

}  // namespace

// Tests of chord fingerings moved to another pitch: shifted frets kept when
// the chord stays easy, a note beyond the fret span silenced and brought
// back on a gap string, the difficulty figures and the fretboard offset.
#include "FileExporting/guitar_grid.h"

#include <gtest/gtest.h>

#include <string>

namespace guitar_grid_test {

// Frets string by string, lowest first; -1 a silent string.
CGuitarGrid Grid(std::initializer_list<int> frets) {
  CGuitarGrid g(static_cast<int>(frets.size()));
  int s = 0;
  for (int f : frets) {
    g.SetFret(s, f < 0 ? 0 : f, f >= 0);
    ++s;
  }
  return g;
}

std::string Frets(const CGuitarGrid& g) {
  std::string out;
  for (int s = 0; s < g.GetStringCount(); ++s) out += g.IsPlayed(s) ? std::to_string(g.GetFret(s)) : "x";
  return out;
}

TEST(GuitarGrid, AnEasierChordKeepsItsShiftedFrets) {
  CGuitarGrid barre = Grid({3, 5, 5, 4, 3, 3});
  EXPECT_EQ(barre.Transpose(-2), 0);
  EXPECT_EQ(Frets(barre), "133211");
  EXPECT_EQ(barre.GetDroppedCount(), 0);
}

TEST(GuitarGrid, AFretBeyondTheSpanComesBackOnAGapString) {
  // String 1 at fret 9 is out of reach from fret 1; its pitch (14) fits
  // string 2 at fret 4.
  CGuitarGrid chord = Grid({1, 9, -1, 2, -1, -1});
  EXPECT_EQ(chord.Transpose(0), 0);
  EXPECT_EQ(Frets(chord), "1x42xx");
  EXPECT_EQ(chord.GetDroppedCount(), 0);
}

TEST(GuitarGrid, FiguresOfAChord) {
  const CGuitarGrid chord = Grid({-1, 3, 2, 0, 1, 0});  // C major
  EXPECT_EQ(chord.GetPlayedCount(), 5);
  EXPECT_EQ(chord.GetFretCount(), 3);
  EXPECT_EQ(chord.GetGapCount(), 0);
  EXPECT_DOUBLE_EQ(chord.GetMeanFret(), 2.0);
  EXPECT_DOUBLE_EQ(chord.GetSumOfSquares(2.0), 2.0);
  EXPECT_DOUBLE_EQ(chord.GetDifficultyIndex(), 3 * 20 + 2 * 2 + 2 * 5);
  EXPECT_DOUBLE_EQ(chord.GetViabilityIndex(), chord.GetDifficultyIndex() + 1.0 / 6 * 60);
  EXPECT_EQ(chord.GetAbsPitch(1), 8);
  EXPECT_EQ(Grid({-1, 7, 9, 9, 8, 7}).DetermineNewFretboardOffset(), 4);
  EXPECT_EQ(Grid({-1, -1, -1}).DetermineNewFretboardOffset(), 0);
  EXPECT_TRUE(Grid({5, 7, 7}).IsTooFarAlong());
  EXPECT_TRUE(Grid({-1, 0}).ShiftAcrossStrings(-2).GetDroppedCount() == 1);
}

}  // namespace guitar_grid_test

// Tests of the undo ring of page-image stave edits.
#include "score/doc/scanned_undo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ScannedUndoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetScannedUndoBuffer();
    draggingstave = -1;
    // Only the first nstaves staves are copied, so with 0 the values set in stave 0 would not come
    // back.
    openScan.nstaves = 1;
  }
  // Gives the stave, its line table and the selection values that all depend on y, so a part that
  // was not restored shows up.
  void setState(int y) {
    openScan.staves[0].y1 = static_cast<int16_t>(y);
    openScan.lineY[0][2][7] = static_cast<int16_t>(y * 2);
    selStave = y;
  }
};

// State 0 is overrun by the 18th store, which leaves states 1 to 17.
TEST_F(ScannedUndoTest, TheRingKeepsSeventeenSteps) {
  for (int i = 0; i < 18; ++i) {
    setState(i);
    updateScannedUndoBuffer();
  }
  EXPECT_EQ(ScannedUndo.count, 17);
  EXPECT_EQ(ScannedUndo.oldest, 1);
  EXPECT_EQ(ScannedUndo.current, 0);
}

TEST_F(ScannedUndoTest, UndoStoresThePresentSoThatRedoReturns) {
  EXPECT_FALSE(canScannedUndo());
  EXPECT_FALSE(canScannedRedo());
  setState(10);
  updateScannedUndoBuffer();  // the state before an edit
  setState(20);               // the edit
  ASSERT_TRUE(canScannedUndo());
  // Redo becomes possible only through this call, which stores state 20 before showing state 10.
  undoScannedUndoBuffer();
  EXPECT_EQ(openScan.staves[0].y1, 10);
  EXPECT_EQ(openScan.lineY[0][2][7], 20);
  EXPECT_EQ(selStave, 10);
  ASSERT_TRUE(canScannedRedo());
  redoScannedUndoBuffer();
  EXPECT_EQ(openScan.staves[0].y1, 20);
  EXPECT_EQ(openScan.lineY[0][2][7], 40);
  EXPECT_FALSE(canScannedRedo());
}

TEST_F(ScannedUndoTest, NothingWhileAStaveIsDragged) {
  setState(1);
  updateScannedUndoBuffer();
  setState(2);
  updateScannedUndoBuffer();
  draggingstave = 0;
  EXPECT_FALSE(canScannedUndo());
  EXPECT_FALSE(canScannedRedo());
  // Both steps are in the ring, so the drag alone blocks the undo.
  undoScannedUndoBuffer();  // refused with a beep
  EXPECT_EQ(openScan.staves[0].y1, 2);
}

}  // namespace

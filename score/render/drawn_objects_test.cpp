// Tests of the drawn-object index: positions in walk order, the 4096 limit,
// the minimum box, the stave bands, the group boxes, the page's object
// boxes and the barline alignment.
#include "score/render/drawn_objects.h"

#include <gtest/gtest.h>

#include "runtime/graphics/sprites.h"
#include "score/doc/page_state.h"
#include "score/doc/score_test_util.h"

namespace {

class DrawnObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyAllChannels();
    clearDrawnObjects();
    clearBarlinePositions();
    screen_delta = {1, 1};
    outimageZoom = 100.0;
    openScan.nBoxes = 0;
    pagenstaves = 1;
    for (int s = 0; s < kDrawnStaveSlots; ++s) {
      dstavey1[s] = 1000;
      dstavey2[s] = 0;
    }
    std::fill_n(SmallStave, kPageTableColumns, 0);
  }
  void TearDown() override {
    openScan.nBoxes = 0;
    emptyAllChannels();
  }
};

TEST_F(DrawnObjectsTest, EntriesTakeWalkPositionsAndStopCountingAt4096) {
  for (int i = 0; i < kMaxDrawnObjects + 10; ++i) updatedrawndata(i, i + 5, 10, 20, 0, 1, i);
  EXPECT_EQ(ndrawndata, kMaxDrawnObjects);
  EXPECT_EQ(drawndata[0].offset, 0);
  EXPECT_EQ(drawndata[4095].offset, 4095);
  EXPECT_EQ(drawndata[4095].channel, 1);
  // Later objects only ever touch the spare entry.
  EXPECT_EQ(drawndata[kMaxDrawnObjects].offset, kMaxDrawnObjects + 9);
  skipdrawndata();
  EXPECT_EQ(ndrawndata, kMaxDrawnObjects);
  clearDrawnObjects();
  EXPECT_EQ(ndrawndata, 0);
}

TEST_F(DrawnObjectsTest, SkippedRecordsStillTakeAPosition) {
  updatedrawndata(0, 10, 0, 10, 0, 1, 0);
  updatedrawndata(10, 20, 0, 10, 0, 1, 3);
  // A later pass of the same drawing keeps what the first wrote at a
  // position it passes over.
  clearDrawnObjects();
  updatedrawndata(0, 10, 0, 10, 0, 1, 0);
  skipdrawndata();
  EXPECT_EQ(drawndata[1].offset, 3);
  // A new drawing of a changed page passing over that position: it names
  // no record, not the one drawn there before.
  beginDrawnObjects();
  clearDrawnObjects();
  updatedrawndata(0, 10, 0, 10, 0, 1, 0);
  skipdrawndata();
  updatedrawndata(20, 30, 0, 10, 0, 1, 7);
  EXPECT_EQ(ndrawndata, 3);
  EXPECT_EQ(drawndata[2].offset, 7);
  EXPECT_LT(drawndata[1].channel, 0);
  EXPECT_LT(drawndata[1].offset, 0);
}

TEST_F(DrawnObjectsTest, BoxesAreAtLeastTwoUnitsWideAndHigh) {
  struct Case {
    const char* what;
    int x1, x2, y1, y2;
    int wantX2, wantY2;
  } cases[] = {
      {"a barline drawn as a line", 40, 40, 10, 34, 42, 34},
      {"a flat line", 40, 60, 10, 10, 60, 12},
      {"a group without a shape yet", 0, 0, 0, 0, 2, 2},
      {"a box large enough", 5, 9, 5, 9, 9, 9},
  };
  for (const Case& c : cases) {
    clearDrawnObjects();
    updatedrawndata(c.x1, c.x2, c.y1, c.y2, -1, 2, 0);
    EXPECT_EQ(drawndata[0].x2, c.wantX2) << c.what;
    EXPECT_EQ(drawndata[0].y2, c.wantY2) << c.what;
    EXPECT_EQ(drawndata[0].stave, -1) << c.what;
  }
}

TEST_F(DrawnObjectsTest, EntriesWidenTheirStaveBand) {
  updatedrawndata(0, 10, 50, 60, 3, 1, 0);
  EXPECT_EQ(dstavey1[3], 49);
  EXPECT_EQ(dstavey2[3], 61);
  // A box at y1 = 0 leaves the top alone; the bottom only ever grows.
  updatedrawndata(0, 10, 0, 40, 3, 1, 1);
  EXPECT_EQ(dstavey1[3], 49);
  EXPECT_EQ(dstavey2[3], 61);
  updatedrawndata(0, 10, 20, 90, 3, 1, 2);
  EXPECT_EQ(dstavey1[3], 19);
  EXPECT_EQ(dstavey2[3], 91);
  // No stave, or one past the table: nothing widens and nothing is overrun.
  updatedrawndata(0, 10, 1, 500, -1, 1, 3);
  updatedrawndata(0, 10, 1, 500, 65536, 1, 4);
  EXPECT_EQ(dstavey2[3], 91);
  EXPECT_EQ(ndrawndata, 5);
}

TEST_F(DrawnObjectsTest, GroupEntriesTakeTheGroupsBoxLater) {
  updatedrawndata(0, 0, 0, 0, -1, 4, 12);  // the group record, no shape yet
  updatedrawndata(100, 110, 30, 40, 1, 4, 17);
  // Drawing form: x1 = a, x2 = b - 2, y1 = -c, y2 = 2 - d.
  updatedrawndata2(100, 160, -30, -50, 1, 0);
  EXPECT_EQ(drawndata[0].x1, 100);
  EXPECT_EQ(drawndata[0].x2, 158);
  EXPECT_EQ(drawndata[0].y1, 30);
  EXPECT_EQ(drawndata[0].y2, 52);
  EXPECT_EQ(drawndata[0].stave, 1);
  EXPECT_EQ(drawndata[0].offset, 12);
  EXPECT_EQ(dstavey2[1], 53);

  updatedrawndata3(10, 10, 70, 80, 2, 1);
  EXPECT_EQ(drawndata[1].x2, 12);
  EXPECT_EQ(drawndata[1].channel, 4);
  EXPECT_EQ(drawndata[1].offset, 17);
  EXPECT_EQ(dstavey1[2], 69);
  // Entries outside the table are left alone.
  updatedrawndata3(1, 2, 3, 4, 0, -1);
  updatedrawndata2(1, 2, 3, 4, 0, kMaxDrawnObjects + 1);
}

TEST_F(DrawnObjectsTest, PageBoxesScaleByZoomAndSmallStaves) {
  int x1 = -7, y1 = -7, x2 = -7, y2 = -7;
  EXPECT_FALSE(getdrawncoords(0, 1, 0, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1, -7) << "a page without boxes leaves the outputs";

  openScan.nBoxes = 2;
  const int16_t box[4] = {100, 150, 60, 90};
  std::copy_n(box, 4, openScan.boxes[1]);
  outimageZoom = 50.0;
  ASSERT_TRUE(getdrawncoords(1, 1, 0, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1, 50);
  EXPECT_EQ(x2, 75);
  EXPECT_EQ(y1, 30);
  EXPECT_EQ(y2, 45);

  SmallStave[2] = 1;
  ASSERT_TRUE(getdrawncoords(1, 2, 36, &x1, &y1, &x2, &y2));
  EXPECT_EQ(y1, 36 + (4 * (30 - 36)) / 3);
  EXPECT_EQ(y2, 36 + (4 * (45 - 36)) / 3);

  EXPECT_FALSE(getdrawncoords(2, 1, 0, &x1, &y1, &x2, &y2));
  EXPECT_EQ(x1 | y1 | x2 | y2, 0);
  EXPECT_FALSE(getdrawncoords(100000, 1, 0, &x1, &y1, &x2, &y2)) << "clamped to 4095, past the boxes";
}

TEST_F(DrawnObjectsTest, ObjectsNeverStepBackLeftOfThePreviousOnTheStave) {
  const Bytes notes = cat({{0x0C, 0x14, 0, 0, 0, 16}, {0x0C, 0x14, 0, 0, 0, 16}});  // two one-head notes
  setChannel(1, notes);
  openScan.nBoxes = 2;
  const int16_t first[4] = {200, 220, 10, 30}, second[4] = {150, 170, 10, 30};
  std::copy_n(first, 4, openScan.boxes[0]);
  std::copy_n(second, 4, openScan.boxes[1]);

  int ordinal = 0, x = 0;
  updatexpos(&ordinal, &x, manuscriptArea[1], 0);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(ordinal, 1);
  updatedrawndata(x, x + 20, 10, 30, 0, 1, 0);

  updatexpos(&ordinal, &x, manuscriptArea[1] + 6, 0);
  EXPECT_EQ(x, 200) << "drawn at the earlier note's x";
  EXPECT_EQ(openScan.boxes[1][0], 200) << "and its box moved there";
  EXPECT_EQ(openScan.boxes[1][1], 220) << "keeping its width";
  EXPECT_EQ(ordinal, 2);

  // Past the boxes nothing changes.
  x = 5;
  updatexpos(&ordinal, &x, manuscriptArea[1], 0);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(ordinal, 2);
}

TEST_F(DrawnObjectsTest, ObjectsOnAnotherStaveKeepTheirOwnBox) {
  setChannel(1, cat({{0x0C, 0x14, 0, 0, 0, 16}, {0x0C, 0x14, 0, 0, 0, 16}}));
  openScan.nBoxes = 2;
  const int16_t first[4] = {200, 220, 10, 30}, second[4] = {150, 170, 10, 30};
  std::copy_n(first, 4, openScan.boxes[0]);
  std::copy_n(second, 4, openScan.boxes[1]);
  updatedrawndata(200, 220, 10, 30, 0, 1, 0);
  int ordinal = 1, x = 0;
  updatexpos(&ordinal, &x, manuscriptArea[1] + 6, 1);
  EXPECT_EQ(x, 150);
  EXPECT_EQ(openScan.boxes[1][0], 150);
}

TEST_F(DrawnObjectsTest, BarlinesOfARowAlignAtTheLargestX) {
  int n = 0, x = 300;
  updateBarlinepos(&x, 2, &n);
  EXPECT_TRUE(corrected);
  EXPECT_EQ(n, 1);
  corrected = false;
  n = 0;
  x = 280;
  updateBarlinepos(&x, 2, &n);
  EXPECT_EQ(x, 300) << "the row's barline stands at the largest x";
  EXPECT_FALSE(corrected);
  // Rows and barlines beyond the table are drawn where they were asked.
  n = kBarlinesPerRow;
  x = 10;
  updateBarlinepos(&x, 2, &n);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(n, kBarlinesPerRow + 1);
  n = 0;
  updateBarlinepos(&x, kBarlineRows, &n);
  updateBarlinepos(&x, -1, &n);
  EXPECT_EQ(x, 10);
  clearBarlinePositions();
  EXPECT_EQ(barlinex[2][0], 0);
}

}  // namespace

// The picked bar of the rhythm-error list.
#include "score/editor/rhythm_errors.h"

#include <gtest/gtest.h>

namespace {

class RhythmErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    g_BadBarList[0] = {0, 1, 3, 40};
    g_BadBarList[1] = {0, 2, 3, 90};
    g_BadBarList[2] = {1, 0, 4, 12};
    g_NBadBars = 3;
    g_NBadBarsDrawn = 2;
  }
  void TearDown() override { ResetBadBars(); }
};

TEST_F(RhythmErrors, OnlyThePickedShownEntryIsTheCurrentBar) {
  g_CurrentBadBar = 1;
  EXPECT_TRUE(currentBadBar(3, 90));
  EXPECT_FALSE(currentBadBar(3, 40)) << "another entry";
  EXPECT_FALSE(currentBadBar(4, 90)) << "another stave";
  g_CurrentBadBar = 2;  // listed but not shown
  EXPECT_FALSE(currentBadBar(4, 12));
  for (int picked : {-1, -5, kMaxBadBars, 100000}) {
    g_CurrentBadBar = picked;
    g_NBadBarsDrawn = 100000;  // a count beyond the list is bounded
    EXPECT_FALSE(currentBadBar(3, 40)) << picked;
  }
}

TEST_F(RhythmErrors, ResetEmptiesTheListAndDropsThePick) {
  g_CurrentBadBar = 0;
  ASSERT_TRUE(currentBadBar(3, 40));
  ResetBadBars();
  EXPECT_EQ(g_NBadBars, 0);
  EXPECT_EQ(g_NBadBarsDrawn, 0);
  EXPECT_EQ(g_CurrentBadBar, -1);
  EXPECT_FALSE(currentBadBar(3, 40));
}

}  // namespace

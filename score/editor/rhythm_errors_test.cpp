// The picked bar of the rhythm-error list, and the scroll to a drawn object
// that picking a bar makes.
#include "score/editor/rhythm_errors.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "score/editor/editor_calls.h"
#include "score/editor/object_visibility.h"
#include "score/render/drawn_objects.h"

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

namespace {

class RecordingScroll : public IEditorCalls {
 public:
  void scrollScoreWindow(int h, int v) override { scrolls.push_back({h, v}); }
  std::vector<std::pair<int, int>> scrolls;
};

TEST_F(RhythmErrors, PickingABarScrollsTheScoreToItsBarline) {
  RecordingScroll calls;
  Editor_InstallCalls(&calls);
  clearDrawnObjects();
  // The barline closing the second listed bar, drawn far down the page.
  drawndata[0] = {100, 104, 3000, 3100, 3, 90, 0};
  ndrawndata = 1;
  pickBadBar(1);
  EXPECT_EQ(g_CurrentBadBar, 1);
  EXPECT_EQ(calls.scrolls.size(), 1u);

  pickBadBar(0);  // its barline is not drawn: picked, nothing scrolled
  EXPECT_EQ(g_CurrentBadBar, 0);
  EXPECT_EQ(calls.scrolls.size(), 1u);

  pickBadBar(2);  // listed but not shown
  EXPECT_EQ(g_CurrentBadBar, -1);
  EXPECT_EQ(calls.scrolls.size(), 1u);
  clearDrawnObjects();
  Editor_InstallCalls(nullptr);
}

TEST(ObjectVisibility, TheScrollMovesOnlyForAnObjectOutOfViewOrWhenForced) {
  struct Case {
    const char* what;
    int x1, y1, x2, y2;
    bool force;
    ObjectScroll expected;
  };
  // Scrolled to (100, 200) with 400 x 300 visible, limits 1000 and 2000.
  const Case cases[] = {
      {"inside", 150, 250, 200, 300, false, {100, 200, false}},
      {"inside, forced", 150, 250, 250, 350, true, {0, 150, true}},
      {"left of the view", 50, 250, 70, 300, false, {0, 200, true}},
      {"right edge at the view's end", 450, 250, 500, 300, false, {275, 200, true}},
      {"below the view", 150, 600, 200, 700, false, {100, 500, true}},
      {"past the limits", 5000, 9000, 5100, 9100, false, {1000, 2000, true}},
  };
  for (const Case& c : cases) {
    const ObjectScroll s = scrollToShow(c.x1, c.y1, c.x2, c.y2, c.force, 100, 200, 400, 300, 1000, 2000);
    EXPECT_EQ(s.h, c.expected.h) << c.what;
    EXPECT_EQ(s.v, c.expected.v) << c.what;
    EXPECT_EQ(s.moved, c.expected.moved) << c.what;
  }
}

TEST(ObjectVisibility, AnIndexOutsideTheDrawnObjectsDoesNothing) {
  RecordingScroll calls;
  Editor_InstallCalls(&calls);
  clearDrawnObjects();
  tb::Rect out{1, 2, 3, 4};
  for (int index : {-1, 0, 5}) ensureObjectVisible(index, true, &out);
  EXPECT_TRUE(calls.scrolls.empty());
  EXPECT_EQ(out, (tb::Rect{1, 2, 3, 4}));
  Editor_InstallCalls(nullptr);
}

}  // namespace

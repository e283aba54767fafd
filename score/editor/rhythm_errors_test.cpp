// The picked bar of the rhythm-error list, the scroll to a drawn object
// that picking a bar makes, and the clicks on the rhythm-error window.
#include "score/editor/rhythm_errors.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/windows.h"
#include "score/editor/editor_calls_null.h"
#include "score/editor/keypad_test_util.h"
#include "score/editor/object_visibility.h"
#include "score/editor/score_window_input.h"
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

class RecordingScroll : public NullEditorCalls {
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

// A click on a row of the rhythm-error window picks its bar, selects the
// bar's first object and scrolls the score to it.
namespace {

using namespace bar_records;
using drawn_page::Placed;

class ScrollingKeypad : public keypad_test::FakeKeypad {
 public:
  void scrollScoreWindow(int h, int v) override { scrolls.push_back({h, v}); }
  std::vector<std::pair<int, int>> scrolls;
};

class RhythmErrorListClicks : public keypad_test::StavePressTest {
 protected:
  void SetUp() override {
    StavePressTest::SetUp();
    Editor_InstallCalls(&calls);
    uneditable = false;
  }
  void TearDown() override {
    ResetBadBars();
    outputHScroll = 0;
    StavePressTest::TearDown();
  }
  // A press on the window at y pixels below its top.
  static bool clickAt(int y) {
    event_pollblock block;
    block.word[1] = 10;
    block.word[2] = -y;
    block.word[3] = 1024;
    return rhythmErrorClicked(&block);
  }
  ScrollingKeypad calls;
};

TEST_F(RhythmErrorListClicks, AClickedRowSelectsTheFirstObjectOfItsBar) {
  // 0 note | 1 barline | 2 rest, 3 note | 4 barline | 5 barline (an empty bar)
  const Bytes barline{0x00};
  stavePage({{keypad_test::noteOn(16), 10, 20},
             {barline, 40, 42},
             {restRec({}), 100, 110},
             {keypad_test::noteOn(18), 200, 210},
             {barline, 240, 242},
             {barline, 300, 302}});
  for (int e = 0; e < 3; ++e) g_BadBarList[e] = {0, e, 1, drawndata[e == 0 ? 1 : e == 1 ? 4 : 5].offset};
  g_NBadBars = 3;
  g_NBadBarsDrawn = 3;
  struct Case {
    const char* what;
    int y;
    bool used;
    int picked, selected;
  };
  const Case cases[] = {
      {"first row: the bar's note", kBadBarRowTop + 2, true, 0, 0},
      {"second row: the rest after the barline", kBadBarRowTop + kBadBarRowHeight + 8, true, 1, 2},
      {"an empty bar: its closing barline", kBadBarRowTop + 2 * kBadBarRowHeight + 1, true, 2, 5},
      {"above the rows", kBadBarRowTop - 2, false, 2, 5},
      {"below the rows shown", kBadBarRowTop + 3 * kBadBarRowHeight, false, 2, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    outputHScroll = 5000;  // every object lies left of the view
    const size_t scrolls = calls.scrolls.size();
    EXPECT_EQ(clickAt(c.y), c.used);
    EXPECT_EQ(g_CurrentBadBar, c.picked);
    EXPECT_EQ(editrectn, c.selected);
    EXPECT_EQ(calls.scrolls.size(), scrolls + (c.used ? 1 : 0)) << "the selected object is shown";
    EXPECT_TRUE(currentBadBar(1, g_BadBarList[c.picked].offset));
  }
  EXPECT_EQ(firstObjectOfBadBar(3), -1) << "an entry outside the list";
}

}  // namespace

// Tests of the rubber-band selection drag: the rectangle's time range
// becomes the selection and the notes it touches are selected; touching
// none, the range snaps to barlines close outside it; with the selection of
// the press remembered, a touched note that was selected is taken out; the
// view scrolls when the pointer leaves the time axis; the release ends the
// drag.
#include <gtest/gtest.h>

#include "rhythm/stage/rhythm_stage.h"
#include "runtime/windows.h"
#include "waveview/drag_test_fixture.h"

namespace {

using drag_test::kBlock;

class RubberBandTest : public drag_test::WaveviewDragFixture {
 protected:
  // Presses at window (x, y) as the click handler does: the selection is
  // remembered (kept with control held) and both corners set.
  void pressBand(int32_t x, int32_t y, bool control = false) {
    TQRememberCurrentSelection(control);
    TQDraggingSelectionRect.left = TQDraggingSelectionRect.right = x + static_cast<int32_t>(waveviewHScroll);
    TQDraggingSelectionRect.top = TQDraggingSelectionRect.bottom = y + waveviewVScroll;
    TQDraggingSelection = true;
  }
  void dragTo(int32_t x, int32_t y) { moveTo(x, y, WaveviewMultSeldragupdate); }
  std::vector<int32_t> selectedNotes() {
    std::vector<int32_t> notes;
    for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i) notes.push_back(g_TQSelectedNotes[i].note);
    return notes;
  }
  void TearDown() override {
    WaveviewMultSeldragend();
    TQRememberCurrentSelection(false);
    drag_test::WaveviewDragFixture::TearDown();
  }
};

TEST_F(RubberBandTest, TheNotesItTouchesAreSelectedAndTheReleaseEndsTheDrag) {
  // From 0.3 s to 0.6 s across the notes' rows: notes 1 (0.25-0.5) and 2
  // (0.5-0.75) are touched.
  pressBand(columnOf(0.3), rowOf(400.0f));
  dragTo(columnOf(0.6), rowOf(150.0f));
  EXPECT_EQ(selectedNotes(), (std::vector<int32_t>{1, 2}));
  EXPECT_NEAR(g_TQSelectedTimeStart, 0.3, kBlock);
  EXPECT_NEAR(g_TQSelectedTimeEnd, 0.6, kBlock);
  EXPECT_FALSE(g_TQUsingTimeSelection);  // the notes are the selection
  // Back again: the selection shrinks with the rectangle.
  dragTo(columnOf(0.45), rowOf(150.0f));
  EXPECT_EQ(selectedNotes(), (std::vector<int32_t>{1}));
  WaveviewMultSeldragend();
  EXPECT_FALSE(TQDraggingSelection);
  EXPECT_EQ(selectedNotes(), (std::vector<int32_t>{1}));
}

TEST_F(RubberBandTest, WithNothingTouchedTheRangeSnapsToBarlinesCloseOutsideIt) {
  // Bars of 4 s (so that the snapping distance is several blocks) in a
  // 12 s song; the rectangle lies after the last note (1.5 s), between the
  // barlines at 4 and 8 s.
  track().nSampleBlocks = static_cast<uint32_t>(12.0 / kBlock);
  for (uint32_t b = 0; b < track().nBarlines; ++b) track().barlineTime[b] = 4.0f * b;
  waveviewHScroll = 400;
  const double snap = alignTimeToSampleBlock(DetermineLengthOfMinSnappingNote(6.0) / 1.5);
  ASSERT_GT(snap, 4 * kBlock);
  const struct {
    const char* what;
    double from, to;    // the rectangle, seconds
    double start, end;  // the selection afterwards
  } cases[] = {
      {"both edges near a barline", 4.0 + snap / 2, 8.0 - snap / 2, 4.0, 8.0},
      {"both edges far from one", 4.0 + 2 * snap, 8.0 - 2 * snap, 4.0 + 2 * snap, 8.0 - 2 * snap},
      {"drawn leftwards", 8.0 - snap / 2, 4.0 + 2 * snap, 4.0 + 2 * snap, 8.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQClearNoteSelection(true);
    pressBand(columnOf(c.from), rowOf(300.0f));
    dragTo(columnOf(c.to), rowOf(200.0f));
    EXPECT_TRUE(selectedNotes().empty());
    EXPECT_TRUE(g_TQUsingTimeSelection);
    EXPECT_NEAR(g_TQSelectedTimeStart, c.start, kBlock);
    EXPECT_NEAR(g_TQSelectedTimeEnd, c.end, kBlock);
    WaveviewMultSeldragend();
  }
}

TEST_F(RubberBandTest, WithTheSelectionKeptATouchedSelectedNoteIsTakenOut) {
  select({1, 4});
  pressBand(columnOf(0.3), rowOf(400.0f), true);
  dragTo(columnOf(0.6), rowOf(150.0f));  // touches notes 1 and 2
  EXPECT_EQ(selectedNotes(), (std::vector<int32_t>{2, 4}));
}

TEST_F(RubberBandTest, LeftOfTheTimeAxisTheViewScrollsBackToTheStart) {
  waveviewHScroll = 40;
  pressBand(columnOf(1.0), rowOf(300.0f));
  dragTo(waveviewTimeOrigin() - 5, rowOf(300.0f));
  EXPECT_FLOAT_EQ(waveviewHScroll, 8.0f);
  dragTo(waveviewTimeOrigin() - 5, rowOf(300.0f));
  EXPECT_FLOAT_EQ(waveviewHScroll, 0.0f);
  dragTo(waveviewTimeOrigin() - 5, rowOf(300.0f));
  EXPECT_FLOAT_EQ(waveviewHScroll, 0.0f);
  EXPECT_FLOAT_EQ(g_TQSelectedTimeStart, 0.0f);  // the range reaches the start
}

}  // namespace

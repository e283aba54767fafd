// Tests of the wave view's drags on a small song: notes moved in time and
// by a semitone, stretched by either edge, held back when a position is
// rejected; barline and score-start drags and their cancel; notes put back
// by a cancel; the notation area's resize, track reordering, the sliders
// and the hand drag.
#include "waveview/wave_drags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "song/harmonic_group.h"
#include "song/note_blocks.h"
#include "song/sample_blocks.h"
#include "song/save_state.h"
#include "waveview/drag_test_fixture.h"
#include "waveview/scrolling.h"
#include "waveview/sub_toolbar.h"

namespace {

using WaveviewDragTest = drag_test::WaveviewDragFixture;
using drag_test::kBlock;

TEST_F(WaveviewDragTest, ABodyDragAlongMovesThePerformedTimesAndResortsTheNote) {
  select({1});
  const int32_t y = rowOf(221.0f);
  startNoteDrag(kTQDragNoteBody, 1, columnOf(0.375), y);
  moveTo(columnOf(0.375) + 10, y + 4);  // too little to choose an axis
  EXPECT_FALSE(g_TQDragNoteTime);
  EXPECT_FLOAT_EQ(selected(0).harmonicStartTime, 0.25f);

  moveTo(columnOf(0.375 + 0.625), y + 10);  // 80 pixels right, 10 down: a time drag
  EXPECT_TRUE(g_TQDragNoteTime);
  EXPECT_FALSE(g_TQDragNotePitch);
  // Now after notes 2 and 3 (0.5 and 0.75 s): the selection follows it.
  EXPECT_EQ(g_TQSelectedNotes[0].note, 3);
  EXPECT_NEAR(selected(0).harmonicStartTime, 0.875, kBlock);
  EXPECT_NEAR(selected(0).harmonicEndTime - selected(0).harmonicStartTime, 0.25, kBlock);
  EXPECT_NEAR(selected(0).pitch[0].frequency, 221.0f, 1.0f);  // the pitch stays
  expectSorted();
  EXPECT_TRUE(canTQUndo());  // the press stored the step before the drag

  // Far left of the song's start: rejected, the note stays where it was
  // last accepted and never gets a negative time.
  moveTo(columnOf(0.375 - 2.0), y + 10);
  EXPECT_GE(selected(0).harmonicStartTime, 0.0f);
  EXPECT_NEAR(selected(0).harmonicStartTime, 0.875, kBlock);
  Waveviewdragend();
  EXPECT_EQ(g_TQDraggingObject, 0u);
  EXPECT_NEAR(selected(0).harmonicStartTime, 0.875, kBlock);  // a release keeps the drag
}

TEST_F(WaveviewDragTest, ABodyDragUpMovesThePitchBySemitones) {
  select({1});
  const int32_t y = rowOf(221.0f);
  HarmonicGroup* group = track().notes[1].pitch[0].harmonicGroup;
  for (int32_t b = 0; b < group->endBlock; ++b) group->frequency[b] = 221.0f + 0.2f * b;  // a gentle rising bend
  startNoteDrag(kTQDragNoteBody, 1, columnOf(0.375), y);
  const float before = track().notes[1].pitch[0].frequency;
  moveTo(columnOf(0.375) + 3, y - 40);  // well up: the axis is pitch
  EXPECT_TRUE(g_TQDragNotePitch);
  EXPECT_FALSE(g_TQDragNoteTime);
  moveTo(columnOf(0.375) + 3, rowOf(221.0f * std::pow(2.0f, 1.0f / 12.0f)));
  group = track().notes[1].pitch[0].harmonicGroup;
  ASSERT_NE(group, nullptr);
  // Whole semitones, not the pointer's pitch, and the bend keeps its shape.
  for (int32_t b = 0; b < group->endBlock; ++b)
    EXPECT_NEAR(group->frequency[b], (221.0f + 0.2f * b) * std::pow(2.0f, 1.0f / 12.0f), 0.05f) << b;
  EXPECT_NEAR(track().notes[1].pitch[0].frequency / before, std::pow(2.0f, 1.0f / 12.0f), 0.002f);
  EXPECT_EQ(track().notes[1].pitch[0].midiPitch, 58);
  EXPECT_FLOAT_EQ(track().notes[1].harmonicStartTime, 0.25f);  // the time stays

  // Above the editor's range: the pitch holds at the last accepted one.
  moveTo(columnOf(0.375) + 3, rowOf(3900.0f));
  EXPECT_LE(track().notes[1].pitch[0].frequency, static_cast<float>(g_TQEditor_MaxFrequency));
  Waveviewdragend();
}

TEST_F(WaveviewDragTest, EdgeDragsStretchTheSelectionAboutItsOtherEnd) {
  const struct {
    const char* what;
    uint32_t kind;
    int32_t hovered;                   // the note whose edge is grabbed
    double grabbedAt;                  // seconds
    double by;                         // seconds the pointer moves
    float start1, end1, start2, end2;  // notes 1 and 2 afterwards
  } cases[] = {
      // Right edge of note 2 from 0.75 to 1.0: scale 1.5 about 0.25.
      {"right edge", kTQDragNoteRightEdge, 2, 0.75, 0.25, 0.25f, 0.625f, 0.625f, 1.0f},
      // Left edge of note 1 from 0.25 to 0.0: scale 1.5 about 0.75.
      {"left edge", kTQDragNoteLeftEdge, 1, 0.25, -0.25, 0.0f, 0.375f, 0.375f, 0.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    select({1, 2});
    const int32_t y = rowOf(221.0f);
    startNoteDrag(c.kind, c.hovered, columnOf(c.grabbedAt), y);
    moveTo(columnOf(c.grabbedAt + c.by), y);
    EXPECT_NEAR(track().notes[1].harmonicStartTime, c.start1, kBlock);
    EXPECT_NEAR(track().notes[1].harmonicEndTime, c.end1, kBlock);
    EXPECT_NEAR(track().notes[2].harmonicStartTime, c.start2, kBlock);
    EXPECT_NEAR(track().notes[2].harmonicEndTime, c.end2, kBlock);
    expectSorted();
    // Past the other end of the selection nothing changes further.
    const float kept = track().notes[2].harmonicEndTime;
    moveTo(columnOf(c.kind == kTQDragNoteRightEdge ? 0.1 : 0.9), y);
    EXPECT_FLOAT_EQ(track().notes[2].harmonicEndTime, kept);
    Waveviewdragend();
  }
}

TEST_F(WaveviewDragTest, AtASharedEdgeTheNeighbourFollowsAndKeepsItsLength) {
  select({1});  // notes 1 (0.25-0.5) and 2 (0.5-0.75) meet at 0.5
  g_TQOverTwoNotesEdges = true;
  g_TQOverNoteOther = 2;
  const int32_t y = rowOf(221.0f);
  startNoteDrag(kTQDragNoteRightEdge, 1, columnOf(0.5), y);
  moveTo(columnOf(0.6), y);
  EXPECT_NEAR(track().notes[1].harmonicEndTime, 0.6, kBlock);
  EXPECT_FLOAT_EQ(track().notes[2].harmonicStartTime, track().notes[1].harmonicEndTime);
  moveTo(columnOf(1.2), y);  // far past the neighbour's end
  EXPECT_FLOAT_EQ(track().notes[2].harmonicStartTime, track().notes[1].harmonicEndTime);
  EXPECT_GE(track().notes[2].harmonicEndTime - track().notes[2].harmonicStartTime, 1.5 * kBlock - 1e-6);
  EXPECT_FLOAT_EQ(track().notes[2].harmonicEndTime, 0.75f);
  Waveviewdragend();
}

TEST_F(WaveviewDragTest, InBendDisplayTheCurveFollowsThePointerAndFillsTheBlocksPassedOver) {
  select({1});  // 0.25 to 0.5 s at 221 Hz
  const int32_t y = rowOf(221.0f);
  startNoteDrag(kTQDragBendCurve, 1, columnOf(0.3), y);
  g_TQLastDragFrequency = -1;
  moveTo(columnOf(0.3), rowOf(300.0f));
  moveTo(columnOf(0.42), rowOf(250.0f));
  const NotesFound& note = track().notes[1];
  auto at = [&](double seconds) { return TQNoteHarmonicBlockFreq(&note, 0, 0, sampleBlockFromTime(seconds)); };
  EXPECT_NEAR(at(0.3), 300.0f, 6.0f);
  EXPECT_NEAR(at(0.42), 250.0f, 5.0f);
  for (double t = 0.3; t < 0.41; t += kBlock) {
    EXPECT_LE(at(t + kBlock), at(t) + 0.5f) << t;  // falls from one to the other
    EXPECT_GT(at(t), 245.0f) << t;
  }
  EXPECT_NEAR(at(0.27), 221.0f, 0.01f);  // blocks not drawn keep their pitch
  Waveviewdragend();
}

TEST_F(WaveviewDragTest, CancellingANoteDragPutsTheNotesBack) {
  select({1, 2});
  const int32_t y = rowOf(221.0f);
  const float pitchBefore = track().notes[1].pitch[0].frequency;
  startNoteDrag(kTQDragNoteBody, 1, columnOf(0.375), y);
  moveTo(columnOf(0.375) + 2, y - 60);  // a pitch drag
  ASSERT_TRUE(g_TQDragNotePitch);
  ASSERT_GT(track().notes[1].pitch[0].frequency, pitchBefore * 1.05f);
  TQWaveviewDragCancelled = true;
  Waveviewdragend();
  EXPECT_NEAR(track().notes[1].pitch[0].frequency, pitchBefore, 0.5f);
  EXPECT_NEAR(track().notes[1].pitch[0].harmonicGroup->frequency[0], 221.0f, 0.01f);

  // And a time drag of the same notes, cancelled.
  TQWaveviewDragCancelled = false;
  startNoteDrag(kTQDragNoteBody, 1, columnOf(0.375), y);
  moveTo(columnOf(1.4), y);
  ASSERT_GT(selected(0).harmonicStartTime, 1.0f);
  TQWaveviewDragCancelled = true;
  Waveviewdragend();
  EXPECT_FLOAT_EQ(track().notes[1].harmonicStartTime, 0.25f);
  EXPECT_FLOAT_EQ(track().notes[2].harmonicStartTime, 0.5f);
  EXPECT_EQ(g_TQSelectedNotes[0].note, 1);
  expectSorted();
}

TEST_F(WaveviewDragTest, BarlineAndScoreStartDragsFollowThePointerAndACancelPutsThemBack) {
  // Barlines from 1 s on, so the score start has room before the first.
  for (uint32_t b = 0; b < track().nBarlines; ++b) track().barlineTime[b] = static_cast<float>(b + 1);
  track().flags |= kTQTrackFixedBarlines;  // the notes do not hold the score start
  g_TQMoveSingleBarline = true;
  const struct {
    const char* what;
    uint32_t kind;
    float from;
  } cases[] = {{"barline", kTQDragBarline, 2.0f}, {"score start", kTQDragScoreStart, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto value = [&] { return c.kind == kTQDragBarline ? track().barlineTime[1] : track().scoreStart; };
    g_TQOverBarline = c.kind == kTQDragBarline ? 1 : -1;
    g_TQDragBarline = g_TQDragScoreStart = c.from;
    press(columnOf(c.from), 300);
    TQWaveviewDragCancelled = false;
    g_TQDraggingObject = c.kind;
    moveTo(columnOf(c.from) + 32, 300);  // a quarter of a second later
    EXPECT_NEAR(value(), c.from + 0.25f, kBlock);
    moveTo(columnOf(c.from) + 16, 300);
    EXPECT_NEAR(value(), c.from + 0.125f, kBlock);
    TQWaveviewDragCancelled = true;  // Esc
    Waveviewdragend();
    EXPECT_FLOAT_EQ(value(), c.from);
    EXPECT_EQ(g_TQDraggingObject, 0u);
  }
}

TEST_F(WaveviewDragTest, ReleasingABarlineOnATrackWithoutRegularBarlinesAddsBarsToTheEnd) {
  // The song lasts 5 s; barlines at 0, 1, 2 and 3 (one bar a second).
  g_TQOverBarline = 2;
  g_TQDragBarline = 2.0f;
  g_TQMoveSingleBarline = false;
  press(columnOf(2.0), 300);
  g_TQDraggingObject = kTQDragBarline;
  Waveviewdragend();
  const double end = track().nSampleBlocks * track().sampleBlockDuration;
  ASSERT_GT(track().nBarlines, 4u);
  EXPECT_LE(track().barlineTime[track().nBarlines - 1], end);
  for (uint32_t b = 1; b < track().nBarlines; ++b) EXPECT_GT(track().barlineTime[b], track().barlineTime[b - 1]) << b;
  EXPECT_EQ(g_TQLastBarUpdated, -1);
}

TEST_F(WaveviewDragTest, TheDividerResizesTheNotationAreaWithinItsLimits) {
  track().flags = 0;  // a track with rhythm has a notation area
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  const int32_t bottom = client.bottom - g_TQDisplay_BottomBorder;
  const struct {
    const char* what;
    int32_t row;
    int32_t height;
  } cases[] = {
      {"follows the pointer", bottom - 200, 200},
      {"collapses near the bottom", bottom - 40, g_TQDisplay_NotationDividerHeight},
      {"stops below the top border", 10, bottom - client.top - g_TQDisplay_TopBorder},
  };
  for (const auto& c : cases) {
    g_TQDisplay_NotationHeight = 300;
    press(100, bottom - 300);
    g_TQDraggingObject = kTQDragDivider;
    moveTo(100, c.row);
    EXPECT_EQ(g_TQDisplay_NotationHeight, c.height) << c.what;
    Waveviewdragend();
  }
  // A cancel puts back the height the drag started from.
  g_TQDisplay_NotationHeight = 300;
  press(100, bottom - 300);
  g_TQDraggingObject = kTQDragDivider;
  moveTo(100, bottom - 150);
  ASSERT_EQ(g_TQDisplay_NotationHeight, 150);
  TQWaveviewDragCancelled = true;
  Waveviewdragend();
  EXPECT_EQ(g_TQDisplay_NotationHeight, 300);
}

TEST_F(WaveviewDragTest, ATrackDropsAtTheInsertionPointWithItsSelectionAndTheCurrentTrack) {
  const struct {
    const char* what;
    int32_t from, to;  // the dragged track and the insertion point
    uint16_t order[3];
    uint32_t current;  // where track 0 (the current one) ends up
  } cases[] = {
      {"onto itself", 0, 0, {100, 101, 102}, 0},
      {"just below itself", 0, 1, {100, 101, 102}, 0},
      {"below the last", 0, 3, {101, 102, 100}, 2},
      {"up to the top", 2, 0, {102, 100, 101}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tunewrightTracks.nTracks = 3;
    for (uint16_t t = 0; t < 3; ++t) {
      if (t > 0) std::memset(static_cast<void*>(&tunewrightTracks.track[t]), 0, sizeof(TunewrightTrack));
      tunewrightTracks.track[t].instrumentId = static_cast<uint16_t>(100 + t);
      g_TQSelectedTrack[t] = t == 2;
    }
    g_TQCurrentTrack = 0;
    setWaveviewSaved(true);
    g_TQDragTrack = c.from;
    g_TQDragToTrack = c.to;
    g_TQDraggingObject = kTQDragTrack;
    Waveviewdragend();
    for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(tunewrightTracks.track[t].instrumentId, c.order[t]) << t;
    for (uint32_t t = 0; t < 3; ++t)
      EXPECT_EQ(g_TQSelectedTrack[t], tunewrightTracks.track[t].instrumentId == 102) << t;
    EXPECT_EQ(g_TQCurrentTrack, c.current);
    EXPECT_EQ(TQoutputSaved, 0);
  }
  // The song's tear-down frees track 0's notes wherever they are now.
  for (uint32_t t = 0; t < 3; ++t)
    if (tunewrightTracks.track[t].instrumentId == 100 && t != 0)
      std::swap(tunewrightTracks.track[0], tunewrightTracks.track[t]);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
}

TEST_F(WaveviewDragTest, TheTrackDragAimsAtTheNearestBoundaryWithinTheTracks) {
  track().flags = 0;
  press(100, 500);
  g_TQDragTrack = 0;
  g_TQDraggingObject = kTQDragTrack;
  moveTo(100, 2000);  // far below the notation area
  EXPECT_EQ(g_TQDragToTrack, static_cast<int32_t>(tunewrightTracks.nTracks));
  TQWaveviewDragCancelled = true;  // no move
  Waveviewdragend();
  EXPECT_EQ(tunewrightTracks.track[0].nNotes, 6u);
}

TEST_F(WaveviewDragTest, TheSensitivitySliderFollowsThePointerAndTheReleaseStoresAnUndoStep) {
  sliderRect[0] = TQSliderRect{100, 10, 200, 20};  // positions 0 to 100 over 100 rows
  sliderBackgroundRect[0] = TQSliderRect{90, 0, 210, 30};
  const float before = g_TQSensitivity;
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "released");
    g_TQSensitivity = 200.0f;
    g_TQSliderValue = 0;
    setupSliderDrag(0);
    press(15, 100);
    moveTo(15, 150);
    EXPECT_FLOAT_EQ(g_TQSensitivity, 100.0f);
    moveTo(15, 175);
    EXPECT_FLOAT_EQ(g_TQSensitivity, 50.0f);
    TQWaveviewDragCancelled = cancel;
    Waveviewdragend();
    EXPECT_FLOAT_EQ(g_TQSensitivity, cancel ? 200.0f : 50.0f);
    EXPECT_EQ(canTQUndo(), !cancel);
  }
  g_TQSensitivity = before;
  g_TQSliderValue = -1;
}

TEST_F(WaveviewDragTest, TheHandDragScrollsWithThePointerAndNeverBeforeTheStart) {
  waveviewHScroll = 100;
  GMousePosX = 400;
  GMousePosY = 300;
  TQDragmx = 400 + 100;
  TQDraggingPage = true;
  GMousePosX = 350;  // 50 pixels left: the content follows the hand
  DragWaveviewUpdate();
  EXPECT_FLOAT_EQ(waveviewHScroll, 150.0f);
  EXPECT_EQ(TQDragmx, 500);  // the grabbed point stays under the pointer
  GMousePosX = 600;          // 250 right: the scroll stops at 0
  DragWaveviewUpdate();
  EXPECT_FLOAT_EQ(waveviewHScroll, 0.0f);
  GMousePosX = -40;  // outside the window: kept 2 pixels inside
  DragWaveviewUpdate();
  EXPECT_EQ(GMousePosX, 2);
  DragWaveviewEnd();
  EXPECT_FALSE(TQDraggingPage);
}

}  // namespace

namespace {

TEST_F(WaveviewDragTest, InTheScoringInterfaceARightEdgeDragRedoesTheRhythmWithAShortLookAhead) {
  track().flags = 0;  // a track with rhythm
  g_TQUIForScoring = true;
  g_TQTempo = 240;
  g_TQLastBarUpdated = -1;
  select({2});
  const int32_t y = rowOf(222.0f);
  startNoteDrag(kTQDragNoteRightEdge, 2, columnOf(0.75), y);
  moveTo(columnOf(0.95), y);
  // The quantised end (which only the rhythm stage writes) follows the
  // performed one and the notation is written; the bar reached is left to
  // the live rhythm update.
  EXPECT_NEAR(track().notes[2].harmonicEndTime, 0.95, kBlock);
  EXPECT_GT(track().notes[2].endTime, 0.9f);
  EXPECT_GT(track().notes[2].notation.noteCount, 0);
  EXPECT_GE(g_TQLastBarUpdated, 0);
  Waveviewdragend();
  g_TQUIForScoring = false;
  g_TQLastBarUpdated = -1;
}

}  // namespace

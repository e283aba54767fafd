// Tests of the wave view's scrolling rules on a headless window: where a
// time ends up after it is made visible, the rows a pitch covers on either
// scale, the vertical bars' ranges, scrolling a pitch extent into view, the
// track bands of the notation area (with the order shown while a track is
// dragged) and the jump buttons.
#include "waveview/scrolling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/toolbox/control.h"
#include "platform/toolbox/event_loop.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/paint.h"
#include "waveview/performance_geometry.h"
#include "waveview/test_window.h"

namespace {

// Drives the scrolling functions on a headless window by setting the view's globals by hand,
// making one call and reading the globals back. The fixture starts the tests from the same song,
// scale and zeroed scroll offsets, then clears the shared state again, because that state outlives
// a single test. Expected positions are mostly worked out from the window's own layout values and
// the pitch mapping functions rather than written as fixed pixels. A test that lends the current
// track a local note array has to take it back before it returns.
constexpr int kScrollWidth = 800, kScrollHeight = 700;

class WaveviewScrolling : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    ASSERT_TRUE(win.open(50, 60, kScrollWidth, kScrollHeight));
    StartTestWaveviewSong(1000);  // 10 s at 128 pixels a second
    // The flag is saved before it is overwritten, so that TearDown can give it back.
    hires = g_TQDrawHiresInLoresDisplay;
    g_TQDrawHiresInLoresDisplay = true;
    // So large a maximum keeps the upper limit from bending the expected positions; tests about
    // the limit set their own.
    waveviewHMax = 100000;
    waveviewVScroll = notationVScroll = 0;
    g_TQScaleMode = kTQScaleFrequency;
  }
  void TearDown() override {
    g_TQDrawHiresInLoresDisplay = hires;
    g_TQDraggingObject = 0;
    g_TQDragTrack = g_TQDragToTrack = -1;
    g_TQOverJumpButton = 0;
    g_TQJumpToNextNote = g_TQJumpToPrevNote = -1;
    waveviewHScroll = 0;
    waveviewVScroll = notationVScroll = 0;
    g_TQTrackTransitionPos = 0;
    // The slots are globals that outlast the window, so they are emptied before it closes and none
    // goes on naming one of its controls.
    for (ControlRef* c : {&waveviewWinData[0], &waveviewWinData[1], &notationWinData[0]}) *c = nullptr;
    win.close();
    // Zeroing the song drops track counts, staves and note pointers together. Pointers are
    // cleared, not freed, which suits notes that live on a test's stack.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }
  // Window x of a song time at the present scroll.
  int WindowX(float seconds) const {
    // At scroll 0 a time of 1 s gives the time origin plus 128. Position and scroll are each cut
    // to whole pixels before the subtraction.
    return static_cast<int>(seconds * 128.0 + waveviewTimeOrigin()) - static_cast<int>(waveviewHScroll);
  }
  TQTestWaveviewWindow win;
  bool hires = false;
};

TEST_F(WaveviewScrolling, EnsureTimeDisplayedPlacesTheStartByTheRule) {
  // The wave area runs from the time origin M to the client's right edge
  // less the bar strip.
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  // M is where time 0 appears at scroll 0, and R leaves out 16 pixels for the vertical bar. With a
  // client 800 pixels wide, W is 784.
  const int M = waveviewTimeOrigin(), R = client.right - 16, W = R - client.left;
  struct Case {
    const char* what;
    bool toLeft;
    float scroll, start, end;
    int expectedX;  // window x of the start afterwards; -1: the scroll stays
  } cases[] = {
      {"already shown: nothing moves", false, 0, 1.0f, -1, -1},
      {"left of the view: 6 px right of the wave area's left edge", false, 1000, 1.0f, -1, M + 6},
      {"right of the view: 6 px left of the right edge", false, 0, 8.0f, -1, W - 6},
      {"playback cursor past 7/8: 6 px right of the left edge", true, 0, 6.0f, 20.0f, M + 6},
      {"playback cursor before 7/8: nothing moves", true, 0, 3.0f, 20.0f, -1},
  };
  // In the second case 1 s lies at content x M + 128, left of a scroll of 1000; showing it at M +
  // 6 takes a scroll of 122. For the playback cursor, 6 s is 768 pixels past M, beyond 7/8 of the
  // wave area, while 3 s is only 384 pixels and stays.
  for (const Case& c : cases) {
    waveviewHScroll = c.scroll;
    TQEnsureTimeDisplayed(c.toLeft, c.start, c.end);
    if (c.expectedX < 0)
      EXPECT_EQ(waveviewHScroll, c.scroll) << c.what;
    else
      EXPECT_EQ(WindowX(c.start), c.expectedX) << c.what;
  }
  // A start past the track's end: the end is kept 7/8 of the way across.
  waveviewHScroll = 0;
  // The song ends at 10 s, so 12 s cannot be shown and the end of the track is what gets placed.
  TQEnsureTimeDisplayed(false, 12.0f, -1);
  EXPECT_EQ(WindowX(10.0f), M + 7 * (W - M) / 8);
  waveviewHScroll = 300;
  TQEnsureTimeDisplayed(false, -0.5f, -1);
  EXPECT_EQ(waveviewHScroll, 300) << "a negative start does nothing";
  // Never beyond the scroll maximum.
  waveviewHScroll = 0;
  // Showing 9 s at the right edge would need a scroll well above 200 (M + 374 in a client 800
  // wide), so the result must be the maximum itself.
  waveviewHMax = 200;
  TQEnsureTimeDisplayed(false, 9.0f, -1);
  EXPECT_EQ(waveviewHScroll, 200);
}

TEST_F(WaveviewScrolling, ARecordingKeepsTheTrackEndAtTheRightEdge) {
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  const int W = client.right - client.left;
  // This room after the last sample counts as content, so it is the end of the wave plus this
  // width that touches the window's edge.
  const int right = g_TQDisplay_WaveEndXOnStave + g_TQDisplay_StaveEndXOnPage + g_TQDisplay_RightBorder;
  const float minZoom = waveviewMinTimeZoomFactor;
  // The marker lies far below zero because an expected scroll in the table may itself be negative,
  // as for a track shorter than the window, and is then raised to 0.
  constexpr int kStays = -100000;
  struct Case {
    const char* what;
    uint32_t blocks;  // of 10 ms
    bool fit;
    float zoom;
    int expected;  // the scroll afterwards, at least 0; kStays: where it was
  } cases[] = {
      {"10 s at 128 px/s: the end touches the right edge", 1000, false, 4.0f, waveviewTimeOrigin() + 1280 + right - W},
      {"a short track: scrolled to the start", 100, false, 4.0f, 0},
      {"fitted at the smallest zoom: scrolled all the same", 3000, true, minZoom,
       static_cast<int>(waveviewTimeOrigin() + 30.0 * minZoom * 32 + right) - W},
      {"fitted at a larger zoom: the whole song shows, nothing moves", 1000, true, 4.0f, kStays},
  };
  for (const Case& c : cases) {
    // Blocks last 10 ms and a zoom of 1 is 32 pixels a second, so 1000 blocks at zoom 4 are 10 s,
    // or 1280 pixels.
    TQCurrentTrack().nSampleBlocks = c.blocks;
    waveviewTimeZoomFit = c.fit;
    waveviewTimeZoom = c.zoom;
    // An odd starting value tells "did not move" (37) apart from "scrolled to the start" (0).
    waveviewHScroll = 37;
    TQScrollWaveviewToTrackEnd();
    EXPECT_EQ(waveviewHScroll, c.expected == kStays ? 37 : std::max(0, c.expected)) << c.what;
  }
  // TearDown does not touch the zoom, so it is put back here to the 4.0 that gives 128 pixels a
  // second.
  waveviewTimeZoomFit = false;
  waveviewTimeZoom = 4.0f;
}

TEST_F(WaveviewScrolling, PitchRowsOnEitherScale) {
  const int32_t H = 600;
  const float S = 20.0f, L0 = 3.0f;
  const uint8_t DL = 20, DH = 60;
  int32_t top = 0, bottom = 0;
  // Frequency scale: from a semitone below (+4) to a semitone above (-3).
  TQPitchRowsForLayout(60, kTQScaleFrequency, 0, 0, H, S, L0, DL, DH, top, bottom);
  // Rows grow downwards, so the lower neighbour, pitch 59, sets the bottom and the higher one, 61,
  // sets the top.
  EXPECT_EQ(bottom, convertSemitoneToLogY(59, H, S, L0) + 4);
  EXPECT_EQ(top, convertSemitoneToLogY(61, H, S, L0) - 3);
  EXPECT_LT(top, bottom) << "higher pitches lie higher up";
  // Diatonic scale: the naturals of the neighbouring lines; none below
  // pitch 1 and none above 126.
  TQPitchRowsForLayout(64, kTQScaleDiatonic, 0, 0, H, S, L0, DL, DH, top, bottom);
  // The neighbours are lines of the staff, not semitones: from pitch 64 the line below is two
  // semitones away (62) and the line above only one (65).
  EXPECT_EQ(bottom, convertSemitoneToDiatonicY(62, 0, 0, H, DL, DH)) << "E4: D4 below";
  EXPECT_EQ(top, convertSemitoneToDiatonicY(65, 0, 0, H, DL, DH)) << "E4: F4 above";
  TQPitchRowsForLayout(1, kTQScaleDiatonic, 0, 0, H, S, L0, DL, DH, top, bottom);
  // With no neighbouring line on that side the edge is written as 0; both variables still hold
  // rows of the previous call, so an edge left alone would show.
  EXPECT_EQ(bottom, 0);
  TQPitchRowsForLayout(126, kTQScaleDiatonic, 0, 0, H, S, L0, DL, DH, top, bottom);
  EXPECT_EQ(top, 0);
  // During a scale change both count and the result is their average.
  int32_t dTop = 0, dBottom = 0, fTop = 0, fBottom = 0;
  TQPitchRowsForLayout(64, kTQScaleDiatonic, 0, 0, H, S, L0, DL, DH, dTop, dBottom);
  TQPitchRowsForLayout(64, kTQScaleFrequency, 0, 0, H, S, L0, DL, DH, fTop, fBottom);
  TQPitchRowsForLayout(64, kTQScaleDiatonic | kTQScaleFrequency, 0, 0, H, S, L0, DL, DH, top, bottom);
  // The edges are added before halving, so an odd sum loses its half only once.
  EXPECT_EQ(top, (dTop + fTop) / 2);
  EXPECT_EQ(bottom, (dBottom + fBottom) / 2);
}

TEST_F(WaveviewScrolling, TrackBandsAndTheTrackAtARow) {
  tunewrightTracks.nTracks = 3;
  tunewrightTracks.track[0].nStaves = 2;
  tunewrightTracks.track[1].flags = kTQTrackWithoutRhythm;  // audio: one band whatever its staves
  tunewrightTracks.track[1].nStaves = 3;
  tunewrightTracks.track[2].nStaves = 1;
  const int S = g_TQDisplay_TrackSpacing;
  // Two staves, one for the audio track in spite of its 3, and one more make 4.
  EXPECT_EQ(TQNStaves(), 4);
  const struct {
    uint32_t track;
    int32_t y, height;
  } bands[] = {{0, 0, 2 * S}, {1, 2 * S, S}, {2, 3 * S, S}, {3, 4 * S, 0}};
  for (const auto& b : bands) {
    EXPECT_EQ(TQTrackY(b.track), b.y) << b.track;
    EXPECT_EQ(TQTrackHeight(b.track), b.height) << b.track;
  }
  const struct {
    int32_t y;
    uint32_t track;
  } rows[] = {{-1, 3}, {0, 0}, {2 * S - 1, 0}, {2 * S, 1}, {3 * S - 1, 1}, {3 * S, 2}, {4 * S - 1, 2}, {4 * S, 3}};
  for (const auto& r : rows) EXPECT_EQ(TQTrackAtY(r.y), r.track) << "row " << r.y;
}

TEST_F(WaveviewScrolling, ADraggedTrackIsShownAtItsTarget) {
  tunewrightTracks.nTracks = 5;
  // One stave each makes every band S high, so a track's place can be read straight from its top.
  for (int t = 0; t < 5; ++t) tunewrightTracks.track[t].nStaves = 1;
  const int S = g_TQDisplay_TrackSpacing;
  g_TQDraggingObject = 9;
  const struct {
    int dragged, target;
    uint32_t order[5];
  } drags[] = {{3, 1, {0, 3, 1, 2, 4}}, {1, 3, {0, 2, 1, 3, 4}}, {2, 2, {0, 1, 2, 3, 4}}};
  for (const auto& d : drags) {
    g_TQDragTrack = d.dragged;
    g_TQDragToTrack = d.target;
    for (int place = 0; place < 5; ++place)
      EXPECT_EQ(TQTrackY(d.order[place]), place * S) << d.dragged << " to " << d.target << ", place " << place;
  }
}

TEST_F(WaveviewScrolling, VerticalBarsFollowTheContent) {
  tunewrightTracks.track[0].nStaves = 2;
  ControlRef bar = nullptr, notation = nullptr;
  const tb::Rect none{0, 0, 0, 0};
  // The bars start with empty bounds and ranges, so the values checked below can only come from
  // the call under test.
  tb::CreateScrollBarControl(win.window, none, 0, 0, 0, 0, true, nullptr, &bar);
  tb::CreateScrollBarControl(win.window, none, 0, 0, 0, 0, true, nullptr, &notation);
  waveviewWinData[0] = bar;
  notationWinData[0] = notation;
  // This offset lies beyond the content and must be pulled back, while the small notation offset
  // below may stay if the content is tall enough.
  waveviewVScroll = 100000;
  notationVScroll = 5;
  ASSERT_TRUE(SetWaveviewScrollBars(true, false));
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  const int32_t F = l.frequencyHeight();
  EXPECT_GT(waveviewVMax, 0);
  EXPECT_EQ(waveviewVScroll, std::max(0, waveviewVMax - F)) << "held within the content";
  // The maximum is the content height less the visible height, so that the last row sits at the
  // bottom when the thumb is at its end.
  EXPECT_EQ(tb::GetControlMaximum(bar), std::max(0, waveviewVMax - F));
  EXPECT_EQ(tb::GetControlViewSize(bar), F);
  EXPECT_EQ(notationVMax, 2 * g_TQDisplay_TrackSpacing);
  EXPECT_EQ(notationVScroll, std::min(5, std::max(0, notationVMax - l.notationVisible())));
  tb::Rect r{};
  tb::GetControlBounds(bar, &r);
  EXPECT_EQ(r.top, l.frequencyTop());
  EXPECT_EQ(r.bottom - r.top, F);
  // This relies on the call above having recorded the staff total; the total changes only with the
  // next line.
  EXPECT_FALSE(SetWaveviewScrollBars(true, true)) << "the staves did not change";
  tunewrightTracks.track[0].nStaves = 3;
  EXPECT_TRUE(SetWaveviewScrollBars(true, true));
  EXPECT_EQ(notationVMax, 3 * g_TQDisplay_TrackSpacing);
}

TEST_F(WaveviewScrolling, ScrollBarPartsMoveWithinTheRange) {
  ControlRef bar = nullptr;
  tb::CreateScrollBarControl(win.window, tb::Rect{0, 0, 0, 0}, 0, 0, 1000, 100, true, nullptr, &bar);
  waveviewWinData[1] = bar;
  waveviewHMax = 1000;
  waveviewHScroll = 500;
  EXPECT_EQ(HandleWaveviewScroll(waveviewWin, bar, tb::kControlUpButtonPart), 1);
  // A line step is 16 pixels: 500 - 16 = 484.
  EXPECT_EQ(waveviewHScroll, 484);
  // The thumb part takes the new offset from the control's value, so the value has to be set
  // before the call.
  tb::SetControlValue(bar, 900);
  HandleWaveviewScroll(waveviewWin, bar, 129);
  EXPECT_EQ(waveviewHScroll, 900) << "the thumb's value";
  HandleWaveviewScroll(waveviewWin, bar, tb::kControlPageDownPart);
  EXPECT_EQ(waveviewHScroll, 1000) << "held at the maximum";
  ControlRef other = nullptr;
  tb::CreateScrollBarControl(win.window, tb::Rect{0, 0, 0, 0}, 0, 0, 10, 1, true, nullptr, &other);
  EXPECT_EQ(HandleWaveviewScroll(waveviewWin, other, 129), 0) << "not one of the wave view's bars";
}

TEST_F(WaveviewScrolling, EnsureYCoordsVisibleMovesAsLittleAsNeeded) {
  // The content is made tall enough that its lower limit plays no part in the moves below.
  waveviewVMax = 5000;
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  // Only the rows between the waveform strip with its border and the bottom of the frequency area
  // count as visible, so a pitch hidden behind the strip still has to be scrolled.
  const int32_t bandTop = l.strip + g_TQDisplay_TopBorder, bandBottom = l.frequencyBottom();
  waveviewVScroll = 1000;
  TQEnsureYCoordsVisible(1000 + bandTop + 10, 1000 + bandTop + 40, false);
  EXPECT_EQ(waveviewVScroll, 1000) << "inside the band";
  TQEnsureYCoordsVisible(600, 640, false);
  EXPECT_EQ(waveviewVScroll + bandTop, 600) << "above: its top at the band's top";
  TQEnsureYCoordsVisible(3000, 3040, false);
  EXPECT_EQ(waveviewVScroll + bandBottom, 3040) << "below: its bottom at the band's bottom";
  TQEnsureYCoordsVisible(-500, -400, false);
  EXPECT_EQ(waveviewVScroll, 0) << "never above the content";
}

TEST_F(WaveviewScrolling, JumpButtonsNeedTheirTarget) {
  NotesFound notes[2]{};
  notes[0].harmonicStartTime = 1.0f;
  notes[0].harmonicEndTime = 1.5f;
  notes[1].harmonicStartTime = 6.0f;
  notes[1].harmonicEndTime = 7.0f;
  TunewrightTrack& t = TQCurrentTrack();
  t.notes = notes;
  t.nNotes = 2;
  g_TQOverJumpButton = 4;
  g_TQJumpToNextNote = -1;
  EXPECT_FALSE(TQProcessJumpButton());
  EXPECT_EQ(waveviewHScroll, 0);
  EXPECT_EQ(g_TQTrackTransitionPos, 0) << "no move started";
  g_TQJumpToNextNote = 1;
  EXPECT_TRUE(TQProcessJumpButton());
  // The target is 704: 6 s lies at 768 pixels from the time origin, so it ends up 64 pixels to the
  // right of that origin.
  EXPECT_EQ(g_TQTrackTransitionNewHScroll, 6 * 128 - 64) << "the next note's start 64 px into the view";
  // The call only starts the move: the position is set to the full number of steps, where 0 above
  // meant that no move was running.
  EXPECT_EQ(g_TQTrackTransitionPos, g_TQNTrackTransitions);
  g_TQOverJumpButton = 7;
  EXPECT_TRUE(TQProcessJumpButton()) << "no button: nothing to do";
  // The notes are a local array, so the track lets go of them before the function returns;
  // TearDown closes the window before it clears the song.
  t.notes = nullptr;
  t.nNotes = 0;
}

TEST_F(WaveviewScrolling, NoteVisibleWithAMarginInsideTheLastPaint) {
  NotesFound note{};
  note.harmonicStartTime = 2.0f;
  note.harmonicEndTime = 3.0f;
  TunewrightTrack& t = TQCurrentTrack();
  t.notes = &note;
  t.nNotes = 1;
  // At 128 pixels a second, 32 pixels are 0.25 s, so a note from 2 to 3 s needs a painted range
  // from 1.75 to 3.25 s.
  const float margin = 32.0f / 128.0f;
  const struct {
    float from, to;
    bool visible;
  } ranges[] = {{0, 5, true}, {2.0f - margin, 3.0f + margin + 0.01f, true}, {2.1f, 5, false}, {0, 3.1f, false}};
  for (const auto& r : ranges) {
    g_TQLastDrawnStartTime = r.from;
    g_TQLastDrawnEndTime = r.to;
    EXPECT_EQ(TQNoteIsVisible(0), r.visible) << r.from << " to " << r.to;
  }
  // Index 1 equals the note count, the first index that is out of range.
  EXPECT_FALSE(TQNoteIsVisible(1)) << "not a note of the track";
  t.notes = nullptr;
  t.nNotes = 0;
}

}  // namespace

// Tests of the wave view's notation area through whole paints into a
// headless window: a notated bar of quarters shows its heads and stems
// where the stave walk puts them below the performance area, the current
// track's band and the borders have their colours, a track without rhythm
// is drawn as a sequence band beside a notated one, and a song of one
// track without rhythm has no notation area at all. A picture of the whole
// window is written beside the test program.
#include "waveview/notation_area.h"
#include "waveview/scrolling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "rhythm/solver/rhythm_storage.h"
#include "rhythm/stage/rhythm_stage.h"
#include "runtime/graphics/colours.h"
#include "runtime/threads/threads.h"
#include "score/render/music_font.h"
#include "song/engine_settings.h"
#include "song/bars.h"
#include "song/plain_note.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/notation_margin.h"
#include "waveview/paint.h"
#include "waveview/paint_frame.h"
#include "waveview/staves.h"
#include "waveview/sub_toolbar.h"
#include "waveview/test_window.h"
#include "waveview/undo_test_song.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kAreaWindowWidth = 800, kAreaWindowHeight = 700;
constexpr uint8_t kAreaTrackWithoutRhythm = 0x80;
constexpr double kAreaPixelsPerSecond = 128.0;

class NotationArea : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    CMusicFont::InitSymbols();
    GFX_Setup();  // the palette the program paints with: voice colours included
    savedHires = g_TQDrawHiresInLoresDisplay;
    g_TQDrawHiresInLoresDisplay = false;
    TQRemoveAllTracks({});
    SetTestTrackForNotation(StartTestWaveviewSong());
    notationVScroll = 0;
    ASSERT_TRUE(testWindow.open(40, 40, kAreaWindowWidth, kAreaWindowHeight));
    port = testWindow.port;
    GetWaveviewWinClientRect(testWindow.window, &client);
    areaTop = client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight;
  }
  void TearDown() override {
    testWindow.close();
    CMusicFont::DeleteSymbols();
    TQRemoveAllTracks({});
    g_TQDrawHiresInLoresDisplay = savedHires;
    tb::ResetEventLoopForTesting();
  }
  // Eight quarter notes of `midi` at 120 on track, two 4/4 bars, notated.
  void notateQuarters(uint32_t track, uint8_t midi) {
    for (unsigned i = 0; i < 8; ++i) ASSERT_NE(appendPlainNote(track, 0.5f * i, 0.5f * i + 0.45f, midi), nullptr);
    IRhythmStorage_Destroy();
    TQRhythm_ProcessNewNotes(track, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
    ASSERT_GE(tunewrightTracks.track[track].nBarlines, 2u);
  }
  // A second track, without rhythm: a sequence band.
  static void addSequenceTrack() {
    tunewrightTracks.nTracks = 2;
    TunewrightTrack& seq = tunewrightTracks.track[1];
    seq = TunewrightTrack{};
    seq.sampleBlockDuration = 0.01;
    seq.nSampleBlocks = 1000;
    seq.nStaves = 1;
    seq.flags = kAreaTrackWithoutRhythm;
  }
  void paint() { drawRawWaveData(testWindow.window, client); }

  RGBColor at(int x, int y) const { return tb::PixelColor(port, tb::GetBufferPixel(port, x, y)); }
  bool is(int x, int y, RGBColor c) const {
    const RGBColor a = at(x, y);
    return tb::Channel8(a.red) == tb::Channel8(c.red) && tb::Channel8(a.green) == tb::Channel8(c.green) &&
           tb::Channel8(a.blue) == tb::Channel8(c.blue);
  }
  // The music's ink: black lines and stems, notes in their voice's colour
  // (blue for the first voice); the area behind them is a pale lavender.
  bool dark(int x, int y) const {
    const RGBColor c = at(x, y);
    return tb::Channel8(c.red) < 100 && tb::Channel8(c.green) < 100;
  }
  int ink(int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += dark(x, y);
    return n;
  }
  // The window x where the stave walk puts a piece that starts at t: ten
  // pixels after time 0's x, two more on a barline.
  int pieceX(double t, bool onBarline) const {
    return waveviewTimeOrigin() + 10 + static_cast<int>(std::lround(t * kAreaPixelsPerSecond)) + (onBarline ? 2 : 0);
  }
  void writePicture(const char* name) const {
    std::string error;
    EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram(name), nullptr, &error)) << error;
  }

  TQTestWaveviewWindow testWindow;
  tb::GrafPtr port = nullptr;
  RECT client{};
  int areaTop = 0;  // window y of the notation area
  bool savedHires = false;
};

TEST_F(NotationArea, ABarOfQuartersShowsItsHeadsAndStemsInTheWholePaint) {
  notateQuarters(0, 67);  // G4: the second line of the treble stave
  paint();
  writePicture("waveview_notation_area.png");
  const TunewrightTrack& t = tunewrightTracks.track[0];
  const int D = g_TQDisplay_NotationDividerHeight, g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  const int s = TQStaveTopLine(areaTop + D + TQTrackY(0));
  const int headY = s + 3 * g;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const double start = 0.5 * i;
    bool onBarline = false;
    for (uint32_t b = 0; b < t.nBarlines; ++b) onBarline |= std::abs(t.barlineTime[b] - start) < 0.0001;
    const int x = pieceX(start, onBarline);
    EXPECT_GT(ink(x, headY - 3, x + hw, headY + 4), 20) << "a filled head on the second line";
    const int stemX = x + 6 * g / 5;
    EXPECT_GE(ink(stemX - 1, s + g / 2 - 1, stemX + 2, s + g / 2 + 2), 1) << "the stem between the top lines";
    EXPECT_GE(ink(stemX - 1, s - 3, stemX + 2, s - 2), 1) << "the stem reaches above the stave";
    EXPECT_EQ(ink(x - 12, headY - 3, x - 3, headY) + ink(x - 12, headY + 1, x - 3, headY + 4), 0)
        << "nothing but the stave line before the head";
  }
  // The stave lines run across the band; the margin holds the clef.
  const int mid = pieceX(0.25, false);
  for (int line = 0; line < 5; ++line) EXPECT_TRUE(dark(mid, s + line * g)) << line;
  EXPECT_GT(ink(g_TQScoreStaveLeft + 4, s - 12, g_TQScoreStaveLeft + 28, s + 4 * g + 12), 60) << "a clef";
  // The current track's band is lit; the borders frame the area.
  EXPECT_TRUE(is(mid, s + g / 2, g_TQColour_SeqNotation_Foreground));
  EXPECT_TRUE(is(mid, areaTop + 1, g_TQColour_Border)) << "the divider";
  EXPECT_TRUE(is(mid, client.bottom - g_TQDisplay_BottomBorder - 1, g_TQColour_Border)) << "the bottom border";
  EXPECT_TRUE(is(1, areaTop + 60, g_TQColour_Border)) << "the left border";
}

// A chord of C4, C sharp 4, E4 and G4 in C major: spelt as they come, C
// and C sharp both sit on C's leger line, one head hiding the other and
// the sharp misnaming it. The strip spells the lower a letter lower (B
// sharp), as the score does, so the two heads stand a second apart, the
// upper beside the lower. (The rhythm stage gives a second its own voice;
// the chord is made here as an edit or a rescore can leave it.)
TEST_F(NotationArea, TwoHeadsOfAChordNeverShareALine) {
  TunewrightTrack& t = tunewrightTracks.track[0];
  for (unsigned i = 0; i < 8; ++i)
    for (const uint8_t midi : {60, 61, 64, 67})
      ASSERT_NE(appendPlainNote(0, 0.5f * i, 0.5f * i + 0.45f, midi), nullptr);
  IRhythmStorage_Destroy();
  TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines | kRhythmScoreStartFromNotes);
  ASSERT_GE(t.nBarlines, 2u);
  t.keySignature = 0;
  for (uint32_t i = 0; i + 1 < t.nNotes; ++i) {
    NotesFound& base = t.notes[i];
    NotesFound& sharp = t.notes[i + 1];
    if (base.pitch[0].midiPitch != 60 || sharp.pitch[0].midiPitch != 61) continue;
    sharp.voice = base.voice;
    sharp.notation.restCount = kTQRestCountChordMember;
    sharp.chordBaseNote = static_cast<float>(i);
  }
  paint();
  writePicture("waveview_notation_area_second.png");
  const int D = g_TQDisplay_NotationDividerHeight, g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  const int s = TQStaveTopLine(areaTop + D + TQTrackY(0));
  const int lineOfC = s + 5 * g;  // the first leger line below the stave
  for (int i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    const int x = pieceX(0.5 * i, false);
    EXPECT_GT(ink(x, lineOfC + g / 2 - 2, x + hw, lineOfC + g / 2 + 3), 12) << "B sharp under the leger line";
    EXPECT_GT(ink(x + hw + 1, lineOfC - 2, x + hw + g, lineOfC + 3), 8) << "C sharp beside it on the line";
  }
}

// Scrolled along the time axis, the heads move with the barlines: each is
// drawn at its unscrolled place less the scroll, in a whole paint and in a
// repaint of the right part of the window only.
TEST_F(NotationArea, HeadsMoveWithTheHorizontalScroll) {
  notateQuarters(0, 67);
  const TunewrightTrack& t = tunewrightTracks.track[0];
  const int g = g_TQDisplay_VLineGap, hw = 12 * g / 7;
  const int s = TQStaveTopLine(areaTop + g_TQDisplay_NotationDividerHeight + TQTrackY(0));
  const int headY = s + 3 * g;
  const struct {
    float scroll;
    int repaintLeft;  // window x where the repainted rectangle starts
    const char* what;
  } cases[] = {{0, 0, "unscrolled"}, {100, 0, "scrolled 100 pixels"}, {100, 250, "scrolled, right part repainted"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    waveviewHScroll = c.scroll;
    tb::RGBForeColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});  // nothing left of an earlier paint
    tb::PaintRect(port->portRect);
    RECT rect = client;
    rect.left = c.repaintLeft;
    drawRawWaveData(testWindow.window, rect);
    for (const double start : {2.0, 2.5, 3.0}) {
      SCOPED_TRACE(start);
      bool onBarline = false;
      for (uint32_t b = 0; b < t.nBarlines; ++b) onBarline |= std::abs(t.barlineTime[b] - start) < 0.0001;
      const int x = pieceX(start, onBarline) - static_cast<int>(c.scroll);
      if (x <= c.repaintLeft) continue;  // not repainted
      EXPECT_GT(ink(x, headY - 3, x + hw, headY + 4), 20) << "a filled head at x " << x;
    }
  }
  writePicture("waveview_notation_area_scrolled.png");
  waveviewHScroll = 0;
}

TEST_F(NotationArea, ATrackWithoutRhythmIsASequenceBandBesideTheNotation) {
  notateQuarters(0, 67);
  addSequenceTrack();
  EXPECT_EQ(TQTrackY(1), g_TQDisplay_TrackSpacing);
  EXPECT_EQ(TQTrackHeight(1), g_TQDisplay_TrackSpacing);
  EXPECT_EQ(TQTrackY(2), 2 * g_TQDisplay_TrackSpacing) << "past the last band";
  EXPECT_EQ(TQTrackHeight(2), 0);
  paint();
  writePicture("waveview_notation_area_sequence.png");
  const int D = g_TQDisplay_NotationDividerHeight, x = pieceX(0.25, false);
  const int bandMiddle = areaTop + D + TQTrackY(1) + g_TQDisplay_TrackSpacing / 2;
  EXPECT_TRUE(is(x, bandMiddle, g_TQColour_Performance_UltraSoundBackground)) << "the sequence band";
  EXPECT_FALSE(is(x, bandMiddle, g_TQColour_SeqNotation_Foreground)) << "not the current track";
}

// A selected track, notated or a sequence, shows a filled triangle at the
// left border in the middle of its band; a track that is not selected
// shows none.
TEST_F(NotationArea, ASelectedTrackIsMarkedInItsMargin) {
  undo_test::KeepSelectionAndView keep;
  notateQuarters(0, 67);
  addSequenceTrack();
  const bool saved[2] = {g_TQSelectedTrack[0], g_TQSelectedTrack[1]};
  const int S = g_TQDisplay_TrackSpacing, x = g_TQDisplay_LeftBorder + 2 + 3;
  const struct {
    bool selected[2];
    const char* what;
  } cases[] = {{{false, false}, "nothing selected"}, {{true, false}, "the notated track"},
               {{false, true}, "the sequence"}, {{true, true}, "both"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t t = 0; t < 2; ++t) g_TQSelectedTrack[t] = c.selected[t];
    paint();
    for (uint32_t t = 0; t < 2; ++t) {
      const int middle = areaTop + g_TQDisplay_NotationDividerHeight + TQTrackY(t) + (TQTrackHeight(t) - S) / 2 + S / 2;
      EXPECT_EQ(is(x, middle, g_TQColour_SeqNotation_TrackSelected), c.selected[t]) << "track " << t;
    }
  }
  writePicture("waveview_notation_area_selected_tracks.png");
  for (uint32_t t = 0; t < 2; ++t) g_TQSelectedTrack[t] = saved[t];
}

TEST_F(NotationArea, OneTrackWithoutRhythmGivesNoNotationArea) {
  g_TQDrawHiresInLoresDisplay = true;  // the performance area stays white
  tunewrightTracks.track[0].flags = kAreaTrackWithoutRhythm;
  tb::RGBForeColor(RGBColor{0, 0, 0});
  tb::PaintRect(port->portRect);
  paint();
  const int x = 300, bottom = client.bottom - g_TQDisplay_BottomBorder;
  for (int y : {areaTop + 2, areaTop + 60, bottom - 2}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(is(x, y, RGBColor{0xFFFF, 0xFFFF, 0xFFFF})) << "the performance area reaches the bottom border";
  }
}

// A time selection across the tracks: its bars become the score's, it is
// shaded over every band and its edges are drawn over the bands; a caret
// (start equal to end) is one line in the base colour.
TEST_F(NotationArea, ATimeSelectionAcrossTracksAndACaret) {
  undo_test::KeepSelectionAndView keep;
  notateQuarters(0, 67);
  const bool savedGradients = g_TQDrawGradients, savedUsing = g_TQUsingTimeSelection;
  g_TQDrawGradients = false;
  g_TQUsingTimeSelection = true;
  g_TQMultitrackTimeSelection = true;
  g_TQSelectedTimeStart = 0.5f;
  g_TQSelectedTimeEnd = 1.5f;
  paint();
  writePicture("waveview_notation_area_selection.png");
  EXPECT_FLOAT_EQ(g_TQSelectedScoreBarStart, calcFloatBarFromTime(0.5f));
  EXPECT_FLOAT_EQ(g_TQSelectedScoreBarEnd, calcFloatBarFromTime(1.5f));
  const int D = g_TQDisplay_NotationDividerHeight;
  const int x1 = waveviewTimeOrigin() + static_cast<int>(calcTimeFromFloatBar(g_TQSelectedScoreBarStart) * kAreaPixelsPerSecond);
  const int x2 = waveviewTimeOrigin() + static_cast<int>(calcTimeFromFloatBar(g_TQSelectedScoreBarEnd) * kAreaPixelsPerSecond);
  const int belowBands = areaTop + D + TQTrackY(1) + 20;  // under the only band
  EXPECT_TRUE(is(x1, belowBands, g_TQColour_SeqNotation_BlockBaseColour)) << "the start edge";
  EXPECT_TRUE(is(x2 - 1, belowBands, g_TQColour_SeqNotation_BlockBaseColour)) << "the end edge";
  const RGBColor band = at((x1 + x2) / 2, belowBands);
  EXPECT_FALSE(is((x1 + x2) / 2, belowBands, g_TQColour_SeqNotation_Background)) << "the shaded band";
  EXPECT_TRUE(is(x2 + 20, belowBands, g_TQColour_SeqNotation_Background)) << "nothing after it";
  (void)band;

  g_TQMultitrackTimeSelection = false;
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = 1.0f;
  paint();
  const int caret = waveviewTimeOrigin() + static_cast<int>(alignTimeToSampleBlock(1.0f) * kAreaPixelsPerSecond);
  EXPECT_TRUE(is(caret, belowBands, g_TQColour_SeqNotation_BlockBaseColour)) << "the caret";
  EXPECT_TRUE(is(caret + 8, belowBands, g_TQColour_SeqNotation_Background)) << "one line only";

  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
  g_TQMultitrackTimeSelection = false;
  g_TQUsingTimeSelection = savedUsing;
  g_TQDrawGradients = savedGradients;
}

// The jump buttons lead to the nearest selected tracks scrolled out of
// view: of two above, the lower one.
TEST_F(NotationArea, JumpButtonsTargetTheNearestSelectedTracksOutOfView) {
  undo_test::KeepSelectionAndView keep;
  notateQuarters(0, 67);
  tunewrightTracks.nTracks = 4;
  for (uint32_t t = 1; t < 4; ++t) {
    tunewrightTracks.track[t] = TunewrightTrack{};
    tunewrightTracks.track[t].sampleBlockDuration = 0.01;
    tunewrightTracks.track[t].nSampleBlocks = 1000;
    tunewrightTracks.track[t].nStaves = 1;
    tunewrightTracks.track[t].flags = kAreaTrackWithoutRhythm;
  }
  const bool saved[4] = {g_TQSelectedTrack[0], g_TQSelectedTrack[1], g_TQSelectedTrack[2], g_TQSelectedTrack[3]};
  const struct {
    int32_t scroll;
    bool selected[4];
    int32_t previous, next;
    const char* what;
  } cases[] = {
      {0, {false, false, false, false}, -1, -1, "nothing selected"},
      {0, {true, true, false, false}, -1, -1, "selected tracks in view"},
      {3 * g_TQDisplay_TrackSpacing, {true, true, false, false}, 1, -1, "two above: the lower"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int t = 0; t < 4; ++t) g_TQSelectedTrack[t] = c.selected[t];
    notationVScroll = c.scroll;
    paint();
    EXPECT_EQ(g_TQJumpToPrevTrack, c.previous);
    EXPECT_EQ(g_TQJumpToNextTrack, c.next);
    const int g = g_TQDisplay_VLineGap, D = g_TQDisplay_NotationDividerHeight;
    const int x = g_TQDisplay_LeftBorder + 2 * g;
    const int y = areaTop + D + g_Display_ButtonBarHeight + 3 * g / 2 + 1;  // inside the up triangle
    EXPECT_EQ(is(x, y, g_TQColour_SeqNotation_TrackSelected), c.previous >= 0) << "the up button";
  }
  writePicture("waveview_notation_area_jump.png");
  for (int t = 0; t < 4; ++t) g_TQSelectedTrack[t] = saved[t];
}

// The smallest-note slider shows only when asked for, while notes are
// shown as blocks and nothing records; its rectangles are in window
// coordinates, -1 when it is not drawn.
TEST_F(NotationArea, TheSmallestNoteSliderAndItsHitRectangles) {
  const bool savedShow = g_TQShowMinNoteDurationSlider;
  const uint32_t savedMode = g_TQNoteMode;
  const struct {
    bool show;
    uint32_t mode;
    bool drawn;
  } cases[] = {{false, 4, false}, {true, 8, false}, {true, 4, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawn);
    g_TQShowMinNoteDurationSlider = c.show;
    g_TQNoteMode = c.mode;
    paint();
    const TQSliderRect& r = sliderRect[1];
    if (!c.drawn) {
      EXPECT_EQ(r.top, -1);
      EXPECT_EQ(sliderBackgroundRect[1].left, -1);
      continue;
    }
    const int xR = client.right - g_TQDisplay_RightBorder - 16;
    EXPECT_GT(r.top, areaTop + g_TQDisplay_NotationDividerHeight) << "below the divider, window y";
    EXPECT_LT(r.bottom, areaTop + g_TQDisplay_NotationDividerHeight + g_TQDisplay_SliderHeight);
    EXPECT_GE(r.left, xR - g_Display_ButtonBarHeight);
    EXPECT_LE(r.right, xR);
  }
  writePicture("waveview_notation_area_slider.png");
  g_TQShowMinNoteDurationSlider = savedShow;
  g_TQNoteMode = savedMode;
}

}  // namespace

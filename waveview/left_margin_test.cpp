// Tests of the left margin of the wave view's performance area, painted
// whole into a headless window: the keyboard along the frequency axis with
// its white and black keys where the octave bands put them, the key of the
// hovered note's pitch lit, the note-name labels, no keyboard in the
// diatonic scale, and the instrument name. One picture is written beside
// the test program.
#include "waveview/test_window.h"
#include "waveview/left_margin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "score/render/music_font.h"
#include "song/engine_settings.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/paint.h"
#include "waveview/performance_area.h"
#include "waveview/waveview_size.h"

namespace {

// The height has to leave the octave from C5 above the notation area, which the first test asserts
// before it probes any key.
constexpr int kMarginWindowWidth = 800, kMarginWindowHeight = 860;

// Each test runs on a song of one track with one A4 note, lasting from 1 to 2 seconds. A test sets
// the scale mode or the hovered note first, then calls paint(), and only then uses keyY(), x1 and
// x2, which hold zeros until paint() fills them.
class WaveviewLeftMargin : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    CMusicFont::InitSymbols();
    savedGap = g_TQDiatonicStavelineGap;
    savedScale = g_TQScaleMode;
    TunewrightTrack& t = StartTestWaveviewSong();
    const char16_t name[] = u"Flute";
    // The count includes the terminating zero, six units for "Flute", so the copied name ends
    // properly.
    for (size_t i = 0; i < sizeof name / sizeof name[0]; ++i) t.instrumentName[i] = name[i];
    // The zero fill leaves the pitch without a harmonic group, and the fields set below are the
    // only ones with a value.
    std::memset(static_cast<void*>(&note), 0, sizeof note);
    note.startTime = 1.0f;
    note.endTime = 2.0f;
    note.nPitches = 1;
    note.pitch[0].midiPitch = 69;
    note.pitch[0].frequency = 440.0f;
    // The track only points at the fixture's note and does not own it, so TearDown clears the
    // tracks before the fixture goes away.
    t.notes = &note;
    t.nNotes = 1;
    // The high-resolution display has no instrument column, so it is off unless a test turns it
    // on.
    g_TQDrawHiresInLoresDisplay = false;
    // 32 is the frequency scale, 16 the diatonic one, and 48 shows both.
    g_TQScaleMode = 32;
    // A fatal failure here makes the test framework skip the test body, but TearDown still runs.
    ASSERT_TRUE(testWindow.open(30, 30, kMarginWindowWidth, kMarginWindowHeight));
    window = testWindow.window;
    port = testWindow.port;
    GetWaveviewWinClientRect(window, &client);
  }
  void TearDown() override {
    g_TQWaveviewStatusNote = -1;
    g_TQOverNotePitch = -1;
    g_TQDrawHiresInLoresDisplay = true;
    g_TQScaleMode = savedScale;
    g_TQDiatonicStavelineGap = savedGap;
    testWindow.close();
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }

  // Paints the window and works out the keyboard's columns and the layout.
  void paint() {
    // The layout below is worked out afresh on each call from the current track, zoom and window
    // height, so keyY() matches the latest picture.
    drawRawWaveData(window, client);
    const TQFrequencyLayout l;
    H = l.H;
    S = l.S;
    L0 = l.L0;
    const int32_t leftMargin =
        g_TQDisplay_LeftBorder + g_TQDisplay_InstrumentXOnPage + g_TQDisplay_InstrumentWidth + 22;
    // The keyboard begins 20 pixels left of the margin's end and stops 27 pixels short of the time
    // origin; the note-name labels fill that last gap.
    x1 = leftMargin - 20;
    x2 = waveviewTimeOrigin() - 27;
  }
  // The y of a semitone's middle on the log scale.
  int32_t keyY(float semitone) const {
    // Semitone 9 is 13.75 Hz. For semitone 69 the exponent is 60 / 12 = 5, which gives 13.75 * 32
    // = 440 Hz, the A4 of the test note.
    return convertFrequencyToLogY(13.75f * std::pow(2.0f, (semitone - 9.0f) / 12.0f), H, S, L0);
  }
  bool is(int x, int y, const RGBColor& c) const {
    // Both colours go through Channel8 before they are compared, so differences finer than that do
    // not count.
    const RGBColor got = tb::PixelColor(port, tb::GetBufferPixel(port, x, y));
    return tb::Channel8(got.red) == tb::Channel8(c.red) && tb::Channel8(got.green) == tb::Channel8(c.green) &&
           tb::Channel8(got.blue) == tb::Channel8(c.blue);
  }
  // Pixels darker than mid-grey in the rectangle (text is smoothed).
  int darkIn(int left, int right, int top, int bottom) const {
    // The green channel alone stands for brightness, which is enough for grey text. Left and top
    // belong to the rectangle, right and bottom do not.
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        n += tb::Channel8(tb::PixelColor(port, tb::GetBufferPixel(port, x, y)).green) < 128;
    return n;
  }
  int countIn(int left, int right, int top, int bottom, const RGBColor& c) const {
    // The bounds are half open as in darkIn. An empty or inverted rectangle counts 0, so callers
    // pass the higher pitch as the top, because y grows downwards.
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += is(x, y, c);
    return n;
  }

  NotesFound note;
  WindowRef window = nullptr;
  tb::GrafPtr port = nullptr;
  // This owns the window; window and port above are plain copies of its handles and are of no use
  // after close().
  TQTestWaveviewWindow testWindow;
  RECT client{};
  int32_t savedGap = 0;
  uint32_t savedScale = 0;
  int32_t H = 0, x1 = 0, x2 = 0;
  float S = 0.0f, L0 = 0.0f;
};

const RGBColor kMarginBlack{0, 0, 0};

TEST_F(WaveviewLeftMargin, TheKeyboardFollowsTheFrequencyAxis) {
  paint();
  ASSERT_GT(x2 - x1, 12);
  // A higher semitone has a smaller y, so this difference is the height of one semitone in pixels.
  ASSERT_GT(keyY(72) - keyY(73), 4) << "a semitone wide enough to probe";
  ASSERT_LT(keyY(72), client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight) << "C5 is shown";
  const int whiteX = x2 - 3;  // right of the black keys
  const int blackX = x1 + 3;
  // These are the white keys from C5 to B5, probed in the strip that the black keys do not reach.
  for (int key : {72, 74, 76, 77, 79, 81, 83}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(is(whiteX, keyY(key), g_TQColour_Performance_Piano));
  }
  // D, G and A (74, 79 and 81) lie between two black keys and are left out here.
  for (int key : {72, 76, 77, 83}) {  // the white keys with one black neighbour
    SCOPED_TRACE(key);
    EXPECT_FALSE(is(blackX + 2, keyY(key), kMarginBlack)) << "no black key at a white key's middle";
  }
  // Each black key is probed twice: black near the keyboard's left edge, not black three pixels
  // from its right edge.
  for (int key : {73, 75, 78, 80, 82}) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(is(blackX + 2, keyY(key), kMarginBlack)) << "a black key";
    EXPECT_FALSE(is(x2 - 3, keyY(key), kMarginBlack)) << "not reaching the keyboard's right";
  }
  // The letter and the octave digit stand in separate columns. More than three dark pixels is a
  // loose limit, so the test does not depend on the exact shape of the smoothed glyphs.
  EXPECT_GT(darkIn(waveviewTimeOrigin() - 24, waveviewTimeOrigin() - 14, keyY(72) - 8, keyY(72) + 5), 3)
      << "the label of C5";
  EXPECT_GT(darkIn(waveviewTimeOrigin() - 9, waveviewTimeOrigin(), keyY(72) - 8, keyY(72) + 5), 3)
      << "its octave";
}

TEST_F(WaveviewLeftMargin, TheHoveredPitchLightsItsKey) {
  // Both values are indices, not pitches: the track's first note and that note's first pitch.
  g_TQWaveviewStatusNote = 0;
  g_TQOverNotePitch = 0;
  paint();
  EXPECT_TRUE(is(x2 - 3, keyY(69), g_TQColour_Performance_PianoKeyHover)) << "A4";
  EXPECT_TRUE(is(x2 - 3, keyY(67), g_TQColour_Performance_Piano)) << "G4 stays white";
  EXPECT_TRUE(is(x2 - 3, keyY(71), g_TQColour_Performance_Piano)) << "B4 stays white";
  std::string error;
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("waveview_left_margin.png"), nullptr, &error))
      << error;

  // The frequency stays at 440 Hz, so the expectations below hold only if the lit key follows
  // midiPitch.
  note.pitch[0].midiPitch = 70;
  paint();
  // This is the same column in which the keyboard test finds unlit black keys black.
  EXPECT_FALSE(is(x1 + 5, keyY(70), kMarginBlack)) << "the lit black key";
  EXPECT_TRUE(is(x2 - 3, keyY(69), g_TQColour_Performance_Piano));
}

TEST_F(WaveviewLeftMargin, TheDiatonicScaleHasNoKeyboard) {
  g_TQScaleMode = 16;
  paint();
  // Semitone 84 gives the top edge and 72 the bottom edge, so the octave from C5 to C6 is searched
  // for the white keys' colour.
  EXPECT_EQ(countIn(x1, x2, keyY(84), keyY(72), g_TQColour_Performance_Piano), 0);
}

TEST_F(WaveviewLeftMargin, TheDiatonicScaleHasAClefColumnWithStaveLinesAndAClef) {
  g_TQScaleMode = 16;
  paint();
  const TQFrequencyLayout l;
  // This undoes the subtraction of 20 in paint() and gives the left edge of the clef column.
  const int32_t leftMargin = x1 + 20;
  const int32_t origin = waveviewTimeOrigin();
  ASSERT_GT(origin - leftMargin, 20) << "a clef column";
  auto lineY = [&](int semitone) { return convertSemitoneToDiatonicY(semitone, 0, 0, l.H, l.DL, l.DH); };
  for (int semitone : {64, 67, 71, 74, 77}) {  // the treble stave's lines
    SCOPED_TRACE(semitone);
    // The line is expected one row above the computed y, and is probed at the column's left edge,
    // where no clef ink lies.
    EXPECT_TRUE(is(leftMargin + 1, lineY(semitone) - 1, kMarginBlack)) << "the line crosses the clef column";
  }
  // The clef's ink in the spaces of the stave, clear of the lines.
  const int clefLeft = leftMargin + g_TQDisplay_ClefXOnStave;
  int ink = 0;
  for (int lower : {64, 67, 71, 74}) {
    const int upper = lower == 64 ? 67 : lower == 67 ? 71 : lower == 71 ? 74 : 77;
    // With the lines one row above their y, the insets of 2 and 3 leave two rows free next to each
    // line, so smoothed line edges are not taken for clef ink.
    ink += darkIn(clefLeft, origin, lineY(upper) + 2, lineY(lower) - 3);
  }
  EXPECT_GT(ink, 10) << "a clef between the lines";
  EXPECT_EQ(darkIn(leftMargin + 1, clefLeft - 1, lineY(77) + 2, lineY(74) - 3), 0) << "nothing left of the clef";
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("waveview_left_margin_diatonic.png")));
}

TEST_F(WaveviewLeftMargin, TheInstrumentNameStandsLeftOfTheKeyboard) {
  // A name colour of its own: the high-resolution display leaves the ground
  // of the performance area unpainted, as black as the usual name.
  const RGBColor saved = g_TQColour_Performance_InstrumentName;
  g_TQColour_Performance_InstrumentName = RGB(10, 20, 30);
  paint();
  const int32_t right = g_TQDisplay_InstrumentXOnPage + g_TQDisplay_InstrumentWidth + g_TQDisplay_LeftBorder;
  // This is the expected baseline, 24 pixels below the middle of the area above the notation. The
  // search covers 20 rows above it and a few below for descenders.
  const int32_t y = (client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight) / 2 + 24;
  EXPECT_GT(countIn(g_TQDisplay_LeftBorder, right, y - 20, y + 6, g_TQColour_Performance_InstrumentName), 5);
  g_TQDrawHiresInLoresDisplay = true;
  paint();
  EXPECT_EQ(countIn(g_TQDisplay_LeftBorder, right, y - 20, y + 6, g_TQColour_Performance_InstrumentName), 0)
      << "no instrument column in the high-resolution display";
  g_TQColour_Performance_InstrumentName = saved;
}

TEST_F(WaveviewLeftMargin, TheInstrumentNameStandsBesideTheScalesShown) {
  // A name colour of its own; the name's ink gives its right end and the
  // middle of its rows.
  const RGBColor saved = g_TQColour_Performance_InstrumentName;
  g_TQColour_Performance_InstrumentName = RGB(10, 20, 30);
  struct Ink {
    // These starting values lose against any pixel found. If right is still -1 after the scan, no
    // ink was found, which the assertions below check.
    int right = -1, top = 1 << 20, bottom = -1;
  };
  const auto ink = [&] {
    Ink k;
    for (int y = 0; y < client.bottom; ++y)
      for (int x = g_TQDisplay_LeftBorder; x < waveviewTimeOrigin(); ++x)
        if (is(x, y, g_TQColour_Performance_InstrumentName)) {
          k.right = std::max(k.right, x);
          k.top = std::min(k.top, y);
          k.bottom = std::max(k.bottom, y);
        }
    return k;
  };
  g_TQScaleMode = 32;
  paint();
  const Ink frequency = ink();
  g_TQScaleMode = 16;
  paint();
  const Ink diatonic = ink();
  const int32_t staves = (g_TQClefY.top + g_TQClefY.bottom) / 2 + 5;  // one stave: no second one
  // 48 sets both scale bits, as during a transition between the scales.
  g_TQScaleMode = 48;
  paint();
  const Ink both = ink();
  ASSERT_GE(frequency.right, 0);
  ASSERT_GE(diatonic.right, 0);
  ASSERT_GE(both.right, 0);
  EXPECT_EQ(diatonic.right - frequency.right, 22) << "an instrument on one stave: 22 pixels further right";
  EXPECT_EQ(both.right - frequency.right, 11) << "both scales: halfway";
  const int32_t frequencyBaseline = (client.bottom - g_TQDisplay_BottomBorder - g_TQDisplay_NotationHeight) / 2 + 24;
  // The name is the same in each picture, so the distance from its baseline to its lowest ink
  // cancels out and the ink can be compared with baselines. One pixel is allowed for rounding.
  EXPECT_NEAR(diatonic.bottom - frequency.bottom, staves - frequencyBaseline, 1) << "between the staves";
  EXPECT_NEAR(both.bottom - frequency.bottom, (staves - frequencyBaseline) / 2, 1);
  g_TQColour_Performance_InstrumentName = saved;
}

}  // namespace

// Tests of the wave view's status bar on a headless window: the strip's
// place and colour after a whole paint, the tuning indicator's boxes for a
// hovered pitch (the reading and the lit boxes), the tempo only in note
// mode, the capture warning only while audio is captured with an object
// under the pointer, and the time format. One picture of a bar with a
// hovered note is written beside the test program.
#include "waveview/test_window.h"
#include "waveview/status_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "audio_io/latency.h"
#include "audio_io/wave_loader.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/test_picture.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "runtime/threads/threads.h"
#include "runtime/windows.h"
#include "song/engine_settings.h"
#include "song/sample_blocks.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/paint.h"
#include "waveview/status_texts.h"

namespace {

// Draws the bar into a real test window and reads pixels back, so the checks rest on item
// positions and colours and not on glyph shapes. The fixture opens the window and works out where
// the strip lies; hover() fills the globals the bar reads, a test adjusts them, draws again and
// samples the strip. Because those globals outlive a test, TearDown clears them. The tuning
// reading and the time format are checked by value instead.
constexpr int kBarWindowWidth = 900, kBarWindowHeight = 600;
constexpr int kStatusHeight = 28;  // the default bottom border

// Copies up to and including the terminator without a bounds check, so value must fit the target,
// which for the shorter status fields means 63 code units and the terminator.
void setStatusText(char16_t* text, const char16_t* value) {
  size_t i = 0;
  for (; value[i]; ++i) text[i] = value[i];
  text[i] = 0;
}

class WaveviewStatusBar : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    // Has to be saved before the first paint, since TearDown writes this value back.
    savedGap = g_TQDiatonicStavelineGap;  // a paint in a new window adopts its own
    StartTestWaveviewSong();
    g_TQDrawHiresInLoresDisplay = false;  // the tuning indicator is shown
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(testWindow.open(20, 20, kBarWindowWidth, kBarWindowHeight));
    window = testWindow.window;
    port = testWindow.port;
    GetWaveviewWinClientRect(window, &client);
    top = client.bottom - kStatusHeight;
  }
  void TearDown() override {
    // Clearing the first code unit is enough: the bar takes a text as empty when its first unit is
    // zero.
    g_TQWaveviewStatusObjectStr[0] = g_TQWaveviewStatusTimeStr[0] = g_TQWaveviewStatusTimeToStr[0] = 0;
    g_TQWaveviewStatusSemitoneStr[0] = g_TQWaveviewStatusFrequencyStr[0] = 0;
    g_TQOverNote = -1;
    g_TQWaveviewStatusPitch = 0;
    g_TQWaveviewStatusFrequency = 0.0f;
    g_TQNoteMode = 0;
    g_TQDrawHiresInLoresDisplay = true;
    g_TQDiatonicStavelineGap = savedGap;
    g_TQCapturingWave = false;
    g_TQCurrentRecordingLatencySecs = 0.0f;
    g_TQCurrentProcessorUsage = 0.0f;
    testWindow.close();
    // Clears the whole song bytewise, after the window that shows it has been closed.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }

  RGBColor at(int x, int y) const { return tb::PixelColor(port, tb::GetBufferPixel(port, x, y)); }
  // Compares 8-bit channels exactly, with no tolerance, so a blended pixel at a glyph's edge does
  // not count as a match.
  bool is(int x, int y, int r, int g, int b) const {
    const RGBColor c = at(x, y);
    return tb::Channel8(c.red) == r && tb::Channel8(c.green) == g && tb::Channel8(c.blue) == b;
  }
  // Whether any pixel of the strip between x0 and x1 is of the colour.
  bool anyIn(int x0, int x1, int r, int g, int b) const {
    // x1 is exclusive. One pixel of the pure colour is enough, which makes this a test for the
    // presence of text in a column range, not for its wording.
    for (int y = top; y < client.bottom; ++y)
      for (int x = x0; x < x1; ++x)
        if (is(x, y, r, g, b)) return true;
    return false;
  }
  // The centre row of box i of the tuning indicator.
  int boxX(int i) const { return 450 + 12 * i + (i >= 5 ? 4 : 0) + 4; }
  int boxY() const { return top + kStatusHeight / 2; }
  // Acts as the pointer tracking would for a note measured the given number of cents off A4
  // (semitone 69); 30 cents gives about 447.7 Hz. The frequency text is fixed and does not follow
  // cents, as the indicator reads only the number. Any note index from 0 up counts as hovered.
  void hover(float cents) {
    g_TQOverNote = 0;
    g_TQWaveviewStatusPitch = 69;
    g_TQWaveviewStatusFrequency = 440.0f * std::pow(2.0f, cents / 1200.0f);
    setStatusText(g_TQWaveviewStatusObjectStr, u"Note 1");
    setStatusText(g_TQWaveviewStatusTimeStr, u"0:01.00");
    setStatusText(g_TQWaveviewStatusTimeToStr, u"0:01.50");
    setStatusText(g_TQWaveviewStatusSemitoneStr, u"A4");
    setStatusText(g_TQWaveviewStatusFrequencyStr, u"444 Hz");
  }

  WindowRef window = nullptr;
  tb::GrafPtr port = nullptr;
  TQTestWaveviewWindow testWindow;
  RECT client{};
  int top = 0;
  int32_t savedGap = 0;
};

TEST_F(WaveviewStatusBar, APaintEndsWithABlackStripAlongTheBottom) {
  drawRawWaveData(window, client);
  const int x = client.right - 4;  // right of every item
  EXPECT_TRUE(is(x, top - 1, tb::Channel8(g_TQColour_Border.red), tb::Channel8(g_TQColour_Border.green),
                 tb::Channel8(g_TQColour_Border.blue)))
      << "the notation area's bottom border ends above the strip";
  for (int y = top; y < client.bottom; ++y) EXPECT_TRUE(is(x, y, 0, 0, 0)) << "row " << y;
  EXPECT_TRUE(is(client.left, top + 1, 0, 0, 0)) << "from the left edge";
  EXPECT_TRUE(anyIn(6, 60, 255, 255, 255)) << "the left label when nothing is under the pointer";
  EXPECT_TRUE(anyIn(150, 250, 0, 255, 0)) << "the shown start time";
  EXPECT_TRUE(is(boxX(0), boxY(), 128, 0, 0)) << "an unlit tuning box";
  // The boxes are 16 high in a strip of 28, so they start at row 6; the mark reaches 2 further and
  // starts at row 4, which leaves row 5 to the mark alone.
  EXPECT_TRUE(is(509, top + 5, 128, 0, 0)) << "the centre mark reaches above the boxes";
  // Box 4 covers columns 498 to 505 and the mark starts at 509, so 507 shows the background.
  EXPECT_TRUE(is(507, boxY(), 0, 0, 0)) << "a gap before the centre mark";
}

TEST_F(WaveviewStatusBar, TheTuningIndicatorCountsTenthsOfASemitone) {
  // At 440 Hz the dead zone is about 3.18 Hz and half a semitone about 12.7 Hz. 10 cents is 2.55
  // Hz off and reads 0; 30 cents is 7.69 Hz off, and 7.69 * 5 / 12.7 = 3.03 rounds to 3; 100 cents
  // would give 10 and is held at 5.
  const struct {
    const char* what;
    float cents;  // off A4
    int boxes;
  } cases[] = {
      {"in tune", 0.0f, 0},
      {"10 cents sharp is within the dead zone", 10.0f, 0},
      {"10 cents flat is within the dead zone", -10.0f, 0},
      {"30 cents sharp", 30.0f, 3},
      {"30 cents flat", -30.0f, -3},
      {"half a semitone flat", -50.0f, -5},
      {"a whole semitone sharp stays at five", 100.0f, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TQStatusTuningBoxes(440.0f * std::pow(2.0f, c.cents / 1200.0f), 69), c.boxes);
  }
}

TEST_F(WaveviewStatusBar, AHoveredPitchLightsItsBoxes) {
  const struct {
    const char* what;
    float cents;
    bool overNote;
    int firstLit, lastLit;  // boxes lit, none when first > last
  } cases[] = {
      {"30 cents sharp: boxes 5 to 7", 30.0f, true, 5, 7},
      {"half a semitone flat: boxes 0 to 4", -50.0f, true, 0, 4},
      {"10 cents sharp: none", 10.0f, true, 1, 0},
      {"no note under the pointer and nothing playing: none", 30.0f, false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hover(c.cents);
    // The frequency and pitch stay set, so this shows that they alone light nothing without a
    // hovered note or playback.
    if (!c.overNote) g_TQOverNote = -1;
    drawWaveviewStatusBar(0, 0);
    for (int i = 0; i < 10; ++i) {
      const bool lit = i >= c.firstLit && i <= c.lastLit;
      // Unlit boxes are checked too, which also proves that boxes lit by the previous case were
      // painted over.
      EXPECT_TRUE(lit ? is(boxX(i), boxY(), 255, 0, 0) : is(boxX(i), boxY(), 128, 0, 0)) << "box " << i;
    }
  }
  // The last case left no box lit, so the note is hovered again for the picture. The columns below
  // are the left edges of boxes 5, 6 and 7, where boxX samples their middles.
  hover(30.0f);
  drawWaveviewStatusBar(0, 0);
  EXPECT_TRUE(is(514, boxY(), 255, 0, 0));
  EXPECT_TRUE(is(526, boxY(), 255, 0, 0));
  EXPECT_TRUE(is(538, boxY(), 255, 0, 0));
  std::string error;
  EXPECT_TRUE(tb::WritePortPNG(port, PictureBesideTestProgram("waveview_status_bar.png"), nullptr, &error)) << error;
}

TEST_F(WaveviewStatusBar, TheTempoAndTheCaptureWarningAppearOnlyWhenTheyApply) {
  // The warning needs a latency of at least 1.0 s or a load of at least 0.9. The 0.5 s with 0.95
  // case passes on load alone, and 1.5 s with 0.1 on latency alone.
  const struct {
    const char* what;
    bool noteMode, overObject, capturing;
    float latency, load;
    bool tempo, warning;
  } cases[] = {
      {"nothing under the pointer, not in note mode", false, false, false, 0.0f, 0.0f, false, false},
      {"note mode shows the tempo", true, false, false, 0.0f, 0.0f, true, false},
      {"a loaded capture with an object under the pointer", false, true, true, 0.5f, 0.95f, false, true},
      {"a lagging capture", false, true, true, 1.5f, 0.1f, false, true},
      {"a capture that keeps up", false, true, true, 0.5f, 0.5f, false, false},
      {"no object under the pointer", false, false, true, 1.5f, 0.95f, false, false},
      {"not capturing", false, true, false, 1.5f, 0.95f, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Refills the object text that an earlier case may have emptied, and at 0 cents lights no box.
    hover(0.0f);
    if (!c.overObject) g_TQWaveviewStatusObjectStr[0] = 0;
    g_TQNoteMode = c.noteMode ? 4 : 0;
    g_TQCapturingWave = c.capturing;
    g_TQCurrentRecordingLatencySecs = c.latency;
    g_TQCurrentProcessorUsage = c.load;
    drawWaveviewStatusBar(0, 0);
    EXPECT_EQ(anyIn(586, 650, 255, 255, 255), c.tempo);
    // Searches from the column where the warning starts, well right of the tuning boxes, so their
    // red cannot be mistaken for it.
    EXPECT_EQ(anyIn(662, client.right, 255, 0, 0), c.warning);
  }
}

TEST(WaveviewStatusTimes, MinutesAndSecondsToTheHundredth) {
  const struct {
    float seconds;
    const char16_t* text;
  } cases[] = {{0.0f, u"0:00.00"},     {65.25f, u"1:05.25"},  {9.5f, u"0:09.50"},  {600.0f, u"10:00.00"},
               {75.5f, u"1:15.50"},    {5.25f, u"0:05.25"},   {-3.0f, u"0:00.00"}, {59.999f, u"1:00.00"},
               {3600.0f, u"60:00.00"}, {119.996f, u"2:00.00"}};
  for (const auto& c : cases) {
    char16_t text[kTQStatusFieldLength];
    TQMakeTimeString(text, c.seconds);
    // Wrapped in strings so that the characters are compared; the bare pointers would compare
    // addresses.
    EXPECT_EQ(std::u16string(text), std::u16string(c.text)) << c.seconds;
  }
}

}  // namespace

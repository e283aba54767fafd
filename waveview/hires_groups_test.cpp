// Tests of the harmonic groups of the hi-res display painted into a real
// headless wave-view window: a fundamental line where the group display
// puts it and only over the group's time, the boxes of harmonics in the
// box display with the outline of a selected one, and the instrument
// store shown in place of the song's. Positions come from the group
// display's mappings (harmonics/group_display.h), so what is drawn is what
// its hit tests pick.
#include "waveview/hires_groups.h"

#include <gtest/gtest.h>

#include <string>

#include "harmonics/group_display.h"
#include "harmonics/test_groups.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/png.h"
#include "platform/toolbox/qd_draw.h"
#include "platform/toolbox/test_picture.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/frequency_records.h"
#include "song/harmonic_group.h"
#include "waveview/display_colours.h"
#include "waveview/display_defaults.h"
#include "waveview/mappings.h"
#include "waveview/paint.h"
#include "waveview/scrolling.h"
#include "waveview/song_calls.h"
#include "waveview/test_window.h"
#include "waveview/waveview_size.h"

namespace {

constexpr int kWindowWidth = 700, kWindowHeight = 900;

class HiresGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    TQCreateEngineMutexes();
    TQInstallWaveviewCalls();
    saved = {g_TQDrawHiresInLoresDisplay, g_TQHarmonicGroupsToDraw, waveviewVScroll, waveviewVMax,
             gridBlock.nHiresBins};
    g_TQDrawHiresInLoresDisplay = true;
    g_TQHarmonicGroupsToDraw = 0;
    g_TQDrawInstrumentHarmonicGroups = 0;
    TunewrightTrack& t = StartTestWaveviewSong(1000);
    t.hiresBinSpacing = 8.0f;
    t.ftBinSpacing = 0.0f;
    t.amplitudeScale = 1.0f;
    gridBlock.nHiresBins = 2000;
    ASSERT_TRUE(allocateHarmonicGroupsMemory(true));
    ASSERT_TRUE(window.open(40, 40, kWindowWidth, kWindowHeight));
    // The frequency area's height becomes the scroll extent that the hi-res
    // rows count up from; nothing is scrolled.
    waveviewVScroll = 0;
    SetWaveviewScrollBars(false, false);
  }
  void TearDown() override {
    window.close();
    deallocateHarmonicGroupsMemory();
    g_TQDrawHiresInLoresDisplay = saved.hires;
    g_TQHarmonicGroupsToDraw = saved.mode;
    waveviewVScroll = saved.vScroll;
    waveviewVMax = saved.vMax;
    gridBlock.nHiresBins = saved.bins;
    g_TQDrawInstrumentHarmonicGroups = 0;
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }

  // A loud group of the main store over blocks [start, start + n) with its
  // fundamental at f Hz and its second harmonic over bins of 2f.
  HarmonicGroup& add(int32_t start, int32_t n, float f) {
    HarmonicGroup& g = g_TQHarmonicGroup[g_TQNHarmonicGroups++];
    g = makeTestGroup(start, n, 2);
    EXPECT_TRUE(allocateHarmonicGroupMemory(&g, static_cast<uint32_t>(n), false, 1, 2, static_cast<uint32_t>(n)));
    g.startBlock = start;
    g.endBlock = start + n;
    g.nHarmonics = 2;
    for (int h = 0; h < 2; ++h) {
      g.harmonics[h]->multiple = static_cast<uint8_t>(h + 1);
      const uint16_t bin = static_cast<uint16_t>(hiresFreqBlockFromFreq(f * (h + 1), true));
      for (int32_t b = 0; b < n; ++b) {
        g.harmonics[h]->startWfreq[b] = static_cast<uint16_t>(bin - 3);
        g.harmonics[h]->endWfreq[b] = static_cast<uint16_t>(bin + 3);
        amp(g, h, start + b) = 20000;
      }
    }
    for (int32_t b = 0; b < n; ++b) g.frequency[b] = f;
    return g;
  }
  // Content x of a time on the track's axis, and the window x and y of a
  // content x and y.
  static int32_t contentX(double seconds) {
    return waveviewTimeOrigin() + static_cast<int32_t>(seconds * waveviewTimeZoom * waveviewTimeScale);
  }
  static int32_t windowX(int32_t x) { return x - static_cast<int32_t>(waveviewHScroll + 0.5f); }
  static int32_t windowY(int32_t y) { return y - waveviewVScroll; }
  void paint() {
    RECT client{};
    GetWaveviewWinClientRect(window.window, &client);
    drawRawWaveData(window.window, client);
  }
  // Whether a content y lies inside the frequency area shown.
  bool shown(int32_t y) const {
    RECT client{};
    GetWaveviewWinClientRect(window.window, &client);
    const int32_t bottom = client.bottom - g_TQDisplay_BottomBorder - TQWaveviewNotationHeight();
    return windowY(y) > g_TQDisplay_TopBorder + 30 && windowY(y) < bottom - 10;
  }
  void writePicture(const std::string& name) const {
    std::string error;
    EXPECT_TRUE(tb::WritePortPNG(window.port, PictureBesideTestProgram(name), nullptr, &error)) << error;
  }
  RGBColor at(int32_t x, int32_t y) const { return tb::PixelColor(window.port, tb::GetBufferPixel(window.port, x, y)); }
  bool white(int32_t x, int32_t y) const {
    const RGBColor c = at(x, y);
    return tb::Channel8(c.red) == 255 && tb::Channel8(c.green) == 255 && tb::Channel8(c.blue) == 255;
  }

  TQTestWaveviewWindow window;
  struct {
    bool hires;
    uint8_t mode;
    int32_t vScroll, vMax;
    uint32_t bins;
  } saved{};
};

TEST_F(HiresGroups, AFundamentalLineOverTheGroupsTimeOnly) {
  HarmonicGroup& g = add(100, 200, 1500.0f);  // 1 s to 3 s
  const int32_t x = contentX(2.0);
  const int32_t y = harmonicRedrawYAtX(&g, x);
  ASSERT_TRUE(shown(y)) << y;
  paint();
  writePicture("hires_groups_lines.png");
  const int32_t row = windowY(y);
  EXPECT_FALSE(white(windowX(x), row)) << "the line at the group display's row";
  EXPECT_TRUE(white(windowX(x), row - 6)) << "a line, not a band";
  EXPECT_TRUE(white(windowX(x), row + 6));
  EXPECT_TRUE(white(windowX(contentX(0.5)), row)) << "nothing before the group";
  EXPECT_TRUE(white(windowX(contentX(3.5)), row)) << "nor after it";
  int gi = -1, hi = -1;
  coordInHarmonic(x, y, &gi, &hi, false);
  EXPECT_EQ(gi, 0) << "the drawn line is where the pointer picks the group";
}

TEST_F(HiresGroups, BoxesOfHarmonicsAndTheOutlineOfASelectedOne) {
  g_TQHarmonicGroupsToDraw = 1;
  HarmonicGroup& g = add(100, 200, 1500.0f);
  tb::Rect fundamental{}, octave{};
  harmonicRedrawRect(&g, 0, &fundamental, 0);
  harmonicRedrawRect(&g, 1, &octave, 0);
  ASSERT_LT(octave.bottom, fundamental.top) << "the octave's box lies above the fundamental's";
  ASSERT_TRUE(shown(fundamental.bottom) && shown(octave.top));
  g.harmonics[1]->selected = 1;
  paint();
  writePicture("hires_groups_boxes.png");
  const int32_t mid = windowX(contentX(2.0));
  const int32_t fundamentalMiddle = windowY((fundamental.top + fundamental.bottom) / 2);
  const int32_t octaveMiddle = windowY((octave.top + octave.bottom) / 2);
  EXPECT_FALSE(white(mid, fundamentalMiddle)) << "the fundamental's box";
  EXPECT_FALSE(white(mid, octaveMiddle)) << "the octave's box";
  EXPECT_TRUE(white(mid, (fundamentalMiddle + octaveMiddle) / 2)) << "nothing between the harmonics";
  EXPECT_EQ(at(mid, windowY(octave.top) - 1), g_TQColour_Performance_SelBendNotesWave)
      << "the selected harmonic is outlined";
  EXPECT_NE(at(mid, windowY(fundamental.top) - 1), g_TQColour_Performance_SelBendNotesWave)
      << "the other is not";
}

TEST_F(HiresGroups, TheInstrumentStoreInPlaceOfTheSongs) {
  HarmonicGroup& g = add(100, 200, 1500.0f);
  const int32_t x = contentX(2.0), y = harmonicRedrawYAtX(&g, x);
  ASSERT_TRUE(shown(y));
  g_TQDrawInstrumentHarmonicGroups = 1;  // an empty training store
  paint();
  EXPECT_TRUE(white(windowX(x), windowY(y))) << "the song's groups are not shown";
  g_TQDrawInstrumentHarmonicGroups = 0;
  paint();
  EXPECT_FALSE(white(windowX(x), windowY(y))) << "the song's are";
}

}  // namespace

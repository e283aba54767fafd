// Tests of the harmonic group display conversions, hit tests and selection.
#include "harmonics/group_display.h"

#include <gtest/gtest.h>

#include "audio_io/wave_export.h"
#include "harmonics/display_settings_null.h"
#include "harmonics/harmonics_calls.h"
#include "harmonics/test_groups.h"
#include "song/view_state.h"
#include "spectrum/analysis_modes.h"
#include "spectrum/frequency_grid.h"

namespace {

// The wave view's settings as these tests set them, answered by the
// settings the fixture installs: its zoom, drawing mode and the height of
// its waveform strip.
float testTimeZoom = 4.0f;
uint8_t g_TQHarmonicGroupsToDraw = 0;

class TestWaveview final : public StartWaveviewDisplaySettings {
 public:
  int32_t strip = 0;
  float WaveviewTimeZoom() override { return testTimeZoom; }
  uint8_t HarmonicGroupsToDraw() override { return g_TQHarmonicGroupsToDraw; }
  int32_t FrequencyBaseY() override { return 30 + strip + 2480; }
};

class GroupDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    HarmonicsDisplay_InstallSettings(&waveview);
    TunewrightTrack& t = oneTrackSong();
    t.sampleBlockDuration = 0.01;  // 100 blocks a second
    t.hiresBinSpacing = 2.0f;
    t.ftBinSpacing = 0.0f;
    t.nSampleBlocks = 1000;
    saved = {waveviewTimeScale, testTimeZoom, gridBlock.nHiresBins};
    waveviewTimeScale = 1.0f;
    testTimeZoom = 400.0f;  // 4 pixels a block
    g_TQHarmonicGroupsToDraw = 0;
    g_TQDrawInstrumentHarmonicGroups = 0;
    gridBlock.nHiresBins = 1000;
    ASSERT_TRUE(allocateHarmonicGroupsMemory(true));
  }
  void TearDown() override {
    deallocateHarmonicGroupsMemory();
    waveviewTimeScale = saved.scale;
    testTimeZoom = saved.zoom;
    gridBlock.nHiresBins = saved.bins;
    g_TQHarmonicGroupsToDraw = 0;
    HarmonicsDisplay_InstallSettings(nullptr);
  }
  // A group of the main store over blocks [start, start + n) at f Hz.
  HarmonicGroup& add(int32_t start, int32_t n, float f, int harmonics = 2) {
    HarmonicGroup& g = g_TQHarmonicGroup[g_TQNHarmonicGroups++];
    g = makeTestGroup(start, n, harmonics);
    for (int32_t b = 0; b < n; ++b) g.frequency[b] = f;
    return g;
  }
  static constexpr int32_t kBase = 30 + 2480;  // top border + scroll extent
  struct {
    float scale, zoom;
    uint32_t bins;
  } saved{};
  TestWaveview waveview;
};

TEST_F(GroupDisplay, BinsAndRows) {
  EXPECT_EQ(hiresWFreqY(10), kBase - 11);
  EXPECT_EQ(hiresWFreqFromY(kBase - 11), 10);
  EXPECT_LT(hiresWFreqY(20), hiresWFreqY(10)) << "higher bins are higher on the screen";
  // A waveform strip above the display moves the rows down.
  waveview.strip = 32;
  EXPECT_EQ(hiresWFreqY(10), kBase + 32 - 11);
  waveview.strip = 0;
  EXPECT_DOUBLE_EQ(harmonicGroupSampleBlockStartTime(7, 2, 2.0), 0.1);
}

TEST_F(GroupDisplay, LinesAreHitJustAroundThem) {
  add(10, 20, 201);  // bin 100.5 of the fundamental
  const int32_t x = 4 + 4 * 15, y0 = harmonicRedrawYAtX(&g_TQHarmonicGroup[0], x);
  EXPECT_EQ(y0, kBase - static_cast<int32_t>(100.5f + 1.5f));
  EXPECT_EQ(harmonicRedrawYAtX(&g_TQHarmonicGroup[0], 4 + 4 * 40), -1) << "after the group";
  struct Case {
    int32_t dy;
    int group;
  };
  for (const Case c : {Case{-4, -1}, Case{-3, 0}, Case{0, 0}, Case{4, 0}, Case{5, -1}}) {
    int g = 9, h = 9;
    coordInHarmonic(x, y0 + c.dy, &g, &h, false);
    EXPECT_EQ(g, c.group) << c.dy;
    EXPECT_EQ(h, c.group < 0 ? -1 : 0) << c.dy;
  }
}

TEST_F(GroupDisplay, BoxesOfHarmonics) {
  HarmonicGroup& g = add(10, 20, 200);
  tb::Rect box;
  harmonicRedrawRect(&g, 1, &box, 0);
  EXPECT_EQ(box.left, 4 + 40);
  EXPECT_EQ(box.right, 4 + 4 * 29);
  EXPECT_EQ(box.top, box.bottom) << "a steady frequency gives no height";
  int gi = 9, hi = 9;
  harmonicDrawnAt(box.left + 1, box.top, &gi, &hi);
  EXPECT_EQ(gi, -1) << "which no point can hit";
  harmonicDrawnAt(tb::Rect{box.top, box.left, box.bottom, box.right}, &gi, &hi);
  EXPECT_EQ(gi, -1) << "nor a rectangle of its own height";
  harmonicDrawnAt(tb::Rect{static_cast<int16_t>(box.top - 1), box.left, box.bottom, box.right}, &gi, &hi);
  EXPECT_EQ(gi, 0) << "a rectangle reaching over it overlaps";
  EXPECT_EQ(hi, 1);

  // With harmonics shown as boxes, a band of bins gives a box to click in.
  g_TQHarmonicGroupsToDraw = 1;
  ASSERT_TRUE(allocateHarmonicGroupMemory(&g, 20, false, 1, 2, 20));
  g.startBlock = 10;
  g.endBlock = 30;
  g.nHarmonics = 2;
  g.harmonics[0]->multiple = 1;
  g.harmonics[1]->multiple = 2;
  for (int32_t b = 0; b < 20; ++b) {
    g.harmonics[0]->startWfreq[b] = 95;
    g.harmonics[0]->endWfreq[b] = 105;
    g.harmonics[1]->startWfreq[b] = 195;
    g.harmonics[1]->endWfreq[b] = 205;
  }
  harmonicDrawnAt(4 + 4 * 12, hiresWFreqY(100), &gi, &hi);
  EXPECT_EQ(gi, 0);
  EXPECT_EQ(hi, 0);
  coordInHarmonic(4 + 4 * 12, hiresWFreqY(200), &gi, &hi, false);
  EXPECT_EQ(gi, -1) << "only the bass harmonic of an unselected group";
  g_TQHarmonicGroupsToDraw = 2;
  selectHarmonicGroup(&g);
  coordInHarmonic(4 + 4 * 12, hiresWFreqY(200), &gi, &hi, false);
  EXPECT_EQ(hi, 1) << "every harmonic of a selected group";
}

TEST_F(GroupDisplay, Selections) {
  add(0, 5, 200).trackId = 3;
  add(0, 5, 300).trackId = 4;
  selectHarmonicGroupsWithTrackId(4);
  EXPECT_FALSE(HarmonicInGroupSelected(&g_TQHarmonicGroup[0]));
  EXPECT_TRUE(HarmonicInGroupSelected(&g_TQHarmonicGroup[1]));
  int g = -1, h = -1;
  HarmonicSelected(&g, &h);
  EXPECT_EQ(g, 1);
  selectAllHarmonicGroups();
  EXPECT_TRUE(HarmonicInGroupSelected(&g_TQHarmonicGroup[0]));
  setHarmonicsMultipleOrBandwidth(0x105);
  EXPECT_EQ(g_TQHarmonicGroup[0].harmonics[1]->multiple, 5) << "the low byte";
  clearHarmonicSelection();
  EXPECT_FALSE(HarmonicInGroupSelected(&g_TQHarmonicGroup[1]));
  deselectHarmonicGroup(&g_TQHarmonicGroup[1]);
  EXPECT_FALSE(HarmonicInGroupSelected(&g_TQHarmonicGroup[1]));
}

// Without the wave view's settings a test program draws with the values the
// wave view starts with; a program in which the wave view installed nothing
// stops at the first question, naming the interface.
TEST(GroupDisplaySettingsDeathTest, StartValuesInTestsAndAStopWithoutTheWaveview) {
  IWaveviewDisplaySettings& start = HarmonicsDisplay_Settings();
  EXPECT_EQ(start.HiresFreqZoomFactor(), 1.0f);
  EXPECT_EQ(start.HarmonicGroupsToDraw(), 0);
  EXPECT_EQ(start.TimeOrigin(), 4);
  EXPECT_EQ(start.FrequencyBaseY(), 30 + 2480);
  EXPECT_EQ(start.WaveviewTimeZoom(), 4.0f);
  EXPECT_DEATH(
      {
        HarmonicsDisplay_InstallStartSettings(nullptr);  // as in the program before start-up
        HarmonicsDisplay_Settings();
      },
      "IWaveviewDisplaySettings was called before the layer above installed it");
}

}  // namespace

// Tests that the wave view's installed calls answer the lower layers from
// its own settings: the harmonic group display's settings, the song's beat
// lines and time axes, its selection and its display modes.
#include "waveview/song_calls.h"
#include "waveview/waveview_size.h"

#include <gtest/gtest.h>

#include <cstring>

#include "harmonics/display_settings.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"

namespace {

// Puts values into the wave view's globals and reads them back through HarmonicsDisplay_Settings
// and Waveview_Calls, or drives the calls and looks at the globals they change. The fixture
// installs the calls before each test and hands null to both install functions afterwards. It
// resets only the zoom, the stave gap and the time signature, so a test that changes other shared
// state has to put that back itself.
class WaveviewSongCalls : public ::testing::Test {
 protected:
  void SetUp() override { TQInstallWaveviewCalls(); }
  void TearDown() override {
    Waveview_InstallCalls(nullptr);
    HarmonicsDisplay_InstallSettings(nullptr);
    waveviewTimeZoom = 4.0f;
    g_TQDiatonicStavelineGap = 12;
    TQCurrentTrack().timeSigNumerator = 0;
    TQCurrentTrack().timeSigDenominator = 0;
  }
};

TEST_F(WaveviewSongCalls, HarmonicDisplayReadsTheWaveviewSettings) {
  waveviewTimeZoom = 9.5f;
  g_TQDiatonicStavelineGap = 15;
  const uint8_t hires = g_TQDrawHiresInLoresDisplay;
  g_TQDrawHiresInLoresDisplay = false;  // the time origin then counts the stave gap
  EXPECT_FLOAT_EQ(HarmonicsDisplay_Settings().WaveviewTimeZoom(), 9.5f);
  EXPECT_EQ(HarmonicsDisplay_Settings().TimeOrigin(), waveviewTimeOrigin());
  EXPECT_GT(waveviewTimeOrigin(), g_TQDisplay_LeftBorder + 2 * 15);
  EXPECT_EQ(HarmonicsDisplay_Settings().FrequencyBaseY(), g_TQDisplay_TopBorder + waveviewVMax);
  g_TQHiresFreqZoomFactor = 2.5f;
  g_TQHarmonicGroupsToDraw = 2;
  EXPECT_FLOAT_EQ(HarmonicsDisplay_Settings().HiresFreqZoomFactor(), 2.5f);
  EXPECT_EQ(HarmonicsDisplay_Settings().HarmonicGroupsToDraw(), 2);
  // The fixture's TearDown does not cover these three, so they are reset here; the checks above
  // are non-fatal, so a failing one still reaches this.
  g_TQHiresFreqZoomFactor = 1.0f;
  g_TQHarmonicGroupsToDraw = 0;
  g_TQDrawHiresInLoresDisplay = hires;
}

TEST_F(WaveviewSongCalls, BeatLinesAsFractionsWithinTheCapacity) {
  TQCurrentTrack().timeSigNumerator = 4;
  TQCurrentTrack().timeSigDenominator = 4;
  waveviewTimeZoom = 18.0f;
  float fractions[64];
  // 31 lines cut the bar into 32 equal parts: the bar's own ends are not counted, and the first
  // line lies at 1/32.
  EXPECT_EQ(Waveview_Calls().getTQBarDivisions(fractions, 64), 31);
  EXPECT_FLOAT_EQ(fractions[0], 1.0f / 32);
  EXPECT_EQ(Waveview_Calls().getTQBarDivisions(fractions, 5), 5) << "cut to the room given";
  EXPECT_DOUBLE_EQ(Waveview_Calls().scaleTimeForCurrentTrack(2.5, g_TQCurrentTrack), 2.5);
}

TEST_F(WaveviewSongCalls, TheSongsSelectionAndModeCallsReachTheWaveview) {
  NotesFound notes[3] = {};
  for (int i = 0; i < 3; ++i) {
    notes[i].harmonicStartTime = static_cast<float>(i);
    notes[i].harmonicEndTime = static_cast<float>(i) + 0.5f;
    notes[i].nPitches = 1;
  }
  TunewrightTrack& t = TQCurrentTrack();
  // The track borrows this local array, so it must be detached before the test returns or the
  // global would point at dead stack memory.
  t.notes = notes;
  t.nNotes = 3;
  t.sampleBlockDuration = 0.01;
  IWaveviewCalls& calls = Waveview_Calls();
  // Selected in descending order on purpose: the range must still come out as 1 to 2.
  calls.TQAddNoteSelection(2, false);
  calls.TQAddNoteSelection(1, false);
  int32_t first = -1, last = -1;
  calls.TQGetSelectedNoteRange(&first, &last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 2);
  float start = -1, end = -1;
  EXPECT_TRUE(calls.TQGetSelectedObjectTimeRange(&start, &end));
  EXPECT_FLOAT_EQ(start, 1.0f);
  // Note 2 starts at 2.0 and lasts 0.5, so the range runs from the start of note 1 to 2.5.
  EXPECT_FLOAT_EQ(end, 2.5f);
  calls.selectTQTimeAroundNoteSelection(true);
  EXPECT_TRUE(calls.TQDisplayingTimeSelection());
  EXPECT_FLOAT_EQ(g_TQSelectedTimeStart, 1.0f);

  const uint32_t scale = g_TQScaleMode;
  g_TQScaleMode = kTQScaleFrequency;
  calls.setScaleMode(kTQScaleDiatonic, false);
  EXPECT_EQ(g_TQScaleMode, kTQScaleDiatonic) << "no window: at once";
  g_TQScaleMode = scale;

  TQClearNoteSelection(false);
  TQResetWaveviewState();
  t.notes = nullptr;
  t.nNotes = 0;
}

}  // namespace

// Tests that the wave view's installed calls answer the lower layers from
// its own settings: the harmonic group display's settings and the song's
// beat lines and time axes.
#include "waveview/song_calls.h"
#include "waveview/waveview_size.h"

#include <gtest/gtest.h>

#include "harmonics/display_settings.h"
#include "song/song_model.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"

namespace {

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
  g_TQDrawHiresInLoresDisplay = hires;
}

TEST_F(WaveviewSongCalls, BeatLinesAsFractionsWithinTheCapacity) {
  TQCurrentTrack().timeSigNumerator = 4;
  TQCurrentTrack().timeSigDenominator = 4;
  waveviewTimeZoom = 18.0f;
  float fractions[64];
  EXPECT_EQ(Waveview_Calls().getTQBarDivisions(fractions, 64), 31);
  EXPECT_FLOAT_EQ(fractions[0], 1.0f / 32);
  EXPECT_EQ(Waveview_Calls().getTQBarDivisions(fractions, 5), 5) << "cut to the room given";
  EXPECT_DOUBLE_EQ(Waveview_Calls().scaleTimeForCurrentTrack(2.5, g_TQCurrentTrack), 2.5);
}

}  // namespace

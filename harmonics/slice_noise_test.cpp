// Tests of the noise bands a block leaves beside its slices.
#include "harmonics/slice_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "harmonics/slice_records.h"
#include "pitch/pitch_test_support.h"
#include "song/noise_groups.h"

namespace {

// 10 Hz hi-res bins from 0 Hz, 2000 of them, and an analysed range of 30 Hz
// to 10 kHz; the grid and the mode are put back afterwards.
class NoiseBandsTest : public PitchTest {
 protected:
  // The three globals are saved after the base set-up, so they hold what it left, and TearDown
  // restores them before the base tears down.
  void SetUp() override {
    PitchTest::SetUp();
    savedBins = gridBlock.nHiresBins;
    savedRipCut = g_TQRipCutMonophonic;
    savedBackground = g_TQBackgroundNoiseForHarmonicsAmp;
    track().hiresBinSpacing = 10.0f;
    track().ftBinSpacing = 0.0f;
    gridBlock.nHiresBins = 2000;
    setAnalysedRange(30.0f, 10000.0f);
    g_TQRipCutMonophonic = false;
  }
  void TearDown() override {
    gridBlock.nHiresBins = savedBins;
    g_TQRipCutMonophonic = savedRipCut;
    g_TQBackgroundNoiseForHarmonicsAmp = savedBackground;
    PitchTest::TearDown();
  }
  uint32_t savedBins = 0;
  bool savedRipCut = false;
  float savedBackground = 0;
};

int bandOf(float hz) { return noiseBandFromFreq(hz); }

TEST_F(NoiseBandsTest, BandsHoldWhatTheHarmonicsLeave) {
  // Every bin starts at 4.0, so a band expected at 4.0 below has kept the flat level. Both buffers
  // hold one entry per bin of the grid.
  std::vector<double> spectrum(2000, 4.0), work(2000);
  spectrum[500] = 1000.0;  // a loud harmonic at 5005 Hz
  HarmonicGroupsSlice slices{};
  slices.count = 2;
  slices.slices[0].nHarmonics = 1;
  slices.slices[0].partials[0].startBin = 500;
  slices.slices[0].partials[0].endBin = 500;
  slices.slices[1].nHarmonics = 1;
  slices.slices[1].partials[0].startBin = 199;  // 1990 .. 2060 Hz
  slices.slices[1].partials[0].endBin = 205;
  struct Case {
    double floor;
    // At a floor of 1.0 the neighbours at 4.0 stand above it and are blanked; at 5.0 they lie
    // below it and stay.
    bool widened;  // the 12 bins either side of each harmonic are blanked
  } cases[] = {{1.0, true}, {5.0, false}};
  for (const Case& c : cases) {
    // The -7 prefill exposes a band left unwritten, so the zeros expected below must come from the
    // call.
    std::vector<float> bands(256, -7.0f);
    addHarmonicNoiseFromHiresBuffer(&slices, spectrum.data(), work.data(), bands.data(), c.floor, nullptr);
    SCOPED_TRACE(c.floor);
    // Unwidened, the band reads 4.0 although one of its bins held 1000, so the blanked bin does
    // not raise the level.
    EXPECT_FLOAT_EQ(bands[bandOf(5005)], c.widened ? 0.0f : 4.0f) << "the harmonic's bin is not noise";
    EXPECT_FLOAT_EQ(bands[bandOf(8000)], 4.0f);
    EXPECT_EQ(bands[bandOf(2030)], 0.0f) << "a band the harmonic covers";
    EXPECT_EQ(bands[bandOf(400)], 0.0f) << "below 600 Hz";
    EXPECT_EQ(bands[bandOf(11000)], 0.0f) << "past the analysed range";
    // 1900 Hz falls in bin 190, inside the widening of the second harmonic, which reaches down to
    // 199 - 12 = 187.
    EXPECT_EQ(bands[bandOf(1900)], c.widened ? 0.0f : 4.0f);
    // Blanked bins read -1 in the work buffer and the others keep their spectrum value. The
    // widening ends at 500 + 12 = 512, so 513 survives in both cases.
    EXPECT_EQ(work[512], c.widened ? -1.0 : 4.0);
    EXPECT_EQ(work[513], 4.0);
    EXPECT_EQ(work[500], -1.0);
  }
  // A widening below 1 kHz is blanked whatever the background.
  slices.count = 1;
  slices.slices[0].partials[0].startBin = slices.slices[0].partials[0].endBin = 80;  // 805 Hz, widened by 5
  std::vector<float> bands(256);
  addHarmonicNoiseFromHiresBuffer(&slices, spectrum.data(), work.data(), bands.data(), 1e9, nullptr);
  // The blanked run is 75 to 85, so 76 lies inside it and 86 is the first bin past it.
  EXPECT_EQ(work[76], -1.0);
  EXPECT_EQ(work[86], 4.0);
}

TEST_F(NoiseBandsTest, BackgroundLevelFollowsTheMode) {
  std::vector<double> spectrum(2000, 0.0), work(2000);
  std::vector<float> bands(256);
  for (bool ripCut : {false, true}) {
    g_TQRipCutMonophonic = ripCut;
    // The call itself sets the background global, even without slices, so the mode must be chosen
    // before it and the level read after it.
    addHarmonicNoiseFromHiresBuffer(nullptr, spectrum.data(), work.data(), bands.data(), 0, nullptr);
    EXPECT_FLOAT_EQ(g_TQBackgroundNoiseForHarmonicsAmp, amplitudeFromLoudness(ripCut ? 0.002 : 0.001));
  }
  std::vector<double> row(gridBlock.nHiresBins, 3.0);
  // The row is changed in place, and rip-cut mode is still on from the loop's last pass.
  calcNoiseAmps(row.data(), gridBlock.nHiresBins);
  EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](double v) { return v == 0.0; }));
}

}  // namespace

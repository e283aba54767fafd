// A harmonic's block from high-resolution bins.
#include "harmonics/hires_fill.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "harmonics/test_groups.h"
#include "song/note_blocks.h"
#include "song/song_model.h"

namespace {

// Checks the block fill against hand-worked numbers on a group of three harmonics and four blocks
// that starts at block 5. The fixture saves track 0, the track count and the current track before
// changing them, and puts them back afterwards. Centres, stereo positions and phases start
// non-zero, so a test can tell a cleared block from an untouched one.
class HiresFill : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = tunewrightTracks.track[0];
    savedCount_ = tunewrightTracks.nTracks;
    savedCurrent_ = g_TQCurrentTrack;
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.hiresBinSpacing = 10.0f;  // bin b is centred on (b + 0.5) x 10 Hz
    t.ftBinSpacing = 0.0f;
    t.amplitudeScale = 1.0f;  // amplitude codes are the amplitudes
    g_TQStoreHarmonicGroupPhases = 1;
    group_ = makeTestGroup(5, 4, 3);
    // Multiple 0 with ratio 2.5 sets up the case in which the fundamental must not be written.
    group_.harmonics[2]->multiple = 0;
    group_.harmonics[2]->ratio = 2.5f;
    for (int b = 0; b < 4; ++b) {
      group_.centre[b] = 99.0f;
      group_.stereoPosition[b] = 7;
      for (int h = 0; h < 3; ++h) group_.harmonics[h]->phases[b] = 1234;
    }
    bins_.assign(64, 0.0);
  }
  void TearDown() override {
    deleteHarmonicGroup(&group_, false, false);
    tunewrightTracks.track[0] = saved_;
    tunewrightTracks.nTracks = savedCount_;
    g_TQCurrentTrack = savedCurrent_;
  }
  HarmonicGroup group_{};
  std::vector<double> bins_;
  TunewrightTrack saved_{};
  uint32_t savedCount_ = 0, savedCurrent_ = 0;
};

TEST_F(HiresFill, TheBinsGiveTheirWeightedFrequencyAndSummedLevel) {
  bins_[20] = 30.0;  // 205 Hz
  bins_[21] = 40.0;  // 215 Hz
  bins_[22] = 0.05;  // left out
  fillHarmonicFromHiresBuffer(&group_, 1, 2, 18, 24, bins_.data(), nullptr);
  // (205 x 900 + 215 x 1600) / 2500 = 211.4 Hz on the octave: 105.7 Hz.
  EXPECT_NEAR(group_.frequency[2], 105.7f, 1e-3);
  // Block 7 is the start block 5 plus offset 2, and the level is the root of 900 + 1600.
  EXPECT_NEAR(harmonicBlockAmp(&group_, 1, 7, 0, -1), 50.0, 1.0);
  EXPECT_EQ(group_.harmonics[1]->phases[2], kTQNoPhase);
  EXPECT_EQ(group_.harmonics[0]->phases[2], 1234) << "other harmonics keep theirs";
  EXPECT_EQ(group_.centre[2], 0.0f);
  EXPECT_EQ(group_.stereoPosition[2], 0);
  EXPECT_EQ(group_.frequency[1], 220.0f) << "other blocks untouched";

  const std::vector<float> offsets(64, 3.0f);
  fillHarmonicFromHiresBuffer(&group_, 0, 0, 18, 24, bins_.data(), offsets.data());
  EXPECT_NEAR(group_.frequency[0], 214.4f, 1e-3) << "each bin moved by its offset";
}

TEST_F(HiresFill, TooLittleLevelGivesTheMiddleBinAndNoAmplitude) {
  for (int b = 40; b <= 49; ++b) bins_[b] = 0.2;  // 0.4 summed over 10 bins: below 1.0
  // Block 6 is offset 1; the 500 put there makes the later zero prove that the fill wrote it.
  amp(group_, 0, 6) = 500;
  fillHarmonicFromHiresBuffer(&group_, 0, 1, 40, 49, bins_.data(), nullptr);
  EXPECT_NEAR(group_.frequency[1], 455.0f, 1e-3) << "bin (40 + 49 + 1) / 2";
  EXPECT_EQ(amp(group_, 0, 6), 0);
}

TEST_F(HiresFill, AHarmonicOfNoWholeMultipleLeavesTheFundamental) {
  bins_[30] = 100.0;
  // The level passes easily, 10000 against 0.5 for five bins, so the amplitude is stored and only
  // the frequency is held back.
  fillHarmonicFromHiresBuffer(&group_, 2, 3, 28, 32, bins_.data(), nullptr);
  EXPECT_EQ(group_.frequency[3], 220.0f);
  EXPECT_NEAR(harmonicBlockAmp(&group_, 2, 8, 0, -1), 100.0, 1.0);
  // A group of one harmonic always follows it.
  group_.nHarmonics = 1;
  group_.harmonics[0]->multiple = 0;
  // Bin 30 alone carries level, so the result is its centre, 305 Hz, divided by 1 although the
  // multiple is 0.
  fillHarmonicFromHiresBuffer(&group_, 0, 3, 28, 32, bins_.data(), nullptr);
  EXPECT_NEAR(group_.frequency[3], 305.0f, 1e-3);
  // TearDown then deletes the group with the harmonic count it was made with.
  group_.nHarmonics = 3;
}

}  // namespace

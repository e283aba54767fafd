// Tests of the additive synthesis of harmonic groups.
#include "audio_io/harmonic_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "audio_io/playback_timebase.h"
#include "audio_io/synthesis_tables.h"
#include "harmonics/test_groups.h"
#include "song/engine.h"
#include "song/note_blocks.h"

namespace {

constexpr double kSynthesisRate = 8000;
constexpr uint32_t kBlock = 80;  // 10 ms

class HarmonicSynthesis : public ::testing::Test {
 protected:
  void SetUp() override {
    TunewrightTrack& t = oneTrackSongAt(static_cast<uint32_t>(kSynthesisRate), kBlock, 100);
    for (auto& s : t.instrumentState) s.playbackVolume = 255;
    g_TQPlaybackFreqWaveInfo = {};
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
    ASSERT_TRUE(createCrossmixTables(kBlock, slots));
  }
  void TearDown() override {
    freeCrossmixTables(slots);
    for (HarmonicGroup* g : made) deleteHarmonicGroup(g, false, false);
  }
  // A steady tone of n blocks at f with amplitude a on harmonic 0; with
  // phases, each block's phase continues the last.
  HarmonicGroup& tone(int32_t n, double f, double a, bool phases) {
    groups.push_back(makeTestGroup(0, n, 1));
    HarmonicGroup& g = groups.back();
    made.push_back(&g);
    for (int32_t b = 0; b < n; ++b) {
      g.frequency[b] = static_cast<float>(f);
      amp(g, 0, b) = static_cast<uint16_t>(a);
      setHarmonicBlockPhase(&g, 0, b,
                            phases ? TQ2PIAngleRange(b * kBlock * 2 * M_PI * f / kSynthesisRate) : kTQNoPhaseValue, 0);
    }
    return g;
  }
  double* slots[kTQCrossmixSlots] = {};
  std::deque<HarmonicGroup> groups;  // stays in place as it grows
  std::vector<HarmonicGroup*> made;
};

TEST_F(HarmonicSynthesis, ASegmentWithHardEdgesAndStereoGains) {
  std::vector<float> wave(2 * 400, 0.0f);
  crossmixSamplesToWaveform(wave.data(), 400, 100, 80, 80, 500, 0.5f, 1000, 0, 2, nullptr, 0);
  EXPECT_EQ(wave[99], 0.0f);
  EXPECT_NEAR(wave[100], 1000 * std::sin(0.5), 1);
  EXPECT_NEAR(wave[110], 1000 * std::sin(0.5 + 10 * 2 * M_PI * 500 / kSynthesisRate), 1);
  EXPECT_EQ(wave[180], 0.0f);
  EXPECT_NEAR(wave[400 + 110], wave[110], 1e-3) << "centred: both channels at gain 1";
  std::fill(wave.begin(), wave.end(), 0.0f);
  crossmixSamplesToWaveform(wave.data(), 400, 100, 80, 80, 500, 0.5f, 1000, -127, 2, nullptr, 0);
  EXPECT_NEAR(wave[100], 2000 * std::sin(0.5), 2) << "full left: left at gain 2";
  EXPECT_EQ(wave[400 + 100], 0.0f) << "and nothing right";
  std::fill(wave.begin(), wave.end(), 0.0f);
  crossmixSamplesToWaveform(wave.data(), 400, 100, 80, 80, 500, 0.5f, 1000, 0, 1, slots[0], 1.0f);
  EXPECT_NE(wave[60], 0.0f) << "a full-block crossfade starts half a block early";
  EXPECT_EQ(wave[59], 0.0f);
  EXPECT_NE(wave[219], 0.0f);
  EXPECT_EQ(wave[220], 0.0f);
}

TEST_F(HarmonicSynthesis, StoredPhasesJoinIntoOneSine) {
  HarmonicGroup& g = tone(20, 500, 1000, true);
  g.harmonics[0]->layerInfo = 0;  // crossfade slot 0: a whole block
  std::vector<float> wave(100 * kBlock, 0.0f);
  superimposeWaveWithHarmonicGroup(wave.data(), &g, 0, 0, 100, 0, nullptr, nullptr, nullptr, 0, 0, 1.0f, 0, 1, 1, slots,
                                   {});
  double worst = 0;
  for (uint32_t i = kBlock; i < 19 * kBlock; ++i)
    worst = std::max(worst, std::fabs(wave[i] - 1000 * std::sin(i * 2 * M_PI * 500 / kSynthesisRate)));
  // The ramps start just above 0 and end at exactly 1: their sum ripples by
  // about pi / 2 over the ramp length, 2 per cent for a block of 80.
  EXPECT_LT(worst, 25.0) << "the crossfades of agreeing blocks add up to the plain sine";

  // Quiet last blocks are not played; an instrument turned off plays nothing.
  std::fill(wave.begin(), wave.end(), 0.0f);
  for (int32_t b = 15; b < 20; ++b) amp(g, 0, b) = 3;
  createHarmonicWave_Turbo(wave.data(), &g, 0, 0, 0, 100, 1.0f, 0, 1, 1, QuietEndBlocks::LeftOut, nullptr);
  EXPECT_EQ(wave[16 * kBlock + 5], 0.0f);
  EXPECT_NE(wave[14 * kBlock + 5], 0.0f);
  std::fill(wave.begin(), wave.end(), 0.0f);
  tunewrightTracks.track[0].instrumentState[0].playbackVolume = 0;
  createHarmonicWave_Turbo(wave.data(), &g, 0, 0, 0, 100, 1.0f, 0, 1, 1, QuietEndBlocks::LeftOut, nullptr);
  for (float v : wave) ASSERT_EQ(v, 0.0f);
}

TEST_F(HarmonicSynthesis, WithoutPhasesThePitchIsFollowed) {
  HarmonicGroup& g = tone(20, 500, 1000, false);
  std::vector<float> wave(100 * kBlock, 0.0f);
  double running = 0;
  createHarmonicWave(wave.data(), &g, 0, 0, 0, 100, false, running, 0, nullptr, nullptr, 0, 0, 0, 0, 1.0f, 0, 1,
                     nullptr);
  // The phase runs on unbroken: a sine of 500 Hz at full level mid-way.
  double peak = 0;
  int crossings = 0;
  for (uint32_t i = 5 * kBlock; i < 15 * kBlock; ++i) {
    peak = std::max(peak, std::fabs(static_cast<double>(wave[i])));
    if ((wave[i - 1] < 0) != (wave[i] < 0)) ++crossings;
  }
  EXPECT_NEAR(peak, 1000, 5);
  EXPECT_NEAR(crossings, 2 * 500 * 0.1, 2) << "500 Hz over 0.1 s";
  EXPECT_NEAR(running, 20 * kBlock * 2 * M_PI * 500 / kSynthesisRate, 1e-4) << "the phase is handed back";

  // A fade-in keeps the first block silent but for its last millisecond.
  std::fill(wave.begin(), wave.end(), 0.0f);
  running = 0;
  createHarmonicWave(wave.data(), &g, 0, 0, 0, 100, false, running, 1, nullptr, nullptr, 0, 0, 0, 0, 1.0f, 0, 1,
                     nullptr);
  for (uint32_t i = 0; i < kBlock - 8; ++i) ASSERT_EQ(wave[i], 0.0f) << i;
  EXPECT_NE(wave[kBlock + 10], 0.0f);
}

TEST_F(HarmonicSynthesis, OnlySelectedHarmonics) {
  HarmonicGroup& g = tone(10, 500, 1000, true);
  std::vector<float> wave(100 * kBlock, 0.0f);
  superimposeWaveWithHarmonicGroup(wave.data(), &g, 0, 0, 100, 0, nullptr, nullptr, nullptr, 0, 0, 1.0f, 0, 1, 1,
                                   nullptr, {.selectedOnly = true});
  for (float v : wave) ASSERT_EQ(v, 0.0f);
  g.harmonics[0]->selected = 1;
  superimposeWaveWithHarmonicGroup(wave.data(), &g, 0, 0, 100, 0, nullptr, nullptr, nullptr, 0, 0, 1.0f, 0, 1, 1,
                                   nullptr, {.selectedOnly = true});
  EXPECT_NE(wave[5 * kBlock + 3], 0.0f);
}

// The lead block before a group with stored phases runs into the first
// stored phase: one unbroken sine across the join, not a jump.
TEST_F(HarmonicSynthesis, TheLeadBlockArrivesAtTheFirstStoredPhase) {
  groups.push_back(makeTestGroup(5, 10, 1));
  HarmonicGroup& g = groups.back();
  made.push_back(&g);
  const double w = 2 * M_PI * 500 / kSynthesisRate;
  for (int32_t b = 5; b < 15; ++b) {
    g.frequency[b - 5] = 500;
    amp(g, 0, b) = 1000;
    setHarmonicBlockPhase(&g, 0, b, TQ2PIAngleRange(0.7 + (b - 5) * kBlock * w), 0);
  }
  g_TQPlaybackStartBlock = 0;
  std::vector<float> wave(100 * kBlock, 0.0f);
  double running = 0;
  createHarmonicWave(wave.data(), &g, 0, 0, 0, 100, false, running, 1, nullptr, nullptr, 0, 0, 0, 0, 1.0f, 0, 1,
                     nullptr);
  for (uint32_t i = 4 * kBlock; i < 6 * kBlock; ++i) {
    const double expected = 1000 * std::sin(0.7 + (static_cast<double>(i) - 5.0 * kBlock) * w);
    ASSERT_NEAR(wave[i], expected, 2) << i;
  }
}

// A group with a quantize effect snapping every block keeps each block's
// own pitch and goes silent at the joins only: the middle of every block
// sounds at its level.
TEST_F(HarmonicSynthesis, QuantizedBlocksSoundBetweenSilentJoins) {
  HarmonicGroup& g = tone(10, 500, 1000, false);
  for (int32_t b = 0; b < 10; ++b) g.frequency[b] = b % 2 ? 500.0f : 600.0f;
  g.effects[0] = HarmonicGroupEffectRecord{kTQEffectQuantize, 1.0f, 0.0f, 0};
  g.nEffects = 1;
  std::vector<float> wave(100 * kBlock, 0.0f);
  double running = 0;
  createHarmonicWave(wave.data(), &g, 0, 0, 0, 100, false, running, 0, nullptr, nullptr, 0, 0, 0, 0, 1.0f, 0, 1,
                     nullptr);
  for (int32_t b = 1; b < 9; ++b) {
    double peak = 0;
    for (uint32_t i = b * kBlock + kBlock / 4; i < b * kBlock + 3 * kBlock / 4; ++i)
      peak = std::max(peak, std::fabs(static_cast<double>(wave[i])));
    EXPECT_GT(peak, 500) << "block " << b << " is not silenced";
    EXPECT_LT(std::fabs(wave[b * kBlock]), 60) << "the join at block " << b << " is near silence";
  }
}

}  // namespace

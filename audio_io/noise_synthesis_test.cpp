// Tests of the noise synthesis: the Gaussian pairs, the frame lengths by
// the top band, and a band of noise rendered over its group's span only.
#include "audio_io/noise_synthesis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio_io/playback_timebase.h"
#include "harmonics/test_groups.h"
#include "song/engine_test_fixture.h"

namespace {

// Checks the noise code on a 200-block track at 44100 Hz with 256 samples a block. The deviate
// test recomputes a pair from a fixed seed, the frame test goes through the three bin widths, and
// the last renders a group and measures where its energy lies and how often it crosses zero.
class NoiseSynthesis : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    oneTrackSongAt(44100, 256, 200);
    g_TQPlaybackFreqWaveInfo = {};
  }
};

TEST_F(NoiseSynthesis, DeviatesComeInPairs) {
  std::srand(7);
  double u = 0, v = 0, s = 0;
  do {
    u = 2.0 * std::rand() / 2147483647.0 - 1.0;
    v = 2.0 * std::rand() / 2147483647.0 - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0 || s == 0.0);
  const double k = std::sqrt(-2.0 * std::log(s) / s);
  // A deviate cached by an earlier test comes first; then the pair.
  std::srand(7);
  // Reseeding replays the same draws, so exact comparison works. If a deviate was left over, a is
  // that one and the pair moves on to b and c.
  const double a = gaussian_rand(), b = gaussian_rand(), c = gaussian_rand();
  const bool fresh = a == v * k && b == u * k;
  const bool afterCached = b == v * k && c == u * k;
  EXPECT_TRUE(fresh || afterCached) << "the second of a pair is the cached deviate";
}

TEST_F(NoiseSynthesis, TheFrameLengthFollowsTheTopBand) {
  struct {
    float hz;
    uint32_t frame;
  } cases[] = {{1000, 512}, {200, 1024}, {80, 2048}};
  for (const auto& c : cases) {
    NoiseGroup g{};
    g.bandEnd = static_cast<uint8_t>(noiseBandFromFreq(c.hz));
    EXPECT_EQ(TQNoiseFrameLength(TQNoiseBinWidth(&g)), c.frame) << c.hz << " Hz";
  }
}

TEST_F(NoiseSynthesis, ABandOfNoiseSoundsOverItsGroupOnly) {
  NoiseGroup g{};
  g.startBlock = 50;
  g.nBlocks = 60;
  g.lowestBand = noiseBandFromFreq(1000);
  g.bandEnd = static_cast<uint8_t>(g.lowestBand + 2);
  // Two bands of 60 blocks each need 120 amplitudes; the group does not free them, so the test
  // does.
  g.amplitudes = static_cast<float*>(std::malloc(sizeof(float) * 2 * g.nBlocks));
  for (int i = 0; i < 2 * g.nBlocks; ++i) g.amplitudes[i] = 5000.0f;
  std::vector<float> wave(static_cast<size_t>(playbackSampleFromHarmonicGroupSampleBlock(200, 0, 1.0)), 0.0f);
  superimposeWaveWithNoiseGroup(wave.data(), &g, 0, 200, true, 0);
  for (float x : wave) ASSERT_EQ(x, 0.0f) << "unselected: nothing";
  superimposeWaveWithNoiseGroup(wave.data(), &g, 0, 200, false, 0);
  auto energy = [&](uint32_t fromBlock, uint32_t toBlock) {
    double e = 0;
    for (uint32_t i = fromBlock * 256; i < toBlock * 256; ++i) e += static_cast<double>(wave[i]) * wave[i];
    return e;
  };
  EXPECT_EQ(energy(0, 50), 0.0) << "before the group";
  EXPECT_EQ(energy(110, 200), 0.0) << "after it";
  // Blocks 60 to 100 lie well inside the group, away from the ramps at its ends.
  EXPECT_GT(energy(60, 100), 0.0) << "within it";
  // Its crossings agree with noise around 1 kHz, not with broadband noise.
  int crossings = 0;
  for (uint32_t i = 60 * 256 + 1; i < 100 * 256; ++i)
    if ((wave[i - 1] < 0) != (wave[i] < 0)) ++crossings;
  const double seconds = 40 * 256 / 44100.0;
  // A tone crosses zero twice a cycle, so 1000 Hz over 0.232 seconds gives about 464 crossings;
  // the tolerance admits roughly 325 to 604.
  EXPECT_NEAR(crossings / seconds / 2, 1000, 300);
  std::free(g.amplitudes);
}

}  // namespace

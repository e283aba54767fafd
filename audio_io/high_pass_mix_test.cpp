// Tests of mixing the recorded wave's high frequencies into a render: a low
// tone is left out and a high one kept, each sample lands where the block
// durations put it (shifted by the block offset, stretched or squeezed by a
// copy of the durations), and empty ranges change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "audio_io/playback_timebase.h"
#include "audio_io/song_render.h"
#include "harmonics/test_groups.h"
#include "song/sample_blocks.h"

namespace {

constexpr uint32_t kMixRate = 44100, kMixBlock = 256, kMixBlocks = 200;
constexpr double kMixLow = 200.0, kMixHigh = 8000.0;  // Hz, either side of the cut-off
constexpr double kMixLowAmp = 8000.0, kMixHighAmp = 2000.0;

class HighPassMix : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    TunewrightTrack& t = oneTrackSongAt(kMixRate, kMixBlock, kMixBlocks);
    t.waveOwner = 0;
    TQSetupWavePlaybackFormatForTrack();
  }
  void TearDown() override {
    g_TQPlaybackFreqWaveInfo = {};
    std::free(g_TQSampleBlockDurationsCopy);
    g_TQSampleBlockDurationsCopy = nullptr;
    g_TQnSampleBlockDurationsCopy = 0;
    AudioTest::TearDown();
  }
  static double high(double i) { return kMixHighAmp * std::sin(2 * M_PI * kMixHigh * i / kMixRate); }
  // A work wave of the low and the high tone, 8 or 16 bits.
  void writeTones(uint16_t bits, uint32_t blocks = kMixBlocks) {
    TQCurrentTrack().waveFormat.bitsPerSample = bits;
    WaveSpec spec;
    spec.bits = bits;
    std::vector<double> samples(blocks * kMixBlock);
    for (size_t i = 0; i < samples.size(); ++i) {
      const double v = kMixLowAmp * std::sin(2 * M_PI * kMixLow * i / kMixRate) + high(static_cast<double>(i));
      samples[i] = bits == 8 ? std::round(128 + v / 256) : std::round(v);
    }
    writeFile(workWave(), makeWave(spec, samples));
  }
  // Durations of `count` blocks from the reference block on, each `factor`
  // times a block of the track.
  static void copyDurations(uint32_t count, double factor) {
    std::free(g_TQSampleBlockDurationsCopy);
    g_TQSampleBlockDurationsCopy = static_cast<double*>(std::malloc(count * sizeof(double)));
    for (uint32_t i = 0; i < count; ++i) g_TQSampleBlockDurationsCopy[i] = factor * sampleBlockDuration();
    g_TQnSampleBlockDurationsCopy = count;
  }
};

// The low tone goes, the high one is added to what the render held, sample
// for sample where it was recorded, for 8- and 16-bit waves; the block
// offset says which recorded block output position 0 is.
TEST_F(HighPassMix, KeepsTheHighToneWhereItWasRecorded) {
  struct Case {
    uint16_t bits;
    uint32_t startBlock, blockOffset;
    double tolerance;  // 8-bit samples are coarse
  } cases[] = {{16, 20, 20, 40}, {8, 20, 20, 300}, {16, 21, 20, 40}};
  for (const Case& c : cases) {
    writeTones(c.bits);
    const uint32_t start = c.startBlock * kMixBlock, n = 20000;
    std::vector<float> render(n, 100.0f);
    ASSERT_TRUE(mixInHighPassFilteredWave(render.data(), start, start + n, c.blockOffset, n));
    // Source sample start + i lands at its distance from the offset block.
    const uint32_t shift = (c.startBlock - c.blockOffset) * kMixBlock;
    double worst = 0;
    for (uint32_t i = 2000; i + shift < 18000; ++i)
      worst = std::max(worst, std::fabs(render[i + shift] - 100.0 - high(start + i)));
    EXPECT_LT(worst, c.tolerance) << c.bits << " bits from block " << c.startBlock;
    for (uint32_t i = 0; i < shift; ++i) ASSERT_EQ(render[i], 100.0f) << "nothing lands before the source, " << i;
  }
}

// Through a copy of the durations a source sample lands at its time in the
// copy: twice as long spreads the samples out with the gaps bridged in a
// straight line, half as long makes two samples share an output sample,
// which takes their mean; outputs nothing lands on keep what they held.
TEST_F(HighPassMix, ACopyOfTheDurationsMovesTheSamples) {
  writeTones(16);
  const uint32_t first = 40, start = first * kMixBlock, n = 8192;
  std::vector<float> plain(n, 0.0f);
  ASSERT_TRUE(mixInHighPassFilteredWave(plain.data(), start, start + n, first, n));

  copyDurations(kMixBlocks - first, 2.0);
  std::vector<float> stretched(2 * n, 0.0f);
  ASSERT_TRUE(mixInHighPassFilteredWave(stretched.data(), start, start + 2 * n, first, n));
  for (uint32_t i = 0; i + 1 < n; ++i) {
    ASSERT_NEAR(stretched[2 * i], plain[i], 1e-3) << i;
    ASSERT_NEAR(stretched[2 * i + 1], (plain[i] + plain[i + 1]) / 2, 1e-3) << i;
  }

  copyDurations(kMixBlocks - first, 0.5);
  std::vector<float> squeezed(n, -5.0f);
  ASSERT_TRUE(mixInHighPassFilteredWave(squeezed.data(), start, start + n, first, n));
  for (uint32_t i = 0; i < n / 2; ++i)
    ASSERT_NEAR(squeezed[i], -5.0f + (plain[2 * i] + plain[2 * i + 1]) / 2, 1e-3) << i;
  for (uint32_t i = n / 2 + 1; i < n; ++i) ASSERT_EQ(squeezed[i], -5.0f) << i;
}

// Every channel gets the mix; an empty range or no source samples leave
// the render as it was, and samples past the wave's end are silence.
TEST_F(HighPassMix, EdgesOfTheWaveAndOfTheRange) {
  writeTones(16);
  g_TQPlaybackFreqWaveInfo.channels = 2;
  std::vector<float> two(2 * 4096, 0.0f);
  ASSERT_TRUE(mixInHighPassFilteredWave(two.data(), 10 * kMixBlock, 10 * kMixBlock + 4096, 10, 4096));
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_EQ(two[i], two[4096 + i]) << i;
  g_TQPlaybackFreqWaveInfo.channels = 1;

  std::vector<float> kept(1000, 7.0f);
  EXPECT_TRUE(mixInHighPassFilteredWave(kept.data(), 5000, 5000, 0, 1000));
  EXPECT_TRUE(mixInHighPassFilteredWave(kept.data(), 5000, 6000, 0, 0));
  EXPECT_EQ(kept, std::vector<float>(1000, 7.0f));

  // The last 1000 samples of a wave shorter than the track's blocks and
  // 3000 beyond it: the high tone ends where the wave does.
  writeTones(16, kMixBlocks - 20);
  const uint32_t end = (kMixBlocks - 20) * kMixBlock, start = end - 1000;
  std::vector<float> tail(4000, 0.0f);
  ASSERT_TRUE(mixInHighPassFilteredWave(tail.data(), start, start + 4000, start / kMixBlock, 4000));
  double before = 0, after = 0;
  for (uint32_t i = 200; i < 800; ++i) before = std::max(before, std::fabs(static_cast<double>(tail[i])));
  for (uint32_t i = 2000; i < 4000; ++i) after = std::max(after, std::fabs(static_cast<double>(tail[i])));
  EXPECT_GT(before, 0.8 * kMixHighAmp);
  EXPECT_LT(after, 0.05 * kMixHighAmp);
}

}  // namespace

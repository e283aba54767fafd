// Tests of the band filters: the kernel's halves, a tone kept or removed by
// TQFilterWave, and a percussion section's band taken out of the
// percussion wave in the file, with fades at its ends and nothing changed
// outside it.
#include "audio_io/wave_filters.h"

#include "audio_io/playback_timebase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "instruments/percussion_editing.h"

namespace {

// Checks the filters at three levels: the taps' sums, a float tone through TQFilterWave, and the
// percussion wave rewritten on disk. The fixture sets up one mono 16-bit track at 8000 Hz, which
// fixes the numbers used below: a transform of 512, a kernel of 257 taps and fades of 80 samples.
// Expected waves are computed from the same tones that were fed in, and comparisons stay clear of
// the ends, where the filter runs into silence or a fade.
constexpr uint32_t kFilterTestRate = 8000;  // samples per second

class WaveFilters : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    tunewrightTracks.nTracks = 1;
    g_TQCurrentTrack = 0;
    TunewrightTrack& t = TQCurrentTrack();
    t.waveFormat = {1, 1, kFilterTestRate, 2 * kFilterTestRate, 2, 16, 0, 0};
    t.sampleBlockSize = 128;
    g_TQPlaybackFreqWaveInfo = {};  // the filters run at the track's rate
  }
  void TearDown() override {
    // The selection is global; negative values make a call without a section return early, so no
    // rectangle leaks into a later test.
    for (float& v : g_TQSkeletonSelection) v = -1.0f;
    AudioTest::TearDown();
  }
  static std::vector<double> tone(double hz, uint32_t n, double amplitude) {
    std::vector<double> out(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = amplitude * std::sin(2.0 * M_PI * hz * i / kFilterTestRate);
    return out;
  }
  std::string percussion() const {
    char16_t path[kPathMax];
    // Track 0 is also the current track, so this is the file TQFilterSkeletonWaves opens.
    TQMakeWorkFilePath(path, 0, kTQSkeletonWaveExt);
    return Filename_SemiPosixToPosix(path);
  }
  void writePercussion(const std::vector<double>& samples) const {
    WaveSpec spec;
    spec.rate = kFilterTestRate;
    writeFile(percussion(), makeWave(spec, samples));
  }
  std::vector<int16_t> readPercussion() const {
    const std::vector<uint8_t> file = readFile(percussion());
    std::vector<int16_t> out;
    // Samples are taken from byte 44, which holds only while the file has a plain 44-byte header.
    for (size_t i = 44; i + 1 < file.size(); i += 2) out.push_back(static_cast<int16_t>(readLE16(file, i)));
    return out;
  }
};

TEST_F(WaveFilters, KernelHalvesFollowTheirCutoffs) {
  constexpr uint32_t M = 256;
  std::vector<double> k(M + 1);
  // The sum of the taps is the filter's gain at 0 Hz.
  auto sum = [&] {
    double s = 0;
    for (double v : k) s += v;
    return s;
  };
  TQCreateWaveFilterKernel(0, 0, M, kFilterTestRate, k.data(), 1, false);
  EXPECT_TRUE(std::all_of(k.begin(), k.end(), [](double v) { return v == 0; })) << "no cutoffs: nothing passes";
  TQCreateWaveFilterKernel(1000, 0, M, kFilterTestRate, k.data(), 1, false);
  EXPECT_NEAR(sum(), 1.0, 1e-9) << "the low half keeps 0 Hz";
  TQCreateWaveFilterKernel(0, 1000, M, kFilterTestRate, k.data(), 1, false);
  EXPECT_NEAR(sum(), 0.0, 1e-9) << "the high half removes 0 Hz";
  // The reject kernel sums to 1 + 0, its low half keeping 0 Hz and its high half removing it;
  // inverting gives 1 - 1 = 0.
  TQCreateWaveFilterKernel(500, 1500, M, kFilterTestRate, k.data(), 1, true);
  EXPECT_NEAR(sum(), 0.0, 1e-9) << "a band-pass above 0 Hz removes it";
}

TEST_F(WaveFilters, ATonePassesItsBandAndNothingElse) {
  struct Case {
    const char* what;
    float low, high;
    bool bandPass;
    double level;  // of the tone after filtering
  };
  const Case cases[] = {
      {"band-pass around the tone", 800, 1200, true, 1.0},
      {"band-pass away from it", 2000, 3000, true, 0.0},
      {"band-reject around it", 800, 1200, false, 0.0},
      {"band-reject away from it", 2000, 3000, false, 1.0},
  };
  const std::vector<double> input = tone(1000, 4000, 10000);
  for (const Case& c : cases) {
    std::vector<float> wave(input.begin(), input.end());
    ASSERT_TRUE(TQFilterWave(wave.data(), static_cast<uint32_t>(wave.size()), c.low, c.high, c.bandPass)) << c.what;
    double worst = 0;
    // The kernel reaches 128 samples to each side, so skipping 300 leaves out the places where it
    // takes in silence beyond the tone.
    for (uint32_t i = 300; i < 3700; ++i) worst = std::max(worst, std::fabs(wave[i] - c.level * input[i]));
    // The limit is 3% of the amplitude. It also catches a shift: at 8 samples a period, being one
    // sample off gives errors of about 7071.
    EXPECT_LT(worst, 300) << c.what << ": aligned with the input";
  }
}

TEST_F(WaveFilters, ASectionsBandLeavesThePercussionWaveOverItsTimeOnly) {
  // A low tone that stays and a high one that the section removes.
  std::vector<double> wave = tone(300, 2 * kFilterTestRate, 6000);
  const std::vector<double> high = tone(2000, 2 * kFilterTestRate, 6000);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] += high[i];
  writePercussion(wave);
  // Read back from the file, so that both sides of the comparison have the same 16-bit rounding.
  const std::vector<int16_t> before = readPercussion();

  const TQSkeletonSection section{0.5f, 1.5f, 1500, 2500, 4, 0, 0, 0};
  TQFilterSkeletonWaves(&section);
  const std::vector<int16_t> after = readPercussion();
  ASSERT_EQ(after.size(), before.size());
  const uint32_t fade = kFilterTestRate / 100;
  // The section covers samples 4000 to 11999 and the fades widen the rewritten range to 3920 ..
  // 12079, so 3919 is the last untouched sample before it.
  for (uint32_t i : {0u, 3999u - fade, 12000u + fade + 1, 15999u}) EXPECT_EQ(after[i], before[i]) << "outside, at " << i;
  double worst = 0;
  for (uint32_t i = 4300; i < 11700; ++i) worst = std::max(worst, std::fabs(after[i] - (wave[i] - high[i])));
  EXPECT_LT(worst, 400) << "only the low tone is left inside";

  // Nothing happens for a section shorter than a block, a negative value,
  // or a cleared selection.
  writePercussion(wave);
  const std::vector<uint8_t> file = readFile(percussion());
  // 0.01 seconds is 80 samples, below the block size of 128.
  const TQSkeletonSection shortOne{0.5f, 0.51f, 1500, 2500, 4, 0, 0, 0};
  const TQSkeletonSection negative{0.5f, 1.5f, -1, 2500, 4, 0, 0, 0};
  TQFilterSkeletonWaves(&shortOne);
  TQFilterSkeletonWaves(&negative);
  TQFilterSkeletonWaves(nullptr);
  EXPECT_EQ(readFile(percussion()), file);

  // With no section the percussion selection is taken.
  const float rectangle[4] = {0.5f, 1.5f, 1500, 2500};
  // The order is start time, end time, low and high frequency.
  std::copy(std::begin(rectangle), std::end(rectangle), g_TQSkeletonSelection);
  TQFilterSkeletonWaves(nullptr);
  // The file still holds the unfiltered wave written above, so the selection must give the same
  // result as the explicit section.
  EXPECT_EQ(readPercussion(), after);
}

}  // namespace

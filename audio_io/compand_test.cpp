// Companding and centring of raw samples.
#include "audio_io/compand.h"

#include "audio_io/audio_test_support.h"
#include "song/track_edits.h"

// These tests run the companding and centring functions on small hand-made sample sets and compare
// exact results, limits included. The fixture points the global raw wave at a test's own vector,
// and TearDown detaches it again.
class CompandTest : public AudioTest {
 protected:
  // Only the pointer is stored, so the vector must not be resized while the code under test uses
  // it.
  void useSamples(std::vector<uint8_t>& samples) {
    format_ = {1, 1, 8000, 8000, 1, 8, 0, 0};
    g_TQRawWave.format = &format_;
    g_TQRawWave.samples8 = samples.data();
    g_TQRawWave.bufferSamples = static_cast<uint32_t>(samples.size());
  }
  void TearDown() override {
    g_TQRawWave.format = nullptr;
    g_TQRawWave.samples8 = nullptr;
    g_TQRawWave.bufferSamples = 0;
    AudioTest::TearDown();
  }
  tWAVEFORMATEX format_{};
};

TEST_F(CompandTest, ScalesEachStretchAndClampsTheDeviation) {
  std::vector<uint8_t> samples = {250, 128, 0, 130};
  useSamples(samples);
  // The deviation 122 times 5 is 610, held at 127, which gives 255; 2 times 5 gives 138.
  CompandBlock(0, 1, 4, 2, 5.0f, false, false);
  EXPECT_EQ(samples, (std::vector<uint8_t>{255, 128, 0, 138}));
  EXPECT_EQ(getWaveformAmplitude(0, 4), (127 + 0 + 128 + 10) / 4u);
  // Block 5 would start at sample 20, past the four samples.
  EXPECT_EQ(getWaveformAmplitude(5, 4), 0u);
}

TEST_F(CompandTest, ASilentWaveIsLeftAloneWithAWarning) {
  ASSERT_TRUE(TQInsertNewTunewrightTrack(0, {.ownsWave = true, .skipDialogs = true}, 0));
  TQCurrentTrack().waveFormat.samplesPerSec = 8000;
  std::vector<uint8_t> samples(16000, 128);
  useSamples(samples);
  CompandWaveform();
  EXPECT_EQ(samples, std::vector<uint8_t>(16000, 128));
  EXPECT_EQ(alertTexts(),
            std::vector<std::u16string>{u"The Waveform Input levels are too low to effectively compand."});

  // A quiet tone is brought up towards the common level.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i % 2 ? 132 : 124);
  // The mean deviation 4 gives a gain of 48 / 12 = 4, so block 10 reaches 16. The second stretch
  // reaches back only to block 16.
  CompandWaveform();
  EXPECT_GT(getWaveformAmplitude(10, 250), 4u);
}

TEST_F(CompandTest, CentringRemovesTheMeanAndClamps) {
  // Mean 100: every sample 100 lower, -32768 staying -32768.
  std::vector<int16_t> s16 = {-32768, 32767, 301};
  TQCentreWave(16, reinterpret_cast<uint8_t*>(s16.data()), 6);
  EXPECT_EQ(s16, (std::vector<int16_t>{-32768, 32667, 201}));

  std::vector<uint8_t> s8 = {140, 140, 0, 255};
  TQCentreWave(8, s8.data(), 4);  // mean deviation (12 + 12 - 128 + 127) / 4 = 5
  EXPECT_EQ(s8, (std::vector<uint8_t>{135, 135, 0, 250}));
  std::vector<uint8_t> empty;
  TQCentreWave(8, empty.data(), 0);
}

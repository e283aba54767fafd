// A wave loaded as a user opens one: the track that holds its audio gets no
// notation from the stage, but the rhythm detection that ends the load
// places its barlines, and the song tempo a saved project stores is the
// one those barlines give.
#include <cmath>
#include <vector>

#include "audio_io/audio_test_support.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/bars.h"

namespace {

constexpr double kSampleRate = 44100;

// Adds a struck tone at `start` seconds: five harmonics of `hz` dying away
// over `length` seconds, at `level` (16-bit sample units).
void strike(std::vector<double>& wave, double start, double length, double hz, double level) {
  const std::size_t from = static_cast<std::size_t>(start * kSampleRate);
  const std::size_t count = static_cast<std::size_t>(length * kSampleRate);
  for (std::size_t n = 0; n < count && from + n < wave.size(); ++n) {
    const double t = n / kSampleRate;
    const double envelope = std::min(1.0, t / 0.004) * std::exp(-3.0 * t / length);
    double sum = 0;
    for (int h = 1; h <= 5; ++h) sum += std::sin(2 * M_PI * hz * h * t) / h;
    wave[from + n] += level * envelope * sum;
  }
}

class LoadedWave : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    prepareAnalysisTables();
  }
};

TEST_F(LoadedWave, TheLoadPlacesBarlinesAndTheSongTempoFollowsThem) {
  // Quarter notes at 96 a minute in 4/4 from 0.3 s, a low note under every
  // downbeat.
  const double beat = 60.0 / 96;
  std::vector<double> wave(static_cast<std::size_t>((0.3 + 32 * beat + 1.5) * kSampleRate), 0.0);
  const double tune[] = {523.25, 659.25, 783.99, 659.25};
  for (int k = 0; k < 32; ++k) {
    const double t = 0.3 + k * beat;
    strike(wave, t, 0.5, tune[k % 4], k % 4 == 0 ? 6000 : 3000);
    if (k % 4 == 0) strike(wave, t, 2.0, 130.81, 6000);
  }
  for (double& v : wave) v = std::round(std::clamp(v, -32768.0, 32767.0));
  setTQGlobalTimeSignature(4, 4);
  g_TQTempo = 120;
  const std::u16string path = writeWave("quarters.wav", WaveSpec{}, wave);
  ASSERT_TRUE(TQOpenWaveformFile(path.c_str()));
  ASSERT_TRUE(waitForLoad(60.0));
  const TunewrightTrack& t = TQCurrentTrack();
  EXPECT_TRUE(t.flags & kRhythmTrackNoRhythm) << "the track holds audio";
  ASSERT_GE(t.nBarlines, 6u) << "the rhythm detection at the end of the load placed barlines";
  EXPECT_EQ(g_TQTempo, TQCalcSongTempo()) << "a saved project stores the tempo reading it shows";
  EXPECT_NEAR(static_cast<double>(g_TQTempo), 96.0, 4.0);
}

}  // namespace

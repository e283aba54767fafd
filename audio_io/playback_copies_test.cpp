// Tests of the phase smoothing of harmonic groups.
#include "audio_io/playback_copies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio_io/synthesis_tables.h"
#include "harmonics/test_groups.h"
#include "song/note_blocks.h"

namespace {

// Checks the phase smoothing on one harmonic of 20 blocks whose stored phases advance exactly as
// its frequency predicts. Each test starts from this consistent group, disturbs it or leaves it
// alone, runs the smoothing and compares phases and amplitudes. TearDown releases the group's
// contents after each test.
class SmoothPhase : public ::testing::Test {
 protected:
  void SetUp() override {
    TunewrightTrack& t = oneTrackSong();
    t.waveFormat.samplesPerSec = 8000;
    t.sampleBlockSize = 80;
    t.sampleBlockDuration = 0.01;  // 0.02 s either side: 2 blocks
    g = makeTestGroup(0, 20, 1);
    for (int32_t b = 0; b < 20; ++b) {
      g.frequency[b] = 110;  // 1.1 turns per block
      amp(g, 0, b) = 100;
      setHarmonicBlockPhase(&g, 0, b, TQ2PIAngleRange(1.0 + b * 2 * M_PI * 1.1), 0);
    }
  }
  void TearDown() override { deleteHarmonicGroup(&g, false, false); }
  double phase(int32_t b) { return harmonicBlockPhase(&g, 0, b, 0); }
  HarmonicGroup g{};
};

TEST_F(SmoothPhase, AgreeingPhasesStay) {
  TQSmoothPhase(&g, -1, -1);
  for (int32_t b = 0; b < 20; ++b) {
    EXPECT_NEAR(phase(b), TQ2PIAngleRange(1.0 + b * 2 * M_PI * 1.1), 2e-4) << b;
    EXPECT_EQ(amp(g, 0, b), 100) << b;
  }
}

TEST_F(SmoothPhase, AStrayPhaseIsPulledBackAndItsAmplitudeToo) {
  const double expected = TQ2PIAngleRange(1.0 + 10 * 2 * M_PI * 1.1);
  setHarmonicBlockPhase(&g, 0, 10, TQ2PIAngleRange(expected + 1.0), 0);
  // Makes the stray block louder than its neighbours' 100, so a pull towards their mean shows as a
  // drop. The weighted shift is -200 / 600 rad, about 0.106 of pi, and the mean amplitude is 200,
  // which gives roughly 379.
  amp(g, 0, 10) = 400;
  setHarmonicBlockPhase(&g, 0, 15, kTQNoPhaseValue, 0);
  amp(g, 0, 3) = 0;
  const double before3 = phase(3);
  TQSmoothPhase(&g, 0, -1);
  double off = phase(10) - expected;
  if (off > M_PI) off -= 2 * M_PI;
  // Blocks 8, 10 and 12 predict it, weighted by amplitude: -1, 0 and -1 rad.
  EXPECT_NEAR(off, 1.0 - 200.0 / 600, 1e-3) << "moved towards its neighbours' prediction";
  EXPECT_LT(amp(g, 0, 10), 400);
  EXPECT_GT(amp(g, 0, 10), 100);
  EXPECT_EQ(phase(15), kTQNoPhaseValue) << "a block without a phase stays";
  EXPECT_EQ(phase(3), before3) << "a silent block stays";
}

}  // namespace

// The loudest-fundamental workers: what they find in the blocks the search
// asks for, and how they start and stop.
#include "pitch/fundamental_workers.h"

#include "pitch/fundamental_fit.h"
#include "pitch/harmonic_positions.h"
#include "pitch/pitch_test_support.h"
#include "pitch/sine_subtraction.h"

namespace {

// Runs the loudest-fundamental workers on synthetic residuals and checks the status records they
// leave. The fixture owns the buffers that shared() lends to the workers; addTone mixes tones into
// the residual, and computeAll starts the workers, asks for the blocks, waits, stops the workers
// and copies the records. The records must exist before the workers start, and the buffers must
// stay in place until they have stopped.
class FundamentalWorkers : public PitchTest {
 protected:
  // Two grids of samples: the searched grid with half a grid of context on either side.
  static constexpr uint32_t kSamples = 2 * kGrid * kBlock;
  static constexpr float kBase = 16.0f;  // the semitone of 20.6 Hz
  static constexpr uint32_t kSteps = 8 * (119 - 16);

  void SetUp() override {
    PitchTest::SetUp();
    setAnalysedRange(30.0f, 8000.0f);
    TQCalculateEquivalentLoudnessPowerRatios();
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    // The padding lets a fit of the last block run past kSamples and stay inside the vector;
    // nSamples does not count it.
    residual.assign(kSamples + TQSearchBufferPadding(), 0.0f);
    availability.assign(kGrid * kSteps, 2);
    rawLevel.assign(kGrid * kSteps, 0.0f);
    maxRaw.assign(kGrid, 0.0);
    maxAmp.assign(kGrid, 0.0);
    ASSERT_TRUE(TQCreateLoudestFundamentalBlockInfo(kGrid));
    // Amplitudes are not negative, so a floor of -1 rules none out; it has to be set again
    // whenever the records are created anew.
    for (uint32_t g = 0; g < kGrid; ++g) g_TQLoudestFundamentalInBlockInfo[g].lowestAcceptedAmplitude = -1.0;
  }
  void TearDown() override {
    TQFreeLoudestFundamentalBlockInfo();
    PitchTest::TearDown();
  }

  TQFundamentalWorkerShared shared() {
    TQFundamentalWorkerShared s{};
    s.halfGrid = kGrid / 2;
    s.nBands = 512;
    s.bandWidth = kRate / 2.0f / 512;
    s.minAudibleAmplitude = 4.0;
    s.relativeThreshold = 0.125;
    s.nSteps = kSteps;
    s.minFrequency = 20.6f;
    s.maxFundamental = 3226.0f;
    s.nSamples = kSamples;
    s.baseSemitone = kBase;
    s.stepsPerSemitone = 8;
    s.positionsPerSlot = 2 * kGrid;
    s.residual = residual.data();
    s.strings = strings;
    s.availability = availability.data();
    s.rawLevel = rawLevel.data();
    s.maxRawAmplitude = maxRaw.data();
    s.maxAmplitude = maxAmp.data();
    s.nStrings = &nStrings;
    return s;
  }

  void addTone(double f, uint32_t harmonics, double a) {
    // Harmonic h is added with amplitude a / h to what the residual already holds. With f = 220
    // and a = 6000 the first three are 220 Hz at 6000, 440 Hz at 3000 and 660 Hz at 2000.
    for (uint32_t h = 1; h <= harmonics; ++h) {
      const std::vector<float> s = sine(kSamples, f * h, a / h, 0.7 * h);
      for (uint32_t i = 0; i < kSamples; ++i) residual[i] += s[i];
    }
  }

  // Asks for every block, waits for each and copies the records.
  std::vector<TQLoudestFundamentalInBlockInfo> computeAll(uint32_t workers) {
    EXPECT_TRUE(TQStartLoudestFundamentalWorkers(shared(), workers));
    TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, 0, kGrid, false);
    for (uint32_t g = 0; g < kGrid; ++g) EXPECT_TRUE(TQWaitUntilLoudestFundamentalInBlockAvailable(g)) << g;
    // Stopping comes after the last wait, so that each block has its result, and before the copy,
    // so that no worker still writes to the records.
    TQStopLoudestFundamentalWorkers();
    return std::vector<TQLoudestFundamentalInBlockInfo>(g_TQLoudestFundamentalInBlockInfo,
                                                        g_TQLoudestFundamentalInBlockInfo + kGrid);
  }

  std::vector<float> residual;
  std::vector<uint8_t> availability;
  std::vector<float> rawLevel;
  std::vector<double> maxRaw, maxAmp;
  TQHarmonicString strings[4] = {};
  uint32_t nStrings = 0;
};

TEST(FundamentalWorkerCount, FollowsTheCoresAndTheNotesSought) {
  struct Case {
    const char* what;
    uint32_t cores;
    int32_t notes;
    uint32_t grid;
    uint32_t workers;
  };
  const Case cases[] = {
      {"one core, two notes", 1, 2, 16, 1},
      {"two cores leave one for the search", 2, 2, 16, 1},
      {"eight cores, two notes: at most two", 8, 2, 16, 2},
      {"eight cores, several notes: one each", 8, 4, 16, 8},
      {"many cores, several notes: at most the grid", 96, 4, 16, 16},
      {"many cores, long grid: at most 64", 96, 4, 128, 64},
  };
  // Two notes on one core give 1 - 1 = 0, raised to 1; on eight cores they give 7, cut to 2. Four
  // notes on 96 cores are cut to 64, and then to 16 by the short grid.
  for (const Case& c : cases) EXPECT_EQ(TQLoudestFundamentalWorkerCount(c.cores, c.notes, c.grid), c.workers) << c.what;
}

TEST_F(FundamentalWorkers, FindTheToneInEverySampledBlock) {
  addTone(220.0, 6, 6000.0);
  for (const uint32_t workers : {1u, 2u}) {
    SCOPED_TRACE(workers);
    ASSERT_TRUE(TQCreateLoudestFundamentalBlockInfo(kGrid));
    for (uint32_t g = 0; g < kGrid; ++g) g_TQLoudestFundamentalInBlockInfo[g].lowestAcceptedAmplitude = -1.0;
    const auto records = computeAll(workers);
    const uint32_t k = 4;  // blocks in 25 ms: only every fourth is computed
    for (uint32_t g = 0; g < kGrid; ++g) {
      SCOPED_TRACE(g);
      EXPECT_EQ(records[g].state, kTQBlockDone);
      if (g % k != 0) {
        EXPECT_EQ(records[g].peakFrequency, 0.0f) << "closed with its sampled block";
        continue;
      }
      // 1 / 69 of the frequency is about a quarter semitone, here 3.2 Hz; the fundamental below
      // may be off by half a semitone, 6.5 Hz.
      EXPECT_NEAR(records[g].peakFrequency, 220.0f, 220.0f / 69.0f);
      // Only the first harmonic, at 6000, can pass 4000, as the second has 3000.
      EXPECT_GT(records[g].peakAmplitude, 4000.0f);
      EXPECT_NEAR(records[g].fundamental, 220.0f, 220.0f / 34.0f);
      EXPECT_EQ(records[g].peakHarmonic, 1u);
      EXPECT_GT(records[g].powerUsed, 0.0);
    }
  }
}

TEST_F(FundamentalWorkers, RefuseSilenceAndClosedSteps) {
  struct Case {
    const char* what;
    double amplitude;
    bool closeTheTone;
  };
  const Case cases[] = {
      {"silence", 0.0, false},
      {"a tone quieter than the audible floor", 1.0, false},
      {"a tone whose steps are taken in every block", 6000.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // addTone adds to the residual and a case may close steps, so both are reset for each case.
    std::fill(residual.begin(), residual.end(), 0.0f);
    std::fill(availability.begin(), availability.end(), 2);
    if (c.amplitude > 0.0) addTone(440.0, 1, c.amplitude);
    // 400 to 480 Hz spans about a semitone and a half on either side of the 440 Hz tone, so the
    // steps around it are closed too.
    if (c.closeTheTone)
      for (uint32_t g = 0; g < kGrid; ++g)
        for (int32_t w = TQSemitoneWfreqFromFrequency(400.0f, kBase, 8);
             w <= TQSemitoneWfreqFromFrequency(480.0f, kBase, 8); ++w)
          availability[g * kSteps + w] = 0;
    ASSERT_TRUE(TQCreateLoudestFundamentalBlockInfo(kGrid));
    for (uint32_t g = 0; g < kGrid; ++g) g_TQLoudestFundamentalInBlockInfo[g].lowestAcceptedAmplitude = -1.0;
    for (const TQLoudestFundamentalInBlockInfo& r : computeAll(2)) {
      // A refused block still ends as done, which lets the waits return; the zero frequency tells
      // that nothing was found.
      EXPECT_EQ(r.state, kTQBlockDone);
      EXPECT_EQ(r.peakFrequency, 0.0f);
      EXPECT_EQ(r.powerUsed, 0.0);
    }
  }
}

TEST_F(FundamentalWorkers, AWorkerWithoutMemoryEndsTheWaits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer stops the process on an impossible allocation";
#endif
  TQFundamentalWorkerShared s = shared();
  s.nSteps = 0x7FFFFFFF;  // a candidate window per step: far more than memory holds
  // The start succeeds because the scratch memory is asked for later, by the worker itself.
  ASSERT_TRUE(TQStartLoudestFundamentalWorkers(s, 1));
  TQSetLoudestFundamentalBlockFlags(kTQBlockWanted, 0, kGrid, false);
  EXPECT_FALSE(TQWaitUntilLoudestPeakInBlockAvailable(0));
  EXPECT_TRUE(g_TQLoudestFundamentalSearchAborted);
  TQStopLoudestFundamentalWorkers();
}

}  // namespace

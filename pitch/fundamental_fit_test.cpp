// The readings of a block's loudest peak and their check against finished
// groups.
#include "pitch/fundamental_fit.h"

#include "pitch/harmonic_positions.h"
#include "pitch/pitch_test_support.h"
#include "pitch/sine_subtraction.h"
#include "spectrum/recognition.h"

namespace {

class FundamentalFit : public PitchTest {
 protected:
  static constexpr float kFmin = 20.6f;
  static constexpr float kFmaxFundamental = 3226.0f;
  static constexpr uint32_t kSamples = 2 * kGrid * kBlock;
  static constexpr int32_t kBlockIndex = kGrid / 2 + 2;  // a block inside the grid
  static constexpr uint32_t kSteps = 8 * 96;
  static constexpr float kBase = 33.0f;  // steps count eighth semitones from MIDI 33 (55 Hz)

  void SetUp() override {
    PitchTest::SetUp();
    setAnalysedRange(30.0f, 8000.0f);
    ASSERT_TRUE(TQCreateLoudestFundamentalBlockInfo(kGrid));
    TQCalculateEquivalentLoudnessPowerRatios();
    // The windowed phase measure's curve, as the grid driver builds it.
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0);
  }
  void TearDown() override {
    TQFreeLoudestFundamentalBlockInfo();
    PitchTest::TearDown();
  }

  // A tone of the given harmonics (amplitude of harmonic h = a / h) over the
  // whole buffer.
  static std::vector<float> tone(double f, std::initializer_list<uint32_t> harmonics, double a) {
    std::vector<float> x(kSamples, 0.0f);
    for (uint32_t h : harmonics) {
      const std::vector<float> s = sine(kSamples, f * h, a / h, 0.3 * h);
      for (uint32_t i = 0; i < kSamples; ++i) x[i] += s[i];
    }
    return x;
  }

  bool bestFit(std::vector<float>& x, float peak, double amplitude, TQFundamentalFit& out) {
    TQClearFundamentalFit(out);
    return TQGetBestFundamentalFit(x.data(), kBlockIndex, kBlockIndex - kGrid / 2, peak, amplitude, 1000.0, 0.0f, 1.0,
                                   out, kFmin, kFmaxFundamental, kSamples, kSteps, kBase, 8, 4.0, nullptr, nullptr, 0);
  }
};

TEST_F(FundamentalFit, ReadsThePeakAsTheHarmonicItIs) {
  struct Case {
    const char* what;
    uint32_t peakHarmonic;
    int32_t notes;
  };
  const Case cases[] = {
      {"the fundamental itself", 1, 2},
      {"the octave of a 220 Hz tone", 2, 2},
      {"the third harmonic", 3, 2},
      {"the octave with one note sought", 2, 1},
  };
  std::vector<float> x = tone(220.0, {1, 2, 3, 4, 5, 6}, 6000.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_TQMaxSimultaneousNotes = c.notes;
    TQFundamentalFit fit;
    const float peak = 220.0f * c.peakHarmonic;
    ASSERT_TRUE(bestFit(x, peak, 6000.0 / c.peakHarmonic, fit));
    EXPECT_EQ(fit.peakHarmonic, c.peakHarmonic);
    EXPECT_NEAR(fit.fundamental, 220.0f, 0.5f);
    EXPECT_EQ(fit.type, kTQStringHarmonic);
    EXPECT_GT(fit.powerUsed, 0.0);
    EXPECT_GT(fit.thisPowerUsed, 0.0);
    EXPECT_LE(fit.thisPowerUsed, fit.powerUsed + 1e-6);
    EXPECT_EQ(fit.groupId, -1);
    EXPECT_FLOAT_EQ(fit.refinedPeakFrequency, peak);
    // Only the harmonics around the peak are attributed to it.
    for (uint32_t h = 1; h <= kTQMaxPositions; ++h)
      if (h + 2 < c.peakHarmonic || h > c.peakHarmonic + 3) {
        EXPECT_EQ(fit.amplitudes[h - 1], 0.0) << h;
      }
  }
}

// A fifth (A3 and E4) is harmonics 2 and 3 of A2 with nothing at A2 itself:
// the loudest peak is read as the note it is, not as a partial of a root the
// two notes only imply. A real A2 with the same partials keeps its reading.
TEST_F(FundamentalFit, APeakIsNoPartialOfARootWithoutEnergyOfItsOwn) {
  g_TQMaxSimultaneousNotes = 3;
  std::vector<float> fifth = tone(220.0, {1, 2, 3, 4, 5, 6}, 6000.0);
  const std::vector<float> upper = tone(330.0, {1, 2, 3, 4}, 4000.0);
  for (uint32_t i = 0; i < kSamples; ++i) fifth[i] += upper[i];
  TQFundamentalFit fit;
  for (const float peak : {220.0f, 330.0f}) {
    SCOPED_TRACE(peak);
    ASSERT_TRUE(bestFit(fifth, peak, peak == 220.0f ? 6000.0 : 4000.0, fit));
    EXPECT_EQ(fit.peakHarmonic, 1u);
    EXPECT_NEAR(fit.fundamental, peak, 0.5f);
  }

  std::vector<float> root = tone(110.0, {1, 2, 3, 4, 5, 6}, 12000.0);
  ASSERT_TRUE(bestFit(root, 220.0f, 6000.0, fit));
  EXPECT_EQ(fit.peakHarmonic, 2u);
  EXPECT_NEAR(fit.fundamental, 110.0f, 0.5f);
}

TEST_F(FundamentalFit, APeakBelowTheLowestFundamentalHasNoReading) {
  std::vector<float> x = tone(15.0, {1}, 6000.0);
  TQFundamentalFit fit;
  ASSERT_TRUE(bestFit(x, 15.0f, 6000.0, fit));
  EXPECT_EQ(fit.powerUsed, 0.0);
  EXPECT_EQ(fit.type, 0);
}

TEST_F(FundamentalFit, ACancelledBlockEndsTheFit) {
  std::vector<float> x = tone(220.0, {1, 2, 3}, 6000.0);
  TQGetLoudestFundamentalInBlockThreadInfo& worker = g_TQGetLoudestFundamentalInBlockThreadInfo[0];
  worker.stop = 0;
  TQSetLoudestFundamentalBlockFlags(kTQBlockIdle, -1, -1, false);  // the search reset the block
  TQFundamentalFit fit;
  TQClearFundamentalFit(fit);
  EXPECT_FALSE(TQGetBestFundamentalFit(x.data(), kBlockIndex, kBlockIndex - kGrid / 2, 440.0f, 3000.0, 1000.0, 0.0f,
                                       1.0, fit, kFmin, kFmaxFundamental, kSamples, kSteps, kBase, 8, 4.0, &worker,
                                       nullptr, 0));
}

// The context check reads the worker's fit from the block's status record.
class PeakContext : public FundamentalFit {
 protected:
  void SetUp() override {
    FundamentalFit::SetUp();
    availability.assign(kGrid * kSteps, 2);
    rawLevel.assign(kGrid * kSteps, 0.0f);
    maxAmp.assign(kGrid, 0.0);
    scratch.assign(kSamples, 0.0f);
  }

  // Stores a worker's fit in the block's record and marks it done.
  void workerFound(const TQFundamentalFit& fit) {
    const uint32_t g = kBlockIndex - kGrid / 2;
    TQFundamentalFitToBlockInfo(fit, g_TQLoudestFundamentalInBlockInfo[g]);
    g_TQLoudestFundamentalInBlockInfo[g].state = kTQBlockDone;
  }

  bool context(const std::vector<float>& residual, float peak, double amplitude, TQFundamentalFit& out,
               TQHarmonicString* strings = nullptr, uint32_t n = 0) {
    return TQGetPeakFreqContext(residual.data(), kBlockIndex, strings, n, peak, amplitude, 1000.0, 0.0f, out,
                                availability.data(), rawLevel.data(), maxAmp.data(), 0.125, scratch.data(), kGrid / 2,
                                4.0, kSteps, kFmin, kFmaxFundamental, kSamples, kBase, 8);
  }

  // A finished 110 Hz note (group 7) holding the given harmonics over the
  // whole buffer, its strings from the pool.
  static std::vector<TQHarmonicString> finishedNote(HarmonicPositionMemory& pool,
                                                    std::initializer_list<uint8_t> harmonics) {
    std::vector<TQHarmonicString> strings;
    for (const uint8_t h : harmonics) {
      TQHarmonicString s{};
      s.positions = TQAllocHarmonicPosition(pool);
      s.nPositions = 2 * kGrid - 2;
      s.firstBlock = 1;
      s.groupId = 7;
      s.harmonicNumber = h;
      s.type = kTQStringHarmonic;
      s.finishedOffMark = 1;
      s.fundamental = 110.0f;
      for (uint32_t p = 0; p < s.nPositions; ++p) {
        s.positions[p].frequency = 110.0f * h;
        s.positions[p].amplitude = s.positions[p].rawAmplitude = 4000.0 / h;
      }
      strings.push_back(s);
    }
    return strings;
  }

  std::vector<uint8_t> availability;
  std::vector<float> rawLevel;
  std::vector<double> maxAmp;
  std::vector<float> scratch;
};

TEST_F(PeakContext, KeepsANewNoteAndRefusesWhatCannotBeANote) {
  std::vector<float> x = tone(220.0, {1, 2, 3, 4}, 6000.0);
  TQFundamentalFit worker;
  ASSERT_TRUE(bestFit(x, 220.0f, 6000.0, worker));
  ASSERT_GT(worker.powerUsed, 0.0);

  struct Case {
    const char* what;
    int32_t notes;
    int32_t group;         // the worker's group
    double powerUsed;      // -1: the worker's
    double loudestNearby;  // largest finished amplitude around the block
    bool accepted;
  };
  const Case cases[] = {
      {"a new note, several sought", 2, -1, -1.0, 0.0, true},
      {"a new note, one sought", 1, -1, -1.0, 0.0, true},
      {"one note sought: a peak of a finished group is refused", 1, 5, -1.0, 0.0, false},
      {"nothing explained", 2, -1, 0.0, 0.0, false},
      {"too quiet beside a finished group 20 times louder", 2, -1, -1.0, 20.0 * 6000.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_TQMaxSimultaneousNotes = c.notes;
    TQFundamentalFit w = worker;
    w.groupId = c.group;
    if (c.powerUsed >= 0.0) w.powerUsed = c.powerUsed;
    workerFound(w);
    std::fill(maxAmp.begin(), maxAmp.end(), c.loudestNearby);
    TQFundamentalFit out;
    EXPECT_EQ(context(x, 220.0f, 6000.0, out), c.accepted);
    if (c.accepted) {
      EXPECT_NEAR(out.fundamental, 220.0f, 0.5f);
      EXPECT_EQ(out.groupId, -1);
    } else {
      EXPECT_EQ(out.fundamental, 0.0f);
      EXPECT_EQ(out.groupId, -1);
      EXPECT_EQ(out.powerUsed, 0.0);
    }
  }
}

TEST_F(PeakContext, TheOctaveOfAFinishedNoteJoinsItsGroupWhenItsStepIsFree) {
  // A finished 110 Hz note holds harmonics 1, 3 and 4; the residual holds
  // its second harmonic, which the worker read as a new 220 Hz note.
  HarmonicPositionMemory pool;
  ASSERT_TRUE(TQCreateHarmonicPositionMemory(pool, 8, 2 * kGrid));
  std::vector<TQHarmonicString> note = finishedNote(pool, {1, 3, 4});
  TQHarmonicString* strings = note.data();
  std::vector<float> residual = tone(220.0, {1}, 3000.0);
  g_TQMaxSimultaneousNotes = 2;

  for (const bool stepOpen : {true, false}) {
    SCOPED_TRACE(stepOpen ? "step free" : "step closed");
    TQFundamentalFit worker;
    ASSERT_TRUE(bestFit(residual, 220.0f, 3000.0, worker));
    worker.groupId = 7;  // the worker took the peak for a harmonic of group 7
    workerFound(worker);
    const int32_t step = TQSemitoneWfreqFromFrequency(220.0f, kBase, 8);
    availability[(kBlockIndex - kGrid / 2) * kSteps + step] = stepOpen ? 2 : 0;
    TQFundamentalFit out;
    ASSERT_TRUE(context(residual, 220.0f, 3000.0, out, strings, 3));
    if (stepOpen) {
      EXPECT_EQ(out.groupId, 7);
      EXPECT_EQ(out.peakHarmonic, 2u);
      EXPECT_NEAR(out.fundamental, 110.0f, 0.5f);
      EXPECT_GT(out.rawAmplitudes[1], 0.0);
      EXPECT_EQ(out.rawAmplitudes[0], 0.0);  // the group holds harmonic 1 already
    } else {
      EXPECT_EQ(out.groupId, -1);  // read again as a note of its own
      EXPECT_NEAR(out.fundamental, 220.0f, 0.5f);
    }
  }
  TQFreeHarmonicPositionMemory(pool);
}

// The context of an odd partial above the third weighs the partial with its
// two neighbours only: the partials two away are not measured, even when they
// sound louder than the neighbours.
TEST_F(PeakContext, AnOddPartialOfAFinishedNoteIsWeighedWithItsTwoNeighbours) {
  HarmonicPositionMemory pool;
  ASSERT_TRUE(TQCreateHarmonicPositionMemory(pool, 8, 2 * kGrid));
  std::vector<TQHarmonicString> note = finishedNote(pool, {1, 2});
  // The fifth partial, quiet fourth and sixth, loud third and seventh.
  std::vector<float> residual(kSamples, 0.0f);
  for (const auto& [h, a] : {std::pair{5, 2000.0}, {4, 300.0}, {6, 300.0}, {3, 3000.0}, {7, 3000.0}}) {
    const std::vector<float> s = sine(kSamples, 110.0 * h, a, 0.2 * h);
    for (uint32_t i = 0; i < kSamples; ++i) residual[i] += s[i];
  }
  g_TQMaxSimultaneousNotes = 2;
  TQFundamentalFit worker;
  TQClearFundamentalFit(worker);
  worker.fundamental = 550.0f;
  worker.type = kTQStringHarmonic;
  worker.peakHarmonic = 1;
  worker.groupId = 7;  // the worker took the peak for a partial of group 7
  worker.powerUsed = worker.thisPowerUsed = 2000.0;
  worker.refinedPeakFrequency = 550.0f;
  worker.amplitudes[0] = worker.rawAmplitudes[0] = 2000.0;
  workerFound(worker);
  TQFundamentalFit out;
  ASSERT_TRUE(context(residual, 550.0f, 2000.0, out, note.data(), static_cast<uint32_t>(note.size())));
  EXPECT_EQ(out.groupId, 7);
  EXPECT_EQ(out.peakHarmonic, 5u);
  EXPECT_GT(out.rawAmplitudes[4], 1000.0);
  for (const uint32_t h : {3u, 7u}) EXPECT_EQ(out.rawAmplitudes[h - 1], 0.0) << "partial " << h << " is not weighed";
  TQFreeHarmonicPositionMemory(pool);
}

}  // namespace

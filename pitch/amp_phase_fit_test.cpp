// Phase and amplitude fits of known sinusoids.
#include "pitch/amp_phase_fit.h"

#include "pitch/harmonic_positions.h"
#include "pitch/pitch_test_support.h"
#include "pitch/sine_subtraction.h"

namespace {

class AmpPhaseFit : public PitchTest {
 protected:
  void SetUp() override {
    PitchTest::SetUp();
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  // Phase distance on the circle.
  static double phaseError(double a, double b) {
    // Takes the shorter way round: 6.2 and 0.1 are 6.1 apart on the line but only about 0.18 on
    // the circle.
    double d = std::fmod(std::fabs(a - b), 2.0 * M_PI);
    return std::min(d, 2.0 * M_PI - d);
  }
};

// The halving stops once its quarter width is below the tolerance, and the
// answer is one of the last two probes: within three tolerances of the
// truth.
TEST_F(AmpPhaseFit, FindsThePhaseAndAmplitudeOfAKnownSine) {
  struct Case {
    const char* what;
    int32_t notes;
    double f, phase, amplitudeTolerance;
  };
  // The amplitude tolerances are the fit's own stop widths at an amplitude of 1000: 8 for several
  // notes, 1000 / 8 = 125 for one.
  const Case cases[] = {
      {"several notes: within 8 units", 2, 441.0, 1.2, 8.0},
      {"one note: within an eighth", 1, 441.0, 4.0, 125.0},
      {"higher partial, several notes", 2, 1323.0, 5.5, 8.0},
  };
  for (const Case& c : cases) {
    // The fit reads this global to choose its amplitude stop width, so it is set before each call.
    g_TQMaxSimultaneousNotes = c.notes;
    // A weaker partial beside it, so that the sine's amplitude is not the
    // search's upper bound.
    auto x = sine(2048, c.f, 1000.0, c.phase);
    // At 2.5 times the frequency the second partial is no harmonic of the first, and it lifts the
    // peak above 1000.
    const auto other = sine(2048, c.f * 2.5, 300.0, 0.4);
    for (size_t i = 0; i < x.size(); ++i) x[i] += other[i];
    // The phase asks for a search, the amplitude of 0 below does too, and the offset of 77 is
    // there to be seen overwritten.
    float phase = -999999.0f, offset = 77.0f;
    double amplitude = 0.0;
    TQCheckFrequencyAmpPhaseFit(x.data(), 0, 2048, static_cast<float>(c.f), phase, amplitude, offset, 1);
    EXPECT_LT(phaseError(phase, c.phase), 1.5 * TQPurifyPhaseIncrement(static_cast<float>(c.f))) << c.what;
    EXPECT_GE(phase, 0.0f) << c.what;
    EXPECT_LT(phase, 6.2831855f) << c.what;
    EXPECT_NEAR(amplitude, 1000.0, c.amplitudeTolerance) << c.what;
    EXPECT_EQ(offset, 0.0f) << "the offset is 0 after an amplitude search: " << c.what;
  }
}

TEST_F(AmpPhaseFit, GivenPhaseOrAmplitudeSkipsItsSearch) {
  const auto x = sine(1024, 882.0, 600.0, 2.0);
  // Three calls share these variables, so each starts from what the one before left: first the
  // phase is given, then both, then only the amplitude.
  float phase = 2.0f, offset = 0.0f;
  double amplitude = 0.0;
  const double power = TQCheckFrequencyAmpPhaseFit(x.data(), 0, 1024, 882.0f, phase, amplitude, offset, 1);
  EXPECT_EQ(phase, 2.0f);
  EXPECT_NEAR(amplitude, 600.0, 16.0) << "the true amplitude is the bound: within two quarter widths";
  EXPECT_GE(power, 0.0) << "the power of the amplitude search";

  // Any amplitude above 0 counts as given, even one that is not the sine's true 600.
  amplitude = 500.0;
  EXPECT_EQ(TQCheckFrequencyAmpPhaseFit(x.data(), 0, 1024, 882.0f, phase, amplitude, offset, 1), -1.0)
      << "nothing searched";
  EXPECT_EQ(amplitude, 500.0);

  // The amplitude is still 500. A wrong amplitude does not disturb the phase search, which uses
  // its own fixed trial amplitude.
  phase = -999999.0f;
  offset = 3.0f;
  EXPECT_GE(TQCheckFrequencyAmpPhaseFit(x.data(), 0, 1024, 882.0f, phase, amplitude, offset, 1), 0.0)
      << "phase searched, amplitude given";
  EXPECT_EQ(amplitude, 500.0);
  EXPECT_EQ(offset, 3.0f) << "no amplitude search, offset kept";
  EXPECT_LT(phaseError(phase, 2.0), 1.5 * TQPurifyPhaseIncrement(882.0f));
}

// An empty run still goes through the amplitude search, with a bound of 0, so the power is 0 and
// not the -1 of a call that searched nothing.
TEST_F(AmpPhaseFit, EmptyRunGivesAmplitudeZero) {
  const auto x = sine(256, 441.0, 1000.0);
  float phase = 0.0f, offset = 0.0f;
  double amplitude = 0.0;
  EXPECT_EQ(TQCheckFrequencyAmpPhaseFit(x.data(), 100, 100, 441.0f, phase, amplitude, offset, 1), 0.0);
  EXPECT_EQ(amplitude, 0.0);
}

TEST_F(AmpPhaseFit, GlideFormFitsAGlidingSine) {
  const int n = 2048;
  std::vector<float> x(n);
  double phi = 1.0;
  for (int k = 0; k < n; ++k) {
    x[k] = static_cast<float>(700.0 * std::sin(phi));
    // The phase advances after the sample is stored, so 1.0 is the phase at sample 0, and it
    // advances by the frequency half-way between two samples.
    phi += 2.0 * M_PI / kRate * (400.0 + (k + 0.5) / n * 100.0);
  }
  // An offset of -999999 means none was given; the phase search then takes it as 0.
  float phase = -999999.0f, offset = -999999.0f;
  double amplitude = 0.0;
  TQCheckFrequencyAmpPhaseFit(x.data(), 0, n, 400.0f, 500.0f, phase, amplitude, offset, 1);
  // The bound uses 400 Hz because the fit takes its phase tolerance from the lower end of the
  // glide.
  EXPECT_LT(phaseError(phase, 1.0), 1.5 * TQPurifyPhaseIncrement(400.0f));
  EXPECT_NEAR(amplitude, 700.0, 16.0) << "the true amplitude is the bound: within two quarter widths";
}

TEST_F(AmpPhaseFit, SharedAmplitudeAcrossBlocks) {
  // Three blocks of one 441 Hz sine; each block's phase is the sine's phase
  // at its first sample.
  const auto x = sine(4 * kBlock, 441.0, 800.0, 0.5);
  const int32_t starts[3] = {0, static_cast<int32_t>(kBlock), static_cast<int32_t>(2 * kBlock)};
  float phases[3], freqs[3] = {441.0f, 441.0f, 441.0f};
  for (int k = 0; k < 3; ++k)
    phases[k] = static_cast<float>(std::fmod(0.5 + 2.0 * M_PI * 441.0 * starts[k] / kRate, 2.0 * M_PI));
  // Starts at a value no fit could return, to show that the amplitude is output only and never
  // read as given.
  double amplitude = -5.0;
  EXPECT_GE(TQCheckAmpMultiplePhaseFit(x.data(), starts, phases, freqs, 3, amplitude, 0.0f, 1), 0.0);
  // The multi-block search stops at a width of g_TQAmpAccuracy, hence the much tighter bound than
  // in the single-run tests.
  EXPECT_NEAR(amplitude, 800.0, 2.0);

  // Silence has a peak of 0, so the first step is 0 and the fit gives up before searching. The 9.0
  // set next has to be cleared all the same.
  const std::vector<float> silence(4 * kBlock, 0.0f);
  amplitude = 9.0;
  EXPECT_EQ(TQCheckAmpMultiplePhaseFit(silence.data(), starts, phases, freqs, 3, amplitude, 0.0f, 1), -1.0);
  EXPECT_EQ(amplitude, 0.0);
}

TEST_F(AmpPhaseFit, PrecisePhaseNearAGuess) {
  const auto x = sine(4096, 441.0, 1000.0);
  // The windowed measure is centred at 2048 and reads the phase at 1024.
  const double truth = std::fmod(2.0 * M_PI * 441.0 * 1024 / kRate, 2.0 * M_PI);
  // The guess is only 0.1 off, within the half-width that margin 0.2 gives, so the search moves
  // both ways and passes the edge check.
  const float near = TQGetPrecisePhase(x.data(), 0, 4096, 2048, 441.0f, 0.2f, static_cast<float>(truth + 0.1), 1, true);
  EXPECT_LT(phaseError(near, truth), 0.02);
  EXPECT_EQ(TQGetPrecisePhase(x.data(), 0, 4096, 2048, 441.0f, 0.05f, static_cast<float>(truth + 1.5), 1, true),
            -1000.0f)
      << "the true phase lies outside the range: the search runs to an edge";
  // The margin of 2.0 makes the half-width reach pi, so the guess of 0 is ignored and the edge
  // check passed in as true is switched off.
  const float whole = TQGetPrecisePhase(x.data(), 0, 4096, 2048, 441.0f, 2.0f, 0.0f, 1, true);
  EXPECT_NE(whole, -1000.0f) << "a whole-circle search never reports an edge";
  EXPECT_LT(phaseError(whole, truth), 0.02);
}

TEST_F(AmpPhaseFit, MaxTestAmplitudeIsLoweredToTheSignal) {
  const auto x = sine(512, 441.0, 300.0);
  // With base 300 the tolerance is 330, so the amplitude is cut only until its crests miss the
  // sine's by 330, at about 630. It therefore stays well above the true 300.
  float amplitude = 1000.0f;
  TQCorrectMaxTestAmp(amplitude, 300.0f, x.data(), 0, 512, 441.0f, 0.0f, 0.0f, 1);
  EXPECT_LT(amplitude, 1000.0f);
  EXPECT_GE(amplitude, 300.0f);
  float unchanged = 300.0f;
  // Two frequencies select the glide overload; with both equal it has to follow the same sine. The
  // error stays near 0, far below the tolerance.
  TQCorrectMaxTestAmp(unchanged, 300.0f, x.data(), 0, 512, 441.0f, 441.0f, 0.0f, 0.0f, 1);
  EXPECT_EQ(unchanged, 300.0f) << "a fitting amplitude is not lowered";
}

}  // namespace

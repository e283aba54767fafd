// The residual-power measures and subtractions on synthesised sinusoids.
#include "pitch/sine_subtraction.h"

#include "pitch/pitch_test_support.h"

namespace {

class SineSubtraction : public PitchTest {
 protected:
  // The base set-up runs first because each rebuild reads the grid and the current track's block
  // size.
  void SetUp() override {
    PitchTest::SetUp();
    // Half a grid of samples: 8 x 256 = 2048-sample windows.
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    // Each operation has its own window, so one null call does not serve the others. Without these
    // calls the windowed measures return 0 and the windowed subtraction changes nothing.
    TQGetAdjustedSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    TQSubtractWaveBlockCurved(nullptr, 0, 0, 0, 0, 0, 0, 0);
  }
};

TEST_F(SineSubtraction, MatchingSinusoidLeavesAlmostNothing) {
  const auto x = sine(2048, 441.0, 1000.0, 0.7);
  const double total = TQGetWavePower(x.data(), 0, 2048, 1);
  // A sine of amplitude a has mean power a^2 / 2, here 500000 per sample. The 1% leaves room for a
  // run that need not hold whole cycles.
  EXPECT_NEAR(total, 2048 * 1000.0 * 1000.0 / 2, total * 0.01);
  EXPECT_LT(TQGetSubtractionPower(x.data(), 0, 2048, 441.0f, 0.7f, 1000.0f, 0.0f, 1), total * 1e-4);
  // Subtracting the opposite phase doubles the amplitude and so makes the power four times as
  // large; 3.9 allows for rounding and the table's resolution.
  EXPECT_GT(TQGetSubtractionPower(x.data(), 0, 2048, 441.0f, 0.7f + 3.14159f, 1000.0f, 0.0f, 1), total * 3.9)
      << "the opposite phase doubles the signal";
  EXPECT_LT(TQGetAdjustedSubtractionPower(x.data(), 0, 2048, 441.0f, 0.7f, 1000.0f, 0.0f, 1), total * 1e-4);
  // With a stride the sum approximates the full sum.
  EXPECT_NEAR(TQGetWavePower(x.data(), 0, 2048, 4), total, total * 0.02);
}

TEST_F(SineSubtraction, AdjustedMeasurePenalisesATooLoudModel) {
  const auto x = sine(2048, 441.0, 1000.0);
  const double plain = TQGetSubtractionPower(x.data(), 0, 2048, 441.0f, 0.0f, 1500.0f, 0.0f, 1);
  const double adjusted = TQGetAdjustedSubtractionPower(x.data(), 0, 2048, 441.0f, 0.0f, 1500.0f, 0.0f, 1);
  // In units of the signal's power, a model of 1500 against 1000 leaves 0.25, has power 2.25 and
  // removed 0.75. The adjusted value is 0.25 + (2.25 - 0.75) / 2 = 1, four times the plain one.
  EXPECT_GT(adjusted, plain);
  // With amplitude 0 the model has no power and removes none, so the correction vanishes.
  EXPECT_NEAR(TQGetAdjustedSubtractionPower(x.data(), 0, 2048, 441.0f, 0.0f, 0.0f, 0.0f, 1),
              TQGetWavePower(x.data(), 0, 2048, 1), 1.0)
      << "amplitude 0 is the plain power";
}

TEST_F(SineSubtraction, EmptyRunsAndWrappedPhases) {
  auto x = sine(512, 1000.0, 500.0);
  const auto before = x;
  // One empty run and one reversed run. Both must give exactly 0 and must not write.
  for (auto [start, end] : {std::pair{100, 100}, std::pair{200, 100}}) {
    EXPECT_EQ(TQGetWavePower(x.data(), start, end, 1), 0.0);
    EXPECT_EQ(TQGetSubtractionPower(x.data(), start, end, 1000.0f, 0.0f, 500.0f, 0.0f, 1), 0.0);
    EXPECT_EQ(TQGetSubtractionPower(x.data(), start, end, 900.0f, 1100.0f, 0.0f, 500.0f, 0.0f, 1), 0.0);
    EXPECT_EQ(TQGetAdjustedSubtractionPower(x.data(), start, end, 1000.0f, 0.0f, 500.0f, 0.0f, 1), 0.0);
    // Centre 150 puts samples 100 to 200 inside the window, so the 0 comes from the empty run and
    // not from a window that misses it.
    EXPECT_EQ(TQGetSubtractionPowerCurved(x.data(), start, end, 150, 1000.0f, 0.0f, 500.0f, 0.0f, 1), 0.0);
    TQSubtractWaveBlock(x.data(), start, end, 1000.0f, 0.0f, 500.0f, 0.0f);
    TQSubtractWaveBlock(x.data(), start, end, 900.0f, 1100.0f, 0.0f, 500.0f, 0.0f);
    TQSubtractWaveBlockCurved(x.data(), start, end, 150, 1000.0f, 0.0f, 500.0f, 0.0f);
  }
  EXPECT_EQ(x, before);

  // The model's amplitude and phase are deliberately off, so the base power is well above 0 and
  // sensitive to the phase. A perfect match would make the relative tolerance meaningless.
  const double base = TQGetSubtractionPower(x.data(), 0, 512, 1000.0f, 1.0f, 400.0f, 0.0f, 1);
  // Negative and positive turns exercise both loops of the phase wrap. The tolerance covers the
  // rounding of the larger float phases.
  for (float turns : {-1.0f, 2.0f, -3.0f})
    EXPECT_NEAR(TQGetSubtractionPower(x.data(), 0, 512, 1000.0f, 1.0f + turns * 6.2831855f, 400.0f, 0.0f, 1), base,
                base * 1e-3)
        << turns << " turns";
}

TEST_F(SineSubtraction, NoOffsetMarkerIsAZeroOffset) {
  // The last argument adds a constant of 50 to the sinusoid.
  auto a = sine(512, 700.0, 800.0, 0.0, 50.0);
  auto b = a;
  TQSubtractWaveBlock(a.data(), 0, 512, 700.0f, 0.0f, 800.0f, -999999.0f);
  TQSubtractWaveBlock(b.data(), 0, 512, 700.0f, 0.0f, 800.0f, 0.0f);
  // Exact equality holds because the marker is replaced by 0 before the loop, so both calls do the
  // same arithmetic.
  EXPECT_EQ(a, b);
  for (float v : a) EXPECT_NEAR(v, 50.0f, 1.0f) << "only the constant is left";
  auto c = sine(512, 700.0, 800.0, 0.0, 50.0);
  TQSubtractWaveBlock(c.data(), 0, 512, 700.0f, 0.0f, 800.0f, 50.0f);
  for (float v : c) EXPECT_NEAR(v, 0.0f, 1.0f);
  const auto d = sine(512, 700.0, 800.0, 0.0, 50.0);
  // Two equal frequencies select the gliding overload, the only plain measure that uses its
  // offset.
  EXPECT_EQ(TQGetSubtractionPower(d.data(), 0, 512, 700.0f, 700.0f, 0.0f, 800.0f, -999999.0f, 1),
            TQGetSubtractionPower(d.data(), 0, 512, 700.0f, 700.0f, 0.0f, 800.0f, 0.0f, 1));
}

TEST_F(SineSubtraction, GlideWithEqualFrequenciesIsTheFixedForm) {
  const auto x = sine(1024, 523.0, 900.0, 0.3);
  // The model's 880 against the signal's 900 leaves a real residual to compare, and stride 3 also
  // checks how the glide scales its step.
  EXPECT_NEAR(TQGetSubtractionPower(x.data(), 0, 1024, 523.0f, 523.0f, 0.3f, 880.0f, 0.0f, 3),
              TQGetSubtractionPower(x.data(), 0, 1024, 523.0f, 0.3f, 880.0f, 0.0f, 3), 1e-3);
  auto a = x, b = x;
  TQSubtractWaveBlock(a.data(), 0, 1024, 523.0f, 523.0f, 0.3f, 880.0f, 0.0f);
  TQSubtractWaveBlock(b.data(), 0, 1024, 523.0f, 0.3f, 880.0f, 0.0f);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-3f) << i;
}

TEST_F(SineSubtraction, GlidingSinusoidIsRemovedByTheGlidingForm) {
  // A chirp from 400 to 600 Hz whose frequency at sample k is taken at the
  // middle of the step, as the gliding operations advance it.
  const int n = 2048;
  std::vector<float> x(n);
  double phi = 0.0;
  for (int k = 0; k < n; ++k) {
    x[k] = static_cast<float>(1000.0 * std::sin(phi));
    phi += 2.0 * M_PI / kRate * (400.0 + (k + 0.5) / n * 200.0);
  }
  const double total = TQGetWavePower(x.data(), 0, n, 1);
  EXPECT_LT(TQGetSubtractionPower(x.data(), 0, n, 400.0f, 600.0f, 0.0f, 1000.0f, 0.0f, 1), total * 1e-3);
  // 500 Hz is the mean of the sweep, yet a fixed sinusoid still loses step with it in phase.
  EXPECT_GT(TQGetSubtractionPower(x.data(), 0, n, 500.0f, 0.0f, 1000.0f, 0.0f, 1), total * 0.5)
      << "a fixed frequency does not follow it";
  TQSubtractWaveBlock(x.data(), 0, n, 400.0f, 600.0f, 0.0f, 1000.0f, 0.0f);
  EXPECT_LT(TQGetWavePower(x.data(), 0, n, 1), total * 1e-3);
}

TEST_F(SineSubtraction, WindowedMeasuresAndSubtraction) {
  const auto x = sine(8192, 441.0, 1000.0);
  // A window of 2048 samples centred at 4096 covers 3072 .. 5119.
  const double inside = TQGetSubtractionPowerCurved(x.data(), 0, 8192, 4096, 441.0f, 0.0f, 0.0f, 0.0f, 1);
  // Amplitude 0 makes the residual the weighted power of the signal itself.
  EXPECT_NEAR(inside, TQGetWavePower(x.data(), 3072, 5120, 1) / 2, inside * 0.02)
      << "Hann-weighted power: mean weight 1/2";
  // The run ends at 1000, before the window's left edge at 3072, so the loop never starts. The
  // next check places the run after the right edge, 5120.
  EXPECT_EQ(TQGetSubtractionPowerCurved(x.data(), 0, 1000, 4096, 441.0f, 0.0f, 0.0f, 0.0f, 1), 0.0)
      << "window outside the run";
  EXPECT_EQ(TQGetAdjustedSubtractionPowerCurved(x.data(), 6000, 8192, 4096, 441.0f, 0.0f, 0.0f, 0.0f, 1), 0.0);
  // The phase argument is the phase at the first visited sample (3072).
  const double phaseAt3072 = std::fmod(2.0 * M_PI * 441.0 * 3072 / kRate, 2.0 * M_PI);
  EXPECT_LT(
      TQGetSubtractionPowerCurved(x.data(), 0, 8192, 4096, 441.0f, static_cast<float>(phaseAt3072), 1000.0f, 0.0f, 1),
      inside * 1e-3);

  auto y = x;
  // The subtraction takes phase 0 at sample 0, where the signal starts, although the window begins
  // at 3072. The measure above needed the phase at 3072 for the same sinusoid.
  TQSubtractWaveBlockCurved(y.data(), 0, 8192, 4096, 441.0f, 0.0f, 1000.0f, 0.0f);
  // 3071 and 5120 are the nearest samples on either side of the window, so a shift of one in its
  // bounds shows up here.
  for (int i : {0, 3071, 5120, 8000}) EXPECT_EQ(y[i], x[i]) << "outside the window nothing changes: " << i;
  // At 25 samples from the centre the Hann weight is about 0.9985, so at most about 1.5 of the
  // amplitude 1000 remains, within the tolerance of 2.
  EXPECT_NEAR(y[4096 + 25], 0.0f, 2.0f) << "at the centre the whole sinusoid is removed";
  auto z = x;
  TQSubtractWaveBlockCurved(z.data(), 0, 1000, 4096, 441.0f, 0.0f, 1000.0f, 0.0f);
  EXPECT_EQ(z, x);
}

TEST_F(SineSubtraction, DoubleSubtractionChangesBothBuffers) {
  auto a = sine(256, 882.0, 300.0);
  auto b = sine(256, 882.0, 300.0, 0.0, 10.0);
  // The offset passed is 0, so the second buffer must keep its constant 10 while both lose the
  // sinusoid.
  TQSubtractWaveBlockDbl(a.data(), b.data(), 0, 256, 882.0f, 0.0f, 300.0f, 0.0f);
  for (int i = 0; i < 256; ++i) {
    ASSERT_NEAR(a[i], 0.0f, 0.1f);
    ASSERT_NEAR(b[i], 10.0f, 0.1f);
  }
}

TEST_F(SineSubtraction, OctaveBufferForAFrequency) {
  struct Case {
    float f;
    uint32_t n;
    int expected;
  };
  // Frequencies exactly on an edge belong to the higher octave, and 30000 Hz, above the top edge,
  // still gives buffer 0. With n = 1 there is no edge to test, and with n = 3 the last buffer
  // takes whatever is below the second edge.
  const Case cases[] = {{22050.0f, 4, 0}, {30000.0f, 4, 0}, {11025.0f, 4, 1}, {6000.0f, 4, 2},
                        {100.0f, 4, 3},   {100.0f, 1, 0},   {5512.0f, 3, 2}};
  for (const Case& c : cases) EXPECT_EQ(TQStartBufferForFrequency(c.n, c.f, 0), c.expected) << c.f << " Hz";
}

TEST_F(SineSubtraction, MagnitudeSpectrumPeaksAtTheToneBin) {
  const int n = 1024;
  // A whole number of cycles puts the tone on one bin. The Hann window spreads it only to the bins
  // on either side, at half the height, so the maximum is unambiguous.
  const auto x = sine(n, kRate * 40.0 / n, 1000.0);  // exactly bin 40
  std::vector<dComplex> work(n), result(n);
  std::vector<double> window(n);
  std::vector<float> out(n / 2);
  TQUpdateSpectrumForDominantFiltering(out.data(), x.data(), 0, n, work.data(), result.data(), window.data());
  const auto peak = std::max_element(out.begin(), out.end()) - out.begin();
  EXPECT_EQ(peak, 39) << "out[j] is bin j + 1";
}

}  // namespace

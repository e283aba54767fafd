// The stiff-string fit of measured harmonic frequencies.
#include "pitch/inharmonicity.h"

#include "pitch/pitch_test_support.h"

namespace {

// Exercises the stiff-string fit on synthetic harmonic series whose fundamental and B are known
// beforehand. A fundamental passed as 0 is fitted and written back, while any other value is taken
// as given. The tests go from too little data through exact recovery to the limits on B, the
// dropping of an outlier and input in bins instead of hertz.
class Inharmonicity : public PitchTest {};

TEST_F(Inharmonicity, NothingToFit) {
  float f = 0.0f;
  // Null arrays are fine here because n is 0 and every loop over them is bounded by n.
  EXPECT_EQ(calcInharmonicityCoefficient(f, nullptr, nullptr, 0, {.rewriteFrequencies = true}), 0.0f);
  EXPECT_EQ(f, 0.0f);

  float freqs[48] = {};
  double weights[48] = {};
  // Index 2 is harmonic 3, so the estimate is 330 / 3 = 110; with fewer than two usable harmonics
  // no least-squares fit is run.
  freqs[2] = 330.0f;
  weights[2] = 1.0;
  EXPECT_EQ(calcInharmonicityCoefficient(f, freqs, weights, 48, {.rewriteFrequencies = true}), 0.0f);
  EXPECT_FLOAT_EQ(f, 110.0f) << "one usable harmonic gives the estimate";
  for (int i = 0; i < 48; ++i) EXPECT_FLOAT_EQ(freqs[i], (i + 1) * 110.0f) << i;
}

TEST_F(Inharmonicity, ExactlyHarmonicInputGivesZero) {
  float freqs[48] = {};
  double weights[48] = {};
  for (int i = 0; i < 8; ++i) {
    freqs[i] = (i + 1) * 220.0f;
    weights[i] = 100.0 / (i + 1);
  }
  float f = 0.0f;
  EXPECT_EQ(calcInharmonicityCoefficient(f, freqs, weights, 48, {}), 0.0f);
  EXPECT_NEAR(f, 220.0f, 0.05f);
  float given = 220.0f;
  EXPECT_EQ(calcInharmonicityCoefficient(given, freqs, weights, 48, {}), 0.0f);
  EXPECT_EQ(given, 220.0f);
}

TEST_F(Inharmonicity, RecoversAStiffString) {
  // That bound is about 1.3e-4 here, so the fit can return B unclipped.
  const float B = 1e-4f, F = 110.0f;  // below the bound 1.5e-5 x 110^0.459
  float freqs[48] = {}, original[48] = {};
  double weights[48] = {};
  for (int i = 0; i < 10; ++i) {
    const float k = i + 1.0f;
    freqs[i] = original[i] = k * F * (1.0f + (k * k - 1.0f) * B);
    weights[i] = 1.0;
  }
  float given = F;
  const float b1 = calcInharmonicityCoefficient(given, freqs, weights, 48, {});
  EXPECT_NEAR(b1, B, B * 0.02f);
  EXPECT_EQ(given, F) << "a given fundamental is never changed";
  for (int i = 0; i < 48; ++i) EXPECT_EQ(freqs[i], original[i]) << "no rewriting asked";

  float fitted = 0.0f;
  const float b2 = calcInharmonicityCoefficient(fitted, freqs, weights, 48, {.rewriteFrequencies = true});
  EXPECT_NEAR(b2, B, B * 0.05f);
  EXPECT_NEAR(fitted, F, 0.2f);
  for (int i = 0; i < 48; ++i) {
    const float k = i + 1.0f;
    EXPECT_FLOAT_EQ(freqs[i], k * fitted * (1.0f + (k * k - 1.0f) * b2)) << i;
  }
}

TEST_F(Inharmonicity, BoundsAndOutliers) {
  // Negative B (harmonics flat) is clamped to 0; the rewrite is then exact.
  float freqs[48] = {};
  double weights[48] = {};
  for (int i = 0; i < 6; ++i) {
    // With the fundamental given, a frequency below k f is raised to k f before it enters the
    // sums, so B comes out at about 0 and the lower limit removes any rounding residue.
    freqs[i] = (i + 1) * 200.0f * (1.0f - 0.001f * i);
    weights[i] = 1.0;
  }
  float f = 200.0f;
  EXPECT_EQ(calcInharmonicityCoefficient(f, freqs, weights, 48, {.rewriteFrequencies = true}), 0.0f);
  for (int i = 0; i < 48; ++i) EXPECT_FLOAT_EQ(freqs[i], (i + 1) * 200.0f);

  // A very sharp series is limited to 1.5e-5 x f^0.459.
  for (int i = 0; i < 6; ++i) {
    const float k = i + 1.0f;
    freqs[i] = k * 100.0f * (1.0f + (k * k - 1.0f) * 0.01f);
  }
  f = 100.0f;
  // The limit is about 1.24e-4, far below the 0.01 built in. Passing 6 keeps the entries rewritten
  // by the previous call out of the fit.
  EXPECT_NEAR(calcInharmonicityCoefficient(f, freqs, weights, 6, {}), 1.5e-5f * std::pow(100.0f, 0.459f), 1e-7f);

  // One entry far off its position is left out when that fits better.
  const float B = 1e-4f;
  float withOutlier[8] = {};
  double w8[8] = {};
  for (int i = 0; i < 8; ++i) {
    const float k = i + 1.0f;
    withOutlier[i] = k * 150.0f * (1.0f + (k * k - 1.0f) * B);
    w8[i] = 1.0;
  }
  // Harmonic 5 is now about 60 Hz sharp. Leaving it out also removes its term from the error,
  // which drops to nearly 0, so that set wins.
  withOutlier[4] *= 1.08f;
  f = 150.0f;
  EXPECT_NEAR(calcInharmonicityCoefficient(f, withOutlier, w8, 8, {}), B, B * 0.02f);
}

TEST_F(Inharmonicity, HiresBinUnits) {
  // 2 Hz bins: a 100 Hz fundamental is 50 bins; the upper bound uses hertz.
  float freqs[6], original[6];
  double weights[6];
  for (int i = 0; i < 6; ++i) {
    const float k = i + 1.0f;
    freqs[i] = original[i] = k * 50.0f * (1.0f + (k * k - 1.0f) * 0.01f);
    weights[i] = 1.0;
  }
  float f = 50.0f;
  // The flag makes the limit use 50 x 2 = 100 Hz; taking 50 as hertz would give about 9.0e-5, well
  // outside the tolerance.
  EXPECT_NEAR(calcInharmonicityCoefficient(f, freqs, weights, 6, {.fundamentalInHiresBins = true}),
              1.5e-5f * std::pow(100.0f, 0.459f), 1e-7f);
}

}  // namespace

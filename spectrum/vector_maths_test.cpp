// Tests of the vector layer: the FFT's sign convention and scaling, windows,
// magnitudes, and transforms of many sizes running on many threads at once.
#include "spectrum/vector_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Checks the vector layer against results worked out by hand: pure tones for the sign convention,
// round trips for the scaling, and short arrays for windows, magnitudes and angles. The recorded
// transform size is global to the process and outlives each test, so the checks on it use lower
// bounds or compare with a value read earlier in the same test.
constexpr double kPi = 3.141592653589793;

// Samples f over n points. A whole number of cycles puts all the energy into bins k and n - k,
// which is why the tests can expect zero in the other bins.
std::vector<dComplex> RealSignal(uint32_t n, double (*f)(double), double cycles) {
  std::vector<dComplex> x(n);
  for (uint32_t m = 0; m < n; ++m) x[m] = {f(2 * kPi * cycles * m / n), 0.0};
  return x;
}

TEST(VectorMathsTest, ForwardTransformOfCosineAndSineFollowsThePositiveExponent) {
  const uint32_t n = 64, k = 5;
  // A real tone of amplitude 1 splits into two bins of size n/2, here 32. The plain DFT of a sine
  // has -32i at k, and the program's conjugation turns that into +32i.
  struct Case {
    const char* what;
    double (*f)(double);
    dComplex atK, atNminusK;
  } cases[] = {
      {"cosine: n/2 at k and n-k", [](double a) { return std::cos(a); }, {32, 0}, {32, 0}},
      {"sine: +n/2 i at k, -n/2 i at n-k", [](double a) { return std::sin(a); }, {0, 32}, {0, -32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto x = RealSignal(n, c.f, k);
    std::vector<dComplex> y(n);
    VCDp_FFT(y.data(), x.data(), n, 1);
    for (uint32_t b = 0; b < n; ++b) {
      dComplex want{0, 0};
      if (b == k) want = c.atK;
      if (b == n - k) want = c.atNminusK;
      EXPECT_NEAR(y[b].re, want.re, 1e-4) << "bin " << b;
      EXPECT_NEAR(y[b].im, want.im, 1e-4) << "bin " << b;
    }
  }
}

TEST(VectorMathsTest, InverseAfterForwardReturnsTheInputInBothPrecisions) {
  const uint32_t n = 256;
  std::vector<dComplex> x(n), y(n), z(n);
  // Neither tone fits a whole number of cycles into 256 points, so the energy spreads over the
  // bins. The input is real, so leaving element 0 of the inverse unconjugated does not show here.
  for (uint32_t m = 0; m < n; ++m) x[m] = {std::sin(0.37 * m) + 0.25 * std::cos(1.9 * m), 0.0};
  VCDp_FFT(y.data(), x.data(), n, 1);
  VCDp_FFT(z.data(), y.data(), n, -1);
  // The double transform keeps double precision: far beyond what a float
  // could carry.
  for (uint32_t m = 0; m < n; ++m) {
    EXPECT_NEAR(z[m].re, x[m].re, 1e-12);
    EXPECT_NEAR(z[m].im, 0.0, 1e-12);
  }
  std::vector<fComplex> xf(n), yf(n);
  for (uint32_t m = 0; m < n; ++m) xf[m] = {static_cast<float>(x[m].re), 0.0f};
  VCFl_FFT(yf.data(), xf.data(), n, 1);
  VCFl_FFT(yf.data(), yf.data(), n, -1);  // in place
  for (uint32_t m = 0; m < n; ++m) EXPECT_NEAR(yf[m].re, xf[m].re, 1e-5);
}

TEST(VectorMathsTest, InverseScalesByOneOverNAndConjugatesAllButElementZero) {
  const uint32_t n = 8;
  std::vector<dComplex> x(n, dComplex{0, 0}), y(n);
  // An imaginary input gives DFT[0] = i, so element 0 must come out as +i/8; conjugating it as
  // well would give -i/8 and fail.
  x[1] = {0.0, 1.0};  // i at m = 1
  VCDp_FFT(y.data(), x.data(), n, -1);
  // DFT[k] = i e^(-2 pi i k / n); out[k] = conj(DFT[k]) / n for k >= 1.
  for (uint32_t k = 0; k < n; ++k) {
    const double a = -2 * kPi * k / n;
    dComplex dft{-std::sin(a), std::cos(a)};
    dComplex want = k == 0 ? dComplex{dft.re / n, dft.im / n} : dComplex{dft.re / n, -dft.im / n};
    EXPECT_NEAR(y[k].re, want.re, 1e-6) << k;
    EXPECT_NEAR(y[k].im, want.im, 1e-6) << k;
  }
}

TEST(VectorMathsTest, LargerTransformsLeaveSmallerOnesWorkingAndTheSizeOnlyGrows) {
  std::vector<dComplex> a(2048, dComplex{1, 0}), out(2048);
  VCDp_FFT(out.data(), a.data(), 1024, 1);
  // At least 10 rather than exactly 10, since a test run earlier in this process may already have
  // recorded a larger size.
  EXPECT_GE(g_setupSizeD, 10u);
  const uint32_t after1024 = g_setupSizeD;
  VCDp_FFT(out.data(), a.data(), 64, 1);
  EXPECT_EQ(g_setupSizeD, after1024);
  // An input of all ones adds up to n in bin 0, so the value also shows that the smaller size was
  // really used.
  EXPECT_NEAR(out[0].re, 64.0, 1e-4);
  VCDp_FFT(out.data(), a.data(), 2048, 1);
  EXPECT_GE(g_setupSizeD, 11u);
  EXPECT_NEAR(out[0].re, 2048.0, 1e-3);
}

TEST(VectorMathsTest, TransformsOfNewLargestSizesRunSafelyOnManyThreads) {
  // Each thread alternates sizes so that new largest sizes keep arriving while
  // other threads are in the middle of transforms; every result must be exact.
  const int threads = 16;
  // Each thread writes only its own element and the main thread reads them after the joins, so the
  // counts need no lock.
  std::vector<int> failures(threads, 0);
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([t, &failures] {
      for (int round = 0; round < 40; ++round) {
        const uint32_t n = 1u << (4 + (t + round) % 10);  // 16 .. 8192
        const uint32_t k = 3;
        std::vector<dComplex> x(n), y(n);
        for (uint32_t m = 0; m < n; ++m) x[m] = {std::sin(2 * kPi * k * m / n), 0.0};
        VCDp_FFT(y.data(), x.data(), n, 1);
        // The sine's peak is n/2 in the imaginary part, and the tolerance grows with n: for n = 16
        // it is 0.016 around 8.
        if (std::fabs(y[k].im - n / 2.0) > 1e-3 * n || std::fabs(y[k].re) > 1e-3 * n) ++failures[t];
      }
    });
  }
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

TEST(VectorMathsTest, WindowsMagnitudesAndAngles) {
  double w[4];
  VD_Hanning(w, 4);
  EXPECT_DOUBLE_EQ(w[0], 0.0);
  EXPECT_DOUBLE_EQ(w[1], 0.5);
  EXPECT_DOUBLE_EQ(w[2], 1.0);
  EXPECT_NEAR(w[3], 0.5, 1e-15);
  float wf[4];
  VF_Hanning(wf, 4);
  EXPECT_FLOAT_EQ(wf[2], 1.0f);

  // Opposite vectors share one angle, because cd_arg works from the quotient im / re.
  EXPECT_NEAR(cd_arg({-1, 1}), -kPi / 4, 1e-12);
  EXPECT_NEAR(cd_arg({1, -1}), -kPi / 4, 1e-12);
  EXPECT_DOUBLE_EQ(cd_abs({3, 4}), 5.0);

  fComplex c[2] = {{3, 4}, {0, -2}};
  float mag[2];
  VF_CtoAbs(mag, c, 2);
  EXPECT_FLOAT_EQ(mag[0], 5.0f);
  EXPECT_FLOAT_EQ(mag[1], 2.0f);

  // Scales in place, and the negative factor checks that the sign reaches both parts: 3 * -1 = -3.
  dComplex z[2] = {{1, 2}, {3, -4}};
  double f[2] = {2, -1};
  VCD_mulReV(z, z, f, 2);
  EXPECT_DOUBLE_EQ(z[0].im, 4.0);
  EXPECT_DOUBLE_EQ(z[1].re, -3.0);
  EXPECT_TRUE(std::isnan(VFp_spectrum(nullptr, 0, nullptr, 0, nullptr)));
}

}  // namespace

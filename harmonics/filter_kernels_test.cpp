// Tests of the band-pass kernels, the resonance power with its kernel cache,
// the gliding and crossfaded sine subtractions and the skeleton adjustment.
#include "harmonics/filter_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "audio_io/synthesis_tables.h"
#include "harmonics/test_groups.h"
#include "pitch/amp_phase_fit.h"
#include "pitch/sine_subtraction.h"
#include "song/engine.h"
#include "song/note_blocks.h"

namespace {

// Checks the filter and subtraction functions against synthetic sines whose results can be worked
// out by hand. The fixture sets up a one-track song and a silent wave of the same length; a test
// then adds sines or writes a chirp, calls the functions and compares powers, peaks, cache
// counters or single samples. At 8000 Hz a block of 64 samples lasts 8 ms, and the expected
// numbers rest on these constants.
constexpr double kRate = 8000;
constexpr uint32_t kBlock = 64;
constexpr uint32_t kBlocks = 100;  // the wave ends at sample 6400

// The functions under test read rate, block size and wave length from the current track, so the
// song has to exist before any call. The sine table is global and is built only if no earlier test
// has done so.
class FilterKernels : public ::testing::Test {
 protected:
  void SetUp() override {
    oneTrackSongAt(static_cast<uint32_t>(kRate), kBlock, kBlocks);
    if (!g_TQ16BitSine) TQCreate16BitSineTable();
    wave.assign(kBlock * kBlocks, 0.0f);
  }
  // Adds to what the wave already holds. The phase counts from sample 0 of the wave, not from the
  // start of a run.
  void addSine(double f, double amplitude, double phase) {
    for (size_t i = 0; i < wave.size(); ++i)
      wave[i] += static_cast<float>(amplitude * std::sin(2 * M_PI * f * i / kRate + phase));
  }
  std::vector<float> wave;
};

// |sum h[i] e^(-2 pi i f i / rate)|.
double response(const std::vector<double>& h, double f) {
  std::complex<double> s = 0;
  for (size_t i = 0; i < h.size(); ++i) s += h[i] * std::polar(1.0, -2 * M_PI * f * i / kRate);
  return std::abs(s);
}

TEST_F(FilterKernels, KernelsPassTheirBandAndNothingAtZero) {
  for (int window : {kTQWindowNone, kTQWindowBlackman, kTQWindowHamming})
    for (bool wide : {false, true}) {
      std::vector<double> h(513);
      double* centre = TQCreateFilterKernel(1000, 512, kRate, h.data(), window, wide);
      EXPECT_EQ(centre, h.data() + 256);
      // The sum of the taps is the gain at 0 Hz. It cancels because both low-passes inside the
      // kernel are normalised to 1.
      double sum = 0;
      for (double v : h) sum += v;
      EXPECT_NEAR(sum, 0, 1e-9) << window << wide;
      if (window == kTQWindowHamming) {
        // The narrow band is finer than the window's own spread: it passes less.
        EXPECT_GT(response(h, 1000), wide ? 0.9 : 0.2) << wide;
        EXPECT_LT(response(h, 2000), 0.01) << wide;
      }
    }
}

TEST_F(FilterKernels, ResonancePowerFindsTheSineAndCachesKernels) {
  addSine(1000, 1000, 0.3);
  std::vector<dComplex> X(4096);
  // The run is widened to 682 samples and transformed over 2048 points, so one bin is about 3.9 Hz
  // and the tolerance of 10 Hz below spans some two and a half bins.
  TQCreateSampleFFTForConvolution(X.data(), wave.data(), 2000, 2512);
  auto cache = std::make_unique<TQFilterFFTCache[]>(kTQFilterCacheRecords);
  uint32_t next = 0, used = 0;
  float peak = 0;
  const long double on =
      TQGetResonancePower_UsingWindowedSincBandFilter(X.data(), 2000, 2512, 1000, 10, cache.get(), next, used, peak);
  EXPECT_NEAR(peak, 1000, 10);
  EXPECT_EQ(used, 1u);
  EXPECT_EQ(next, 1u);
  EXPECT_EQ(cache[0].frequency, 1000.0f);
  float again = 0;
  // Both calls read the stored record: 1004 is 4 Hz from 1000, within the allowed 5. They are
  // compared with each other and not with the first result, which used the kernel in double
  // precision while the record holds floats.
  EXPECT_EQ(
      TQGetResonancePower_UsingWindowedSincBandFilter(X.data(), 2000, 2512, 1004, 10, cache.get(), next, used, again),
      TQGetResonancePower_UsingWindowedSincBandFilter(X.data(), 2000, 2512, 1000, 10, cache.get(), next, used, peak))
      << "within half the bandwidth the cached kernel serves";
  EXPECT_EQ(used, 1u);
  // 2000 Hz is far outside the reach of the first record, so a second one is added.
  const long double off =
      TQGetResonancePower_UsingWindowedSincBandFilter(X.data(), 2000, 2512, 2000, 10, cache.get(), next, used, peak);
  EXPECT_GT(on, 100 * off);
  EXPECT_EQ(used, 2u);

  // Near the start of the wave the run is not widened and the cache is left.
  TQCreateSampleFFTForConvolution(X.data(), wave.data(), 10, 522);
  // A sixth of 512 is 85 samples, more than the 10 that lie before the run, so it bypasses the
  // cache and both counters stay at 2.
  TQGetResonancePower_UsingWindowedSincBandFilter(X.data(), 10, 522, 3000, 10, cache.get(), next, used, peak);
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(next, 2u);
}

TEST_F(FilterKernels, CacheIsOverwrittenInRingOrderWhenFull) {
  addSine(1000, 1000, 0);
  std::vector<dComplex> X(4096);
  TQCreateSampleFFTForConvolution(X.data(), wave.data(), 2000, 2064);
  auto cache = std::make_unique<TQFilterFFTCache[]>(kTQFilterCacheRecords);
  uint32_t next = 0, used = kTQFilterCacheRecords;
  // 10000 is too far from 500 to match, which forces a new kernel into the full cache.
  for (uint32_t r = 0; r < kTQFilterCacheRecords; ++r) cache[r].frequency = 10000;
  // With no free record left, next alone decides which one is replaced; starting at the last one
  // also tests the wrap to 0.
  next = kTQFilterCacheRecords - 1;
  float peak = 0;
  TQGetResonancePower_UsingWindowedSincBandFilter(X.data(), 2000, 2064, 500, 10, cache.get(), next, used, peak);
  EXPECT_EQ(cache[kTQFilterCacheRecords - 1].frequency, 500.0f);
  EXPECT_EQ(next, 0u) << "wraps after the last record";
  EXPECT_EQ(used, kTQFilterCacheRecords);
}

TEST_F(FilterKernels, GlidingSubtractionRemovesAChirp) {
  // A chirp from 500 to 700 Hz over one block, its true phase law.
  const double D = kBlock / kRate, fa = 500, fb = 700, p0 = 1.0;
  for (uint32_t i = 0; i < kBlock; ++i) {
    const double t = i / kRate;
    wave[100 + i] = static_cast<float>(800 * std::sin(p0 + 2 * M_PI * fa * t + M_PI * (fb - fa) * t * t / D));
  }
  // The chirp advances by pi * 1200 * 0.008, or 4.8 turns. Only the remainder is passed on, so the
  // function has to recover the 4 whole turns itself.
  const float pEnd = static_cast<float>(std::fmod(p0 + M_PI * (fa + fb) * D, 2 * M_PI));
  const double before = TQGetWavePower(wave.data(), 100, 100 + kBlock, 1);
  const double glide = TQGetInterpolatedSubtractionPower(wave.data(), 100, 100 + kBlock, fa, fb, p0, pEnd, 800, 0, 1);
  // A steady sine at the mean frequency starts and ends in phase but is off by about 1.26 radians
  // in mid-block, so it leaves far more power behind.
  const double fixed = TQGetSubtractionPower(wave.data(), 100, 100 + kBlock, 600.0f, 1.0f, 800.0f, 0.0f, 1);
  EXPECT_LT(glide, before * 1e-4);
  EXPECT_GT(fixed, 100 * glide);
  EXPECT_NEAR(TQGetInterpolatedSubtractionPower(wave.data(), 100, 100 + kBlock, fa, fb, p0, pEnd, 800, 0, 4), glide,
              glide + before * 1e-3)
      << "a stride samples every fourth";
  std::vector<float> copy = wave;
  TQInterpolateSubtractWaveBlockDbl(wave.data(), copy.data(), 100, 100 + kBlock, fa, fb, p0, pEnd, 800, -999999.0f);
  EXPECT_LT(TQGetWavePower(wave.data(), 100, 100 + kBlock, 1), before * 1e-4) << "an offset of -999999 counts as 0";
  // Both buffers start equal and get the same value subtracted at each sample, so exact equality
  // is expected.
  EXPECT_EQ(wave, copy);
}

TEST_F(FilterKernels, CrossmixAddThenSubtractRestoresAndKeepsInsideTheWave) {
  double* slots[kTQCrossmixSlots];
  ASSERT_TRUE(createCrossmixTables(kBlock, slots));
  // The 16 spare samples on either side reveal writes outside the wave.
  std::vector<float> buffer(16 + wave.size() + 16, 0.0f);
  float* x = buffer.data() + 16;
  // A run of two blocks starting at sample 0: its fade starts before 0.
  TQCrossmixAddWaveBlock(x, 0, 2 * kBlock, 440, 0.5f, 1000, 2, slots[0], 1.0f);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(buffer[i], 0.0f) << "nothing before sample 0";
  // Two blocks at weight 1 give a fade of 64 samples, half of it outside the run. The loop starts
  // at -32, yet the phase at sample 0 must still be 0.5.
  const int32_t h1 = kBlock / 2;
  EXPECT_NEAR(x[0], 1000 * slots[0][h1] * std::sin(0.5), 1.0) << "the fade runs from h1 samples before the run";
  EXPECT_NEAR(x[kBlock], 1000 * std::sin(0.5 + 2 * M_PI * 440 * kBlock / kRate), 1.0) << "full level mid-run";
  // The last sample written is 128 + 32 - 1 = 159.
  EXPECT_NE(x[2 * kBlock + h1 - 1], 0.0f) << "the fade-out reaches past the run";
  EXPECT_EQ(x[2 * kBlock + h1], 0.0f);
  TQCrossmixSubtractWaveBlock(x, 0, 2 * kBlock, 440, 0.5f, 1000, -999999.0f, 2, slots[0], 1.0f);
  // The tolerance covers float rounding from adding and then subtracting.
  for (size_t i = 0; i < wave.size(); ++i) ASSERT_NEAR(x[i], 0.0f, 1e-3) << i;

  // At the end of the wave nothing is written past it.
  const int32_t end = kBlock * kBlocks;
  // The fade-out would reach 32 samples past 6400, the end of the track.
  TQCrossmixAddWaveBlock(x, end - kBlock, end, 440, 0, 1000, 1, slots[0], 1.0f);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(x[end + i], 0.0f);
  freeCrossmixTables(slots);
}

TEST_F(FilterKernels, SkeletonAdjustmentPutsBackWhatIsRemoved) {
  HarmonicGroup g = makeTestGroup(0, 10, 1);
  g.frequency[3] = 500;
  amp(g, 0, 3) = 1000;
  // Without a phase the removed sine is unknown, so neither the amplitude nor the residual may
  // change.
  g.harmonics[0]->phases[3] = kTQNoPhase;
  std::vector<float> residual(wave.size(), 0.0f);
  // Note starting at track block 20; group block 3 is track block 23.
  TQSetNewHarmonicBlockAmpAndAdjustSkeleton(20, &g, 0, 23, residual.data(), 0, 0, 400, nullptr, 0);
  EXPECT_EQ(amp(g, 0, 3), 1000) << "no phase: the amplitude stays";
  setHarmonicBlockPhase(&g, 0, 3, 0.0, 0);
  // With no table there are no fades, so the change stays within the 64 samples of block 23.
  TQSetNewHarmonicBlockAmpAndAdjustSkeleton(20, &g, 0, 23, residual.data(), 0, 0, 400, nullptr, 0);
  EXPECT_EQ(amp(g, 0, 3), 400);
  const int32_t a = 23 * kBlock;
  // At 500 Hz a period is 16 samples, so sample 4 is the crest and should hold the full difference
  // of 1000 - 400 = 600.
  EXPECT_NEAR(residual[a + 4], 600 * std::sin(2 * M_PI * 500 * 4 / kRate), 1.0);
  EXPECT_EQ(residual[a - 1], 0.0f);
  EXPECT_EQ(residual[a + kBlock], 0.0f);
  float out[10];
  copyHarmonicAmpSVsTo(out, &g, 0, 0, -1);
  EXPECT_EQ(out[3], 400.0f);
  deleteHarmonicGroup(&g, false, false);
}

TEST_F(FilterKernels, SharedAmplitudeOfGlidingBlocks) {
  addSine(600, 500, 0.2);
  const int32_t starts[] = {640, 704, 768};
  float f[3], nf[3], p[3], np[3];
  for (int k = 0; k < 3; ++k) {
    // Equal frequencies at both ends turn the glide into a steady sine, so the sought amplitude is
    // the 500 that was added.
    f[k] = nf[k] = 600;
    p[k] = static_cast<float>(std::fmod(0.2 + 2 * M_PI * 600 * starts[k] / kRate, 2 * M_PI));
    // The phase one block later, which for the first two blocks is also the phase at the next
    // start.
    np[k] = static_cast<float>(std::fmod(0.2 + 2 * M_PI * 600 * (starts[k] + kBlock) / kRate, 2 * M_PI));
  }
  double amplitude = 0;
  EXPECT_GE(TQCheckInterpolatedAmpMultiplePhaseFit(wave.data(), starts, f, nf, p, np, 3, amplitude, 0, 1), 0);
  EXPECT_NEAR(amplitude, 500, 5);
  std::vector<float> silence(wave.size(), 0.0f);
  // Silence leaves no range to search, which is reported as -1 instead of a perfect fit.
  EXPECT_EQ(TQCheckInterpolatedAmpMultiplePhaseFit(silence.data(), starts, f, nf, p, np, 3, amplitude, 0, 1), -1);
}

TEST_F(FilterKernels, ComplexQuotientByZeroIsZero) {
  const dComplex q = dComplex{3, 4} / dComplex{0, 0};
  EXPECT_EQ(q.re, 0);
  EXPECT_EQ(q.im, 0);
  const dComplex r = dComplex{1, 2} / dComplex{3, 4};  // (11 + 2i) / 25
  EXPECT_DOUBLE_EQ(r.re, 0.44);
  EXPECT_DOUBLE_EQ(r.im, 0.08);
}

}  // namespace

// Tests of the display-spectrum measures and the straight-line fit.
#include "spectrum/amplitude_histogram.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "spectrum/test_track.h"

namespace {

// Checks the spectrum measures on small hand-made spectra and the line fit on exact points. The
// fixture installs a zeroed spectrum in the global that the measures read, and each spectrum test
// writes the bins it needs before calling them. spectrum() must run before value(), whose fixed
// row length of 2048 has to match the height set there.
class AmplitudeHistogramTest : public AnalysisTest {
 protected:
  // A display spectrum of `columns` columns of 2048 values of 10.77 Hz.
  void spectrum(uint32_t columns) {
    useRate(44100);
    clearBasicFFTSpectrum(true);
    TQDisplaySpectrum& s = g_TQDisplaySpectrum;
    s.height = 2048;
    s.binWidth = 22050.0f / 2048;
    s.step = 256;
    s.nColumns = columns;
    s.columns = static_cast<uint32_t*>(std::calloc(static_cast<std::size_t>(columns) * s.height, sizeof(uint32_t)));
  }
  uint32_t& value(uint32_t c, uint32_t j) {
    return g_TQDisplaySpectrum.columns[static_cast<std::size_t>(c) * 2048 + j];
  }
};

TEST_F(AmplitudeHistogramTest, SilentColumnsGiveZerosWithoutDividing) {
  spectrum(10);
  ASSERT_TRUE(createAmplitudeHistogram());
  for (uint32_t c = 0; c < 10; ++c) {
    EXPECT_EQ(g_TotalMagnitude[c], 0.0);
    EXPECT_EQ(g_TopHarmonicsRatio[c], 0.0);
  }
}

TEST_F(AmplitudeHistogramTest, HarmonicFrequencyAndBrightness) {
  spectrum(20);
  // A 200 Hz fundamental (bin 17.6 -> 18) with a bright band at 5 kHz.
  for (uint32_t c = 0; c < 20; ++c) {
    value(c, 17) = 100000;
    value(c, 463) = 50000;
  }
  // Bin 18 is the first below half the peak, so the estimate is 19 x 10.77 + 40, about 245 Hz.
  const float hf = getHarmonicFrequency(10, 1);
  EXPECT_GT(hf, 200.0f);
  EXPECT_LT(hf, 300.0f);
  ASSERT_TRUE(createAmplitudeHistogram());
  // All columns are equal and fall in the top bucket, so the scale level is 15/16 of the maximum;
  // the total would be 16/15 and is capped at 1.
  EXPECT_DOUBLE_EQ(g_TotalMagnitude[10], 1.0);
  EXPECT_NEAR(g_TopHarmonicsRatio[10], 0.5, 1e-9);  // above 3 kHz over below, hf under 524 Hz: unscaled
}

TEST_F(AmplitudeHistogramTest, StraightLineFit) {
  const double x[] = {1, 2, 3, 4}, y[] = {3, 5, 7, 9};
  double slope, intercept, deviation;
  getAmplitudeGradientAndDeviation(x, y, 4, slope, intercept, deviation);
  EXPECT_NEAR(slope, 2.0, 1e-12);
  EXPECT_NEAR(intercept, 1.0, 1e-12);
  EXPECT_NEAR(deviation, 0.0, 1e-12);
  getAmplitudeGradientAndDeviation(x, y, 0, slope, intercept, deviation);
  EXPECT_EQ(slope + intercept + deviation, 0.0);
  EXPECT_DOUBLE_EQ(yequals(2, 3, 1), 7.0);
}

}  // namespace

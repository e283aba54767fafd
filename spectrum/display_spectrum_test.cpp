// Tests of the display spectrum: column geometry per sample rate, a tone's
// column, quiet audio, trimming and the block/column conversions.
#include "spectrum/display_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "song/note_queries.h"
#include "spectrum/test_track.h"

namespace {

// Runs the display spectrum and a spectrum slice on synthetic sine tones whose results can be
// worked out by hand. Each test calls hold, which sets the rate, builds the grid and then points
// g_TQRawSamples at the fixture's own samples; the grid has to come first because it fixes how
// many samples one grid takes. The raw samples are borrowed from the vector, so they stay valid
// only until it is refilled or destroyed.
class DisplaySpectrumTest : public AnalysisTest {
 protected:
  // Holds `grids` grids of a sine tone as the read's samples.
  void hold(uint32_t rate, double f, double amplitude, uint32_t grids) {
    useRate(rate);
    initialiseFrequencyTable();
    const uint32_t n = grids * samplesReadForFTGrid();
    samples.assign(n, 0);
    // The amplitude must fit 16 bits, as the cast does not clamp.
    for (uint32_t i = 0; i < n; ++i) samples[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * f * i / rate));
    g_TQRawSamples.data = samples.data();
    g_TQRawSamples.nSamples = n;
  }
  std::vector<int16_t> samples;
};

TEST_F(DisplaySpectrumTest, ColumnGeometryPerRate) {
  struct Case {
    uint32_t rate, step, height;
    float binWidth;
  } cases[] = {{44100, 256, 2048, 10.7666f}, {22050, 128, 1024, 10.7666f}, {8000, 64, 512, 7.8125f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    // Without this the next strip would be appended to the last one, and createBasicFFTSpectrum
    // would answer its column count instead of 0.
    clearBasicFFTSpectrum(true);
    // Zero blocks make initialiseFrequencyTable work out its recognition parameters afresh for the
    // new rate.
    track().nSampleBlocks = 0;
    hold(c.rate, 1000, 10000, 3);
    EXPECT_EQ(createBasicFFTSpectrum(0), 0);
    EXPECT_EQ(g_TQDisplaySpectrum.step, c.step);
    EXPECT_EQ(g_TQDisplaySpectrum.height, c.height);
    EXPECT_NEAR(g_TQDisplaySpectrum.binWidth, c.binWidth, 1e-3);
    EXPECT_GT(g_TQDisplaySpectrum.nColumns, 0u);
  }
}

TEST_F(DisplaySpectrumTest, AToneFillsItsBinAndQuietAudioStaysEmpty) {
  hold(44100, 1000, 10000, 3);
  ASSERT_EQ(createBasicFFTSpectrum(0), 0);
  const TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  const uint32_t* col = s.columns + static_cast<std::size_t>(s.nColumns / 2) * s.height;
  const uint32_t loudest = static_cast<uint32_t>(std::max_element(col, col + s.height) - col);
  // Value j holds FFT bin j + 1, hence the + 1; the tone may be off by one bin width, as it falls
  // between two bins.
  EXPECT_NEAR((loudest + 1) * s.binWidth, 1000.0, s.binWidth);

  clearBasicFFTSpectrum(true);
  // A Hann-windowed sine of amplitude 20 over 4096 samples peaks near 20 x 4096 / 4 = 20480,
  // against a 16-bit floor of 262144.
  hold(44100, 1000, 20, 3);  // far below the display threshold
  ASSERT_EQ(createBasicFFTSpectrum(0), 0);
  const std::size_t values = static_cast<std::size_t>(s.nColumns) * s.height;
  EXPECT_TRUE(std::all_of(s.columns, s.columns + values, [](uint32_t v) { return v == 0; }));
}

TEST_F(DisplaySpectrumTest, TrimmingDropsWholeColumnsFromTheFront) {
  hold(44100, 440, 8000, 3);
  ASSERT_EQ(createBasicFFTSpectrum(1000), 0);
  TQDisplaySpectrum& s = g_TQDisplaySpectrum;
  const uint32_t columns = s.nColumns;
  clearBasicFFTSpectrumTo(500);  // before the first column: nothing
  EXPECT_EQ(s.nColumns, columns);
  // 778 samples past the first column hold 3 whole steps of 256; the 10 left over must not cost a
  // fourth column.
  clearBasicFFTSpectrumTo(1000 + 3 * 256 + 10);
  EXPECT_EQ(s.nColumns, columns - 3);
  EXPECT_EQ(s.firstSample, 1000u + 3 * 256);
  clearBasicFFTSpectrumTo(0xFFFFFFF0u);  // beyond the last: all go
  EXPECT_EQ(s.nColumns, 0u);
}

TEST_F(DisplaySpectrumTest, BlocksAndColumnsConvert) {
  hold(44100, 440, 8000, 3);
  ASSERT_EQ(createBasicFFTSpectrum(0), 0);
  // Blocks and columns both 256 samples long here.
  EXPECT_EQ(freqBlockToFFTBlock(10), 10u);
  // Holds only while the strip starts at sample 0; another firstSample would shift the two
  // numberings against each other.
  EXPECT_EQ(fftBlockToFreqBlock(10), 10u);
  // 2.5 rounds up to 3, while 2.45 rounds down to 2.
  EXPECT_EQ(roundDiv(5u, 2u), 3u);
  EXPECT_EQ(roundDiv(4.9f, 2.0f), 2u);
}

TEST_F(DisplaySpectrumTest, SpectrumSliceOfAToneSumsItsPower) {
  hold(44100, 1000, 10000, 4);
  const uint32_t n = track().spectrumSize;
  // Filling with -1 shows that the function clears the output itself, as bin 0 is checked for
  // exactly 0 below.
  std::vector<double> out(4 * n, -1.0);
  const double sum = createSpectrumDataSlice(n, out.data(), nullptr, 0, 4, 0);
  EXPECT_GT(sum, 0.0);
  const auto peak = std::max_element(out.begin(), out.begin() + n) - out.begin();
  // A slice bin is rate / 2n wide, and one bin is the closest the peak can be asked to come.
  EXPECT_NEAR(peak * 44100.0 / (2 * n), 1000.0, 44100.0 / (2 * n));
  EXPECT_EQ(out[0], 0.0);  // bin 0 stays empty
}

}  // namespace

// Tests of the group extraction from the hi-res spectrum and of the chain
// measures over group slices.
#include "pitch/hires_extraction.h"

#include <cmath>
#include <vector>

#include <memory>

#include "harmonics/slice_queries.h"
#include "harmonics/test_slice_window.h"
#include "pitch/test_spectrum.h"

namespace {

// Each test starts from a silent spectrum of kBins and a fresh slice window; the spectrum tests
// fill it with series() or by hand, and the chain tests fill the window and collect slice pointers
// with chainOf().
class HiresExtraction : public SliceWindowTest {
 protected:
  static constexpr uint32_t kBins = TestSpectrumSettings::kBins;
  void SetUp() override {
    SliceWindowTest::SetUp();
    settings = std::make_unique<TestSpectrumSettings>();
    spectrum.assign(kBins, 0.0);
  }
  // Reverse order of SetUp: the settings go before the window they were built on. Tests that
  // refill the window call both by hand, always as a pair.
  void TearDown() override {
    settings.reset();
    SliceWindowTest::TearDown();
  }
  // Harmonic k of f: a peak of 2000 / k a bin wide either side.
  void series(double f, int harmonics) {
    for (int k = 1; k <= harmonics; ++k) {
      // Bins are 2 Hz wide here and bin b is centred on 2b + 1 Hz, so a frequency f falls on bin f
      // / 2 - 0.5: 101 Hz lands exactly on bin 50, 110 Hz halfway between 54 and 55.
      const double centre = k * f / 2 - 0.5;
      for (int b = static_cast<int>(centre) - 3; b <= static_cast<int>(centre) + 3; ++b) {
        const double d = b - centre;
        // Peaks add up where harmonics overlap, and the parts outside the spectrum are dropped.
        if (b >= 0 && b < static_cast<int>(kBins)) spectrum[b] += 2000.0 / k * std::exp(-d * d / 2);
      }
    }
  }
  // Slices of the window records first .. first + n - 1 as a chain.
  std::vector<HarmonicGroupSlice*> chainOf(uint32_t first, uint32_t n, int32_t microId) {
    // A block without a slice of this microId stays null. The pointers lead into the window's own
    // records, so a chain has to be collected again after the window is rebuilt.
    std::vector<HarmonicGroupSlice*> chain(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
      HarmonicGroupsSlice& r = at(first + i);
      for (uint32_t s = 0; s < r.count; ++s)
        if (r.slices[s].microId == microId) chain[i] = &r.slices[s];
    }
    return chain;
  }
  std::unique_ptr<TestSpectrumSettings> settings;
  std::vector<double> spectrum;
};

TEST_F(HiresExtraction, PartialFromABandOfTheSpectrum) {
  HarmonicGroupSlice s = makeTestSlice(100, {0, 0, 0});
  s.partials[2].harmonicNumber = 0;  // given by absolute frequency
  spectrum[150] = 3;
  spectrum[151] = 4;
  // The rows hold kTQPeakHarmonics floats per bin, so partial 2 of bin 150 sits at 150 *
  // kTQPeakHarmonics + 2. The -1 fill shows which entries were written.
  std::vector<float> P(kBins * kTQPeakHarmonics, -1.0f);
  fillHarmonicGroupSliceFromHiresBuffer(&s, 2, 149, 152, spectrum.data(), P.data());
  EXPECT_FLOAT_EQ(s.partials[2].amplitude, 5.0f) << "root of the summed squares";
  // Bins 150 and 151 are centred on 301 and 303 Hz with powers 9 and 16, giving 302.28 Hz.
  EXPECT_NEAR(s.partials[2].frequency, (9 * 301.0 + 16 * 303.0) / 25, 1e-3) << "power-weighted";
  EXPECT_NE(P[150 * kTQPeakHarmonics + 2], -1.0f);
  EXPECT_EQ(P[149 * kTQPeakHarmonics + 2], -1.0f) << "a quiet bin takes no probability";

  // A faint even level counts as silence: the amplitude becomes 0 although the four bins' root sum
  // is 0.1, and the frequency falls back to the band's middle, bin 151 or 303 Hz.
  spectrum.assign(kBins, 0.05);
  fillHarmonicGroupSliceFromHiresBuffer(&s, 2, 149, 152, spectrum.data(), nullptr);
  EXPECT_EQ(s.partials[2].amplitude, 0.0f);
  EXPECT_FLOAT_EQ(s.partials[2].frequency, 303.0f) << "bin (149 + 152 + 1) / 2";
  s.partials[1].frequency = 0.5f;
  fillHarmonicGroupSliceFromHiresBuffer(&s, 1, 149, 152, spectrum.data(), nullptr);
  EXPECT_EQ(s.partials[1].frequency, 0.5f) << "a harmonic keeps its offset";
}

TEST_F(HiresExtraction, LessSafeAmplitudeCapsStandingPartials) {
  const HarmonicGroupSlice s = makeTestSlice(100, {1, 5, 2});
  // The 5 is cut to 2, its louder neighbour; 1 and 2 stand beside the 5 and keep their values.
  EXPECT_EQ(getLessSafeTotalAmplitude(s, 0, false), 1 + 2 + 2);
  // Starting past the last partial gives an empty sum.
  EXPECT_EQ(getLessSafeTotalAmplitude(s, 3, false), 0);
  const HarmonicGroupSlice t = makeTestSlice(100, {9, 4, 9, 4, 9, 4});
  EXPECT_EQ(getLessSafeTotalAmplitude(t, 1, true), 4 + 4 + 4) << "partials 1, 3 and 5";
}

TEST_F(HiresExtraction, RefinedFundamentalFollowsTheSeries) {
  series(101, 8);
  // One bin either way of 100 Hz is 98 to 102 Hz, so 101 is within reach.
  EXPECT_NEAR(calculateAccurateFrequencyAt(spectrum.data(), 100, 10), 101, 0.26);
  spectrum.assign(kBins, 0.0);
  EXPECT_EQ(calculateAccurateFrequencyAt(spectrum.data(), 100, 10), 100) << "nothing to follow";
}

TEST_F(HiresExtraction, ExtractsTheGroupOfACandidate) {
  series(110, 8);
  // The candidate search gets a copy, so the extraction below reads the spectrum exactly as
  // series() left it.
  std::vector<double> A(4 * kBins), W(4 * kBins), copy = spectrum;
  std::vector<TQUwfreqList> list(8);
  const uint32_t n = createUltraHiresFilters(copy.data(), A.data(), W.data(), list.data(), 8, 4);
  ASSERT_GE(n, 1u);
  // Candidate fundamentals lie 0.25 Hz apart, which makes 12904 steps; the sums take one value per
  // step and the table eight.
  const uint32_t steps = static_cast<uint32_t>(3226 / 0.25);
  std::vector<double> F(steps), T(steps * 8), P(kTQProbabilityRows * kBins);
  std::vector<uint32_t> best(kBins), upper(48), lower(48);
  std::vector<float> upperDev(48), lowerDev(48), hf(48);
  double amplitude = 0, fundamental = 0;
  const double L = findNextHarmonicGroup(F.data(), T.data(), spectrum.data(), P.data(), best.data(), 0, amplitude,
                                         fundamental, upper.data(), lower.data(), upperDev.data(), lowerDev.data(),
                                         nullptr, list.data(), n, 0, hf.data());
  EXPECT_GT(L, 0);
  EXPECT_EQ(amplitude, list[0].amplitude) << "taken from the entry";
  EXPECT_NEAR(fundamental, 110, 1.5);
  EXPECT_NEAR(hf[2], 3 * fundamental, 1e-3);
  for (int k = 0; k < 8; ++k) {
    EXPECT_GT(upper[k] + lower[k], 0u) << k;
    // Neither side may be more than twice the other, with 3 bins as the least reference: a lower
    // side of 1 bin still allows 6 above.
    EXPECT_LE(upper[k], 2 * std::max(3u, lower[k])) << k;
    EXPECT_LE(lower[k], 2 * std::max(3u, upper[k])) << k;
    EXPECT_LE(upperDev[k], upper[k] + 1.0f) << k;
    EXPECT_GT(upperDev[k], 0.0f) << k;
  }
  // Harmonic 31 of 110 Hz would be at 3410 Hz.
  EXPECT_EQ(upper[30], 0u) << "above the analysed range";

  // In this mode the entry is returned as it stands, which is why the work tables can be null.
  g_TQRipCutMonophonic = true;
  // The first call filled the amplitude in; only a 0 makes the function take it from the entry
  // again.
  amplitude = 0;
  EXPECT_EQ(findNextHarmonicGroup(nullptr, nullptr, spectrum.data(), nullptr, nullptr, 0, amplitude, fundamental,
                                  upper.data(), lower.data(), upperDev.data(), lowerDev.data(), nullptr, list.data(), n,
                                  0, hf.data()),
            list[0].amplitude);
  EXPECT_EQ(fundamental, list[0].uwfreq * 0.25) << "the entry's own frequency";
}

TEST_F(HiresExtraction, LocalFrequencyRangeOfAChain) {
  // 0.04 s is 7 blocks here.
  for (uint32_t b = 0; b < 20; ++b) put(b, makeTestSlice(200.0f + b, {100, 50}, 1));
  const auto chain = chainOf(0, 20, 1);
  double low = 0, high = 0;
  // Partial index 1 is the second harmonic, hence twice the 210 Hz of block 10.
  EXPECT_FLOAT_EQ(getLocalFrequencyRange(chain.data(), 20, 10, 1, low, high), 2 * 210.0f);
  EXPECT_FLOAT_EQ(low, 2 * 203.0f);
  // The range is lopsided: from block 10 it reaches 7 blocks back, to 203 Hz, but only 6 ahead, to
  // 216 Hz.
  EXPECT_FLOAT_EQ(high, 2 * 216.0f);
  EXPECT_EQ(getLocalFrequencyRange(chain.data(), 20, 10, 5, low, high), 0) << "no such partial";
  EXPECT_EQ(low, -1);
}

TEST_F(HiresExtraction, AChainOnALowerGroupsHarmonic) {
  struct Case {
    const char* what;
    float lowerFundamental;
    std::initializer_list<float> lowerPartials;
    bool part;
  };
  // The chain under test is at 440 Hz. The second harmonic of 220 Hz meets it with 800 against
  // 100, while 293.3 Hz has harmonics at 293.3 and 586.6 Hz and passes it by.
  const Case cases[] = {
      {"an octave below with a loud series", 220, {1000, 800, 800, 800, 800}, true},
      {"a fifth below: no harmonic falls on it", 293.3f, {1000, 800, 800, 800, 800}, false},
  };
  for (const Case& c : cases) {
    // Rebuilds the window so that the previous case's slices do not compete in this one.
    TearDown();
    SetUp();
    for (uint32_t b = 0; b < 12; ++b) {
      put(b, makeTestSlice(c.lowerFundamental, c.lowerPartials, 2));
      put(b, makeTestSlice(440, {100, 10}, 1));
    }
    const auto chain = chainOf(0, 12, 1);
    EXPECT_EQ(partOfAnotherGroupSliceHarmonic(chain.data(), 0, 12, {.allHarmonics = true}), c.part) << c.what;
    // Both ways of searching have to reach the same verdict.
    EXPECT_EQ(partOfAnotherGroupSliceHarmonic(chain.data(), 0, 12, {}), c.part) << c.what << ", pass by pass";
  }
  // Without competitors nothing is part of anything.
  TearDown();
  SetUp();
  for (uint32_t b = 0; b < 12; ++b) put(b, makeTestSlice(440, {100, 10}, 1));
  const auto alone = chainOf(0, 12, 1);
  EXPECT_FALSE(partOfAnotherGroupSliceHarmonic(alone.data(), 0, 12, {.allHarmonics = true}));
}

TEST_F(HiresExtraction, StrongFundamentalFlags) {
  for (uint32_t b = 0; b < 6; ++b) {
    put(b, makeTestSlice(220, {50, b < 3 ? 500.0f : 50.0f}, 2));  // its second harmonic lies on 440 Hz
    put(b, makeTestSlice(440, {100, 10}, 1));
  }
  const auto chain = chainOf(0, 6, 1);
  // The flag is decided slice by slice, not for the chain as a whole: in blocks 0 to 2 the lower
  // group's 500 outdoes the fundamental's 100, from block 3 on its 50 does not.
  setStrongFundamentalFlags(chain.data(), 0, 6);
  for (uint32_t b = 0; b < 6; ++b)
    EXPECT_EQ((chain[b]->flags & kTQSliceStrongFundamental) != 0, b >= 3) << "block " << b;
}

}  // namespace

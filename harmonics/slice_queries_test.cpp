// Tests of the partial queries on harmonic group slices.
#include <gtest/gtest.h>

#include "harmonics/slice_queries.h"
#include "harmonics/test_slices.h"

namespace {

TEST(SliceQueries, PartialFrequencyFollowsTheStiffStringRule) {
  HarmonicGroupSlice s = makeTestSlice(100.0f, {1, 1, 1});
  s.inharmonicity = 0.001f;
  s.partials[2].frequency = 2.0f;  // an offset from the model frequency
  // Harmonic 3: 3 x 100 x (8 x 0.001 + 1) + 2.
  EXPECT_NEAR(harmonicBlockSliceFreq(s, 2), 304.4f, 1e-3);
  EXPECT_NEAR(harmonicBlockSliceFreq(s, 0), 100.0f, 1e-4) << "(1 - 1) B adds nothing to the fundamental";
  // Harmonic number 0 bypasses both the fundamental and the inharmonicity, so the stored 159.3
  // comes back unchanged.
  s.partials[1].harmonicNumber = 0;  // a drum mode at its absolute frequency
  s.partials[1].frequency = 159.3f;
  EXPECT_FLOAT_EQ(harmonicBlockSliceFreq(s, 1), 159.3f);
  // 48 is the first index past the partials array, which the frequency rule answers with 0 instead
  // of reading.
  EXPECT_EQ(harmonicBlockSliceFreq(s, 48), 0.0f) << "no partial 48";
}

TEST(SliceQueries, TotalsCountOnlyPartialsInUse) {
  HarmonicGroupSlice s = makeTestSlice(100.0f, {10, 20, 30});
  // A sum over all 48 entries instead of the three in use would give 159 rather than 60.
  s.partials[5].amplitude = 99;  // beyond the harmonic count
  EXPECT_DOUBLE_EQ(harmonicSliceTotalAmp(s, 0), 60);
  EXPECT_DOUBLE_EQ(harmonicSliceTotalAmp(s, 1), 50);
  // Starting at the count itself leaves an empty range.
  EXPECT_DOUBLE_EQ(harmonicSliceTotalAmp(s, 3), 0);
  EXPECT_DOUBLE_EQ(harmonicBlockSliceAmp(s, 2), 30);
}

TEST(SliceQueries, MeansSkipMissingSlicesAndHonourTheWindow) {
  // The slice totals are 150, 12 and 40, so the window 20 to 100 admits only the single-partial
  // slice.
  HarmonicGroupSlice loud = makeTestSlice(100.0f, {100, 50});
  HarmonicGroupSlice soft = makeTestSlice(100.0f, {10, 2});
  HarmonicGroupSlice single = makeTestSlice(100.0f, {40});
  // The null sits between valid entries, so the slices after it must still be counted.
  const HarmonicGroupSlice* slices[] = {&loud, nullptr, &soft, &single};
  struct Case {
    const char* what;
    uint32_t k;
    double lo, hi, mean;
  } cases[] = {
      {"every slice with the partial", 0, 0, 0, (100 + 10 + 40) / 3.0},
      {"slices without partial 1 do not count", 1, 0, 0, (50 + 2) / 2.0},
      {"only totals inside the window", 0, 20, 100, 40},
      {"nothing qualifies", 1, 1000, 2000, 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(harmonicSlicesMeanAmp(slices, 4, c.k, c.lo, c.hi), c.mean) << c.what;
  // This is the largest mean, not the largest amplitude: partial 0 averages 150 / 3 = 50 and
  // partial 1 averages 52 / 2 = 26. Later partials have no slice and add 0 to the sum below.
  EXPECT_DOUBLE_EQ(harmonicGroupSlicesMaxHarmonicMeanAmp(slices, 4, 0, 0), 50.0);
  EXPECT_DOUBLE_EQ(harmonicGroupSlicesTotalHarmonicMeanAmp(slices, 4, 0, 0), 50.0 + 26.0);
}

}  // namespace

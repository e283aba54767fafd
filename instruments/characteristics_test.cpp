/*
 * Checks the timbre measures against values worked out by hand, first on synthetic blocks of
 * harmonics, then on runs of slices, on whole groups and on the slice buffer. The block helper
 * builds the input for the pure measures, while madeGroup and tone supply groups and buffer
 * chains. Characteristics are addressed by bare index, and a slice's timbre array by twice that
 * index. Further tests cover distances, the index sort, ranking without stored instruments,
 * colours and the allocation of track ids.
 */
#include "instruments/characteristics.h"

#include <algorithm>
#include <numeric>
#include <random>

#include "harmonics/harmonics_calls.h"
#include "harmonics/test_slice_window.h"
#include "harmonics/slice_records.h"
#include "instruments/instrument_states.h"
#include "instruments/test_instruments.h"
#include "song/instrument_description.h"
#include "spectrum/recognition.h"

namespace {

using CharacteristicsTest = InstrumentTest;

// A block of harmonics with multiples m (0: an empty slot), amplitudes a and
// a harmonic series on F.
TQBlockHarmonics block(double F, const std::vector<int>& m, const std::vector<double>& a) {
  // An empty slot keeps its amplitude and gets the frequency F, so a measure that forgot to skip
  // it would give a visibly different result.
  TQBlockHarmonics h{};
  h.n = static_cast<int>(m.size());
  h.F = F;
  for (int i = 0; i < h.n; ++i) {
    h.m[i] = static_cast<uint8_t>(m[static_cast<size_t>(i)]);
    h.a[i] = a[static_cast<size_t>(i)];
    h.f[i] = F * std::max(1, m[static_cast<size_t>(i)]);
  }
  return h;
}

TEST_F(CharacteristicsTest, FourEqualHarmonics) {
  TQCalculateEquivalentLoudnessPowerRatios();
  InstrumentCharacteristic c[kTQSliceCharacteristicCount];
  calcCharacteristicsOfHarmonics(block(100, {1, 2, 3, 4}, {100, 100, 100, 100}), c);
  struct Expect {
    int index;
    float value, second;
  } expected[] = {
      {0, 150.0f / 700, 250},  // centroid, relative to F .. 8F
      {2, 1.25f, 1.25f},       // spread in fundamentals squared
      {3, 0, 0},               // symmetric: no skew
      {5, 300.0f / 700, 400},  // roll-off at the fourth harmonic
      {6, 0.25f, 0.25f},       // tristimulus
      {7, 0.75f, 0.75f},
      {8, 0, 0},
      {9, 0, 0},   // no deviation from the neighbours
      {10, 0, 0},  // no decrease from the first
      {26, 2, 2},  // (2nd^2 + 4th^2) / 3rd^2
      {27, 0, 0},  // no irregularity
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.index);
    // The second form of centroid and roll-off is in Hz, hence the looser tolerance.
    EXPECT_NEAR(c[e.index].value, e.value, 1e-5);
    EXPECT_NEAR(c[e.index].second, e.second, 1e-4);
  }
  // Distances of 1.5 and 0.5 on either side of the centroid give a fourth moment of 2.5625; over
  // 1.25 squared that is 1.64.
  EXPECT_NEAR(c[4].value, (2 * std::pow(1.5, 4) + 2 * std::pow(0.5, 4)) / 4 / (1.25 * 1.25), 1e-5);
  // These three depend on the loudness weighting and the mel filters, so only their sign or
  // presence is checked.
  EXPECT_GT(c[11].value, 0) << "sharpness";
  EXPECT_GT(c[12].value, 0) << "loudness spread over bands";
  EXPECT_NE(c[13].value, 0) << "first cepstral coefficient";
}

TEST_F(CharacteristicsTest, EdgeSpectra) {
  InstrumentCharacteristic c[kTQSliceCharacteristicCount];
  // Empty slots only: everything is 0.
  calcCharacteristicsOfHarmonics(block(100, {0, 0, 0}, {50, 60, 70}), c);
  for (int k = 0; k < kTQSliceCharacteristicCount; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(c[k].value, 0.0f);
    // The second form of the cepstral coefficients, 13 to 25, is left out of this check.
    if (k < 13 || k > 25) {
      EXPECT_EQ(c[k].second, 0.0f);
    }
  }
  // A strong second harmonic and no odd one above the first: the even
  // energy itself, capped.
  calcCharacteristicsOfHarmonics(block(100, {1, 2, 4}, {10, 1000, 2}), c);
  // The even energy is 1000 squared + 2 squared = 1000004, far above the cap of 256.
  EXPECT_EQ(c[26].value, 256.0f);
  calcCharacteristicsOfHarmonics(block(100, {1, 2, 4}, {10, 10, 2}), c);
  // Below the cap the energy comes through unchanged: 10 squared + 2 squared = 104.
  EXPECT_FLOAT_EQ(c[26].value, 104.0f);
  calcCharacteristicsOfHarmonics(block(100, {1, 2}, {10, 1000}), c);
  EXPECT_EQ(c[26].value, 0.0f) << "below three slots";
  // Decrease: harmonics falling from the first.
  calcCharacteristicsOfHarmonics(block(100, {1, 2, 3}, {100, 50, 20}), c);
  // Works out as (-50 - 40) / 70 = -1.29.
  EXPECT_NEAR(c[10].value, ((50 - 100) / 1.0 + (20 - 100) / 2.0) / (170 - 100), 1e-5);
  EXPECT_GT(c[27].value, 0);
}

TEST_F(CharacteristicsTest, FluxComparesWithTheBlocksBefore) {
  const TQBlockHarmonics a = block(100, {1, 2}, {100, 0});
  const TQBlockHarmonics same = block(100, {1, 2}, {50, 0});
  const TQBlockHarmonics other = block(100, {1, 2}, {0, 100});
  // Half as loud but with the same shape, so the flux is 0.
  EXPECT_NEAR(calcSpectralFlux(same, &a), 0, 1e-6);
  EXPECT_EQ(calcSpectralFlux(a, nullptr), 0) << "missing slice";
  EXPECT_EQ(calcSpectralFlux(other, &a), 0) << "first harmonic silent";
  // The same two blocks the other way round: now the first harmonic sounds, so the comparison
  // takes place and finds no overlap.
  EXPECT_NEAR(calcSpectralFlux(a, &other), 1, 1e-6) << "nothing in common";
  const TQBlockHarmonics mixed = block(100, {1, 2}, {100, 100});
  // The overlap is 10000 / (100 * 141.4) = 0.707.
  EXPECT_NEAR(calcSpectralFlux(mixed, &a), 1 - 1 / std::sqrt(2.0), 1e-6);
  // 0.05 / 0.00581 is 8.6, rounded down.
  EXPECT_EQ(TQTemporalCharacteristicSlices(), 8);
}

TEST_F(CharacteristicsTest, RunsOfSlicesAndTheirSummary) {
  std::vector<HarmonicGroupSlice> slices(20);
  std::vector<HarmonicGroupSlice*> run;
  for (size_t i = 0; i < slices.size(); ++i) {
    HarmonicGroupSlice& s = slices[i];
    s.fundamental = 200;
    s.nHarmonics = 3;
    for (int h = 0; h < 3; ++h) {
      s.partials[h].harmonicNumber = static_cast<uint8_t>(h + 1);
      // The first five slices are twice as loud as the rest, which gives the attack something to
      // find.
      s.partials[h].amplitude = i < 5 ? 200.0f : 100.0f;
    }
    // The third harmonic is present but silent, so slices total 400 or 200.
    s.partials[2].amplitude = 0;
    run.push_back(&s);
  }
  // Attack: the loudest of the first 5 slices (0.05 s) over the next 5.
  for (HarmonicGroupSlice* s : run) calcSliceCharacteristics(*s);
  // Has to follow the loop above, which sets the totals the attack reads.
  calcAttack(run.data(), 20);
  // 400 / 200 = 2; slice 7 lies past the loud start, which shows that the whole run receives the
  // value.
  EXPECT_FLOAT_EQ(slices[7].timbre[2 * 28], 2.0f);
  // The summary: equal halves of every slice.
  TQInstrumentDescription d{};
  run[12] = nullptr;  // a missing slice
  // With five totals of 400, fourteen of 200 and one gap, the mean is 240 and the deviation about
  // 102. The typical range is then about 189 to 393, so the loud slices drop out of the averages.
  calcCharacteristicsForHarmonicGroupsSlices(run.data(), 20, &d);
  EXPECT_FLOAT_EQ(d.pairs29[6][0], 0.5f);
  EXPECT_FLOAT_EQ(d.pairs29[6][1], 0.0f);
  // Equal harmonics at 200 and 400 Hz have their centroid at 300 Hz, measured against 8F - F =
  // 1400.
  EXPECT_FLOAT_EQ(d.pairs29[0][0], (300.0f - 200) / 1400);
  EXPECT_FLOAT_EQ(d.harmonicTable2[0], 1.0f);
  EXPECT_FLOAT_EQ(d.harmonicTable[1], 0.5f);
  EXPECT_EQ(d.harmonicTable[2], 0.0f);
  // The total is stored even on a slice that the loudness range excludes.
  EXPECT_FLOAT_EQ(slices[0].totalAmplitude, 400.0f);
}

TEST_F(CharacteristicsTest, GroupMeansReachTheClipboardThroughTheHarmonicsCalls) {
  HarmonicGroup* g = madeGroup(10, 20, {1000, 1000, 1000, 1000}, 100.0f);
  double mean = -1, deviation = -1;
  ASSERT_TRUE(Harmonics_Calls().CalcMeanAndStdDeviationOfInstrumentCharacteristic(g, 6, &mean, &deviation, 0, 0, 0));
  // Four equal harmonics leave a quarter of the amplitude to the first.
  EXPECT_NEAR(mean, 0.25, 1e-6);
  EXPECT_NEAR(deviation, 0, 1e-6);
  ASSERT_TRUE(calcMeanAndStdDeviationOfInstrumentCharacteristic(g, 29, mean, deviation, 0, 0, 0));
  EXPECT_NEAR(mean, 4 * harmonicBlockAmp(g, 0, 15, 0) / 200000, 1e-9);
  // Blocks outside the loudness range are left out: none here.
  ASSERT_TRUE(calcMeanAndStdDeviationOfInstrumentCharacteristic(g, 6, mean, deviation, 1e12, 2e12, 0));
  // No block is that loud, yet the call succeeds and reports 0.
  EXPECT_EQ(mean, 0);
  EXPECT_FALSE(calcMeanAndStdDeviationOfInstrumentCharacteristic(nullptr, 6, mean, deviation, 0, 0, 0));
  freeHarmonicGroupMemory(g, false);
  std::free(g);
}

TEST_F(CharacteristicsTest, DistancesAndOrdering) {
  const struct {
    int index;
    float normaliser;
  } normalisers[] = {{0, 0.5f}, {1, 400}, {6, 4}, {7, 2}, {9, 8}, {13, 0.2f}, {25, 0.2f}, {26, 0.1f}, {28, 20}, {2, 1}};
  // Includes both ends of the cepstral range, 13 and 25, and index 2 for the default.
  for (const auto& n : normalisers) EXPECT_EQ(characteristicDifferenceNormaliser(n.index), n.normaliser) << n.index;
  InstrumentCharacteristic a[kTQSliceCharacteristicCount] = {}, b[kTQSliceCharacteristicCount] = {};
  EXPECT_EQ(calculateCharacteristicSimilarity(a, b), 0);
  b[2].value = 5;  // capped at 1, normaliser 1
  b[9].value = 0.5f;
  b[28].value = 9;  // the flux is not compared
  EXPECT_NEAR(calculateCharacteristicSimilarity(a, b), (1 + 0.5 * 8) / 28, 1e-6);
  EXPECT_EQ(calculateGeneralCharacteristicSimilarity(a[2], b[2], false), 5);

  // A fixed seed keeps the sequence the same from run to run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-10, 10);
  // Sizes 0 and 1 take the early return; 1000 makes the sort use its stack.
  for (int n : {0, 1, 2, 7, 1000}) {
    std::vector<float> values(static_cast<size_t>(n));
    for (float& v : values) v = uniform(random);
    if (n == 1000) std::fill(values.begin() + 500, values.end(), 3.0f);  // many equal values
    std::vector<int> index(static_cast<size_t>(n));
    std::iota(index.begin(), index.end(), 0);
    ASSERT_TRUE(quickSortXRefTable(values.data(), index.data(), n));
    EXPECT_TRUE(std::is_sorted(index.begin(), index.end(), [&](int x, int y) { return values[x] < values[y]; }));
    // Order alone would also hold if an index appeared twice; sorting the indices back shows that
    // each one is still there exactly once.
    std::vector<int> seen = index;
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < n; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  }
}

TEST_F(CharacteristicsTest, RankingAgainstAnEmptyStoreLeavesNoCandidates) {
  HarmonicGroup* g = madeGroup(10, 20, kFluteSpectrum, 523.25f);
  // A leftover candidate that the ranking has to overwrite even though it finds nothing.
  g->candidates[0] = {9, 1, 2, 0.9f};
  createInstrumentCandidatesForHarmonicGroup(g, true);
  for (const HarmonicGroupInstrumentCandidate& c : g->candidates) EXPECT_EQ(c.instrumentId, kTQNoInstrumentId);
  // Equal ids are still not the same instrument if the id is not in the store.
  EXPECT_FALSE(sameInstrumentTypeFromId(1, 1));
  freeHarmonicGroupMemory(g, false);
  std::free(g);
}

TEST_F(CharacteristicsTest, SummariesAsColours) {
  HarmonicShape shape{};
  InstrumentCharacteristic c[kTQSliceCharacteristicCount] = {};
  EXPECT_FALSE(instrumentCharacteristicsCalculated(shape, c));
  c[9].value = 0.36f;    // red (0.36 - 0.15) x 500 = 105
  c[10].value = -1.0f;   // green 50
  c[2].value = 100.0f;   // blue 400, at most 208
  EXPECT_TRUE(instrumentCharacteristicsCalculated(shape, c));
  const RGBColor colour = getNoteColourFromInstrumentCharacteristics(shape, c);
  EXPECT_EQ(GetR(colour), 105);
  EXPECT_EQ(GetG(colour), 50);
  EXPECT_EQ(GetB(colour), 208);
  // (0 - 0.15) * 500 = -75, which must not wrap round to a large channel value.
  c[9].value = 0;
  EXPECT_EQ(GetR(getNoteColourFromInstrumentCharacteristics(shape, c)), 0) << "clamped at 0";
  HarmonicShape only{};
  // One entry in the last slot of the second table is enough to count as calculated.
  only.relativeToLargest[47] = 0.1f;
  InstrumentCharacteristic none[kTQSliceCharacteristicCount] = {};
  EXPECT_TRUE(instrumentCharacteristicsCalculated(only, none));
}

}  // namespace

namespace {

using TrackIdsTest = SliceWindowTest;

TEST_F(TrackIdsTest, OverlappingChainsTakeTheLowestFreeIds) {
  g_TQSafeLastBlockInMem = 200;
  // The three chains cover blocks 10 to 29, 15 to 24 and 40 to 44, so only the first two overlap.
  tone(10, 20, 220, 1);
  tone(15, 10, 330, 2);
  tone(40, 5, 440, 3);
  allocateTrackIdsToGroupSlices(0, 200);
  EXPECT_EQ(at(12).slices[0].trackId, 1);
  EXPECT_EQ(at(29).slices[0].trackId, 1);
  EXPECT_EQ(at(15).slices[1].trackId, 2) << "the first chain holds 1 there";
  EXPECT_EQ(at(40).slices[0].trackId, 1) << "free again";
  // The highest id is 2, and the count is one more.
  EXPECT_EQ(g_TQNHarmonicGroupTracks, 3u);
  // Only chains reaching the range take part.
  allocateTrackIdsToGroupSlices(35, 200);
  // The first two chains end before block 35, so the third alone gets an id, 1.
  EXPECT_EQ(g_TQNHarmonicGroupTracks, 2u);
  allocateTrackIdsToGroupSlices(0, 10);
  // The end is exclusive, so the chain that starts at block 10 is not reached.
  EXPECT_EQ(g_TQNHarmonicGroupTracks, 0u) << "no chain starts before block 10";
}

TEST_F(TrackIdsTest, EverySliceOfTheBufferIsMeasured) {
  tone(10, 3, 200, 1, {300, 100});
  at(11).slices[0].timbre[2 * 6] = 7;  // a measure the single-slice pass leaves alone
  calcSingleSliceCharacteristics();
  const HarmonicGroupSlice& s = at(11).slices[0];
  EXPECT_FLOAT_EQ(s.totalAmplitude, 400);
  // (300 * 200 + 100 * 400) / 400 = 250 Hz.
  EXPECT_FLOAT_EQ(s.timbre[1], 250) << "centroid in Hz";
  EXPECT_FLOAT_EQ(s.timbre[0], 50.0f / 1400);
  // Distances of -0.25 and 0.75 fundamentals with weights 0.75 and 0.25 give 0.046875 + 0.140625.
  EXPECT_FLOAT_EQ(s.timbre[2 * 2], 0.1875f) << "spread";
  // The marker value survives, since the pass stores only characteristics 0, 2, 9 and 10.
  EXPECT_EQ(s.timbre[2 * 6], 7.0f);
  EXPECT_FLOAT_EQ(at(12).slices[0].totalAmplitude, 400);
}

}  // namespace

// The dominant-harmonic search over one grid: what it describes and what it
// hands on to the next grid.
#include "pitch/dominant_search.h"

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "pitch/fundamental_workers.h"
#include "pitch/pitch_test_support.h"
#include "pitch/sine_subtraction.h"

namespace {

// Fixture whose buffer is two grids long, so the searched grid sits in the middle with half a grid
// of context on each side. The grid size and the string lists are globals, so SetUp puts them in a
// known state and TearDown frees whatever a search handed on.
class DominantSearch : public PitchTest {
 protected:
  // The grid of 44.1 kHz analyses: 32 blocks of 256 samples.
  static constexpr uint32_t kSearchGrid = 32;
  // 2 * 32 blocks of 256 samples make 16384: blocks 0-15 are leading context, 16-47 are searched
  // and 48-63 are trailing context.
  static constexpr uint32_t kSamples = 2 * kSearchGrid * kBlock;

  void SetUp() override {
    PitchTest::SetUp();
    gridBlock.nBlocksPerGrid = kSearchGrid;
    savedCheck = g_TQCheckForNewNotesWhenFull;
    g_TQCheckForNewNotesWhenFull = false;  // as every load sets it
    setAnalysedRange(30.0f, 8000.0f);
    TQCalculateEquivalentLoudnessPowerRatios();
    TQGetSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    TQGetAdjustedSubtractionPowerCurved(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    TQSubtractWaveBlockCurved(nullptr, 0, 0, 0, 0, 0, 0, 0);
    TQReleaseCarriedHarmonicStrings();
    // The search requires this count to be 0 on entry.
    g_TQnNextGridHarmonicStrings = 0;
    samples.assign(kSamples, 0.0f);
    arrays.assign(kSearchGrid, std::vector<HarmonicBlockDescription>(kTQMaxBlockDescriptions));
    // These pointers stay valid only while arrays is not resized; the tests rewrite its elements
    // in place.
    for (auto& a : arrays) pointers.push_back(a.data());
    counts.assign(kSearchGrid, 0);
  }
  // The caller of the search owns the positions of the strings handed on, so they are freed here
  // one by one; those in the previous-grid list go through the release call.
  void TearDown() override {
    for (uint32_t i = 0; i < g_TQnNextGridHarmonicStrings; ++i) std::free(g_TQNextGridHarmonicStrings[i].positions);
    g_TQnNextGridHarmonicStrings = 0;
    TQReleaseCarriedHarmonicStrings();
    g_TQCheckForNewNotesWhenFull = savedCheck;
    PitchTest::TearDown();
  }

  // A tone over the buffer; `grids` later in time when given.
  void addTone(double f, uint32_t harmonics, double a, uint32_t grids = 0) {
    // Phase the fundamental gains over the skipped grids, so that a later buffer continues the
    // same wave. Harmonic h turns h times as fast and so gets h times the shift. One grid at 44.1
    // kHz is 8192 samples, in which 220 Hz turns about 40.87 times.
    const double shift = 2.0 * M_PI * f * grids * kSearchGrid * kBlock / kRate;
    for (uint32_t h = 1; h <= harmonics; ++h) {
      const std::vector<float> s = sine(kSamples, f * h, a / h, 0.4 * h + shift * h);
      for (uint32_t i = 0; i < kSamples; ++i) samples[i] += s[i];
    }
  }

  bool run() {
    return TQLocateDominantHarmonics(samples.data(), kSamples, kSearchGrid / 2, kSearchGrid / 2 + kSearchGrid,
                                     pointers.data(), counts.data());
  }

  // Per group id, the fundamentals described over the grid (harmonic 1
  // descriptions) and the harmonic numbers seen.
  struct Group {
    // Gets one entry per description, whatever its harmonic number, so a block with six harmonics
    // described adds six values.
    std::vector<float> fundamentals;
    std::set<int> harmonics;
    std::set<uint32_t> blocks;
  };
  std::map<int32_t, Group> groups() const {
    std::map<int32_t, Group> out;
    for (uint32_t g = 0; g < kSearchGrid; ++g)
      for (uint32_t i = 0; i < counts[g]; ++i) {
        const HarmonicBlockDescription& d = arrays[g][i];
        Group& e = out[d.groupId];
        e.fundamentals.push_back(d.fundamental);
        e.harmonics.insert(d.harmonicNumber);
        e.blocks.insert(g);
      }
    return out;
  }

  std::vector<float> samples;
  std::vector<std::vector<HarmonicBlockDescription>> arrays;
  std::vector<HarmonicBlockDescription*> pointers;
  std::vector<uint32_t> counts;
  bool savedCheck = true;
};

TEST_F(DominantSearch, ASilentGridDescribesNothingAndHandsNothingOn) {
  ASSERT_TRUE(run());
  for (uint32_t g = 0; g < kSearchGrid; ++g) EXPECT_EQ(counts[g], 0u);
  EXPECT_EQ(g_TQnNextGridHarmonicStrings, 0u);
}

TEST_F(DominantSearch, AHeldToneIsOneGroupThatGoesOnIntoTheNextGrid) {
  addTone(220.0, 6, 6000.0);
  ASSERT_TRUE(run());
  const auto found = groups();
  ASSERT_FALSE(found.empty());
  // The loudest group is the tone.
  const Group* tone = nullptr;
  // Picks the group present in the most blocks; on a tie the lowest id stays, as the map is
  // ordered and the comparison strict. The pointer refers into found, which must outlive it.
  for (const auto& [id, g] : found)
    if (!tone || g.blocks.size() > tone->blocks.size()) tone = &g;
  EXPECT_EQ(tone->blocks.size(), kSearchGrid) << "described in every block of the grid";
  EXPECT_TRUE(tone->harmonics.count(1) && tone->harmonics.count(2) && tone->harmonics.count(3));
  // The tolerance is about 6.4 Hz, roughly half a semitone either way.
  for (const float f : tone->fundamentals) EXPECT_NEAR(f, 220.0f, 220.0f / 34.6f);
  EXPECT_GT(g_TQnNextGridHarmonicStrings, 0u) << "still sounding at the grid's end";
  for (uint32_t i = 0; i < g_TQnNextGridHarmonicStrings; ++i) {
    const TQHarmonicString& s = g_TQNextGridHarmonicStrings[i];
    // Positions count in the next grid's buffer, where the search starts at block 16. A string
    // with 20 kept positions must therefore have firstBlock -4, which is why the sum is done in
    // signed numbers.
    EXPECT_EQ(s.firstBlock + static_cast<int32_t>(s.nPositions), static_cast<int32_t>(kSearchGrid / 2))
        << "its kept history ends where the next grid begins";
    EXPECT_EQ(s.flags & kTQStringFinished, 0);
  }
}

TEST_F(DominantSearch, TwoTonesAreEachAGroup) {
  addTone(220.0, 5, 6000.0);
  addTone(277.2, 5, 5000.0);
  ASSERT_TRUE(run());
  bool low = false, high = false;
  for (const auto& [id, g] : groups()) {
    // Groups seen in fewer than 16 blocks are passed over, so a short-lived extra group does not
    // fail the test.
    if (g.blocks.size() < kSearchGrid / 2) continue;
    std::vector<float> f = g.fundamentals;
    // Takes the median on a copy, since nth_element reorders its input. It is never empty, as a
    // group exists only once a description has been added to it.
    std::nth_element(f.begin(), f.begin() + f.size() / 2, f.end());
    const float median = f[f.size() / 2];
    low = low || std::fabs(median - 220.0f) < 4.0f;
    high = high || std::fabs(median - 277.2f) < 5.0f;
    // 220 and 277.2 Hz stand close to 4:5, so a series on about 55 Hz could explain both; a median
    // that low fails here.
    EXPECT_GT(median, 200.0f) << "no common fundamental below both tones";
  }
  EXPECT_TRUE(low);
  EXPECT_TRUE(high);
}

TEST_F(DominantSearch, AToneCarriedIntoTheNextGridKeepsItsGroupAndStrings) {
  addTone(220.0, 6, 6000.0);
  ASSERT_TRUE(run());
  ASSERT_GT(g_TQnNextGridHarmonicStrings, 0u);
  int32_t group = -1;
  std::set<uint32_t> strings;
  for (uint32_t i = 0; i < g_TQnNextGridHarmonicStrings; ++i) {
    group = g_TQNextGridHarmonicStrings[i].groupId;
    strings.insert(g_TQNextGridHarmonicStrings[i].stringId);
  }
  // Handed on as the grid driver does, then the next grid of the tone.
  g_TQnPrevGridHarmonicStrings = g_TQnNextGridHarmonicStrings;
  // Copying the structs hands over their positions pointers as well. Zeroing the next-grid count
  // afterwards leaves one list owning them, so TearDown does not free them twice, and meets the
  // search's entry condition.
  std::copy(g_TQNextGridHarmonicStrings, g_TQNextGridHarmonicStrings + g_TQnNextGridHarmonicStrings,
            g_TQPrevGridHarmonicStrings);
  g_TQnNextGridHarmonicStrings = 0;
  // addTone adds to what is in the buffer, so the first grid's samples must be cleared first.
  std::fill(samples.begin(), samples.end(), 0.0f);
  std::fill(counts.begin(), counts.end(), 0u);
  // Shifted by one grid, the tone enters with the phase it would have reached, so the carried
  // strings see no jump.
  addTone(220.0, 6, 6000.0, 1);
  ASSERT_TRUE(run());
  EXPECT_EQ(g_TQnPrevGridHarmonicStrings, 0u) << "taken up by the search";
  const auto found = groups();
  ASSERT_TRUE(found.count(group)) << "the tone goes on in its group";
  EXPECT_EQ(found.at(group).blocks.size(), kSearchGrid);
  for (uint32_t g = 0; g < kSearchGrid; ++g)
    for (uint32_t i = 0; i < counts[g]; ++i)
      if (arrays[g][i].groupId == group) {
        // Holds for each description in the group, so a harmonic restarted under a new string id
        // would fail even though its group was kept.
        EXPECT_TRUE(strings.count(arrays[g][i].stringId)) << "a carried string";
      }
}

TEST_F(DominantSearch, OneNoteSoughtFollowsOneToneOnly) {
  g_TQMaxSimultaneousNotes = 1;
  addTone(220.0, 5, 6000.0);
  addTone(277.2, 5, 3000.0);
  ASSERT_TRUE(run());
  // Counts only groups lasting at least half the grid; briefer ones may appear without breaking
  // the one-note limit tested here.
  uint32_t held = 0;
  for (const auto& [id, g] : groups()) {
    if (g.blocks.size() < kSearchGrid / 2) continue;
    ++held;
    std::vector<float> f = g.fundamentals;
    std::nth_element(f.begin(), f.begin() + f.size() / 2, f.end());
    EXPECT_NEAR(f[f.size() / 2], 220.0f, 4.0f) << "the louder tone";
  }
  EXPECT_EQ(held, 1u);
}

// The workers find the candidates of the blocks ahead of the search, as
// far ahead as they get: the search must describe the same strings whether
// they run far ahead or the search keeps waiting for them. Low plucked tones
// come in one after another, each with a louder tone under its attack, so
// that groups are replaced and given up and blocks asked for again.
TEST_F(DominantSearch, DescribesTheSameWhetherTheWorkersRunAheadOrFallBehind) {
  g_TQMaxSimultaneousNotes = 3;
  const double keys[] = {82.41, 98.0, 73.42, 110.0, 65.41, 87.31};
  for (int i = 0; i < 6; ++i) {
    // Onsets fall at blocks 4, 13, 22, 31, 40 and 49: two tones already sound when the search
    // starts at 16, three enter during it, and the last begins in the trailing context.
    const uint32_t from = (4 + 9 * i) * kBlock;
    // Four semitones below the key, a factor of about 0.794: 82.41 Hz gets a tone near 65.4 Hz
    // under it.
    const double under = keys[i] * std::pow(2.0, -4.0 / 12.0);
    for (uint32_t n = from; n < kSamples; ++n) {
      const double t = static_cast<double>(n - from) / kRate;
      for (uint32_t h = 1; h <= 4; ++h)
        samples[n] += static_cast<float>(5000.0 / h * std::exp(-t / 0.3) * std::sin(2.0 * M_PI * keys[i] * h * t + 0.3 * h));
      // Starts louder than the key's first harmonic, 6000 against 5000, but dies ten times as
      // fast: after 50 ms about 1130 is left against 4230.
      samples[n] += static_cast<float>(6000.0 * std::exp(-t / 0.03) * std::sin(2.0 * M_PI * under * t));
    }
  }
  struct Described {
    uint32_t block;
    float frequency, phase;
    double amplitude;
    int32_t group, subGroup;
    uint8_t harmonic;
    // Compares floats exactly, so the two runs must agree to the bit and in the order of
    // descriptions, not just within a tolerance.
    bool operator==(const Described&) const = default;
  };
  const auto describe = [&] {
    std::fill(counts.begin(), counts.end(), 0u);
    // Read before the run because group ids go on counting from one search to the next;
    // subtracting it makes the ids of both runs comparable.
    const int32_t firstGroup = g_TQHarmonicStringGroupId;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns a
    // vector.
    EXPECT_TRUE(run());
    // The strings are dropped instead of handed on, so the second run also starts with nothing
    // carried.
    for (uint32_t i = 0; i < g_TQnNextGridHarmonicStrings; ++i) std::free(g_TQNextGridHarmonicStrings[i].positions);
    g_TQnNextGridHarmonicStrings = 0;
    std::vector<Described> out;
    for (uint32_t g = 0; g < kSearchGrid; ++g)
      for (uint32_t i = 0; i < counts[g]; ++i) {
        const HarmonicBlockDescription& d = arrays[g][i];
        out.push_back({g, d.frequency, d.phase, d.amplitude, d.groupId - firstGroup, d.subGroupId, d.harmonicNumber});
      }
    return out;
  };
  const int cores = g_NumberOfProcessorCores;
  g_NumberOfProcessorCores = 8;
  const std::vector<Described> ahead = describe();
  g_NumberOfProcessorCores = 1;
  g_TQFundamentalWorkerPause = [] { std::this_thread::sleep_for(std::chrono::microseconds(300)); };
  const std::vector<Described> behind = describe();
  // The hook and the core count are put back before the first ASSERT, which would leave the test
  // at once and let them leak into later tests.
  g_TQFundamentalWorkerPause = nullptr;
  g_NumberOfProcessorCores = cores;
  ASSERT_FALSE(ahead.empty());
  std::set<int32_t> found;
  for (const Described& d : ahead) found.insert(d.group);
  // Guards the comparison below, which two equally poor results would also pass.
  EXPECT_GE(found.size(), 4u) << "the tones are found";
  EXPECT_TRUE(ahead == behind) << ahead.size() << " descriptions running ahead, " << behind.size() << " held back";
}

}  // namespace

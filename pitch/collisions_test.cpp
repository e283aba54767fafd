// Occupancy recording, finishing off and collisions of harmonic groups.
#include "pitch/collisions.h"

#include "pitch/harmonic_positions.h"
#include "pitch/pitch_test_support.h"
#include "pitch/sine_subtraction.h"
#include "spectrum/recognition.h"

namespace {

// Fixture holding the per-block tables that the occupancy calls write, one row per grid block.
// Blocks are counted in the sample buffer, so block b lands in row b - kMargin; kMargin + 2, for
// instance, is row 2.
class Collisions : public PitchTest {
 protected:
  // 96 semitones of eight bins each, 768 in all. From MIDI 33, 440 Hz lies 36 semitones up and
  // falls in bin 288.
  static constexpr uint32_t kRow = 8 * 96;
  static constexpr int32_t kBase = 33;  // bins count eighth semitones from MIDI 33 (55 Hz)
  static constexpr int32_t kMargin = kGrid / 2;

  void SetUp() override {
    PitchTest::SetUp();
    setAnalysedRange(30.0f, 8000.0f);
    // 2 is the untouched state: recording lowers a bin by 2 or by 1, and taking back raises it
    // again.
    availability.assign(kGrid * kRow, 2);
    rawLevel.assign(kGrid * kRow, 0.0f);
    level.assign(kGrid * kRow, 0.0f);
    maxRaw.assign(kGrid, 0.0);
    maxAmp.assign(kGrid, 0.0);
    // Each slot holds 2 * kGrid positions, which is the upper limit for the n given to makeString.
    ASSERT_TRUE(TQCreateHarmonicPositionMemory(pool, kTQMaxHarmonicStrings, 2 * kGrid));
    ASSERT_TRUE(TQCreateLoudestFundamentalBlockInfo(kGrid));
  }
  void TearDown() override {
    TQFreeLoudestFundamentalBlockInfo();
    TQFreeHarmonicPositionMemory(pool);
    PitchTest::TearDown();
  }

  // A string of n positions of frequency f from block first.
  TQHarmonicString makeString(int32_t group, uint8_t harmonic, float f, int32_t first, uint32_t n, double amp) {
    TQHarmonicString s{};
    // The slot belongs to the pool, so strings are never freed one by one; TearDown releases them
    // all together.
    s.positions = TQAllocHarmonicPosition(pool);
    s.nPositions = n;
    s.firstBlock = s.startBlock = first;
    s.groupId = group;
    s.harmonicNumber = harmonic;
    s.type = kTQStringHarmonic;
    // A second harmonic at 440 Hz gets a fundamental of 220 Hz, in line with the first harmonic of
    // its group.
    s.fundamental = f / harmonic;
    for (uint32_t p = 0; p < n; ++p) {
      HarmonicPosition& q = s.positions[p];
      q.frequency = f;
      q.amplitude = q.rawAmplitude = amp;
      q.offset = 0.0f;
      // Phase of one unbroken sine at the first sample of each block, so that successive positions
      // continue each other.
      q.phase = static_cast<float>(std::fmod(2.0 * M_PI * f * (first + p) * kBlock / kRate, 2.0 * M_PI));
    }
    return s;
  }

  int32_t bin(float f) const { return TQSemitoneWfreqFromFrequency(f, kBase, 8); }

  std::vector<uint8_t> availability;
  std::vector<float> rawLevel, level;
  std::vector<double> maxRaw, maxAmp;
  HarmonicPositionMemory pool{};
};

TEST_F(Collisions, RecordingThenTakingBackAPartial) {
  auto x = sine(2 * kBlock, 440.0, 1000.0);
  const auto before = x;
  const TQSurroundingHarmonics h{440.0f, 0.0f, 0.0f, 800.0, 1000.0};
  rawLevel[bin(440.0f)] = 0.0f;
  // A neighbouring bin starts with a quieter level, to show what recording and taking back do to a
  // value already there.
  level[bin(440.0f) + 1] = 300.0f;
  TQRemoveHarmonicAndEdge(x.data(), 0, 0, kRow - 1, availability.data(), rawLevel.data(), level.data(), 0, 2 * kBlock,
                          h, 1000.0f, kBase, 8, {.subtract = true});
  EXPECT_EQ(availability[bin(440.0f)], 1) << "amplitude 800 <= 0.9 x 1000: step 1";
  // The raw amplitude and the amplitude argument are both 1000 here, so this value does not tell
  // which of the two was recorded.
  EXPECT_EQ(rawLevel[bin(440.0f)], 2000.0f);
  // 0.7 x 800 = 560. The neighbour's 300 gives way to the same figure instead of being added to
  // it.
  EXPECT_EQ(level[bin(440.0f)], 560.0f);
  EXPECT_EQ(level[bin(440.0f) + 1], 560.0f);
  EXPECT_EQ(availability[bin(400.0f)], 2) << "outside the band";
  // The sine has amplitude 1000. Taking out only the corrected 800 would leave a fifth of it, far
  // above this limit, so the full 1000 must go.
  EXPECT_LT(TQGetWavePower(x.data(), 0, 2 * kBlock, 1), TQGetWavePower(before.data(), 0, 2 * kBlock, 1) * 1e-4);

  TQRemoveHarmonicAndEdge(x.data(), 0, 0, kRow - 1, availability.data(), rawLevel.data(), level.data(), 0, 2 * kBlock,
                          h, 1000.0f, kBase, 8, {.subtract = true, .restore = true});
  EXPECT_EQ(availability[bin(440.0f)], 2);
  EXPECT_EQ(rawLevel[bin(440.0f)], 0.0f) << "a level that held 0 returns to 0";
  // 560 - 560 = 0: the 300 held before recording is not remembered and does not come back.
  EXPECT_EQ(level[bin(440.0f) + 1], 0.0f) << "taking back subtracts the full 0.7 x amplitude";
  for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(x[i], before[i], 0.01f);

  g_TQMaxSimultaneousNotes = 1;
  TQRemoveHarmonicAndEdge(x.data(), 0, 0, kRow - 1, nullptr, nullptr, nullptr, 0, 2 * kBlock, h, 1000.0f, kBase, 8,
                          {.subtract = true});
  EXPECT_EQ(x, before) << "one note sought: the samples are not touched";
}

TEST_F(Collisions, FinishingOffRecordsAndDeletesShortStrings) {
  // The samples carry the short string's own frequency and amplitude, so taking that string out of
  // them would show.
  std::vector<float> samples = sine(2 * kGrid * kBlock, 440.0, 500.0);
  const auto before = samples;
  TQHarmonicString strings[3];
  strings[0] = makeString(4, 1, 220.0f, kMargin + 2, 6, 800.0);
  strings[1] = makeString(4, 2, 440.0f, kMargin + 10, 2, 500.0);  // too short
  strings[2] = makeString(9, 1, 330.0f, kMargin, 6, 700.0);       // another group
  uint32_t count = 3;
  // The entry spans the long string's six blocks, kMargin + 2 up to but not including kMargin + 8,
  // and names group 4. The short string starts after that span and is still handled, because it
  // belongs to the group.
  const TQStringStack entry{kMargin + 2, kMargin + 8, 0, 0, 4, 0, -1};
  TQFinishOffStringStack(entry, strings, count, samples.data(), nullptr, 0, kMargin, kMargin + kGrid, pool, 0,
                         availability.data(), rawLevel.data(), level.data(), maxRaw.data(), maxAmp.data(), 3, 0, kRow,
                         kMargin, kBase, 8);
  ASSERT_EQ(count, 2u) << "the two-position string is deleted";
  EXPECT_EQ(strings[0].groupId, 4);
  EXPECT_EQ(strings[0].finishedOffMark, 1);
  EXPECT_EQ(strings[1].groupId, 9) << "later strings moved down";
  EXPECT_EQ(strings[1].finishedOffMark, 0);
  // The short string's bins are marked (step 2) but its sound stays.
  EXPECT_EQ(availability[10 * kRow + bin(440.0f)], 0);
  // The short string covers rows 10 and 11 only, so row 12 keeps its 2.
  EXPECT_EQ(availability[12 * kRow + bin(440.0f)], 2);
  for (uint32_t i = (kMargin + 10) * kBlock; i < (kMargin + 12) * kBlock; ++i) ASSERT_EQ(samples[i], before[i]);
  EXPECT_EQ(availability[2 * kRow + bin(220.0f)], 0) << "the long string's bins are taken";
  EXPECT_GT(maxRaw[2], 0.0);
  EXPECT_EQ(maxRaw[1], 0.0) << "rows before the string are untouched";
}

TEST_F(Collisions, SingleNoteAnalysisNeverCollides) {
  g_TQMaxSimultaneousNotes = 1;
  // The pitches are about 4 cents apart and the second group is louder, finished off and flagged
  // as a peak, so only the one-note setting keeps them from colliding.
  TQHarmonicString strings[2] = {makeString(1, 1, 220.0f, 10, 4, 800.0), makeString(2, 1, 220.5f, 12, 4, 900.0)};
  strings[1].finishedOffMark = 1;
  strings[1].flags = kTQStringPeakHarmonic;
  uint32_t count = 2;
  TQStringStack stack[1] = {{10, 14, 0, 0, 1, 0, -1}};
  // An arbitrary start value, which shows that the end block is left unwritten when nothing is
  // removed.
  int32_t end = -7;
  EXPECT_EQ(TQCheckForCollision(nullptr, nullptr, kMargin, kMargin + kGrid, 12, strings, count, 0, pool, stack, 0,
                                availability.data(), rawLevel.data(), level.data(), maxRaw.data(), maxAmp.data(), 0,
                                kRow, kMargin, kBase, 8, &end),
            kTQNoCollision);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(end, -7);
}

TEST_F(Collisions, QuieterCollidingGroupIsRemovedAndItsEndReported) {
  std::vector<float> samples(2 * kGrid * kBlock, 0.0f);
  // Group 2 lies on the entry's pitch but is quieter, 500 against 3000, so it is the one to go.
  // Group 7 at 330 Hz is a bystander that must survive.
  TQHarmonicString strings[3] = {makeString(1, 1, 220.0f, kMargin, 4, 3000.0),
                                 makeString(2, 1, 220.5f, kMargin + 1, 3, 500.0),
                                 makeString(7, 1, 330.0f, kMargin, 6, 400.0)};
  // The entry's own string is marked too, since the maxima are rebuilt from finished-off strings
  // and the 3000 expected below comes from it.
  for (auto& s : strings) s.finishedOffMark = 1;
  strings[1].flags = kTQStringPeakHarmonic;
  uint32_t count = 3;
  TQStringStack stack[1] = {{kMargin, kMargin + 4, 0, 0, 1, 0, -1}};
  int32_t end = -1;
  EXPECT_EQ(TQCheckForCollision(samples.data(), nullptr, kMargin, kMargin + kGrid, kMargin + 1, strings, count, 0, pool,
                                stack, 0, availability.data(), rawLevel.data(), level.data(), maxRaw.data(),
                                maxAmp.data(), 0, kRow, kMargin, kBase, 8, &end),
            kTQCollisionRemoved);
  // Three positions from kMargin + 1 end at kMargin + 3. The search does not fetch new candidates
  // for a followed group before this block.
  EXPECT_EQ(end, kMargin + 4) << "the block after the removed group's last position";
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(strings[1].groupId, 7);
  EXPECT_EQ(maxRaw[1], 3000.0) << "recomputed from the other groups' finished-off strings";
  // The smaller of the 3000 and 400 that still sound in this block.
  EXPECT_EQ(g_TQLoudestFundamentalInBlockInfo[1].lowestAcceptedAmplitude, 400.0);
}

TEST_F(Collisions, LouderCollidingGroupStopsTheEntry) {
  // The entry is the quieter group this time, 300 against 3000, and the other group begins one
  // block after the first check.
  TQHarmonicString strings[2] = {makeString(1, 1, 220.0f, kMargin, 4, 300.0),
                                 makeString(2, 1, 220.2f, kMargin + 2, 4, 3000.0)};
  strings[1].finishedOffMark = 1;
  strings[1].flags = kTQStringPeakHarmonic;
  uint32_t count = 2;
  // Both calls must share this entry: the first stores the collision block in it and the second is
  // made at that block.
  TQStringStack stack[1] = {{kMargin, kMargin + 4, 0, 0, 1, 0, -1}};
  EXPECT_EQ(TQCheckForCollision(nullptr, nullptr, kMargin, kMargin + kGrid, kMargin + 1, strings, count, 0, pool, stack,
                                0, availability.data(), rawLevel.data(), level.data(), maxRaw.data(), maxAmp.data(), 0,
                                kRow, kMargin, kBase, 8, nullptr),
            kTQNoCollision)
      << "it starts later: the collision block is set";
  EXPECT_EQ(stack[0].collisionBlock, kMargin + 2);
  EXPECT_EQ(TQCheckForCollision(nullptr, nullptr, kMargin, kMargin + kGrid, kMargin + 2, strings, count, 0, pool, stack,
                                0, availability.data(), rawLevel.data(), level.data(), maxRaw.data(), maxAmp.data(), 0,
                                kRow, kMargin, kBase, 8, nullptr),
            kTQCollisionStop);
  // Stopping removes neither group; the search ends its pass on this result and finishes off the
  // entry itself.
  EXPECT_EQ(count, 2u);
}

}  // namespace

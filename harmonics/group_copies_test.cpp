// Tests of group copies, the vibrato and glissando flatteners and the heard
// frequency of a group.
#include "harmonics/group_copies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

#include "harmonics/test_groups.h"
#include "harmonics/test_notes.h"
#include "song/sample_blocks.h"

namespace {

// Checks copying, flattening and pitch detection on small synthetic groups whose block frequencies
// come from a formula. The fixture owns the source groups in a deque, and group() hands out
// references into it, so a test can hold one while others are added. Copies are stored in
// g_TQHarmonicGroupCopy, which TearDown empties, so a test that fails after storing one does not
// leak it. Blocks last 0.01 s here, which turns the flatteners' time limits into block counts.
class GroupCopies : public NoteGroupTest {
 protected:
  void TearDown() override {
    // The records live in the deque, so only what they point to is freed here; clear() then drops
    // the records themselves.
    for (HarmonicGroup& g : groups) deleteHarmonicGroup(&g, false, false);
    groups.clear();
    freeHarmonicGroupCopy();
    NoteGroupTest::TearDown();
  }
  // A group of n blocks with the fundamental f(b) and 100 on harmonic 0.
  HarmonicGroup& group(int32_t n, const std::function<double(int32_t)>& f, int harmonics = 1) {
    groups.push_back(makeTestGroup(0, n, harmonics));
    HarmonicGroup& g = groups.back();
    for (int32_t b = 0; b < n; ++b) {
      // The block number can serve as the array index because these groups start at block 0.
      g.frequency[b] = static_cast<float>(f(b));
      amp(g, 0, b) = 100;
    }
    return g;
  }
  static double semitones(double f) { return getDoubleSemitoneFromFrequency(f, 440.0); }
  static double frequency(double s) { return getFrequencyFromDoubleSemitone(s, 440.0); }
  std::deque<HarmonicGroup> groups;  // stays in place as it grows
};

TEST_F(GroupCopies, CopyIsDeepWithItsOwnUndoId) {
  HarmonicGroup& g = group(
      6, [](int32_t) { return 220.0; }, 2);
  amp(g, 1, 3) = 777;
  g.harmonics[1]->phases[3] = 1234;
  g.centre[2] = 219.5f;
  g.effects[0] = {kTQEffectVolume, 3.0f, 0, 1};
  g.nEffects = 1;
  // Read before the copy is made, since making it advances the counter.
  const uint32_t nextId = g_TQNextUndoId;
  HarmonicGroup* copy = nullptr;
  ASSERT_TRUE(makeHarmonicGroupCopy(&g, &copy, false));
  EXPECT_EQ(copy->undoId, nextId);
  EXPECT_EQ(g_TQNextUndoId, nextId + 1);
  EXPECT_EQ(copy->nHarmonics, 2);
  EXPECT_EQ(amp(*copy, 1, 3), 777);
  EXPECT_EQ(copy->harmonics[1]->phases[3], 1234);
  EXPECT_EQ(copy->centre[2], 219.5f);
  EXPECT_EQ(copy->nEffects, 1);
  amp(*copy, 1, 3) = 1;
  copy->frequency[0] = 1;
  EXPECT_EQ(amp(g, 1, 3), 777) << "the copy has its own memory";
  EXPECT_EQ(g.frequency[0], 220.0f);
  g_TQHarmonicGroupCopy[0] = copy;
  freeHarmonicGroupCopy();
  EXPECT_EQ(g_TQHarmonicGroupCopy[0], nullptr);
}

TEST_F(GroupCopies, CopyKeepsEveryLayer) {
  groups.push_back(makeTestGroup(5, 4, 1, 2));
  HarmonicGroup& g = groups.back();
  g.frequency[0] = 220;
  // Block 6 of a group starting at 5, in the second of two layers, tells a wrong block offset from
  // a wrong layer stride.
  amp(g, 0, 6, 1) = 42;
  HarmonicGroup* copy = nullptr;
  ASSERT_TRUE(makeHarmonicGroupCopy(&g, &copy, false));
  EXPECT_EQ(copy->startBlock, 5);
  EXPECT_EQ(amp(*copy, 0, 6, 1), 42);
  g_TQHarmonicGroupCopy[0] = copy;
}

TEST_F(GroupCopies, WidenedCopyPlacesHarmonicsByMultiple) {
  HarmonicGroup& g = group(
      4, [](int32_t) { return 220.0; }, 3);
  // The source now holds the multiples 1, 2 and 4, so index and multiple differ for its last
  // harmonic.
  g.harmonics[2]->multiple = 4;
  for (int h = 0; h < 3; ++h) amp(g, h, 1) = static_cast<uint16_t>(100 * (h + 1));
  HarmonicGroup* copy = nullptr;
  ASSERT_TRUE(makeHarmonicGroupCopy(&g, &copy, true));
  g_TQHarmonicGroupCopy[0] = copy;
  ASSERT_EQ(copy->nHarmonics, kTQMaxHarmonics);
  EXPECT_EQ(amp(*copy, 0, 1), 100);
  EXPECT_EQ(amp(*copy, 1, 1), 200);
  EXPECT_EQ(amp(*copy, 2, 1), 0) << "no third multiple in the source";
  EXPECT_EQ(copy->harmonics[2]->multiple, 3);
  EXPECT_EQ(amp(*copy, 3, 1), 300);
  for (int h = 4; h < kTQMaxHarmonics; ++h) ASSERT_EQ(amp(*copy, h, 1), 0) << h;

  g.flags |= kTQGroupPercussive;
  HarmonicGroup* drum = nullptr;
  ASSERT_TRUE(makeHarmonicGroupCopy(&g, &drum, true));
  g_TQHarmonicGroupCopy[1] = drum;
  EXPECT_EQ(drum->nHarmonics, 3) << "a percussive group is never widened";
}

TEST_F(GroupCopies, DetectedFrequencyOfPlainGroups) {
  struct Case {
    const char* what;
    double f;  // every block
    float guess;
    float expected;
  };
  // The 220 Hz case is needed because 440 Hz is also the fallback. In the last two cases no block
  // has a frequency, so the fallback or the guess comes back as it is.
  const Case cases[] = {
      {"steady 440 Hz", 440, 0, 440},
      {"steady 220 Hz", 220, 0, 220},
      {"no frequencies, no guess", 0, 0, 440},
      {"no frequencies, a guess", 0, 300, 300},
  };
  for (const Case& c : cases) {
    HarmonicGroup& g = group(50, [&](int32_t) { return c.f; });
    EXPECT_NEAR(calcDetectedFrequency(&g, c.guess), c.expected, 0.01) << c.what;
  }
}

TEST_F(GroupCopies, DetectedFrequencyKeepsToBlocksNearTheGuess) {
  // An octave slip in 5% of the blocks lies beyond a semitone of the mean.
  HarmonicGroup& g = group(200, [](int32_t b) { return b % 20 == 7 ? 440.0 : 220.0; });
  // The slips raise the first mean by 5% of 12 semitones, 0.6 semitone. The blocks at 220 Hz stay
  // within a semitone of it and those at 440 Hz do not.
  EXPECT_NEAR(calcDetectedFrequency(&g, 0), 220.0, 0.01);
  EXPECT_NEAR(calcDetectedFrequency(&g, 440.0f), 440.0, 0.01) << "a guess picks its own blocks";
}

// A vibrato of +-1 semitone at 5 Hz around 220 Hz (20 blocks a cycle).
double vibrato(int32_t b) { return 220.0 * std::pow(2.0, std::sin(2 * M_PI * b / 20.0) / 12.0); }

TEST_F(GroupCopies, VibratoLastingToTheEndIsLeftAlone) {
  HarmonicGroup& g = group(100, vibrato);
  std::vector<uint8_t> flags(100, 0);
  // The half-cycles are recorded, but no jump or failed swing ever ends the run, so none is
  // written.
  TQFlattenVibrato(&g, flags.data());
  for (int32_t b = 0; b < 100; ++b) ASSERT_FLOAT_EQ(g.frequency[b], static_cast<float>(vibrato(b))) << b;
}

TEST_F(GroupCopies, VibratoEndedByAJumpIsFlattened) {
  // The jump at block 100 lies over 4 semitones above the mean of the half-cycle then running,
  // which ends the run and has the recorded half-cycles written.
  HarmonicGroup& g = group(150, [](int32_t b) { return b < 100 ? vibrato(b) : frequency(semitones(220) + 4); });
  std::vector<uint8_t> flags(150, 0);
  TQFlattenVibrato(&g, flags.data());
  double lo = 1e9, hi = 0;
  int flattened = 0;
  for (int32_t b = 0; b < 100; ++b) {
    if (!(flags[b] & kTQFlattenedVibrato)) continue;
    ++flattened;
    lo = std::min(lo, semitones(g.frequency[b]));
    hi = std::max(hi, semitones(g.frequency[b]));
  }
  // The extremes fall on blocks 5, 15 and so on up to 95, which makes 9 half-cycles over 91
  // blocks. The lead-in before block 5 and the tail after 95 stay.
  EXPECT_GT(flattened, 80) << "every recorded half-cycle";
  EXPECT_LT(hi - lo, 0.5) << "the 2-semitone swing is gone";
  // A swing of about 25 Hz divided by 3.5 puts the centre some 7 Hz, or roughly half a semitone,
  // below the mean.
  EXPECT_LT(hi, semitones(220)) << "each half-cycle sits a little below its mean";
  for (int32_t b = 100; b < 150; ++b) ASSERT_EQ(flags[b], 0) << b;
}

TEST_F(GroupCopies, ScoopIntoASteadyNoteIsFlattened) {
  struct Case {
    const char* what;
    double scoop;  // semitones below the steady pitch at the group's start
    bool flattened;
  };
  // The distance is taken at block 1, where a scoop of 3 has 2.4 semitones to go and one of 1 has
  // 0.8; the limit is 2. Both are steep enough to start a glide, so it is the distance that
  // decides.
  const Case cases[] = {{"a 3-semitone scoop", 3, true}, {"a 1-semitone scoop", 1, false}};
  for (const Case& c : cases) {
    // 0.05 s rising into 0.5 s at 220 Hz.
    const double s = semitones(220);
    HarmonicGroup& g = group(55, [&](int32_t b) { return b < 5 ? frequency(s - c.scoop + c.scoop * b / 5) : 220.0; });
    std::vector<uint8_t> flags(55, 0);
    TQFlattenGlissando(&g, flags.data());
    // Starts at 1 because the flattener leaves a group's first block alone.
    for (int32_t b = 1; b < 5; ++b) {
      if (c.flattened) {
        EXPECT_NEAR(g.frequency[b], 220.0, 0.01) << c.what << " block " << b;
        EXPECT_TRUE(flags[b] & kTQFlattenedGlide) << c.what << " block " << b;
        EXPECT_FALSE(flags[b] & kTQFlattenedLongGlide) << c.what;
      } else {
        EXPECT_LT(g.frequency[b], 219.0) << c.what << " block " << b;
        EXPECT_EQ(flags[b], 0) << c.what;
      }
    }
  }
}

}  // namespace

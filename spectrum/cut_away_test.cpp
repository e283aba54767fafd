// Tests of cutting a found note's harmonics out of the frequency table.
#include "spectrum/cut_away.h"

#include <gtest/gtest.h>

#include "spectrum/test_models.h"
#include "spectrum/test_track.h"

namespace {

class CutAwayTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    makeWindow(100, 0.01);
    closeFreqDivisor = thirdSemitoneDivisor;
  }
  void TearDown() override {
    freeUnCutAwayHarmonics();
    AnalysisTest::TearDown();
  }
  // A harmonic of the whole note at f, its strength blocks [first, end).
  TQ_Harmonic at(float f) {
    TQ_Harmonic h{};
    h.frequency = h.nominalFrequency = f;
    h.amplitude = 100;
    h.endFraction = 255;
    return h;
  }
  uint8_t amp(uint32_t block, uint32_t peak = 0) { return ftBlock(block)->entries[peak].amplitude; }
  uint8_t flags(uint32_t block, uint32_t peak = 0) { return ftBlock(block)->entries[peak].flags; }
  TestModels models;
};

TEST_F(CutAwayTest, AHarmonicIsRemovedAndItsNeighboursMarked) {
  struct Case {
    const char* what;
    uint8_t after;        // amplitude of the peaks after the note (blocks 30..39)
    uint32_t syllableAt;  // block with a syllable start (0: none)
    uint32_t lastCut;     // blocks before it lose the peak
    bool afterMarked;     // blocks 30..39 get the next-to-cut mark
  } cases[] = {
      {"the note's span goes, the trail after it is marked", 100, 0, 30, true},
      {"a louder sound after the note is not marked", 200, 0, 30, false},
      {"a syllable start ends the cut and the marks", 100, 10, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeWindow(100, 0.01);
    for (uint32_t b = 0; b < 40; ++b) addPeak(b, 440.0f, b < 30 ? 100 : c.after);
    if (c.syllableAt) ftBlock(c.syllableAt)->blockFlags = kTQBlockSyllableStart;
    cutAwayHarmonic(0, at(440.0f), {0, 30}, 0.3f, {1, 1, 1}, false);
    for (uint32_t b = 0; b < 40; ++b) {
      const bool cut = b < c.lastCut;
      EXPECT_EQ(amp(b) == 0, cut) << "block " << b;
      if (b >= 30) {
        EXPECT_EQ((flags(b) & kTQPeakNextToCut) != 0, c.afterMarked) << "block " << b;
      }
    }
  }
}

TEST_F(CutAwayTest, AnotherNotesAttackOnTheSameFrequencyIsKept) {
  // The harmonic at 60 for 0.2 s, then another note attacks it at 150.
  for (uint32_t b = 0; b < 40; ++b) addPeak(b, 440.0f, b < 20 ? 60 : 150);
  cutAwayHarmonic(0, at(440.0f), {0, 40}, 0.4f, {1, 1, 1}, false);
  EXPECT_EQ(amp(5), 0);
  EXPECT_EQ(amp(30), 150);
  EXPECT_EQ(amp(39), 150);
}

TEST_F(CutAwayTest, ASharedHarmonicStaysUntilItsLinksAreCut) {
  // A note on A3 (220 Hz) and a model of A4 (440, 880, 1320) that shares
  // A3's second harmonic. Every partial sounds for the whole half second.
  TQ_Pitch* a3 = models.Model({{220, 100}, {440, 80}, {660, 60}});
  TQInstrument& ins = models.Instrument(0, 69, 69);
  ins.pitches[0].pitch[0] = models.Model({{440, 100}, {880, 60}, {1320, 40}});
  for (uint32_t b = 0; b < 50; ++b)
    for (float f : {220.0f, 440.0f, 660.0f, 880.0f, 1320.0f}) addPeak(b, f, f == 440.0f ? 150 : 100);

  // A partial of no other model is not shared.
  EXPECT_EQ(harmonicInOtherNote(*a3, *a3->harmonics[2], 0, 50), 0u);
  EXPECT_EQ(g_nUnCutAwayHarmonics, 0u);
  // 880 and 1320 sound with the shared 440, which is louder than 220.
  EXPECT_EQ(harmonicInOtherNote(*a3, *a3->harmonics[1], 0, 50), 2u);
  ASSERT_EQ(g_nUnCutAwayHarmonics, 1u);
  EXPECT_EQ(g_unCutAwayHarmonics[0]->nLinks, 2u);

  cutAwayHarmonic(0, *a3->harmonics[1], {0, 50}, 0.5f, {1, 1, 1}, true);
  EXPECT_EQ(amp(10, 1), 150);  // kept, marked shared
  EXPECT_TRUE(flags(10, 1) & kTQPeakShared);
  cutAwayHarmonic(0, at(880.0f), {0, 50}, 0.5f, {1, 1, 1}, false);
  EXPECT_EQ(amp(10, 3), 0);
  EXPECT_EQ(amp(10, 1), 150);  // one link left
  cutAwayHarmonic(0, at(1320.0f), {0, 50}, 0.5f, {1, 1, 1}, false);
  EXPECT_EQ(amp(10, 1), 0);    // the last link gone: the shared peaks go
  EXPECT_EQ(amp(10, 0), 100);  // the fundamental was never cut
}

TEST_F(CutAwayTest, AHarmonicNoLouderThanTheLowestCountsOneLinkLess) {
  TQ_Pitch* a3 = models.Model({{220, 100}, {440, 80}});
  TQInstrument& ins = models.Instrument(0, 69, 69);
  ins.pitches[0].pitch[0] = models.Model({{440, 100}, {880, 60}, {1320, 40}});
  for (uint32_t b = 0; b < 50; ++b)
    for (float f : {220.0f, 440.0f, 880.0f, 1320.0f}) addPeak(b, f, 100);
  EXPECT_EQ(harmonicInOtherNote(*a3, *a3->harmonics[1], 0, 50), 1u);
  // A partial heard for no more than 0.1 s is no link.
  makeWindow(100, 0.01);
  for (uint32_t b = 0; b < 50; ++b) {
    addPeak(b, 220.0f, 100);
    addPeak(b, 440.0f, 150);
    if (b < 10) addPeak(b, 880.0f, 100);
  }
  freeUnCutAwayHarmonics();
  EXPECT_EQ(harmonicInOtherNote(*a3, *a3->harmonics[1], 0, 50), 0u);
}

}  // namespace

// Tests of the pitch and attack descriptors and of the pitch passes on
// voice notes they rely on.
#include "spectrum/pitch_descriptors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "spectrum/test_track.h"
#include "spectrum/voice_passes.h"

namespace {

// Checks the descriptors and the voice passes on small synthetic windows whose answers can be
// worked out by hand. The fixture writes peaks and detected entries straight into the blocks, each
// test calls one function on them, and pitches are compared in cents so that a tolerance means the
// same at any frequency. Each case begins with a new window. One test changes the global cutoff
// level and sets it back at its end.
double Cents(double f, double ref) { return 1200 * std::log2(f / ref); }
// The inverse of Cents: 1200 cents above the reference is twice its frequency.
float At(double ref, double cents) { return static_cast<float>(ref * std::pow(2.0, cents / 1200)); }

class PitchDescriptorTest : public AnalysisTest {
 protected:
  // One detected entry (and one peak) per block, with a span of half a semitone.
  void detect(uint32_t block, float f, uint8_t level = 100) {
    // calcDetectedFrequency reads the detected list and overwrites the peak list, so both are
    // filled; the peak is what the restore check compares.
    DetectedFrequencies* d = ftDetectedBlock(block);
    d->nEntries = 1;
    d->entries[0] = {f, 0.5f, level};
    addPeak(block, f, level);
  }
  void peakOnly(uint32_t block, float f, uint8_t amp = 100) { addPeak(block, f, amp); }
};

TEST_F(PitchDescriptorTest, TurningPointArithmetic) {
  struct Case {
    const char* what;
    uint32_t spacing;
    uint32_t swing;
    double scale;
    uint8_t rate, depth, regularity;
  } cases[] = {
      {"points 3 blocks apart", 3, 10, 150.0, 5, 1, 15},
      // A depth that would be 256 or 270 is held at 15, not wrapped to 0 or 14.
      {"depth of 256 holds at the top", 3, 256, 15.0, 5, 15, 15},
      {"depth of 270 holds at the top", 3, 270, 15.0, 5, 15, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TQ_PeakTrough p[6];
    // Values alternate between 1000 and 1000 + swing, so every difference equals the swing and
    // every gap the spacing. For the first case that is rate 15 / 3 = 5 and depth 10 * 15 / 150 =
    // 1.
    for (uint32_t i = 0; i < 6; ++i) p[i] = {i % 2 ? 1000 + c.swing : 1000u, i * c.spacing};
    uint8_t rate, depth, regularity;
    analysePeaksAndTroughs(p, 6, c.scale, &rate, &depth, &regularity);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(regularity, c.regularity);
  }
  TQ_PeakTrough few[4] = {};
  // Starting from 9 shows that the outputs are cleared even when there are too few points.
  uint8_t r = 9, d = 9, g = 9;
  analysePeaksAndTroughs(few, 4, 1.0, &r, &d, &g);
  EXPECT_EQ(r + d + g, 0);
}

TEST_F(PitchDescriptorTest, ModulationOfFlatAndTrembling) {
  makeWindow(40);
  for (uint32_t b = 0; b < 40; ++b) peakOnly(b, 440.0f, 100);
  uint8_t rate, depth, regularity;
  EXPECT_TRUE(getAmplitudeModulation(0, 40, 440.0f, &rate, &depth, &regularity));
  EXPECT_EQ(rate + depth + regularity, 0);                                         // a flat curve has no turning points
  EXPECT_FALSE(getAmplitudeModulation(0, 4, 440.0f, &rate, &depth, &regularity));  // too short

  makeWindow(40);
  // Lowest at index 0 and highest at index 3. The mean is 125 and each swing 150, so the depth
  // works out as 18 and is held at 15.
  const uint8_t triangle[6] = {50, 100, 150, 200, 150, 100};  // turning every 3 blocks
  for (uint32_t b = 0; b < 40; ++b) peakOnly(b, 440.0f, triangle[b % 6]);
  EXPECT_TRUE(getAmplitudeModulation(0, 40, 440.0f, &rate, &depth, &regularity));
  EXPECT_EQ(rate, 5);         // a turning point every 3 blocks
  EXPECT_EQ(regularity, 15);  // evenly spaced
  EXPECT_GT(depth, 0);
}

TEST_F(PitchDescriptorTest, DetectedFrequencyOfSteadyVibratoAndScoopedNotes) {
  struct Case {
    const char* what;
    double (*cents)(uint32_t b);
    double expected, tolerance;
  } cases[] = {
      {"steady 10 cents sharp", [](uint32_t) { return 10.0; }, 10.0, 0.5},
      {"vibrato of 40 cents around A", [](uint32_t b) { return (b / 5) % 2 ? 40.0 : -40.0; }, 0.0, 5.0},
      {"a scoop from 3 semitones below into A", [](uint32_t b) { return b < 6 ? -300.0 + 50.0 * b : 0.0; }, 0.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeWindow(60);
    for (uint32_t b = 0; b < 60; ++b) detect(b, At(440.0, c.cents(b)));
    // Block 3 lies inside the scoop, where flattening would change the peak if it were not put
    // back.
    const LoudestFrequencies before = *ftBlock(3);
    const float f = calcDetectedFrequency(0, 60, 0, 0.0f);
    EXPECT_NEAR(Cents(f, 440.0), c.expected, c.tolerance);
    EXPECT_EQ(std::memcmp(&before, ftBlock(3), sizeof before), 0) << "the blocks are restored";
  }
  makeWindow(8);
  EXPECT_FLOAT_EQ(calcDetectedFrequency(0, 8, 0, 0.0f), 440.0f);  // nothing to weigh
}

TEST_F(PitchDescriptorTest, RunningOutOfMemoryKeepsTheEstimateAndTheBlocks) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitiser's own reservations do not fit under a capped address space";
#else
  // The threadsafe style runs the child as a fresh process from the start of the test, so the
  // limit on memory does not touch the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  makeWindow(200);
  // The blocks hold a pitch 30 cents sharp, so an answer of exactly 440 can only be the estimate
  // passed in.
  for (uint32_t b = 0; b < 200; ++b) detect(b, At(440.0, 30));
  EXPECT_EXIT(WithNoMemoryLeft([] {
                const LoudestFrequencies before = *ftBlock(100);
                // No room for the copy of the note's blocks: the caller's
                // estimate comes back (not the 30 cents sharp pitch the
                // blocks hold) and the blocks are as they were.
                const bool kept = calcDetectedFrequency(0, 200, 0, 440.0f) == 440.0f &&
                                  std::memcmp(&before, ftBlock(100), sizeof before) == 0;
                TQ_Harmonic h{};
                h.frequency = 220.0f;
                h.amplitude = 100;
                TQ_Harmonic* list[1] = {&h};
                TQ_Pitch model{0, 100, 1, list};
                // A single model is the shortest way through makePitchVariation, and it still has
                // to allocate.
                TQ_Pitches one{1, {&model, nullptr}};
                return kept && makePitchVariation(one, 0.0) == nullptr;
              }),
              ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(PitchDescriptorTest, PitchVariationsBlendTwoModels) {
  auto harmonic = [](float f, uint32_t amp, uint32_t onset = 0) {
    // The inputs are allocated here and freed by the test, while freePitchVariation releases the
    // results. That works because the variation holds copies.
    TQ_Harmonic* h = static_cast<TQ_Harmonic*>(std::calloc(1, sizeof(TQ_Harmonic)));
    h->frequency = h->nominalFrequency = f;
    h->amplitude = amp;
    h->onset = onset;
    return h;
  };
  TQ_Harmonic* a[2] = {harmonic(220, 100, 0x0F), harmonic(440, 3)};
  TQ_Harmonic* b[2] = {harmonic(220, 50, 0x05), harmonic(990, 100)};
  TQ_Pitch A{1.0f, 103, 2, a}, B{3.0f, 150, 2, b};
  TQ_Pitches both{2, {&A, &B}};

  // At v = 0 the second model weighs nothing. A's 440 Hz keeps its amplitude of 3, just above the
  // limit of 2, so the total is 100 + 3.
  TQ_Pitch* p = makePitchVariation(both, 0.0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nHarmonics, 2);  // A's two; B's 990 Hz has weight 0 and is dropped
  EXPECT_EQ(p->totalAmplitude, 103u);
  freePitchVariation(p);

  p = makePitchVariation(both, 0.5);
  ASSERT_NE(p, nullptr);
  // Even blends: first is (1 + 3) / 2, the 220 Hz amplitude (100 + 50) / 2 = 75, and the onset
  // field (15 + 5) / 2 = 10.
  EXPECT_FLOAT_EQ(p->first, 2.0f);
  EXPECT_EQ(p->harmonics[0]->amplitude, 75u);
  EXPECT_EQ(p->harmonics[0]->onset & 15, 10u);
  // A's 440 Hz weighs 3 x 0.5 = 1.5 and goes; B's 990 Hz weighs 50 and stays.
  EXPECT_EQ(p->nHarmonics, 2);
  EXPECT_FLOAT_EQ(p->harmonics[1]->frequency, 990.0f);
  freePitchVariation(p);

  TQ_Pitches one{1, {&A, nullptr}};
  // A weight of 0.7 must have no effect on a lone model; if A's 440 Hz were scaled by it or by 0.3
  // it would fall to 2 or less and vanish.
  p = makePitchVariation(one, 0.7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->nHarmonics, 2);
  freePitchVariation(p);
  for (auto* h : a) std::free(h);
  for (auto* h : b) std::free(h);

  TQ_Pitch empty{0, 0, 0, nullptr};
  TQ_NoteStrength s{};
  // With no harmonics the score stays at 100 and the null list is not read.
  EXPECT_EQ(testInitialAttack(s, empty), 100.0f);
}

// A separate name for the tests of the voice passes; the fixture is the same.
class VoicePassTest : public PitchDescriptorTest {};

TEST_F(VoicePassTest, QuantisingToTheNearestNote) {
  struct Case {
    float in, out;
  } cases[] = {{445.0f, 440.0f}, {430.0f, 440.0f}, {8.0f, 8.6619568f}, {20000.0f, 12543.854f}};
  for (const Case& c : cases) EXPECT_NEAR(quantizeFrequency(c.in), c.out, c.out * 1e-5) << c.in;
}

TEST_F(VoicePassTest, AutoTuneShiftsASharpPhraseOntoTheGrid) {
  makeWindow(50);
  // Three notes of 15 blocks each, all sharp by the same 30 cents, so one common shift brings the
  // phrase onto the grid.
  const double notes[] = {440.0, 493.88, 523.25};
  for (uint32_t b = 0; b < 45; ++b) peakOnly(b, At(notes[b / 15], 30.0));
  TQAutoTune(0, 50);
  for (uint32_t b = 0; b < 45; ++b) EXPECT_NEAR(Cents(ftBlock(b)->entries[0].frequency, notes[b / 15]), 0.0, 7.0) << b;

  makeWindow(50);
  for (uint32_t b = 0; b < 45; ++b) peakOnly(b, 440.0f);
  TQAutoTune(0, 50);
  EXPECT_FLOAT_EQ(ftBlock(10)->entries[0].frequency, 440.0f);  // already on the grid
}

TEST_F(VoicePassTest, GlissandoIntoAHeldNoteIsFlattened) {
  struct Case {
    const char* what;
    double depth;  // cents below the held note where the scoop starts
    bool flattened;
  } cases[] = {{"three semitones", 300, true}, {"one semitone", 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeWindow(60);
    // The scoop fills blocks 1 to 5 and rises by a fifth of its depth each block: from 300 cents
    // below it passes 240 at block 2 and meets the held note at block 6.
    for (uint32_t b = 0; b < 5; ++b) peakOnly(b + 1, At(440.0, -c.depth + c.depth * b / 5));
    for (uint32_t b = 6; b < 50; ++b) peakOnly(b, 440.0f);
    for (uint32_t b = 0; b < 60; ++b)
      if (ftBlock(b)->nEntries)  // peaks half a semitone wide
        ftBlock(b)->entries[0].scaledFrequency = ftBlock(b)->entries[0].frequency * 0.03f;
    TQFlattenGlissando(0, 60);
    // Block 2 is inside the scoop in both cases, so only the depth decides whether it is marked.
    EXPECT_EQ((ftBlock(2)->blockFlags & kTQBlockGlissando) != 0, c.flattened);
    if (c.flattened) {
      EXPECT_NEAR(ftBlock(2)->entries[0].frequency, 440.0f, 0.5f);
    }
  }
}

TEST_F(VoicePassTest, QuietSegmentsAreRemoved) {
  makeWindow(30);
  g_TQCutoffLevel = 100;
  for (uint32_t b = 0; b < 10; ++b) peakOnly(b, 440.0f, 30);   // below 50
  // Blocks 10 and 11 stay empty and part the two segments. An amplitude of 80 is under the cutoff
  // of 100 and yet stays, so the limit is not the cutoff itself.
  for (uint32_t b = 12; b < 22; ++b) peakOnly(b, 330.0f, 80);  // loud enough
  TQRemoveLowAmpNotes(0, 30);
  EXPECT_EQ(ftBlock(5)->nEntries, 0u);
  EXPECT_EQ(ftBlock(15)->nEntries, 1u);
  // The level is global and would otherwise carry over into later tests.
  g_TQCutoffLevel = 0;
}

}  // namespace

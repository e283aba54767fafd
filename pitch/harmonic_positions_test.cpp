// Harmonic positions, fit lengths, strides and the amplitude-table and
// string-table queries.
#include "pitch/harmonic_positions.h"

#include "pitch/pitch_test_support.h"

namespace {

// Checks the conversions, sizing rules and table queries against values worked out by hand. The
// expected numbers rest on a rate of 44100 Hz, blocks of 256 samples and a grid of 16 blocks,
// which the PitchTest fixture has to supply. The sizing test changes the grid length and the note
// count on its way, so its expectations depend on their order.
class HarmonicPositions : public PitchTest {};

TEST_F(HarmonicPositions, HarmonicAndModeFrequenciesInvertEachOther) {
  struct Case {
    const char* what;
    uint32_t position;
    uint8_t type;
    float B, F, expected;
  };
  const Case cases[] = {
      {"stiff third harmonic", 3, kTQStringHarmonic, 0.001f, 100.0f, 302.4f},
      {"exact multiple without inharmonicity", 5, kTQStringHarmonic, 0.0f, 110.0f, 550.0f},
      {"negative B is ignored", 2, kTQStringHarmonic, -0.01f, 100.0f, 200.0f},
      {"drum mode 2", 2, kTQStringDrum, 0.0f, 100.0f, 159.3f},
      {"drum mode 6", 6, kTQStringDrum, 0.0f, 50.0f, 179.9f},
  };
  for (const Case& c : cases) {
    // The computed frequency is fed back, so a factor missing from either direction shows up in
    // one of the two checks.
    const float f = TQHarmonicOrModeFreq(c.position, c.type, c.B, c.F);
    EXPECT_NEAR(f, c.expected, 1e-3f) << c.what;
    EXPECT_NEAR(TQFundamental(c.position, c.type, c.B, f), c.F, 1e-3f) << c.what;
  }
  // Types 0 and 3 have no partials and position 7 lies past the drum table; these must give 0
  // rather than read beyond it.
  EXPECT_EQ(TQHarmonicOrModeFreq(1, 0, 0.0f, 100.0f), 0.0f);
  EXPECT_EQ(TQFundamental(1, 3, 0.0f, 100.0f), 0.0f);
  EXPECT_EQ(TQHarmonicOrModeFreq(7, kTQStringDrum, 0.0f, 100.0f), 0.0f) << "drums have six modes";
  EXPECT_EQ(TQMaxPosition(kTQStringHarmonic), 48u);
  EXPECT_EQ(TQMaxPosition(kTQStringDrum), 6u);
}

TEST_F(HarmonicPositions, SemitoneStepsRoundTrip) {
  const float s0 = 45.0f;  // A2, 110 Hz
  EXPECT_EQ(TQSemitoneWfreqFromFrequency(110.0f, s0, 8), 0);
  // An octave is 12 semitones of 8 steps each, hence 96.
  EXPECT_EQ(TQSemitoneWfreqFromFrequency(220.0f, s0, 8), 96);
  EXPECT_NEAR(TQSemitoneWfreqFrequency(96.0f, s0, 8), 220.0f, 0.01f);
  EXPECT_NEAR(TQSemitoneWfreqFrequency(8.0f, s0, 8), 110.0f * std::pow(2.0f, 1.0f / 12), 0.01f);
}

TEST_F(HarmonicPositions, FitLengthsBlocksAndStrides) {
  EXPECT_EQ(TQCalcSampleSizeForFrequency(0.0f), kBlock) << "no frequency: one block";
  EXPECT_EQ(TQCalcSampleSizeForFrequency(20.0f), 2048u) << "65 ms (2867) then half a grid (8 x 256)";
  // Half of 64 blocks is 8192 samples, which leaves the 65 ms limit as the smaller bound.
  gridBlock.nBlocksPerGrid = 64;
  EXPECT_EQ(TQCalcSampleSizeForFrequency(20.0f), 2867u) << "65 ms limit";
  EXPECT_EQ(TQCalcSampleSizeForFrequency(4410.0f), 640u) << "64 periods";

  EXPECT_EQ(TQNBlocksForFrequency(100.0f, 16, -1), 16u) << "21 blocks, next power 32, limited to 16";
  EXPECT_EQ(TQNBlocksForFrequency(100.0f, 64, -1), 32u);
  EXPECT_EQ(TQNBlocksForFrequency(10000.0f, 64, -1), 1u);
  // A cap of 0 is raised to 1, so the result is still one block.
  EXPECT_EQ(TQNBlocksForFrequency(10000.0f, 0, -1), 1u);

  g_TQMaxSimultaneousNotes = 2;
  EXPECT_EQ(TQGetIncForFrequency(2000.0f), 1u) << "22 samples per period / 32";
  EXPECT_EQ(TQGetIncForFrequency(100.0f), 6u) << "441 / (32 x 900 / 400)";
  EXPECT_EQ(TQGetIncForFrequency(50.0f), 8u) << "capped at 8 with several notes";
  // One note starts from 16 points instead of 32: 441 / 36 is 12.25, just over the cap.
  g_TQMaxSimultaneousNotes = 1;
  EXPECT_EQ(TQGetIncForFrequency(100.0f), 12u) << "capped at 12 with one note";
  EXPECT_EQ(TQGetIncForFrequency(1000.0f), 2u) << "44.1 / 16";
}

TEST_F(HarmonicPositions, AmplitudeTables) {
  double table[48] = {};
  table[0] = 3.0;
  // Entry 10 lies beyond the six drum modes but inside the harmonic series.
  table[10] = 9.0;
  EXPECT_EQ(TQLoudestHarmonicAmp(table, kTQStringHarmonic), 9.0);
  EXPECT_EQ(TQLoudestHarmonicAmp(table, kTQStringDrum), 3.0) << "only the six modes count";
  EXPECT_EQ(TQLoudestHarmonicAmp(table, 0), 0.0);

  double quiet[48] = {1.0, 1.0, 1.0, 0.5};
  EXPECT_TRUE(TQFirstHarmonicPositionValid(quiet, kTQStringHarmonic, 130.0f)) << "above 120 Hz always valid";
  EXPECT_FALSE(TQFirstHarmonicPositionValid(quiet, kTQStringHarmonic, 80.0f)) << "six harmonics sum to 3.5 < 4";
  // Filling the sixth entry lifts the sum from 3.5 to 4, and reaching the threshold is enough to
  // pass.
  quiet[5] = 0.5;
  EXPECT_TRUE(TQFirstHarmonicPositionValid(quiet, kTQStringHarmonic, 80.0f)) << "sum reaches 4";
  EXPECT_FALSE(TQFirstHarmonicPositionValid(quiet, kTQStringHarmonic, 60.0f)) << "below 75 Hz only two count";
  EXPECT_TRUE(TQFirstHarmonicPositionValid(quiet, 5, 60.0f)) << "a type without positions";

  // 25 ms is 4 blocks of 5.8 ms: the range is g - 4 .. g + 3, never block 15.
  double values[kGrid] = {};
  values[15] = 100.0;
  values[2] = 7.0;
  // Block 14 covers blocks 10 to 14, since the end is clipped to 15 and excluded.
  EXPECT_EQ(TQLocalMaxAmp(values, 14), 0.0) << "the last grid block is never included";
  EXPECT_EQ(TQLocalMaxAmp(values, 6), 7.0);
  EXPECT_EQ(TQLocalMaxAmp(values, 7), 0.0);
}

TEST_F(HarmonicPositions, StringTableLookups) {
  TQHarmonicString strings[4] = {};
  strings[0].groupId = 5;
  strings[0].subGroupId = 0;
  strings[1].groupId = 7;
  strings[2].groupId = 5;
  strings[2].subGroupId = 2;
  strings[3].groupId = 5;
  // Same group and sub-group as entry 0, so a lookup must settle on the lower index.
  strings[3].subGroupId = 0;
  EXPECT_EQ(TQFirstStringWithGroupId(strings, 4, 5, -1), 0);
  EXPECT_EQ(TQFirstStringWithGroupId(strings, 4, 5, 2), 2);
  EXPECT_EQ(TQFirstStringWithGroupId(strings, 4, 9, -1), -1);
  EXPECT_EQ(TQFirstStringWithGroupId(strings, 0, 5, -1), -1);
  // Sub-group 2 is the largest, and the unused 1 is not handed out.
  EXPECT_EQ(TQGetNextSubGroupId(strings, 4, 5), 3);
  EXPECT_EQ(TQGetNextSubGroupId(strings, 4, 9), 0);
  EXPECT_EQ(TQGetNextSubGroupId(strings, 0, 5), 0);
}

}  // namespace

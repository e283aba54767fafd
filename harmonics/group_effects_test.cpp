// Tests of the effect list of harmonic groups and of applying each effect to
// a synthetic group.
#include "harmonics/group_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "harmonics/group_copies.h"
#include "harmonics/test_groups.h"
#include "harmonics/test_notes.h"
#include "song/pitch_functions.h"
#include "song/sample_blocks.h"

namespace {

// Checks how the effect list merges, replaces and refuses entries, and what applying it does to
// the pitch, volume and stereo position of a synthetic group. Each test gets a fresh group from
// the fixture, adds effects or calls a group operation, and reads single blocks back. Pitches are
// compared in semitones, where a shift or slide is a plain difference. Applying leaves the list in
// place, so tests that run several cases set nEffects to 0 between them; otherwise the next add
// would merge with the last case.
class GroupEffects : public NoteGroupTest {
 protected:
  void SetUp() override {
    NoteGroupTest::SetUp();
    // 1 s of 220 Hz (100 blocks), two harmonics at 1000, stereo centre.
    g = makeTestGroup(0, 100, 2);
    for (int32_t b = 0; b < 100; ++b) {
      setHarmonicBlockAmp(&g, 0, b, 1000, 0);
      setHarmonicBlockAmp(&g, 1, b, 500, 0);
    }
  }
  // The group is a member, so only its contents are released, without a free, and that happens
  // before the base fixture is taken down.
  void TearDown() override {
    deleteHarmonicGroup(&g, false, false);
    NoteGroupTest::TearDown();
  }
  // On this scale 12 is an octave whatever the frequency, so one tolerance fits all notes.
  static double semitones(double f) { return getDoubleSemitoneFromFrequency(f, 440.0); }
  double pitchAt(int32_t b) const { return semitones(g.frequency[b]); }
  HarmonicGroup g{};
};

TEST_F(GroupEffects, CombiningEffectsOfOneType) {
  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectVibrato, 0, 0.3f, 5));
  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectVibrato, 0, -0.3f, 5));
  EXPECT_EQ(g.nEffects, 0) << "the two vibratos cancel";
  // The list is empty here, so this takes the path for a new entry, not the merge above.
  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectVibrato, 0, -0.3f, 5)) << "reported as done";
  EXPECT_EQ(g.nEffects, 0) << "a lone negative vibrato adds nothing";

  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectStereo, 1, 300, 0));
  EXPECT_EQ(g.effects[0].amount, 254.0f);
  // The sum of 354 is clamped again during the merge, not just when the entry is first added.
  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectStereo, 1, 100, 0));
  EXPECT_EQ(g.effects[0].amount, 254.0f) << "still within the limit";

  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectQuantize, 0, 0, 0));
  // Stereo holds index 0. The first quantize is deleted and the new one appended, so it ends up at
  // index 1.
  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectQuantize, 2, 0, 0));
  ASSERT_EQ(g.nEffects, 2) << "a quantize replaces the old one";
  EXPECT_EQ(g.effects[1].mode, 2);
  EXPECT_FALSE(TQContainsQuantizeEffect(&g)) << "mode 2 does not snap every block";

  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectVolume, 1, 3, 0));
  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectVolume, 1, -3, 0));
  EXPECT_EQ(TQGetEffectIndexForType(&g, kTQEffectVolume), -1) << "volume changes that cancel are removed";
  // Removing index 0 moves the quantize from 1 to 0, which the last line of the test checks.
  EXPECT_TRUE(TQRemoveEffectFromHarmonicGroup(&g, kTQEffectStereo));
  EXPECT_FALSE(TQRemoveEffectFromHarmonicGroup(&g, kTQEffectStereo));
  EXPECT_EQ(g.effects[0].type, kTQEffectQuantize) << "later effects move down";
}

TEST_F(GroupEffects, AtMostEightEffects) {
  // The entries are written directly, because adding eight volumes through the function would
  // merge them into one.
  for (int i = 0; i < kTQMaxHarmonicGroupEffects; ++i) g.effects[g.nEffects++] = {kTQEffectVolume, 1, 0, 1};
  // One slide among the volumes serves twice: as the type already present that can still merge,
  // and as the frequency effect the last check finds.
  g.effects[0].type = kTQEffectSlide;
  EXPECT_FALSE(TQAddEffectToHarmonicGroup(&g, kTQEffectStereo, 1, 10, 0)) << "a ninth of a new type";
  EXPECT_TRUE(TQAddEffectToHarmonicGroup(&g, kTQEffectSlide, 1, 1, 0)) << "a ninth of a present type";
  EXPECT_EQ(g.effects[0].amount, 1.0f + 1.0f);
  EXPECT_EQ(g.nEffects, kTQMaxHarmonicGroupEffects);
  EXPECT_TRUE(TQContainsFrequencyEffects(&g));
}

TEST_F(GroupEffects, DefaultVibratoSwingsAroundACentreBelowTheNote) {
  g.frequency[50] = 0;                                        // a silent block keeps its frequency
  TQAddEffectToHarmonicGroup(&g, kTQEffectVibrato, 0, 0, 0);  // depth and rate 0: the defaults
  TQApplyHarmonicGroupEffects(&g, 1.0f, false, 1);
  const double s = semitones(220);
  // Both start far outside the possible range, so the first block measured replaces them.
  double lo = 1e9, hi = -1e9;
  for (int32_t b = 0; b < 100; ++b) {
    // Block 50 is at 0 Hz, which has no finite pitch and would spoil the minimum or maximum.
    if (b == 50) continue;
    lo = std::min(lo, pitchAt(b) - s);
    hi = std::max(hi, pitchAt(b) - s);
  }
  // The centre is 0.04 semitone below the note and the swing 0.15 each way, so the extremes are
  // 0.11 above and 0.19 below.
  EXPECT_NEAR(hi, -0.04 + 0.15, 0.01);
  EXPECT_NEAR(lo, -0.04 - 0.15, 0.01);
  // The swing starts at its centre.
  EXPECT_NEAR(pitchAt(0) - s, -0.04, 1e-4);
  EXPECT_EQ(g.frequency[50], 0.0f);
  EXPECT_EQ(harmonicBlockAmp(&g, 0, 10, 0), 1000) << "a pitch effect leaves the amplitudes";
}

TEST_F(GroupEffects, SlidesOfDefaultSlope) {
  for (int mode : {0, 1}) {
    // The previous mode's slide has changed the frequencies in place, so each case starts again
    // from a flat line.
    for (int32_t b = 0; b < 100; ++b) g.frequency[b] = 220;
    g.nEffects = 0;
    TQAddEffectToHarmonicGroup(&g, kTQEffectSlide, mode, 0, 0);  // slope 0: 2 semitones over the group
    TQApplyHarmonicGroupEffects(&g, 1.0f, true, 1);
    const double sign = mode == 1 ? 1 : -1;
    EXPECT_NEAR(pitchAt(0) - semitones(220), 0, 1e-4) << mode;
    // Block b is reached after b/100 of the group, so the last block stands at 1.98 semitones, not
    // the full 2.
    EXPECT_NEAR(pitchAt(99) - semitones(220), sign * 2 * 0.99, 1e-3) << mode;
    EXPECT_NEAR(pitchAt(50) - semitones(220), sign * 1.0, 1e-3) << mode;
  }
}

TEST_F(GroupEffects, QuantizeModes) {
  // A rising line from 0.1 to 0.3 semitone above 220 Hz.
  const double s = semitones(220);
  // Dividing by 99 makes the last block land exactly on 0.3. The whole line stays within half a
  // semitone of 220 Hz, so every block has the same nearest semitone.
  auto line = [&] {
    for (int32_t b = 0; b < 100; ++b)
      g.frequency[b] = static_cast<float>(getFrequencyFromDoubleSemitone(s + 0.1 + 0.2 * b / 99, 440.0));
  };
  struct Case {
    int mode;
    const char* what;
  };
  for (const Case c : {Case{0, "every block snapped"}, Case{1, "shape kept, moved onto the semitone"},
                       Case{2, "every block on the detected pitch's semitone"}}) {
    line();
    // Measured before the effect runs, since applying it moves the very line this is taken from.
    const double before = calcDetectedFrequency(&g, 0);
    g.nEffects = 0;
    TQAddEffectToHarmonicGroup(&g, kTQEffectQuantize, c.mode, 0, 0);
    TQApplyHarmonicGroupEffects(&g, 1.0f, false, 1);
    if (c.mode == 1) {
      EXPECT_NEAR(pitchAt(99) - pitchAt(0), 0.2, 1e-3) << c.what;
      EXPECT_NEAR(semitones(calcDetectedFrequency(&g, 0)), s, 1e-3) << c.what;
      // The whole line drops by the distance of the detected pitch from the semitone. If that is
      // 0.2, block 0 goes from 0.1 above to 0.1 below.
      EXPECT_NEAR(pitchAt(0) - s, 0.1 - (semitones(before) - s), 1e-3) << c.what;
    } else {
      for (int32_t b = 0; b < 100; ++b) ASSERT_NEAR(pitchAt(b), s, 1e-4) << c.what << " block " << b;
    }
  }
}

TEST_F(GroupEffects, VolumeInDecibelsScalesAmplitude) {
  struct Case {
    const char* what;
    int mode;
    float dB;
    double ratio;
  };
  const Case cases[] = {
      {"up 6.0206 dB doubles", 1, 6.0206f, 2.0},
      {"down 6.0206 dB halves", 0, 6.0206f, 0.5},
      {"down 20 dB is a tenth", 0, 20.0f, 0.1},
  };
  for (const Case& c : cases) {
    // Each case scales from 1000 again; otherwise the ratios of the earlier cases would multiply
    // in.
    for (int32_t b = 0; b < 100; ++b) setHarmonicBlockAmp(&g, 0, b, 1000, 0);
    g.nEffects = 0;
    TQAddEffectToHarmonicGroup(&g, kTQEffectVolume, c.mode, c.dB, 0);
    TQApplyHarmonicGroupEffects(&g, 1.0f, false, 1);
    EXPECT_NEAR(harmonicBlockAmp(&g, 0, 37, 0), 1000 * c.ratio, 1.0) << c.what;
    EXPECT_EQ(g.frequency[37], 220.0f) << c.what;
  }
  // The list still holds the 20 dB cut of the last case and the amplitude stands at 100. Had the
  // cut been applied again, it would read about 10.
  TQApplyHarmonicGroupEffects(&g, 1.0f, true, 1);
  EXPECT_NEAR(harmonicBlockAmp(&g, 0, 37, 0), 100, 1.0) << "frequency effects only: no volume change";
}

TEST_F(GroupEffects, VolumeNeverExceedsFullScale) {
  tunewrightTracks.track[0].amplitudeScale = 1.0f / 32;  // codes reach 2^21
  setHarmonicBlockAmp(&g, 0, 3, 1000000, 0);
  // 12 dB would take 1000000 to about 3.98 million, so the result must stop at the cap.
  TQAdjustHarmonicGroupVolumeBydB(&g, 12, 1);
  EXPECT_EQ(harmonicBlockAmp(&g, 0, 3, 0), kTQMaxHarmonicGroupAmplitude);
}

TEST_F(GroupEffects, StereoPositionMovesAndStaysInRange) {
  g.stereoPosition[0] = 100;
  g.stereoPosition[1] = -100;
  TQAddEffectToHarmonicGroup(&g, kTQEffectStereo, 1, 50, 0);
  // Block 0 goes from 100 to 150 and is held at 127, block 1 from -100 to -50, and block 2 from
  // the centre to 50.
  TQApplyHarmonicGroupEffects(&g, 1.0f, false, 1);
  EXPECT_EQ(g.stereoPosition[0], 127);
  EXPECT_EQ(g.stereoPosition[1], -50);
  EXPECT_EQ(g.stereoPosition[2], 50);
  g.effects[0].mode = 0;  // towards negative positions
  // The second run works on the positions the first one left, so block 2 moves from 50 back to 0.
  TQApplyHarmonicGroupEffects(&g, 1.0f, false, 1);
  EXPECT_EQ(g.stereoPosition[2], 0);
}

TEST_F(GroupEffects, FrequencyEffectedCopyLeavesTheGroup) {
  TQAddEffectToHarmonicGroup(&g, kTQEffectSlide, 1, 12, 0);  // an octave a second
  TQAddEffectToHarmonicGroup(&g, kTQEffectVolume, 1, 20, 0);
  HarmonicGroup* copy = TQFrequencyEffectedHarmonicGroup(&g, 1.0f);
  ASSERT_NE(copy, nullptr);
  // Block 50 is half a second in, so the slide has risen 6 semitones, a factor of 2^0.5: about
  // 311.1 Hz.
  EXPECT_NEAR(copy->frequency[50], 220 * std::pow(2.0, 0.5), 0.05);
  EXPECT_EQ(harmonicBlockAmp(copy, 0, 50, 0), 1000) << "volume is not a frequency effect";
  EXPECT_EQ(g.frequency[50], 220.0f);
  deleteHarmonicGroup(copy, false, false);
  std::free(copy);
}

TEST_F(GroupEffects, QuantizeByATinyShiftDoesNothing) {
  // 0.0005 is not 0 but lies under the 0.001 limit, so the call refuses instead of going on to
  // snap each block.
  EXPECT_FALSE(TQQuantizeHarmonicGroup(&g, 0, 0.0005, 1));
  EXPECT_EQ(g.frequency[0], 220.0f);
  // A shift of ln 2 doubles the frequency, and a step of 2 visits blocks 0, 2, 4 and so on.
  EXPECT_TRUE(TQQuantizeHarmonicGroup(&g, 0, std::log(2.0), 2));
  EXPECT_NEAR(g.frequency[0], 440.0f, 1e-3);
  EXPECT_EQ(g.frequency[1], 220.0f) << "every second block visited";
}

}  // namespace

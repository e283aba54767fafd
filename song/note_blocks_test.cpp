// Tests of the harmonic group block accessors and the section copy.
#include "song/note_blocks.h"

#include <cmath>

#include "song/test_song.h"

namespace {

using NoteBlocks = SongEditTest;

HarmonicGroup* groupOf(NotesFound& n) { return n.pitch[0].harmonicGroup; }

// With inharmonicity 0.001 the third harmonic (index 2) comes out at 300 * (1 + 0.001 * (3 * 3 -
// 1)) = 302.4. A harmonic whose multiple is 0 takes its ratio instead, 2.5 * 100 = 250.
TEST_F(NoteBlocks, HarmonicFrequencyWithAndWithoutInharmonicity) {
  HarmonicGroup* g = groupOf(addNote(1.0f, 1.5f, 100.0f));
  EXPECT_FLOAT_EQ(harmonicBlockFreq(g, 2, 3), 300.0f);
  g->inharmonicity = 0.001f;
  EXPECT_NEAR(harmonicBlockFreq(g, 2, 3), 302.4f, 1e-3);
  g->harmonics[5]->multiple = 0;
  g->harmonics[5]->ratio = 2.5f;
  EXPECT_FLOAT_EQ(harmonicBlockFreq(g, 5, 3), 250.0f);
  EXPECT_EQ(harmonicBlockFreq(g, 40, 3), 0.0f) << "beyond the harmonic count";
  g->frequency[0] = 123.0f;
  EXPECT_FLOAT_EQ(harmonicBlockFreq(g, 0, -5), 123.0f) << "a block before the group reads its first";
  setHarmonicBlockFreq(g, 0, -5, 999.0f);
  EXPECT_FLOAT_EQ(g->frequency[0], 123.0f) << "and writing there changes nothing";
}

TEST_F(NoteBlocks, PhaseCodes) {
  HarmonicGroup* g = groupOf(addNote(1.0f, 1.5f));
  setHarmonicBlockPhase(g, 0, 2, kTQTwoPi, 0);
  // A full turn maps to code 65534; it neither wraps to 0 nor reaches 65535.
  EXPECT_EQ(g->harmonics[0]->phases[2], 65534);
  g->harmonics[0]->phases[3] = 0;
  EXPECT_EQ(harmonicBlockPhase(g, 0, 3, 0), 0.0);
  setHarmonicBlockPhase(g, 0, 4, kTQNoPhaseValue, 0);
  EXPECT_EQ(harmonicBlockPhase(g, 0, 4, 0), kTQNoPhaseValue);
  // Unlike the frequency read, which falls back to the first block, a phase read outside the group
  // reports that there is no phase.
  EXPECT_EQ(harmonicBlockPhase(g, 0, 400, 0), kTQNoPhaseValue) << "not clamped";
}

TEST_F(NoteBlocks, PercussiveAmplitudeIsStoredAtHalf) {
  HarmonicGroup* g = groupOf(addNote(1.0f, 1.5f));
  g->flags |= kTQGroupPercussive;
  tunewrightTracks.track[0].amplitudeScale = 1000.0f;
  setHarmonicBlockAmp(g, 1, 2, 0.5, 0, -1);
  // 0.5 times the track scale of 1000 is 500, and half of that, 250, is the stored code. Reading
  // has to double it again to return 0.5.
  EXPECT_EQ(g->harmonics[1]->amplitudes[2], 250);
  EXPECT_DOUBLE_EQ(harmonicBlockAmp(g, 1, 2, 0, -1), 0.5);
  setHarmonicBlockAmp(g, 1, 3, 1e9, 0, -1);
  EXPECT_EQ(g->harmonics[1]->amplitudes[3], 65535) << "codes saturate";
  EXPECT_EQ(harmonicBlockAmp(g, 1, 2, 0, 3), 0.0) << "a track beyond the count";
}

TEST(AngleRange, WrapsIntoOneTurn) {
  EXPECT_NEAR(TQ2PIAngleRange(-0.5), kTQTwoPi - 0.5, 1e-12);
  EXPECT_NEAR(TQ2PIAngleRange(7.0), 7.0 - kTQTwoPi, 1e-12);
  // Three turns would leave -1.15, still negative, so the fourth is needed to land at about 5.13.
  EXPECT_NEAR(TQ2PIAngleRange(-20.0), -20.0 + 4 * kTQTwoPi, 1e-9);
}

TEST_F(NoteBlocks, RangeOfAPitchWithoutNoiseIsItsHarmonicRange) {
  NotesFound& n = addNote(1.0f, 1.5f);
  uint32_t s = 0, e = 0;
  getTQNoteHarmonicAndNoiseStartAndEndBlocks(&n, 0, &s, &e, false);
  // The fixture's blocks last 10 ms, so 1.0 s to 1.5 s is 100 to 150, with the end block
  // exclusive.
  EXPECT_EQ(s, 100u);
  EXPECT_EQ(e, 150u);
}

TEST_F(NoteBlocks, BendAmplitudeFromVelocity) {
  NotesFound& n = addNote(1.0f, 1.5f, 300.0f);
  tunewrightTracks.track[0].amplitudeScale = 0.05f;  // keeps the codes in range
  TQSetNoteBendFrequenciesAndAmplitudes(&n, 0, false, 127);
  EXPECT_NEAR(harmonicBlockAmp(groupOf(n), 0, 10, 0, -1), kTQMaxHarmonicGroupAmplitude, 20);
  EXPECT_FLOAT_EQ(groupOf(n)->frequency[10], 300.0f);
  TQSetNoteBendFrequenciesAndAmplitudes(&n, 0, false, 64);
  // Velocity 64 gives a level of about -9.89 dB, against 0 dB for 127.
  EXPECT_NEAR(harmonicBlockAmp(groupOf(n), 0, 10, 0, -1), 107625.5, 20);
}

TEST_F(NoteBlocks, SectionCopyPlacesSourceBlocksAtTheirTime) {
  NotesFound& target = addNote(1.0f, 1.5f, 100.0f);
  NotesFound& source = addNote(1.2f, 1.4f, 200.0f);
  groupOf(source)->harmonics[0]->amplitudes[0] = 777;
  // The source starts 20 blocks after the target and lasts 20, so its block 0 lands on target
  // block 20. Blocks 19 and 40 are the neighbours that must keep 100 Hz.
  copyTQNoteHarmonicGroupSection(&tunewrightTracks.track[0].notes[0], 0, &tunewrightTracks.track[0].notes[1], 0, -1, -1,
                                 0);
  HarmonicGroup* h = groupOf(tunewrightTracks.track[0].notes[0]);
  EXPECT_FLOAT_EQ(h->frequency[19], 100.0f);
  EXPECT_FLOAT_EQ(h->frequency[20], 200.0f);
  EXPECT_FLOAT_EQ(h->frequency[39], 200.0f);
  EXPECT_FLOAT_EQ(h->frequency[40], 100.0f);
  EXPECT_EQ(h->harmonics[0]->amplitudes[20], 777);
  (void)target;
}

}  // namespace

// Tests of the inaudibility probability of notes and the sensitivity pass.
#include "harmonics/note_sensitivity.h"

#include <gtest/gtest.h>

#include "harmonics/test_notes.h"

namespace {

class NoteSensitivity : public NoteGroupTest {};

// Four equal harmonics: a plain tone.
constexpr std::initializer_list<double> kFour = {100, 100, 100, 100};

TEST_F(NoteSensitivity, LoudnessAgainstNeighbours) {
  struct Case {
    const char* what;
    double neighbourLevel;  // the neighbour's harmonics, the note's are 100
    float expected;
  };
  // 200 Hz and 283 Hz share no harmonic band among their first eight.
  const Case cases[] = {
      {"as loud as its neighbour", 100, 0.0f},
      {"a neighbour 17 times louder", 1700, 0.5f},
      {"a neighbour 33 times louder", 3300, 1.0f},
      {"a neighbour 100 times louder", 10000, 1.0f},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    toneNote(1.0f, 1.5f, 200.0f, kFour);
    toneNote(1.0f, 1.5f, 283.0f, {c.neighbourLevel, c.neighbourLevel, c.neighbourLevel, c.neighbourLevel});
    EXPECT_NEAR(calcProbabilityInaudible(-1, 0), c.expected, 1e-4) << c.what;
  }
}

TEST_F(NoteSensitivity, NoGroupIsAlwaysAudible) {
  addNote(1.0f, 1.5f, 200.0f, false);
  toneNote(1.0f, 1.5f, 283.0f, {5000, 5000});
  EXPECT_EQ(calcProbabilityInaudible(-1, 0), 0.0f);
}

TEST_F(NoteSensitivity, MaskedHarmonicsMakeANoteInaudible) {
  // Every harmonic of 200 Hz lies on an odd harmonic of 100 Hz.
  toneNote(1.0f, 1.5f, 200.0f, kFour);
  toneNote(1.0f, 1.5f, 100.0f, {150, 150, 150, 150, 150, 150, 150, 150});
  EXPECT_EQ(calcProbabilityInaudible(-1, 0), 1.0f);
}

TEST_F(NoteSensitivity, AHarmonicIsNotMaskedByTheSameHarmonicOfAnother) {
  // The same pitch: harmonic k meets only harmonic k of the other note.
  toneNote(1.0f, 1.5f, 200.0f, kFour);
  toneNote(1.0f, 1.5f, 200.0f, kFour);
  EXPECT_EQ(calcProbabilityInaudible(-1, 0), 0.0f);
}

TEST_F(NoteSensitivity, PercussiveNotesNeitherMaskNorAreMasked) {
  toneNote(1.0f, 1.5f, 200.0f, kFour);
  NotesFound& drum = toneNote(1.0f, 1.5f, 100.0f, {150, 150, 150, 150, 150, 150, 150, 150});
  drum.pitch[0].harmonicGroup->flags |= kTQGroupPercussive;
  EXPECT_EQ(calcProbabilityInaudible(-1, 0), 0.0f) << "a percussive masker is ignored";

  TearDown();
  SetUp();
  NotesFound& masked = toneNote(1.0f, 1.5f, 200.0f, kFour);
  masked.pitch[0].harmonicGroup->flags |= kTQGroupPercussive;
  toneNote(1.0f, 1.5f, 100.0f, {150, 150, 150, 150, 150, 150, 150, 150});
  EXPECT_LT(calcProbabilityInaudible(-1, 0), 1.0f) << "a percussive note is not masked";
}

TEST_F(NoteSensitivity, NotesOutOfReachAreNotCompared) {
  toneNote(1.0f, 1.5f, 200.0f, kFour);
  // Loud, but 5 s later: beyond every window of the first note.
  toneNote(6.5f, 7.0f, 283.0f, {9000, 9000, 9000, 9000});
  EXPECT_EQ(calcProbabilityInaudible(-1, 0), 0.0f);
}

TEST_F(NoteSensitivity, PassFillsTheBytesAndRespectsTheEndTime) {
  toneNote(1.0f, 1.5f, 200.0f, kFour);
  toneNote(1.0f, 1.5f, 283.0f, {1700, 1700, 1700, 1700});
  toneNote(6.0f, 7.0f, 200.0f, kFour);  // alone, beyond every reach
  note(2).sensitivity[2] = 77;
  calcSensitivityForNotes(-1, 6.5f);
  EXPECT_EQ(note(0).sensitivity[2], 128) << "0.5 x 255 rounded";
  EXPECT_TRUE(note(0).noteFlags & kTQNoteSensitivityComputed);
  EXPECT_EQ(note(1).sensitivity[2], 0);
  EXPECT_EQ(note(2).sensitivity[2], 77) << "ends after the end time: left for later";
  EXPECT_FALSE(note(2).noteFlags & kTQNoteSensitivityComputed);

  calcSensitivityForNotes(-1, 0.0f);
  EXPECT_EQ(note(2).sensitivity[2], 0);
  EXPECT_TRUE(note(2).noteFlags & kTQNoteSensitivityComputed);
}

TEST_F(NoteSensitivity, TrackFlagTurnsThePassOff) {
  toneNote(1.0f, 1.5f, 200.0f, kFour);
  toneNote(1.0f, 1.5f, 283.0f, {3300, 3300, 3300, 3300});
  tunewrightTracks.track[0].flags |= kTQTrackNoAnalysisValues;
  calcSensitivityForNotes(-1, 0.0f);
  EXPECT_EQ(note(0).sensitivity[2], 0);
  EXPECT_FALSE(note(0).noteFlags & kTQNoteSensitivityComputed);
}

TEST_F(NoteSensitivity, PercussionFragmentsAndAttacks) {
  toneNote(1.0f, 1.1f, 400.0f, kFour);   // short note
  toneNote(0.95f, 2.0f, 200.0f, kFour);  // long, overlapping, an octave below
  toneNote(1.05f, 1.5f, 150.0f, kFour);  // long, overlapping
  note(0).pitch[0].midiPitch = 67;
  note(0).pitch[0].pitchAmplitude = 100;
  note(1).pitch[0].midiPitch = 55;
  note(1).pitch[0].pitchAmplitude = 1000;
  note(2).pitch[0].midiPitch = 50;
  note(2).pitch[0].pitchAmplitude = 50;  // quieter: no attack partner
  EXPECT_FLOAT_EQ(calcProbabilityPartOfPercussion(-1, 0), 0.5f);
  EXPECT_EQ(calcProbabilityPartOfPercussion(-1, 1), 0.0f) << "too long to be a fragment";
  // Note 1 lasts 1.05 s against 0.1 s (ratio capped at 4), 12 semitones below.
  EXPECT_NEAR(calcProbabilityWithinAttack(-1, 0), 1.0 - 0.25 * 4 * 12 / 19.0, 1e-5);
  EXPECT_EQ(calcProbabilityWithinAttack(-1, 1), 0.0f) << "longer than 0.5 s";
}

}  // namespace

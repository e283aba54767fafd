// The quantising cascade and rest simplification as the entry points run
// them: onsets snapped to sixteenths of their bar, tuplet groups, off-beat
// notes moved to the stronger position, ends rounded and joined, and runs of
// equal steps given one length.
#include <cmath>
#include <string>
#include <vector>

#include "rhythm/stage/stage_test_song.h"

namespace {

constexpr std::uint8_t kTupletEnds = 0x08, kTupletInner = 0x10;

void fixBarlines(std::initializer_list<float> times) {
  for (float b : times) StageTest::track().barlineTime[StageTest::track().nBarlines++] = b;
}

TEST_F(StageTest, OnsetsSnapToSixteenthsOfTheirBar) {
  // Bars of 1.0 s in 4/4: a sixteenth is 0.0625 s.
  addNote(0.0f, 0.25f);
  addNote(0.31f, 0.37f);  // 16 x 0.31 + 0.5 = 5.46: position 5
  addNote(0.38f, 0.5f);   // position 6 keeps the note at 5 off the beat
  addNote(0.5f, 1.0f);
  addNote(1.0f, 1.9f);
  fixBarlines({1.0f, 2.0f});
  TQRhythm_RecalculateRhythm(0.0f, kRhythmResetTempo);
  EXPECT_FLOAT_EQ(note(1).startTime, 0.3125f);
  EXPECT_FLOAT_EQ(note(0).startTime, 0.0f);
  EXPECT_FLOAT_EQ(note(2).startTime, 0.375f);
  EXPECT_FLOAT_EQ(note(4).startTime, 1.0f);
  for (const auto& [voice, bars] : unitsPerBar())
    for (const auto& [bar, units] : bars) EXPECT_EQ(units, barUnits()) << "bar " << bar;
}

TEST_F(StageTest, ThreeNotesInOneBeatBecomeATriplet) {
  // 4/4, bars of 2 s: a beat is 0.5 s; three notes share beat 1.
  addNote(0.0f, 0.16f);
  addNote(0.17f, 0.32f);
  addNote(0.335f, 0.49f);
  addNote(0.5f, 0.95f);
  addRun(2, 1.0f, 0.5f, 0.45f);
  fixBarlines({2.0f, 4.0f});
  TQRhythm_RecalculateRhythm(0.0f, kRhythmResetTempo);
  EXPECT_EQ(note(0).noteFlags & (kTupletEnds | kTupletInner), kTupletEnds | kTupletInner);
  EXPECT_EQ(note(1).noteFlags & (kTupletEnds | kTupletInner), kTupletInner);
  EXPECT_EQ(note(2).noteFlags & (kTupletEnds | kTupletInner), kTupletInner);
  EXPECT_EQ(note(3).noteFlags & (kTupletEnds | kTupletInner), kTupletEnds);
  EXPECT_NEAR(note(1).startTime, 0.5f / 3, 1e-4f) << "inner notes on exact thirds";
  EXPECT_NEAR(note(2).startTime, 1.0f / 3, 1e-4f);
  for (unsigned i = 0; i < 3; ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    ASSERT_GE(note(i).notation.noteCount, 1);
    EXPECT_EQ(note(i).notation.notes[0].tupletActual, 3);
    EXPECT_EQ(note(i).notation.notes[0].tupletNormal, 2);
  }
}

TEST_F(StageTest, AnIsolatedOffBeatNoteMovesToTheBeatOnlyWhenPlayed) {
  // 4/4, bars of 2 s: a sixteenth is 0.125 s. Played 25 ms off the grid,
  // a note on the second sixteenth of beat 2 moves back to the beat and one
  // on the fourth sixteenth of beat 3 forward to beat 4. Written exactly on
  // the grid (a file from a sequencer), both are meant where they are.
  const struct {
    const char* name;
    float early, late;       // starts of the two off-beat notes
    float earlyAt, lateAt;   // where they are notated
  } cases[] = {
      {"played", 0.65f, 1.35f, 0.5f, 1.5f},
      {"written on the grid", 0.625f, 1.375f, 0.625f, 1.375f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    addNote(0.0f, 0.45f);
    addNote(c.early, 0.95f);
    addNote(c.late, 1.45f);
    addNote(2.0f, 3.9f);
    fixBarlines({2.0f, 4.0f});
    TQRhythm_RecalculateRhythm(0.0f, kRhythmResetTempo);
    EXPECT_FLOAT_EQ(note(1).startTime, c.earlyAt);
    EXPECT_FLOAT_EQ(note(2).startTime, c.lateAt);
  }
}

TEST_F(StageTest, RestsAreSimplifiedToTheMetre) {
  // 4/4 at 100 bpm (bars of 2.4 s, a sixteenth 0.15 s).
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> notes;  // start and end, seconds
    std::vector<int> units;                      // expected lengths in sixteenths
  };
  const float u = 0.15f;
  const std::vector<Case> cases = {
      {"three sixteenths on a beat, the next note a beat later, become a beat", {{0, 3 * u}, {8 * u, 12 * u}}, {4, 4}},
      {"five sixteenths are cut to a beat", {{0, 5 * u}, {8 * u, 12 * u}}, {4, 4}},
      {"six sixteenths grow to a half note", {{0, 6 * u}, {12 * u, 16 * u}}, {8, 4}},
      {"eighths of 1, 2, 1 and 2 units take one length",
       {{0, u}, {2 * u, 4 * u}, {4 * u, 5 * u}, {6 * u, 8 * u}, {12 * u, 16 * u}},
       {2, 2, 2, 2, 4}},
      {"eighths of 1, 1, 1 and 2 units keep their lengths",
       {{0, u}, {2 * u, 3 * u}, {4 * u, 5 * u}, {6 * u, 8 * u}, {12 * u, 16 * u}},
       {1, 1, 1, 2, 4}},
      {"a run ends where its step changes from an eighth to a sixteenth",
       {{0, u}, {2 * u, 4 * u}, {4 * u, 5 * u}, {5 * u, 6 * u}, {12 * u, 16 * u}},
       {2, 2, 1, 1, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const auto& [s, e] : c.notes) addNote(s, e - 0.01f);
    fixBarlines({2.4f, 4.8f});
    TQRhythm_RecalculateRhythm(0.0f, kRhythmResetTempo);
    ASSERT_EQ(count(), c.units.size());
    for (unsigned i = 0; i < count(); ++i)
      EXPECT_NEAR((note(i).endTime - note(i).startTime) / u, c.units[i], 0.01) << "note " << i;
  }
}

TEST_F(StageTest, AnEndNearTheNextNoteJoinsItFromATempoOf120) {
  // A note on the downbeat lasting 5 sixteenths, the next one on the sixth:
  // at 120 bpm an end 2 sixteenths short of the next note still joins it; at
  // 100 bpm only 1 short does, and the note is cut to a beat.
  const struct {
    float bar;  // seconds
    int units;  // written length of the first note, sixteenths
  } cases[] = {{2.0f, 6}, {2.4f, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bar);
    TearDown();
    SetUp();
    const float u = c.bar / 16;
    addNote(0.0f, 5 * u - 0.01f);
    addNote(6 * u, 12 * u - 0.01f);
    fixBarlines({c.bar, 2 * c.bar});
    TQRhythm_RecalculateRhythm(0.0f, kRhythmResetTempo);
    EXPECT_NEAR((note(0).endTime - note(0).startTime) / u, c.units, 0.01);
  }
}

}  // namespace

namespace {

TEST_F(StageTest, TheSnappingNoteIsAThirtySecondOfItsBar) {
  EXPECT_EQ(DetermineLengthOfMinSnappingNote(1.0), 0.0) << "no barlines";
  addRun(4, 0.0f, 0.5f, 0.45f);
  addNote(2.0f, 2.9f);
  fixBarlines({2.0f, 3.2f});
  EXPECT_NEAR(DetermineLengthOfMinSnappingNote(1.0), 2.0 / 32, 1e-6);
  EXPECT_NEAR(DetermineLengthOfMinSnappingNote(2.5), 1.2 / 32, 1e-6);
  EXPECT_NEAR(DetermineLengthOfMinSnappingNote(9.0), 1.2 / 32, 1e-6)
      << "a time after the notes uses the last note's bar";
}

}  // namespace

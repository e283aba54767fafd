// Tests of note presence, pitch statistics, sorting and duration limits.
#include <cmath>
#include <vector>

#include "harmonics/note_cuts.h"
#include "song/harmonic_group.h"
#include "song/note_edits.h"
#include "song/note_queries.h"
#include "song/selection.h"
#include "song/song_test_support.h"
#include "spectrum/frequency_grid.h"

namespace {

// Builds tracks and notes straight in the global tunewrightTracks, so each test chooses the flags,
// block length and times its case depends on. Tests that call functions without a track argument
// rely on the track they add being the current one.
class NoteQueriesTest : public SongTest {
 protected:
  // The new track goes in at index nTracks, the end of the list, so after the call it is the last
  // element. Its 10000 blocks of 0.01 s cover 100 s.
  TunewrightTrack& track(uint8_t flags) {
    TQAddTrack(tunewrightTracks.nTracks, {.keepFiles = true});
    TunewrightTrack& t = tunewrightTracks.track[tunewrightTracks.nTracks - 1];
    t.flags = flags;
    t.sampleBlockDuration = 0.01;
    t.nSampleBlocks = 10000;
    return t;
  }
  // The track index comes from pointer subtraction, so `t` must be an element of
  // tunewrightTracks.track, not a copy. TQAddNote can reallocate the note array, so a reference
  // returned by an earlier add may no longer be valid after the next one.
  NotesFound& add(TunewrightTrack& t, float start, float end) {
    const uint32_t index = static_cast<uint32_t>(&t - tunewrightTracks.track);
    EXPECT_TRUE(TQAddNote(index));
    NotesFound& n = t.notes[t.nNotes - 1];
    setDefaultNoteProperties(&n, 1);
    // All four start times agree, and the end times likewise, because the functions tested read
    // different ones: presence the harmonic start, sorting the purified times, and the duration
    // scale the harmonic and orig spans.
    n.startTime = n.harmonicStartTime = n.origStartTime = n.purifiedStartTime = start;
    n.endTime = n.harmonicEndTime = n.origEndTime = n.purifiedEndTime = end;
    return n;
  }
};

TEST_F(NoteQueriesTest, SensitivityThresholdBytes) {
  struct Case {
    float sensitivity;
    // The values fit two straight pieces that meet at 100. At 150 the upper piece gives 64 + 191 x
    // 0.5 = 159.5, and the expected 159 shows the fraction is dropped. 400 is held at the top
    // byte.
    int threshold;
  } cases[] = {{0, 0}, {100, 64}, {200, 255}, {50, 32}, {150, 159}, {400, 255}};
  for (const Case& c : cases) EXPECT_EQ(TQSensitivityThreshold(c.sensitivity), c.threshold) << c.sensitivity;
}

TEST_F(NoteQueriesTest, PresenceDependsOnSensitivityScoreStartAndTrackKind) {
  TunewrightTrack& t = track(kTQTrackAnalysedAudio);
  t.scoreStart = 1.0f;
  HarmonicGroup percussive{};
  percussive.flags = kTQGroupPercussive;
  struct Case {
    const char* what;
    float start;
    uint8_t inaudible;
    bool percussion;
    // Sensitivity 100 gives threshold 64, so byte 64 still counts and 65 does not. A percussive
    // group exempts a note from the threshold but not from the score start of 1 s.
    bool present;
  } cases[] = {
      {"at the threshold", 2.0f, 64, false, true},
      {"above the threshold", 2.0f, 65, false, false},
      {"percussive above the threshold", 2.0f, 200, true, true},
      {"10 ms before the score start", 0.99f, 0, false, false},
      {"percussive before the score start", 0.99f, 0, true, false},
  };
  for (const Case& c : cases) {
    NotesFound n{};
    n.harmonicStartTime = c.start;
    n.sensitivity[2] = c.inaudible;
    n.nPitches = 1;
    n.pitch[0].harmonicGroup = c.percussion ? &percussive : nullptr;
    EXPECT_EQ(TQNotePresent(&n, -1, 100.0f), c.present) << c.what;
  }
  // Byte 255 equals the threshold at sensitivity 200, so the note is present only at the very top
  // of the scale.
  NotesFound loud{};
  loud.harmonicStartTime = 2.0f;
  loud.sensitivity[2] = 255;
  EXPECT_TRUE(TQNotePresent(&loud, -1, 200.0f));
  EXPECT_FALSE(TQNotePresent(&loud, -1, 0.0f));
  t.flags = 0;  // a MIDI track shows every note
  EXPECT_TRUE(TQNotePresent(&loud, -1, 0.0f));
  // This flag alone brings the threshold back for a track that is not analysed audio.
  t.flags = kTQTrackFilterAsAnalysed;
  EXPECT_FALSE(TQNotePresent(&loud, -1, 0.0f));
}

TEST_F(NoteQueriesTest, WalksOverPresentNotes) {
  TunewrightTrack& t = track(kTQTrackAnalysedAudio);
  // Notes 0, 2 and 4 get byte 0, which passes at every threshold; notes 1 and 3 get 255.
  for (int i = 0; i < 5; ++i) add(t, i * 1.0f, i + 0.5f).sensitivity[2] = (i % 2) ? 255 : 0;
  EXPECT_EQ(TQNextNotePresent_CT(1), 2u);
  // Starting at the note count is allowed and returns the count, so a loop can step past the last
  // note and stop.
  EXPECT_EQ(TQNextNotePresent_CT(5), 5u);
  EXPECT_EQ(TQPrevNotePresent_CT(3), 2);
  // With note 0 hidden as well, nothing at or below note 1 is present.
  t.notes[0].sensitivity[2] = 255;
  EXPECT_EQ(TQPrevNotePresent_CT(1), -1);
}

TEST_F(NoteQueriesTest, DurationScaleIsOneWithinTolerance) {
  NotesFound n{};
  n.origStartTime = 1.0f;
  n.origEndTime = 2.0f;
  n.harmonicStartTime = 1.0f;
  // The ratio is about 1.00005, inside the 0.0001 tolerance. The exact comparison below would fail
  // if the ratio came back unrounded.
  n.harmonicEndTime = 2.00005f;
  EXPECT_EQ(TQNoteDurationScale(&n), 1.0f);
  n.harmonicEndTime = 3.0f;
  EXPECT_FLOAT_EQ(TQNoteDurationScale(&n), 2.0f);
  n.origEndTime = n.origStartTime;  // no detected span: no ratio to take
  EXPECT_EQ(TQNoteDurationScale(&n), 1.0f);
}

TEST_F(NoteQueriesTest, DurationLimitsByProgramAndPitch) {
  // Pitch 42 lies between the two pitches below, and its limit is midway between theirs: (1/4 +
  // 1/12) / 2 = 1/6. Being a computed value, it is compared with a tolerance.
  EXPECT_NEAR(TQMinNoteDuration(0, 42), 1.0 / 6.0, 1e-12);
  EXPECT_DOUBLE_EQ(TQMinNoteDuration(0, 20), 0.25);
  EXPECT_DOUBLE_EQ(TQMinNoteDuration(0, 70), 1.0 / 12.0);
  EXPECT_DOUBLE_EQ(TQMinNoteDuration(53, 70), 0.05);
  EXPECT_DOUBLE_EQ(TQMaxNoteDuration(0, 46), 7.5);
  // The same pitch with another program has a shorter limit, so both arguments matter.
  EXPECT_DOUBLE_EQ(TQMaxNoteDuration(30, 46), 4.0);
  EXPECT_DOUBLE_EQ(TQMaxNoteDuration(40, 30), 1000.0);
}

TEST_F(NoteQueriesTest, RoundedDivision) {
  // The u and f suffixes choose the overload; plain int arguments would be ambiguous. Halves round
  // up (2.5 gives 3), and a zero divisor gives 0 instead of trapping.
  EXPECT_EQ(roundDiv(5u, 2u), 3u);
  EXPECT_EQ(roundDiv(7u, 4u), 2u);
  EXPECT_EQ(roundDiv(1u, 4u), 0u);
  EXPECT_EQ(roundDiv(3u, 0u), 0u);
  EXPECT_EQ(roundDiv(5.0f, 2.0f), 3u);
  EXPECT_EQ(roundDiv(1.0f, 4.0f), 0u);
}

TEST_F(NoteQueriesTest, SkeletonInstrumentIdsMergePairedKinds) {
  // Kinds 2, 5, 15, 16 and 17 share the id of a lower kind (1, 4, 7, 13 and 14), while 18 and 21
  // give 0. The others keep their own number.
  const int expected[] = {0, 1, 1, 3, 4, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 7, 13, 14, 0, 19, 20, 0};
  for (int kind = 0; kind < 22; ++kind) EXPECT_EQ(TQSkeletonInstrumentId(kind), expected[kind]) << kind;
}

TEST_F(NoteQueriesTest, AClashingPitchMovesToTheNearestFreeValue) {
  TunewrightTrack& t = track(kTQTrackNoAnalysisValues);
  NotesFound& n = add(t, 0.0f, 1.0f);
  setDefaultNoteProperties(&n, 3);
  n.pitch[0].midiPitch = 60;
  n.pitch[1].midiPitch = 60;
  n.pitch[2].midiPitch = 59;
  // Pitch 0 clashes with pitch 1 at 60. Of its neighbours 59 is taken by pitch 2, so it moves up
  // to 61 and the call returns 1. The second call finds no clash and returns 0.
  EXPECT_EQ(TQSetUniqueNotePitch(0, 0), 1);
  EXPECT_EQ(n.pitch[0].midiPitch, 61);
  EXPECT_EQ(TQSetUniqueNotePitch(0, 0), 0);
  uint8_t low = 0;
  uint8_t high = 0;
  TQNotePitchRange(0, &low, &high);
  EXPECT_EQ(low, 59);
  EXPECT_EQ(high, 61);
  EXPECT_EQ(TQHighestPitchIndex(0), 0);
  EXPECT_EQ(TQLowestPitchIndex(0), 2);
  EXPECT_EQ(TQAverageNotePitch(0), 60);
  // Three times 0xF0000000 is 0x2D0000000, which needs 34 bits; a 32-bit sum would wrap and give a
  // wrong average.
  n.pitch[0].pitchAmplitude = n.pitch[1].pitchAmplitude = n.pitch[2].pitchAmplitude = 0xF0000000u;
  EXPECT_EQ(TQAverageNoteAmplitude(0), 0xF0000000u);  // the sum passes 32 bits
}

TEST_F(NoteQueriesTest, PitchSortCarriesTheSelection) {
  TunewrightTrack& t = track(0);
  NotesFound& n = add(t, 0.0f, 1.0f);
  setDefaultNoteProperties(&n, 3);
  n.pitch[0].frequency = 440.0f;
  n.pitch[1].frequency = 220.0f;
  n.pitch[2].frequency = 330.0f;
  // The entry selects pitch 0, the 440 Hz one, which sorting moves to index 2. Passing false for
  // leaveSelection makes the entry follow it.
  TQSelectedNote selection[1] = {{0, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 1;
  TQSortNotePitches(0, 0, false);
  EXPECT_EQ(n.pitch[0].frequency, 220.0f);
  EXPECT_EQ(n.pitch[2].frequency, 440.0f);
  EXPECT_EQ(selection[0].pitch, 2);
  // The selection array is local, so the global pointer must be cleared before the test returns.
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

TEST_F(NoteQueriesTest, QuickSortOrdersByPurifiedTimesAndRemapsIndices) {
  TunewrightTrack& t = track(0);
  const float starts[] = {5, 1, 3, 1, 4, 0, 2};
  const float ends[] = {6, 3, 4, 2, 5, 1, 3};
  // The instrument field records each note's original index, so the notes can be recognised after
  // sorting.
  for (int i = 0; i < 7; ++i) add(t, starts[i], ends[i]).instrument = i;
  TQSelectedNote selection[2] = {{0, 0}, {3, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 2;
  g_TQOverNote = 4;
  // Notes 1 and 3 both start at 1 s, and note 3 goes first because it ends earlier. The resulting
  // order is 5, 3, 1, 6, 2, 4, 0, so the selected notes 0 and 3 land at 6 and 1, and the hovered
  // note 4 at 5.
  quickSortNotes(t.notes, t.nNotes, true);
  for (uint32_t i = 1; i < t.nNotes; ++i) {
    const NotesFound& a = t.notes[i - 1];
    const NotesFound& b = t.notes[i];
    EXPECT_TRUE(a.purifiedStartTime < b.purifiedStartTime ||
                (a.purifiedStartTime == b.purifiedStartTime && a.purifiedEndTime <= b.purifiedEndTime));
  }
  EXPECT_EQ(t.notes[selection[0].note].instrument, 0);
  EXPECT_EQ(t.notes[selection[1].note].instrument, 3);
  EXPECT_EQ(t.notes[g_TQOverNote].instrument, 4);
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
  g_TQOverNote = -1;
}

TEST_F(NoteQueriesTest, EditedNoteLengthLimits) {
  TunewrightTrack& t = track(0);
  add(t, 1.0f, 1.014f);  // 1.4 blocks
  add(t, 2.0f, 20.0f);   // exactly 18 s
  add(t, -0.5f, 0.5f);   // starts before 0
  // With 10 ms blocks, 1.4 blocks is too short and is refused. The 18 s maximum itself is
  // accepted, and a start below 0 is moved to 0 rather than refused. The later calls rely on the
  // refused note keeping its place in the list.
  EXPECT_FALSE(validateTQNote(0, 0, {.keepBeforeScoreStart = true, .noSnapping = true}));
  EXPECT_TRUE(validateTQNote(1, 0, {.keepBeforeScoreStart = true, .noSnapping = true}));
  EXPECT_TRUE(validateTQNote(2, 1, {.keepBeforeScoreStart = true, .noSnapping = true}));
  EXPECT_EQ(t.notes[2].harmonicStartTime, 0.0f);
}

TEST_F(NoteQueriesTest, DefaultPropertiesLeaveTimesAndFlags) {
  NotesFound n{};
  // Non-default values go in first, so the test can tell fields that are left alone from fields
  // that are reset.
  n.startTime = 3.0f;
  n.noteFlags = 5;
  n.notation.noteCount = 4;
  setDefaultNoteProperties(&n, 2);
  EXPECT_EQ(n.startTime, 3.0f);
  EXPECT_EQ(n.noteFlags, 5);
  EXPECT_EQ(n.notation.noteCount, 0);
  EXPECT_EQ(n.chordBaseNote, 100.0f);
  EXPECT_EQ(n.nPitches, 2);
  EXPECT_EQ(n.pitch[1].noiseId[15], -1);
}

TEST_F(NoteQueriesTest, BlocksAndSecondsOfTheCurrentTrack) {
  track(0);  // 10 ms blocks
  struct Case {
    double seconds;
    // The block is (s + 0.005) / 0.01 cut to a whole number: 0.0049 gives 0.99, hence 0, and 0.005
    // gives 1. Negative times count as 0, and 1000 s gives block 100000 although the track has
    // only 10000.
    uint32_t block;
  } cases[] = {{0.0, 0}, {0.0049, 0}, {0.005, 1}, {0.0149, 1}, {-3.0, 0}, {1000.0, 100000}};
  for (const Case& c : cases) EXPECT_EQ(freqBlockFromSecs(c.seconds), c.block) << c.seconds;
  EXPECT_DOUBLE_EQ(secsFromFreqBlock(250), 2.5);
}

TEST_F(NoteQueriesTest, APeakLiesInsideABlockWithinItsFractionBothEndsIncluded) {
  TunewrightTrack& t = track(0);
  std::vector<LoudestFrequencies> window(4);
  t.ftLoudest = window.data();
  // The window holds blocks 10 to 13, the end being exclusive, and window[0] is block 10.
  t.ftFirstBlockInMem = 10;
  t.ftEndBlockInMem = 14;
  LoudestFrequencies& b = window[1];  // block 11
  b.nEntries = 3;
  b.entries[0] = {400.0f, 0, 50, 0, 0, 0};  // live now, removed originally
  b.entries[1] = {420.0f, 0, 0, 60, 0, 0};  // removed now, live originally
  b.entries[2] = {380.0f, 0, 70, 70, 0, 0};
  struct Case {
    const char* what;
    float frequency;
    uint32_t block, entry;
    float divisor;
    bool inside, insideOrig;
  } cases[] = {
      {"exact frequency", 400.0f, 11, 0, 20.0f, true, false},
      {"upper end included", 380.0f, 11, 0, 19.0f, true, false},  // 380 + 20 = 400
      {"lower end included", 400.0f, 11, 2, 20.0f, true, true},   // 400 - 20 = 380
      {"just outside", 400.0f, 11, 2, 21.0f, false, false},
      {"amplitude removed", 420.0f, 11, 1, 20.0f, false, true},
      {"entry beyond the count", 0.0f, 11, 3, 1.0f, false, false},
      {"block before the window", 400.0f, 9, 0, 20.0f, false, false},
      {"block after the window", 400.0f, 14, 0, 20.0f, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frequencyInsideBlock(c.frequency, c.block, c.entry, c.divisor), c.inside) << c.what;
    EXPECT_EQ(frequencyInsideOrigBlock(c.frequency, c.block, c.entry, c.divisor), c.insideOrig) << c.what;
  }
  // The vector owns this memory, so the track must not keep the pointer after the test. A missing
  // window also has to give false.
  t.ftLoudest = nullptr;
  EXPECT_FALSE(frequencyInsideBlock(400.0f, 11, 0, 20.0f)) << "no window";
}

}  // namespace

// Tests of note order and chord alignment.
#include "song/note_order.h"

#include "song/test_song.h"

namespace {

using NoteOrder = SongEditTest;

TEST_F(NoteOrder, NeighbourSortFollowsHarmonicTimesAndKeepsSelection) {
  addNote(2.0f, 2.5f, 100.0f, false);
  addNote(1.0f, 1.5f, 200.0f, false);
  addNote(1.0f, 1.2f, 300.0f, false);
  // The selected note starts at index 0 and is swapped twice on its way to index 2. The hovered
  // note makes the opposite trip from 2 to 0, so each swap has to update both marks.
  TQSelectedNote selection[] = {{0, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 1;
  g_TQOverNote = 2;
  ensureTQNotesInChronologicalOrder(-1, {});
  EXPECT_EQ(note(0).pitch[0].frequency, 300.0f) << "equal starts: the earlier end first";
  EXPECT_EQ(note(1).pitch[0].frequency, 200.0f);
  EXPECT_EQ(note(2).pitch[0].frequency, 100.0f);
  EXPECT_EQ(selection[0].note, 2) << "the selection follows its note";
  EXPECT_EQ(g_TQOverNote, 0) << "so does the hover";
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

TEST_F(NoteOrder, ChordMembersShareStartAndAverageEnd) {
  addNote(1.00f, 1.50f, 100.0f, false).chordBaseNote = 0;
  addNote(1.01f, 1.60f, 200.0f, false).chordBaseNote = 0;
  addNote(1.02f, 1.40f, 300.0f, false).chordBaseNote = 0;
  // This note starts after the base's harmonic end at 1.50, which closes the first chord. As a
  // base without other members it keeps its own times.
  addNote(2.00f, 2.50f, 400.0f, false).chordBaseNote = 3;
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
  // Lengths are measured from the chord's earliest start, 1.00: 0.50, 0.60 and 0.40 average 0.50,
  // so every member ends at 1.50.
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(note(i).startTime, 1.00, 1e-5) << i;
    EXPECT_NEAR(note(i).endTime, 1.50, 1e-5) << i;
  }
  EXPECT_NEAR(note(3).startTime, 2.0, 1e-6);
  EXPECT_NEAR(note(3).endTime, 2.5, 1e-6);
}

TEST_F(NoteOrder, ShortChordIsGivenTwoBlocks) {
  addNote(1.00f, static_cast<float>(1.0 + kBlock), 100.0f, false).chordBaseNote = 0;
  addNote(1.00f, static_cast<float>(1.0 + kBlock), 200.0f, false).chordBaseNote = 0;
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
  // The average length is one block, below the limit of 1.5, so it is raised to two blocks for
  // both members.
  EXPECT_NEAR(note(0).endTime - note(0).startTime, 2 * kBlock, 1e-5);
  EXPECT_NEAR(note(1).endTime - note(1).startTime, 2 * kBlock, 1e-5);
}

TEST_F(NoteOrder, SwappedChordBasesStillNameTheirChords) {
  // C joins A's chord and takes A's start, so it moves before B, which is
  // the base of its own chord: B's members must follow B to its new index.
  addNote(1.00f, 1.50f, 100.0f, false).chordBaseNote = 0;  // A
  addNote(1.01f, 1.20f, 200.0f, false).chordBaseNote = 1;  // B
  addNote(1.02f, 1.40f, 300.0f, false).chordBaseNote = 0;  // C
  // A and C get the start 1.00 and B keeps 1.01, so the second sort exchanges B and C. Before that
  // swap B's base is renamed from 1 to 2, while C's base 0 still names A.
  ensureTQNotesInChronologicalOrder(-1, {.assignChords = true});
  EXPECT_EQ(note(1).pitch[0].frequency, 300.0f);
  EXPECT_EQ(note(1).chordBaseNote, 0.0f);
  EXPECT_EQ(note(2).pitch[0].frequency, 200.0f);
  EXPECT_EQ(note(2).chordBaseNote, 2.0f) << "B is still its own chord's base";
  EXPECT_NEAR(note(1).startTime, 1.00, 1e-6);
}

TEST_F(NoteOrder, NotesWithoutChordsKeepTheirEndsPastNoteOneHundred) {
  // Notes that were never given a chord keep the default chord base, which
  // reads as the index of note 100.
  for (int i = 0; i < 120; ++i) addNote(0.5f * i, 0.5f * i + 0.4f, 440.0f, false);
  // Notes 100 to 119 all read as members of note 100. Note 101 starts at 50.5, after note 100 ends
  // at 50.4, and this ends the chord; otherwise the later notes would all be given the end 50.4.
  ensureTQNotesInChronologicalOrder(-1, {});
  for (uint32_t i = 100; i < 120; ++i) EXPECT_NEAR(note(i).endTime, 0.5 * i + 0.4, 1e-4) << i;
}

TEST_F(NoteOrder, EmptyTrackAndAnalysedTrack) {
  // An empty track returns before the song model is called.
  EXPECT_FALSE(ensureTQNotesInChronologicalOrder(-1, {.assignChords = true, .decideChordUse = true}));
  addNote(2.0f, 2.5f, 100.0f, false);
  addNote(1.0f, 1.5f, 200.0f, false);
  tunewrightTracks.track[0].flags |= kTQTrackAnalysedAudio;
  g_TQSensitivity = 200;
  // An analysed track returns false after the harmonic sort, so the chord options have no effect
  // on it.
  EXPECT_FALSE(ensureTQNotesInChronologicalOrder(-1, {.assignChords = true, .decideChordUse = true}));
  EXPECT_EQ(note(0).pitch[0].frequency, 200.0f) << "still sorted by harmonic times";
}

}  // namespace

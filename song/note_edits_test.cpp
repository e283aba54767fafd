// Tests of note deletion, joining and splitting.
#include "song/note_edits.h"

#include "audio_io/detected_pitch.h"
#include "harmonics/note_cuts.h"

#include "song/note_blocks.h"
#include "song/test_song.h"

namespace {

using NoteEdits = SongEditTest;

// Reads the group through the note's present index, which shifts when an earlier note is deleted.
// Tests that check a group after a deletion therefore take the pointer first.
HarmonicGroup* groupOf(uint32_t i) { return tunewrightTracks.track[0].notes[i].pitch[0].harmonicGroup; }

TEST_F(NoteEdits, NewGroupCoversTheNoteWithFreshIdsAndItsAmplitude) {
  // The undo counter is set to a known value so that the test can see the new group take 40 and
  // leave 41 for the next one.
  g_TQNextUndoId = 40;
  NotesFound& n = addNote(1.0f, 1.5f, 330.0f);
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->startBlock, 0);
  EXPECT_EQ(g->endBlock, 50);
  EXPECT_EQ(g->nHarmonics, 32);
  EXPECT_EQ(g->undoId, 40u);
  EXPECT_EQ(g_TQNextUndoId, 41u);
  EXPECT_EQ(g->harmonics[31]->multiple, 32);
  // Half a second is 50 blocks here, so block 49 is the last one the group covers and endBlock
  // lies one past it.
  EXPECT_EQ(g->frequency[49], 330.0f);
  EXPECT_EQ(g->harmonics[0]->amplitudes[7], 1000);
  // Only the fundamental gets the note's amplitude; the higher harmonics start silent and without
  // a phase.
  EXPECT_EQ(g->harmonics[1]->amplitudes[7], 0);
  EXPECT_EQ(g->harmonics[1]->phases[7], kTQNoPhase);
  EXPECT_EQ(g->candidates[7].instrumentId, 0xFFFF);
  const uint32_t micro = g->microId;
  NotesFound& other = addNote(2.0f, 2.5f);
  EXPECT_NE(other.pitch[0].harmonicGroup->microId, micro) << "micro ids are counted, not addresses";
}

// Harmonic h of a note an octave up sounds at 2(h + 1) times the lower fundamental, and multiple m
// is stored at index m - 1. This gives index 2h + 1, so 0 goes to 1 and 1 goes to 3.
TEST_F(NoteEdits, DeletingAnOctaveOvertoneAddsItsHarmonicsToTheFundamental) {
  addNote(1.0f, 1.5f, 100.0f);  // note 0: the fundamental
  addNote(1.0f, 1.5f, 200.0f);  // note 1: its octave
  addNote(1.0f, 1.5f, 150.0f);  // note 2: a fifth above, ratio 1.5
  HarmonicGroup* low = groupOf(0);
  HarmonicGroup* fifth = groupOf(2);
  groupOf(1)->harmonics[0]->amplitudes[5] = 300;
  groupOf(1)->harmonics[1]->amplitudes[5] = 70;
  // 65500 + 300 is 65800, more than 16 bits hold, so the merge has to stop at 65535 instead of
  // wrapping to a small value.
  low->harmonics[1]->amplitudes[5] = 65500;  // the sum saturates
  ASSERT_TRUE(TQDeleteNote(1, TQRemovedGroup::Redistributed));
  ASSERT_EQ(count(), 2u);
  EXPECT_EQ(low->harmonics[1]->amplitudes[5], 65535) << "harmonic 0 onto harmonic 1 (index 2h + 1)";
  EXPECT_EQ(low->harmonics[3]->amplitudes[5], 70) << "harmonic 1 onto harmonic 3";
  EXPECT_EQ(low->flags & kTQGroupWorkMark, 0) << "the work mark is cleared";
  // 200 Hz is 1.33 times 150 Hz, not a whole multiple, so the fifth receives nothing from the
  // octave.
  EXPECT_EQ(fifth->harmonics[1]->amplitudes[5], 0);

  // Ratio 1.5 rounds to 2 but misses the tolerance: nothing is merged.
  const uint16_t before = low->harmonics[1]->amplitudes[6];
  // Index 1 now names the 150 Hz note, because deleting the octave moved it down from index 2.
  // Block 6 of its fundamental was never set to zero, so a wrong merge would show in the sum.
  ASSERT_TRUE(TQDeleteNote(1, TQRemovedGroup::Redistributed));
  EXPECT_EQ(low->harmonics[1]->amplitudes[6], before);
}

TEST_F(NoteEdits, PercussionNoteIsNotMerged) {
  addNote(1.0f, 1.5f, 100.0f);
  addNote(1.0f, 1.5f, 200.0f);
  // The notes are the same octave pair that merges in the test above. The flag on the removed note
  // is the difference under test.
  groupOf(1)->flags |= kTQGroupPercussive;
  groupOf(1)->harmonics[0]->amplitudes[5] = 300;
  ASSERT_TRUE(TQDeleteNote(1, TQRemovedGroup::Redistributed));
  EXPECT_EQ(groupOf(0)->harmonics[1]->amplitudes[5], 0);
}

TEST_F(NoteEdits, DeletingOnePitchOfAChordShiftsTheSelection) {
  NotesFound& chord = addNote(1.0f, 1.5f, 100.0f);
  chord.nPitches = 3;
  chord.pitch[1].frequency = 125.0f;
  chord.pitch[2].frequency = 150.0f;
  // addNote fills in one pitch, so the other two need their frequency and group set by hand before
  // one of them can be deleted.
  ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&chord, 1, 1));
  ASSERT_TRUE(CreateHarmonicGroupForNotePitch(&chord, 2, 1));
  HarmonicGroup* top = chord.pitch[2].harmonicGroup;
  // The entry for the deleted pitch 1 has to go, and the entry for pitch 2 has to become pitch 1
  // because the top pitch moves down a place.
  TQSelectedNote selection[] = {{0, 1}, {0, 2}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 2;
  ASSERT_TRUE(TQDeleteNote(0, 1, TQRemovedGroup::Freed));
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(note(0).nPitches, 2);
  // Comparing pointers shows that the top pitch kept its own group and was not given a new one.
  EXPECT_EQ(note(0).pitch[1].harmonicGroup, top);
  ASSERT_EQ(g_TQnSelectedNotes, 1u);
  EXPECT_EQ(g_TQSelectedNotes[0].pitch, 1);
  // The selection array lives on this test's stack, so the global pointer must be cleared before
  // the function returns.
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

TEST_F(NoteEdits, DeletingTheSelectionLeavesNoSelectedNote) {
  addNote(1.0f, 1.5f);
  addNote(2.0f, 2.5f);
  addNote(3.0f, 3.5f);
  // Notes 2 and 0 are selected, so the survivor is the old note 1, which ends up at index 0.
  TQSelectedNote selection[] = {{2, 0}, {0, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 2;
  int32_t last = 0, pitch = 0;
  TQDeleteSelectedNotes(&last, &pitch);
  ASSERT_EQ(count(), 1u);
  EXPECT_NEAR(note(0).startTime, 2.0, 1e-6);
  EXPECT_EQ(g_TQnSelectedNotes, 0u);
  EXPECT_EQ(last, 0);
  g_TQSelectedNotes = nullptr;
}

TEST_F(NoteEdits, JoiningAcrossAGapLeavesSilenceAtTheLastFundamental) {
  addNote(1.0f, 1.2f, 100.0f);
  addNote(1.3f, 1.5f, 101.0f);
  // Block 3 of the second note lies 30 blocks after the start of the first, so its amplitude must
  // turn up at block 33 of the joined group.
  groupOf(1)->harmonics[0]->amplitudes[3] = 555;
  TQJoinNoteOnto(0, 1, setTQNoteFreqPitchAndAmp);
  ASSERT_EQ(count(), 1u);
  NotesFound& joined = note(0);
  EXPECT_NEAR(joined.endTime, 1.5, 1e-6);
  EXPECT_NEAR(joined.harmonicEndTime, 1.5, 1e-6);
  EXPECT_NEAR(joined.origEndTime, 1.5, 1e-6);
  HarmonicGroup* g = joined.pitch[0].harmonicGroup;
  ASSERT_EQ(g->endBlock, 50);
  // The first note fills blocks 0 to 19 and the second starts at 30. The blocks between are silent
  // but keep 100 Hz, the last frequency before the gap, and not 0 or 101.
  for (int b = 20; b < 30; ++b) {
    EXPECT_EQ(g->harmonics[0]->amplitudes[b], 0) << "gap block " << b;
    EXPECT_EQ(g->frequency[b], 100.0f) << "gap block " << b;
  }
  EXPECT_EQ(g->frequency[30], 101.0f);
  EXPECT_EQ(g->harmonics[0]->amplitudes[33], 555);
  EXPECT_EQ(g->harmonics[0]->amplitudes[10], 1000);
}

TEST_F(NoteEdits, SplitIntoEqualPartsCopiesEachPartsSound) {
  addNote(1.0f, 1.8f, 100.0f);
  // Each block gets its own amplitude, b + 1, so a part's first value tells which block it was cut
  // from. Part 2 starts at block 40 and must read 41.
  for (int b = 0; b < 80; ++b) groupOf(0)->harmonics[0]->amplitudes[b] = static_cast<uint16_t>(b + 1);
  // A cut time of -1 names no position, so the 80 blocks are shared out equally, 20 to each part.
  ASSERT_TRUE(TQSplitNote(4, -1.0f, 0));
  ASSERT_EQ(count(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(note(i).harmonicStartTime, 1.0 + 0.2 * i, 1e-4) << i;
    EXPECT_NEAR(note(i).harmonicEndTime, 1.2 + 0.2 * i, 1e-4) << i;
    HarmonicGroup* g = groupOf(i);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->endBlock - g->startBlock, 20) << i;
    EXPECT_EQ(g->harmonics[0]->amplitudes[0], 20 * i + 1) << "part " << i << " starts where it was cut";
  }
  EXPECT_EQ(note(3).purifiedStartTime, -1.0f);
}

TEST_F(NoteEdits, SplitLimitsAndRefusals) {
  addNote(1.0f, 1.9f, 100.0f);
  // The first part would be shorter than one block, so the split is refused and the note must stay
  // whole.
  EXPECT_FALSE(TQSplitNote(2, static_cast<float>(1.0 + 0.5 * kBlock), 0)) << "a cut half a block after the start";
  EXPECT_EQ(count(), 1u);
  EXPECT_TRUE(TQSplitNote(1, -1.0f, 0)) << "one part only refreshes the note";
  EXPECT_EQ(count(), 1u);
  EXPECT_TRUE(TQSplitNote(9, -1.0f, 0));
  EXPECT_EQ(count(), 8u) << "at most eight parts";
  // This comes last because it spoils the track for the other checks.
  tunewrightTracks.track[0].nSampleBlocks = 0;
  EXPECT_FALSE(TQSplitNote(2, -1.0f, 0)) << "a track without blocks";
}

TEST_F(NoteEdits, SplitTheHoveredNoteWithoutAPointerCutsInTheMiddle) {
  addNote(1.0f, 1.6f, 100.0f);
  g_TQOverNote = 0;
  // No cut time is given, so two equal parts of the 0.6 second note meet at 1.3.
  ASSERT_TRUE(TQSplitNote(2, -1.0f, 0));
  ASSERT_EQ(count(), 2u);
  EXPECT_NEAR(note(0).harmonicEndTime, 1.3, 1e-4);
  EXPECT_NEAR(note(1).harmonicStartTime, 1.3, 1e-4);
}

}  // namespace

namespace {

TEST_F(NoteEdits, SplitsWhereThePitchJumps) {
  addNote(1.0f, 2.0f, 220.0f);
  addNote(3.0f, 4.0f, 220.0f);  // steady: stays whole
  HarmonicGroup* g = groupOf(0);
  // Only the frequency changes and the amplitude stays level, so the cut can come from the pitch
  // alone.
  for (int b = 60; b < 100; ++b) g->frequency[b] = 262.0f;  // three semitones up from block 60
  TQSplitNotesAtFreqAndAmpChanges();
  ASSERT_EQ(count(), 3u);
  // The tolerance of one and a half blocks accepts a cut at block 58, 59 or 60.
  EXPECT_NEAR(note(0).harmonicEndTime, 1.0 + 59 * kBlock, 1.5 * kBlock) << "cut at the jump";
  // The two parts must touch, with no gap or overlap at the cut.
  EXPECT_NEAR(note(1).harmonicStartTime, note(0).harmonicEndTime, 1e-6);
  EXPECT_NEAR(note(2).harmonicStartTime, 3.0, 1e-6);
}

}  // namespace

// Tests of note volume edits and the multi-note edit frame.
#include "song/note_volume.h"

#include "audio_io/detected_pitch.h"
#include "song/note_blocks.h"
#include "song/note_edits.h"
#include "song/test_song.h"

namespace {

using NoteVolume = SongEditTest;

// Checks volume edits, the multi-note frame, amplitude measurement and the timing edit on notes
// built by the SongEditTest fixture. Tests that need a selection point the global at an array on
// their own stack, and so must clear the pointer and count before they end. A successful set-up is
// paired with TQFinishOffMultiNoteEdit, because the frame holds the mutex in between.
TEST_F(NoteVolume, PercentagesSetThePitchAmplitudeAndScaleItsBlocks) {
  tunewrightTracks.track[0].amplitudeScale = 1.0f / 64;  // codes in range for these amplitudes
  NotesFound& n = addNote(1.0f, 1.5f);
  // Half the peak of 262144, so setting 100 per cent has to double the blocks.
  n.pitch[0].pitchAmplitude = 131072;
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  setHarmonicBlockAmp(g, 0, 5, 50000.0, 0, -1);
  setHarmonicBlockAmp(g, 1, 5, 800000.0, 0, -1);
  TQSetNoteVolumeToPerc(0, 0, 100.0f);
  EXPECT_EQ(note(0).pitch[0].pitchAmplitude, 262144u);
  EXPECT_NEAR(harmonicBlockAmp(g, 0, 5, 0, -1), 100000.0, 2 * 64) << "doubled, within the codes' resolution";
  EXPECT_NEAR(harmonicBlockAmp(g, 1, 5, 0, -1), kTQMaxHarmonicGroupAmplitude, 100) << "capped at full scale";
  TQSetNoteVolumeToPerc(0, 0, 50.0f);
  // 0.1 x 262144 is 26214.4, and the conversion to an integer drops the fraction.
  EXPECT_EQ(note(0).pitch[0].pitchAmplitude, 26214u) << "50 per cent is -10 dB, a factor of 0.1";
}

TEST_F(NoteVolume, DecibelsScaleTheNoteAndItsGroupAlike) {
  NotesFound& n = addNote(1.0f, 1.5f);
  n.pitch[0].pitchAmplitude = 1000;
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  setHarmonicBlockAmp(g, 0, 5, 1000.0, 0, -1);
  // 20 x log10(2) is about 6.0206, so the amplitude doubles.
  TQAdjustNoteVolumeBydB(0, 0, 6.0206f);
  EXPECT_NEAR(harmonicBlockAmp(note(0).pitch[0].harmonicGroup, 0, 5, 0, -1), 2000.0, 1.0);
  EXPECT_NEAR(note(0).pitch[0].pitchAmplitude, 2000u, 1u);
}

TEST_F(NoteVolume, MultiNoteFrameNeedsASelection) {
  addNote(1.0f, 1.5f);
  EXPECT_FALSE(TQSetUpForMultiNoteEdit(3381, {}));
  TQSelectedNote selection[] = {{0, 0}};
  g_TQSelectedNotes = selection;
  g_TQnSelectedNotes = 1;
  ASSERT_TRUE(TQSetUpForMultiNoteEdit(3381, {}));
  TQFinishOffMultiNoteEdit(false);
  // The call below asks for all notes, which needs no selection, so the refusal can come only from
  // the loading flag.
  g_TQLoadingWave = true;
  EXPECT_FALSE(TQSetUpForMultiNoteEdit(3381, {.allNotes = true})) << "not while a wave loads";
  g_TQLoadingWave = false;
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

TEST_F(NoteVolume, DetectedAmplitudeLooksAtTheStartOfAShortNote) {
  NotesFound& n = addNote(1.0f, 1.3f);  // 30 blocks: the first 20 count
  HarmonicGroup* g = n.pitch[0].harmonicGroup;
  for (int b = 0; b < 30; ++b) g->harmonics[0]->amplitudes[b] = 10;
  // Block 19 is the last of the 20 that count and block 25 lies beyond them, so the louder 9000
  // must not be found.
  g->harmonics[0]->amplitudes[19] = 500;
  g->harmonics[0]->amplitudes[25] = 9000;
  EXPECT_FLOAT_EQ(calcDetectedAmplitude(&n, 0), 500.0f);
}

TEST_F(NoteVolume, TheProgressDialogIsForSeveralNotesOnly) {
  addNote(1.0f, 1.5f);
  addNote(2.0f, 2.5f);
  TQSelectedNote selection[] = {{0, 0}, {1, 0}};
  g_TQSelectedNotes = selection;
  struct Case {
    const char* what;
    uint32_t selected;
    uint16_t message;
    bool allNotes;
    bool dialog;
  } cases[] = {
      {"one selected note", 1, 3381, false, false},
      {"two selected notes", 2, 3381, false, true},
      {"two notes without a message", 2, 0, false, false},
      {"all notes of the track", 1, 3417, true, true},
  };
  // The last case selects one note but covers both notes of the track, so it is the track's count
  // that opens the dialog.
  for (const Case& c : cases) {
    g_TQnSelectedNotes = c.selected;
    ASSERT_TRUE(TQSetUpForMultiNoteEdit(c.message, {.allNotes = c.allNotes})) << c.what;
    EXPECT_EQ(g_TQMultiNoteEditProgressOpen, c.dialog) << c.what;
    TQFinishOffMultiNoteEdit(false);
    EXPECT_FALSE(g_TQMultiNoteEditProgressOpen) << c.what;
  }
  g_TQSelectedNotes = nullptr;
  g_TQnSelectedNotes = 0;
}

TEST_F(NoteVolume, ATimingEditRestoresTheNotesHarmonicTimes) {
  NotesFound& n = addNote(2.0f, 2.5f);
  n.startTime = 1.9f;
  n.endTime = 2.2f;  // shortened by the rhythm stage
  // The span of 0.5 first moves the end to 2.4, a value that does not survive the re-sort.
  TQApplyFunctionToNoteTiming(0, timingFuncAdjustTiming, 50.0);
  // The re-sort puts the current times back on the harmonic ones.
  EXPECT_FLOAT_EQ(note(0).startTime, 2.0f);
  EXPECT_FLOAT_EQ(note(0).endTime, 2.5f);
  EXPECT_FLOAT_EQ(note(0).harmonicEndTime, 2.5f);
  EXPECT_EQ(g_TQOriginalNote.endTime, 2.2f) << "the note as it was is kept";

  // Set apart from the harmonic end again, so that an edit that ran in spite of the capture would
  // show by moving it.
  note(0).endTime = 2.2f;
  g_TQCapturingWave = true;
  TQApplyFunctionToNoteTiming(0, timingFuncAdjustTiming, 50.0);
  g_TQCapturingWave = false;
  EXPECT_FLOAT_EQ(note(0).endTime, 2.2f) << "refused while capturing";
}

}  // namespace

// The engine's start-up points the rhythm solver at the song: before any
// rhythm entry point runs, the solver's track queries answer the current
// track's notes and barlines.
#include "rhythm/solver/seams.h"
#include "song/engine.h"
#include "song/test_song.h"

namespace {

using EngineCalls = SongEditTest;

TEST_F(EngineCalls, TheRhythmSolverReadsTheCurrentTrackFromStartUp) {
  RhythmTrack_Install(nullptr);  // the empty track of a test program
  TQInstallEngineCalls();
  addNote(0.5f, 1.0f);
  addNote(1.0f, 1.5f);
  TunewrightTrack& t = TQCurrentTrack();
  t.scoreStart = 0.25f;
  t.barlineTime[0] = 2.25f;
  t.nBarlines = 1;
  EXPECT_EQ(RhythmTrack_NumNotes(), 2u);
  EXPECT_EQ(RhythmTrack_NumBarlines(), 1u);
  EXPECT_DOUBLE_EQ(RhythmTrack_BarStartTime(0), 0.25);
  EXPECT_DOUBLE_EQ(RhythmTrack_BarEndTime(0), 2.25);
  RhythmTrackNote note;
  ASSERT_TRUE(RhythmTrack_Note(1, note));
  EXPECT_EQ(*note.start, 1.0f);
}

}  // namespace

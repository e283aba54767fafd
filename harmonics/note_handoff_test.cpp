// Tests of the hand-off of new notes while a wave is analysed.
#include <gtest/gtest.h>

#include "harmonics/group_creation.h"
#include "harmonics/note_handoff.h"
#include "rhythm/stage/stage_test_song.h"
#include "song/engine.h"
#include "spectrum/analysis_modes.h"

namespace {

// The rhythm stage's song: 10 ms blocks, so two seconds are 200 blocks.
class NoteHandoff : public StageTest {
 protected:
  void SetUp() override {
    StageTest::SetUp();
    track().nSampleBlocks = 0;
    g_TQRipCutMonophonic = false;
    g_TQStraightToNotes = true;
  }
  // These modes are globals and outlive a test, so a host mode left on would send the next test
  // down another branch.
  void TearDown() override {
    g_TQRipCutMonophonic = false;
    g_TQMIDIDriverMode = false;
    g_TQVSTPluginMode = false;
    g_TQApplicationActive = true;
    StageTest::TearDown();
  }
};

// Both sensitivities are shares of a scale of 200: 0.65 × 200 = 130 and 0.5 × 200 = 100.
TEST_F(NoteHandoff, AResetStartsTheBookkeepingWithTheModesSensitivity) {
  struct Case {
    const char* what;
    bool ripCut;
    float sensitivity;
  } cases[] = {{"polyphonic", false, 130.0f}, {"rip-cut", true, 100.0f}};
  for (const Case& c : cases) {
    addNote(0.0f, 0.5f);
    // Blocks and notes pile up over the cases (250, then 500 blocks), so the second reset must
    // move marks that already stand above zero.
    track().nSampleBlocks += 250;
    g_TQRipCutMonophonic = c.ripCut;
    EXPECT_TRUE(updateTQScoreWithNewNotes(TQHandOffStep::Reset).updated) << c.what;
    EXPECT_FLOAT_EQ(g_TQSensitivity, c.sensitivity) << c.what;
    EXPECT_EQ(g_TQUpdateScoreFromNote, static_cast<int32_t>(count())) << c.what;
    EXPECT_EQ(g_TQNumBlocksAtLastScoreUpdate, track().nSampleBlocks) << c.what;
  }
}

// The steps share one song, and `blocks` is the total so far, not the growth. With 200 blocks
// needed, 150 waits, 250 updates, and 300 is only 50 past the mark at 250. The end updates after
// 70 blocks, since the final step skips the interval. The note mark stays at 2 through the third
// step though four notes exist, then moves to 4.
TEST_F(NoteHandoff, UpdatesComeEveryTwoSecondsOfNewSoundAndAtTheEnd) {
  updateTQScoreWithNewNotes(TQHandOffStep::Reset);
  struct Step {
    const char* what;
    uint32_t blocks;
    unsigned newNotes;
    TQHandOffStep step;
    bool updated;
    float characteristicsUpTo;  // s; -1: none due, 0: all notes
    uint32_t lastUpdate;
    int32_t nextNote;
  } steps[] = {
      {"1.5 s analysed: wait for more", 150, 1, TQHandOffStep::Pass, false, -1.0f, 0, 0},
      {"2.5 s: update", 250, 1, TQHandOffStep::Pass, true, 2.5f, 250, 2},
      {"0.5 s more: wait, changing nothing", 300, 2, TQHandOffStep::Pass, false, -1.0f, 250, 2},
      {"the end comes early", 320, 0, TQHandOffStep::Final, true, 0.0f, 320, 4},
  };
  for (const Step& s : steps) {
    track().nSampleBlocks = s.blocks;
    // Each note starts half a second after the one before and lasts 0.4 s, so the notes stay in
    // order and never overlap.
    for (unsigned i = 0; i < s.newNotes; ++i) addNote(count() * 0.5f, count() * 0.5f + 0.4f);
    const TQNotesDue due = updateTQScoreWithNewNotes(s.step);
    EXPECT_EQ(due.updated, s.updated) << s.what;
    EXPECT_EQ(due.characteristics, s.characteristicsUpTo >= 0.0f) << s.what;
    if (due.characteristics) {
      EXPECT_FLOAT_EQ(due.characteristicsEndTime, s.characteristicsUpTo) << s.what;
    }
    EXPECT_FALSE(due.midiDriverNotes || due.pluginNotes) << s.what << ": no host takes notes";
    EXPECT_EQ(g_TQNumBlocksAtLastScoreUpdate, s.lastUpdate) << s.what;
    EXPECT_EQ(g_TQUpdateScoreFromNote, s.nextNote) << s.what;
  }
}

TEST_F(NoteHandoff, TheEndOfARipCutAnalysisHandsTheNotesToTheRhythmStage) {
  struct Case {
    const char* what;
    bool ripCut;
    std::vector<float> barlines;
  } cases[] = {{"polyphonic: the rhythm comes later", false, {}}, {"rip-cut", true, {2.0f, 4.0f}}};
  for (const Case& c : cases) {
    // Each case needs an empty song: notes left from the first would spoil the count of 8 and the
    // barlines. Tearing down first keeps the calls paired with those the test framework makes
    // around the body.
    TearDown();
    SetUp();
    // With this flag and no fixed barlines, the rip-cut case asks the rhythm stage for regular
    // barlines.
    track().flags = kTQTrackScoreStartsAtZero;
    g_TQRipCutMonophonic = c.ripCut;
    updateTQScoreWithNewNotes(TQHandOffStep::Reset);
    addRun(8, 0.0f, 0.5f, 0.45f);
    track().nSampleBlocks = 400;
    const TQNotesDue due = updateTQScoreWithNewNotes(TQHandOffStep::Final);
    EXPECT_TRUE(due.updated) << c.what;
    EXPECT_EQ(due.characteristics, !c.ripCut) << c.what << ": a rip-cut analysis has no characteristics";
    EXPECT_EQ(barlines(), c.barlines) << c.what;
    EXPECT_EQ(g_TQUpdateScoreFromNote, 8) << c.what << ": every note is handed on once";
  }
}

// Only the plug-in row keeps its three barlines. The driver rows and the row without notes during
// the analysis take the branch that clears them.
TEST_F(NoteHandoff, HostModesDropOrKeepTheBarlinesAndAreDueTheNewNotes) {
  struct Case {
    const char* what;
    bool driver, plugin, straight, active;
    uint32_t barlines;
    bool driverDue, pluginDue;
  } cases[] = {
      {"MIDI driver", true, false, true, false, 0, true, false},
      {"plug-in", false, true, true, false, 3, false, true},
      {"MIDI driver while the program is active", true, false, true, true, 0, false, false},
      {"no notes during the analysis", false, false, false, false, 0, false, false},
  };
  for (const Case& c : cases) {
    g_TQMIDIDriverMode = c.driver;
    g_TQVSTPluginMode = c.plugin;
    g_TQStraightToNotes = c.straight;
    g_TQApplicationActive = c.active;
    // Set anew for each case, since the case before may have cleared them.
    track().nBarlines = 3;
    // Taken before the reset and the new note, so it is the index that note will get. Notes pile
    // up over the cases, so it differs from row to row.
    const uint32_t first = count();
    updateTQScoreWithNewNotes(TQHandOffStep::Reset);
    addNote(count() * 0.5f, count() * 0.5f + 0.4f);
    // The block count has not grown since the reset, yet the pass updates: the two-second wait
    // applies only outside the host modes and with notes made during the analysis.
    const TQNotesDue due = updateTQScoreWithNewNotes(TQHandOffStep::Pass);
    EXPECT_TRUE(due.updated) << c.what << ": hosts take notes at once";
    EXPECT_EQ(due.midiDriverNotes, c.driverDue) << c.what;
    EXPECT_EQ(due.pluginNotes, c.pluginDue) << c.what;
    // When nothing is due firstNewNote keeps its default 0, which would not match `first` in the
    // later rows.
    if (c.driverDue || c.pluginDue) {
      EXPECT_EQ(due.firstNewNote, first) << c.what << ": from the first new note";
    }
    EXPECT_EQ(track().nBarlines, c.barlines) << c.what;
    // The mark moves in every row, also where no host was due the note.
    EXPECT_EQ(g_TQUpdateScoreFromNote, static_cast<int32_t>(count())) << c.what;
  }
}

}  // namespace

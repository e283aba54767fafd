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
  void TearDown() override {
    g_TQRipCutMonophonic = false;
    g_TQMIDIDriverMode = false;
    g_TQVSTPluginMode = false;
    StageTest::TearDown();
  }
};

TEST_F(NoteHandoff, AResetStartsTheBookkeepingWithTheModesSensitivity) {
  struct Case {
    const char* what;
    bool ripCut;
    float sensitivity;
  } cases[] = {{"polyphonic", false, 130.0f}, {"rip-cut", true, 100.0f}};
  for (const Case& c : cases) {
    addNote(0.0f, 0.5f);
    track().nSampleBlocks += 250;
    g_TQRipCutMonophonic = c.ripCut;
    EXPECT_EQ(updateTQScoreWithNewNotes(false, true), 1) << c.what;
    EXPECT_FLOAT_EQ(g_TQSensitivity, c.sensitivity) << c.what;
    EXPECT_EQ(g_TQUpdateScoreFromNote, static_cast<int32_t>(count())) << c.what;
    EXPECT_EQ(g_TQNumBlocksAtLastScoreUpdate, track().nSampleBlocks) << c.what;
  }
}

TEST_F(NoteHandoff, UpdatesComeEveryTwoSecondsOfNewSoundAndAtTheEnd) {
  updateTQScoreWithNewNotes(false, true);
  struct Step {
    const char* what;
    uint32_t blocks;
    unsigned newNotes;
    bool final;
    int result;
    uint32_t lastUpdate;
    int32_t nextNote;
  } steps[] = {
      {"1.5 s analysed: wait for more", 150, 1, false, 0, 0, 0},
      {"2.5 s: update", 250, 1, false, 1, 250, 2},
      {"0.5 s more: wait, changing nothing", 300, 2, false, 0, 250, 2},
      {"the end comes early", 320, 0, true, 1, 320, 4},
  };
  for (const Step& s : steps) {
    track().nSampleBlocks = s.blocks;
    for (unsigned i = 0; i < s.newNotes; ++i) addNote(count() * 0.5f, count() * 0.5f + 0.4f);
    EXPECT_EQ(updateTQScoreWithNewNotes(s.final, false), s.result) << s.what;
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
    TearDown();
    SetUp();
    track().flags = kTQTrackScoreStartsAtZero;
    g_TQRipCutMonophonic = c.ripCut;
    updateTQScoreWithNewNotes(false, true);
    addRun(8, 0.0f, 0.5f, 0.45f);
    track().nSampleBlocks = 400;
    EXPECT_EQ(updateTQScoreWithNewNotes(true, false), 1) << c.what;
    EXPECT_EQ(barlines(), c.barlines) << c.what;
    EXPECT_EQ(g_TQUpdateScoreFromNote, 8) << c.what << ": every note is handed on once";
  }
}

TEST_F(NoteHandoff, HostModesDropOrKeepTheBarlines) {
  struct Case {
    const char* what;
    bool driver, plugin, straight;
    uint32_t barlines;
  } cases[] = {
      {"MIDI driver", true, false, true, 0},
      {"plug-in", false, true, true, 3},
      {"no notes during the analysis", false, false, false, 0},
  };
  for (const Case& c : cases) {
    g_TQMIDIDriverMode = c.driver;
    g_TQVSTPluginMode = c.plugin;
    g_TQStraightToNotes = c.straight;
    track().nBarlines = 3;
    addNote(count() * 0.5f, count() * 0.5f + 0.4f);
    EXPECT_EQ(updateTQScoreWithNewNotes(false, false), 1) << c.what << ": hosts take notes at once";
    EXPECT_EQ(track().nBarlines, c.barlines) << c.what;
    EXPECT_EQ(g_TQUpdateScoreFromNote, static_cast<int32_t>(count())) << c.what;
  }
}

}  // namespace

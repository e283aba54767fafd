// Tests of the wave view's keys on a small song of six quarter-second notes
// (indices 0 to 5) and barlines at 0, 1, 2 and 3 s: moving and extending
// the note selection, deleting and what is selected after it, pitch
// shifts, escape during a barline drag, the undo beep after the last step,
// and every key ignored while the program drives MIDI.
#include "waveview/wave_keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "instruments/instrument_data.h"
#include "instruments/instrument_group_store.h"
#include "instruments/training_window.h"
#include "platform/alerts.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"
#include "runtime/managed_windows.h"
#include "song/engine_settings.h"
#include "song/engine_test_fixture.h"
#include "song/harmonic_group.h"
#include "song/selection.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/selection.h"
#include "waveview/song_calls.h"
#include "waveview/time_clipboard.h"
#include "waveview/undo_ring.h"
#include "waveview/undo_test_song.h"
#include "waveview/waveview_editing.h"

namespace {

using namespace undo_test;
using namespace wave_key;

// Selection, drag, MIDI and clipboard state are program-wide globals, so SetUp gives each test a
// new song with nothing selected and an empty undo buffer, and TearDown resets what a test may
// have left set.
class WaveKeysTest : public EngineTest {
 protected:
  // As a member it is constructed before SetUp and destroyed after TearDown, so its lifetime spans
  // every change the tests make to the globals.
  undo_test::KeepSelectionAndView kept_;

  void SetUp() override {
    EngineTest::SetUp();
    useFreshDataFolder("wavekeys");
    TQInstallWaveviewCalls();
    resetTQUndoBuffer();
    // The global list uses this fixture's own array as storage, so the pointer is good only while
    // the fixture lives. The count is zeroed with it so that no stale entry is read.
    g_TQSelectedNotes = selection_;
    g_TQnSelectedNotes = 0;
    g_TQUIForScoring = false;
    buildSong(6, 0, 4);
    Alert_ClearHistory();
  }
  void TearDown() override {
    TQClearClipboard();
    resetTQUndoBuffer();
    g_TQnSelectedNotes = 0;
    g_TQMIDIDriverMode = false;
    g_TQDraggingObject = 0;
    TQWaveviewDragCancelled = false;
    EngineTest::TearDown();
    // Undoes TQInstallWaveviewCalls, and comes last so that the base class is torn down with the
    // calls still installed.
    Waveview_InstallCalls(nullptr);
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }

  void select(std::vector<int32_t> notes) {
    TQClearNoteSelection(true);
    for (int32_t n : notes) TQAddNoteSelection(n);
  }

  // One note can take several adjacent entries in the selection, so repeats in a row count once:
  // entries 2, 2, 3 give {2, 3}. The stored order is kept, so comparisons check the order too.
  std::vector<int32_t> selectedNotes() {
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i)
      if (out.empty() || out.back() != g_TQSelectedNotes[i].note) out.push_back(g_TQSelectedNotes[i].note);
    return out;
  }

  TQSelectedNote selection_[kTQMaxSelectedNotes];
};

TEST_F(WaveKeysTest, NavigationKeysMoveAndExtendTheSelection) {
  struct Case {
    const char* what;
    std::vector<int32_t> before;
    int key;
    std::vector<int32_t> after;
  };
  // For control-right, note 1 starts near 0.25 s, so the next barline is the one at 1 s. Note 4,
  // starting near 4 x 0.25 s = 1 s, is the first one there.
  const Case cases[] = {
      {"left arrow with nothing selected: the last present note", {}, kLeft, {5}},
      {"right arrow with nothing selected: the first", {}, kRight, {0}},
      {"tab: the next note", {2}, kTab, {3}},
      {"right arrow: the next note", {2}, kRight, {3}},
      {"right arrow on the last note: nothing", {5}, kRight, {5}},
      {"left arrow: the previous note", {3}, kLeft, {2}},
      {"shift-tab: the previous note", {3}, kShiftTab, {2}},
      {"left arrow on the first note: nothing", {0}, kLeft, {0}},
      {"control-right: the first note after the next barline", {1}, kControlRight, {4}},
      {"shift-right: one more note", {2}, kShiftRight, {2, 3}},
      {"shift-left: one more note before", {2, 3}, kShiftLeft, {1, 2, 3}},
      {"shift-left with nothing selected: the last note", {}, kShiftLeft, {5}},
  };
  for (const Case& c : cases) {
    select(c.before);
    waveviewKey(c.key);
    EXPECT_EQ(selectedNotes(), c.after) << c.what;
  }
}

TEST_F(WaveKeysTest, DeletingANoteSelectsItsNeighbour) {
  // The start of the note at index 5, read before the deletion removes it.
  const float fifth = track().notes[5].harmonicStartTime;
  select({5});
  waveviewKey(kBackspace);
  ASSERT_EQ(track().nNotes, 5u);
  // Proves that the last note went and not an earlier one: had another been deleted, the old note
  // 5 would now be at index 4 with a start equal to this value, and the strict comparison would
  // fail.
  EXPECT_LT(track().notes[4].harmonicStartTime, fifth);
  EXPECT_EQ(selectedNotes(), std::vector<int32_t>{4}) << "backspace selects the note before";

  // Five notes are left, indices 0 to 4. Deleting index 2 moves the note at index 3 down into its
  // place, so this start time is looked for at index 2 afterwards.
  const float third = track().notes[3].harmonicStartTime;
  select({2});
  waveviewKey(kDelete);
  ASSERT_EQ(track().nNotes, 4u);
  EXPECT_EQ(selectedNotes(), std::vector<int32_t>{2}) << "forward delete selects the note now in its place";
  EXPECT_FLOAT_EQ(track().notes[2].harmonicStartTime, third);

  // Each deletion is a step of its own, so the count climbs back one note at a time, from 4 to 5
  // to 6.
  waveviewKey(kUndo);
  EXPECT_EQ(track().nNotes, 5u);
  waveviewKey(kUndo);
  EXPECT_EQ(track().nNotes, 6u);
}

TEST_F(WaveKeysTest, ArrowsShiftThePitchOfTheSelectedNotes) {
  struct Case {
    int key;
    int semitones;
  };
  // The shifts add up, as nothing is undone between rows, so each round reads the pitches afresh.
  // Together they cancel: 1 - 1 + 12 - 12 = 0.
  const Case cases[] = {{kUp, 1}, {kDown, -1}, {kControlUp, 12}, {kControlDown, -12}};
  for (const Case& c : cases) {
    select({1, 2});
    const uint8_t before1 = track().notes[1].pitch[0].midiPitch;
    const uint8_t before2 = track().notes[2].pitch[0].midiPitch;
    const uint8_t before3 = track().notes[3].pitch[0].midiPitch;
    waveviewKey(c.key);
    EXPECT_EQ(track().notes[1].pitch[0].midiPitch, before1 + c.semitones) << c.key;
    EXPECT_EQ(track().notes[2].pitch[0].midiPitch, before2 + c.semitones) << c.key;
    EXPECT_EQ(track().notes[3].pitch[0].midiPitch, before3) << "not selected, key " << c.key;
  }
}

TEST_F(WaveKeysTest, AfterTwoEditsAThirdUndoBeeps) {
  select({1});
  const uint8_t pitch = track().notes[1].pitch[0].midiPitch;
  waveviewKey(kUp);
  waveviewKey(kUp);
  ASSERT_EQ(track().notes[1].pitch[0].midiPitch, pitch + 2);
  // Counted after the edits, so only beeps from the undo and redo keys can change the result.
  const int beeps = tb::BeepCount();
  waveviewKey(kUndo);
  waveviewKey(kUndo);
  EXPECT_EQ(track().notes[1].pitch[0].midiPitch, pitch);
  EXPECT_EQ(tb::BeepCount(), beeps);
  waveviewKey(kUndo);
  EXPECT_EQ(tb::BeepCount(), beeps + 1);
  // The refused undo must not move the position in the undo buffer: one redo brings back the first
  // edit alone, giving pitch + 1 and not pitch + 2.
  waveviewKey(kRedo);
  EXPECT_EQ(track().notes[1].pitch[0].midiPitch, pitch + 1);
}

// Escape while a barline is dragged cancels the drag through its end
// handler and undoes the step the drag stored when it began.
TEST_F(WaveKeysTest, EscapeDuringABarlineDragPutsTheBarlineBack) {
  const float barline = track().barlineTime[2];
  // Stored before the barline moves, as at the start of a real drag. Stored afterwards, the step
  // would hold the moved barline and the undo would put back the wrong time.
  ASSERT_TRUE(updateTQUndoBuffer(nullptr));
  // The value for a barline drag. Setting it makes the key handler see a drag under way without
  // any mouse events.
  g_TQDraggingObject = 4;
  track().barlineTime[2] = barline + 0.3f;
  waveviewKey(kEscape);
  EXPECT_TRUE(TQWaveviewDragCancelled);
  EXPECT_EQ(g_TQDraggingObject, 0u) << "the drag was ended";
  EXPECT_FLOAT_EQ(track().barlineTime[2], barline);
}

TEST_F(WaveKeysTest, EscapeClearsTheSelectionThenTheTracks) {
  g_TQSelectedTrack[0] = true;
  select({2});
  g_TQSelectedTimeStart = 1.0f;
  g_TQSelectedTimeEnd = 2.0f;
  g_TQUsingTimeSelection = true;
  waveviewKey(kEscape);
  EXPECT_EQ(g_TQnSelectedNotes, 0u);
  EXPECT_FALSE(g_TQUsingTimeSelection);
  // A negative start time means that no range is set, so the flag and the times have to be cleared
  // together.
  EXPECT_LT(g_TQSelectedTimeStart, 0.0f);
  EXPECT_TRUE(g_TQSelectedTrack[0]) << "the first escape only clears the selection";
  waveviewKey(kEscape);
  EXPECT_FALSE(g_TQSelectedTrack[0]);
}

TEST_F(WaveKeysTest, AShortRangeCopiesNothingAndKeepsTheClipboard) {
  g_TQSelectedTimeStart = 0.5f;
  g_TQSelectedTimeEnd = 1.0f;
  g_TQUsingTimeSelection = true;
  waveviewKey(kCopy);
  ASSERT_EQ(g_TQClipboardObjectType, kTQObjectRangeTime);
  const float duration = g_TQClipboardDuration;
  // Leaves a range of only a quarter of kBlock, too short to copy. The unchanged duration shows
  // that the first copy, of half a second, is still on the clipboard.
  g_TQSelectedTimeEnd = g_TQSelectedTimeStart + static_cast<float>(kBlock / 4);
  waveviewKey(kCopy);
  EXPECT_EQ(g_TQClipboardObjectType, kTQObjectRangeTime);
  EXPECT_FLOAT_EQ(g_TQClipboardDuration, duration);
}

TEST_F(WaveKeysTest, APasteWithNowhereToGoWaitsForAClick) {
  g_TQSelectedTimeStart = 0.5f;
  g_TQSelectedTimeEnd = 1.0f;
  g_TQUsingTimeSelection = true;
  waveviewKey(kCopy);
  // Takes away the time range, and the next lines the note selection, so the paste has no target.
  // It then records the kind of object in g_TQPlaceObject and leaves the song unchanged until a
  // place is given.
  g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1;
  g_TQUsingTimeSelection = false;
  TQClearNoteSelection(true);
  const uint32_t notes = track().nNotes;
  waveviewKey(kPaste);
  EXPECT_EQ(g_TQPlaceObject, static_cast<uint32_t>(kTQObjectRangeTime));
  EXPECT_EQ(track().nNotes, notes);
  waveviewKey(kEscape);
  EXPECT_EQ(g_TQPlaceObject, 0u);
}

TEST_F(WaveKeysTest, KeysDoNothingWhileDrivingMIDI) {
  g_TQMIDIDriverMode = true;
  // The helper calls the selection functions directly and not through a key, so it still works in
  // this mode. A selected note gives the keys something to change if they were not ignored.
  select({2});
  const uint8_t pitch = track().notes[2].pitch[0].midiPitch;
  for (int key : {kLeft, kRight, kUp, kBackspace, kDelete, kSelectAll, kEscape}) {
    EXPECT_FALSE(waveviewKey(key));
    EXPECT_EQ(selectedNotes(), std::vector<int32_t>{2}) << key;
  }
  EXPECT_EQ(track().nNotes, 6u);
  EXPECT_EQ(track().notes[2].pitch[0].midiPitch, pitch);
}

// While the training window is shown over the high-resolution display the
// arrows step through its stored groups and leave the notes alone, and
// delete takes the selected stored groups rather than the song's.
TEST_F(WaveKeysTest, TheTrainingWindowTakesTheArrowsAndDeleteOfTheHighResolutionDisplay) {
  tb::ResetEventLoopForTesting();
  tb::Rect r = tb::MakeRect(40, 40, 440, 340);
  WindowRef training = nullptr;
  ASSERT_EQ(FW_NewCWindow(&training, &r, nullptr, 0, nullptr, 0, nullptr, {.visible = true, .closeBox = true}), 0);
  const bool hires = g_TQDrawHiresInLoresDisplay;
  // The arrows go to the stored groups only with this flag on and TQInstrumentTrainingWin set. The
  // old value is kept in hires and put back at the end.
  g_TQDrawHiresInLoresDisplay = true;
  TQInstrumentTrainingWin = training;
  select({1});
  const uint8_t before = track().notes[1].pitch[0].midiPitch;
  for (int key : {kUp, kDown, kControlUp}) waveviewKey(key);
  EXPECT_EQ(track().notes[1].pitch[0].midiPitch, before) << "the arrows step through the stored groups";
  // SetUp emptied the undo buffer, so a count of 0 shows that none of the three keys stored an
  // edit of the song.
  EXPECT_EQ(TQUndo.count, 0);
  // Only the variable is cleared and the window itself stays open, so it is the variable that
  // decides where the arrows go.
  TQInstrumentTrainingWin = nullptr;
  waveviewKey(kUp);
  EXPECT_EQ(track().notes[1].pitch[0].midiPitch, before + 1) << "without the window they shift the pitch";

  // Two stored groups shown, the second with a selected harmonic.
  ASSERT_TRUE(allocateInstrumentHarmonicGroupsMemory(false));
  // The groups get the ids 900 and 901, so the check after the deletion can tell which one is
  // left.
  for (int i = 0; i < 2; ++i) {
    // The store's groups hold each of their blocks apart.
    HarmonicGroup& g = g_TQInstrumentHarmonicGroup[i];
    g = HarmonicGroup{};
    ASSERT_TRUE(allocateHarmonicGroupMemory(&g, 12, true, 1, 2, 0));
    for (int h = 0; h < 2; ++h) ASSERT_TRUE(allocateHarmonicMemory(&g, h, 12, false));
    g.startBlock = 10 * i;
    g.endBlock = g.startBlock + 12;
    g.nHarmonics = 2;
    g.undoId = 900u + i;
    for (auto& c : g.candidates) c = HarmonicGroupInstrumentCandidate{0xFFFF, 0, 0, 0};
    for (int h = 0; h < 2; ++h) g.harmonics[h]->multiple = static_cast<uint8_t>(h + 1);
  }
  g_TQNInstrumentHarmonicGroups = 2;
  // One selected harmonic is enough to make its whole group the one that delete takes. Note 1 of
  // the song is still selected too, so the unchanged note count below shows that backspace chose
  // the stored groups over the song.
  g_TQInstrumentHarmonicGroup[1].harmonics[0]->selected = 1;
  g_TQDrawInstrumentHarmonicGroups = 1;
  const uint32_t notes = track().nNotes;
  waveviewKey(kBackspace);
  EXPECT_EQ(g_TQNInstrumentHarmonicGroups, 1u) << "the selected stored group is deleted";
  EXPECT_EQ(g_TQInstrumentHarmonicGroup[0].undoId, 900u);
  EXPECT_EQ(track().nNotes, notes) << "the song's notes stay";
  g_TQDrawInstrumentHarmonicGroups = 0;
  // Releases the groups' memory allocated above, after drawing of them has been switched off.
  deallocateInstrumentHarmonicGroupsMemory();
  g_TQDrawHiresInLoresDisplay = hires;
  FW_DisposeWindow(training);
}

}  // namespace

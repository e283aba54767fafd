// Tests of the wave view's display modes, pointer shape, title and slider
// mappings.
#include "waveview/display_modes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio_io/wave_loader.h"
#include "platform/toolbox/cursor.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/menu.h"
#include "platform/toolbox/window.h"
#include "runtime/dialog_items.h"
#include "runtime/events.h"
#include "runtime/text.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/save_state.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/view_state.h"
#include "spectrum/analysis_modes.h"
#include "waveview/display_defaults.h"
#include "waveview/paint_frame.h"
#include "waveview/paint_status.h"
#include "waveview/status_texts.h"
#include "waveview/sub_toolbar.h"
#include "waveview/test_window.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_window.h"

namespace {

// Tests read this with at(), which throws for a key that was never reported. A button whose
// dimming was not set at all therefore fails the test instead of passing as "not dimmed".
std::map<int, bool> g_modeTestShades;  // toolbar key -> dimmed

// The window is ignored, and a later call for a key overwrites the earlier one, so the map holds
// the last state of each button.
void recordModeTestShade(tb::WindowRef, int key, bool shaded) { g_modeTestShades[key] = shaded; }

// The mode globals saved and given back, the scale and mode menus
// installed with two items each, and a recorder of the toolbar's dimming.
class WaveviewModes : public ::testing::Test {
 protected:
  // The three modes are forced to wave, blocks and frequency (2, 4 and 32) so that each test
  // starts from the same state. g_TQNoteScaleMode is saved but not set here; a test that depends
  // on it sets it itself.
  void SetUp() override {
    saved[0] = g_TQPlaybackMode;
    saved[1] = g_TQNoteMode;
    saved[2] = g_TQScaleMode;
    saved[3] = g_TQNoteScaleMode;
    g_TQPlaybackMode = kTQPlaybackWave;
    g_TQNoteMode = kTQNoteBlocks;
    g_TQScaleMode = kTQScaleFrequency;
    // Two items are enough because each of these modes has two values, and the tests look at the
    // tick on item 1 or 2. The menus must be inserted, since ticked() finds them by ID.
    for (int16_t id : {kTQScaleMenu, kTQNoteModeMenu}) {
      tb::MenuRef m = tb::NewMenu(id, "Modes");
      tb::AppendMenuItemText(m, "One");
      tb::AppendMenuItemText(m, "Two");
      tb::InsertMenu(m, 0);
      menus.push_back(m);
    }
    g_modeTestShades.clear();
    SetToolbarShadeHandler(recordModeTestShade);
    savedBar = waveviewBar;
    waveviewBar = reinterpret_cast<WindowRef>(0x4000);
    StartTestWaveviewSong();
  }
  // The window is closed first, while the toolbar handle and the shade recorder are still in
  // place. Restoring the globals comes after it, so nothing done on closing can change the values
  // given back.
  void TearDown() override {
    window.close();
    waveviewBar = savedBar;
    SetToolbarShadeHandler(nullptr);
    for (tb::MenuRef m : menus) {
      // The ID is read from the menu itself, so the menu has to leave the menu bar before it is
      // disposed of.
      tb::DeleteMenu(tb::GetMenuID(m));
      tb::DisposeMenu(m);
    }
    // Targets are cleared along with the modes. A target left over from a running transition would
    // let a later paint replace the restored mode.
    g_TQPlaybackTransitionTo = g_TQNoteTransitionTo = g_TQScaleTransitionTo = 0;
    g_TQPlaybackMode = saved[0];
    g_TQNoteMode = saved[1];
    g_TQScaleMode = saved[2];
    g_TQNoteScaleMode = saved[3];
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    tb::ResetEventLoopForTesting();
  }
  static bool ticked(int16_t menu, int16_t item) {
    return tb::GetItemMark(tb::GetMenuHandle(menu), item) == tb::kCheckMark;
  }
  // A failed ASSERT in a helper returns from the helper only; the calling test is marked as failed
  // but runs on with no window open.
  void openWindow() { ASSERT_TRUE(window.open(20, 20, 400, 300)); }
  // The painter ends the transitions that are at least `age` old.
  static void paintAfter(int64_t age) {
    TQWaveviewPaint paint{};
    // The age is added to the present clock instead of being slept, so the painter sees a later
    // time at once. The empty paint record is enough here, as the tests look only at the mode
    // globals afterwards.
    finishWaveviewTransitions(paint, Time_Monotonic() + age);
  }

  TQTestWaveviewWindow window;
  std::vector<tb::MenuRef> menus;
  // In order: playback, note, scale and note-scale mode. SetUp and TearDown must agree on these
  // positions.
  uint32_t saved[4] = {};
  WindowRef savedBar = nullptr;
};

// With true as the second argument the setters update the menu tick and the toolbar dimming but
// leave the mode and its transition target alone. Each step therefore checks that the mode still
// has the value from SetUp.
TEST_F(WaveviewModes, MenuOnlyTicksTheMenuAndChangesNoMode) {
  openWindow();
  setScaleMode(kTQScaleDiatonic, true);
  EXPECT_FALSE(ticked(kTQScaleMenu, 1));
  EXPECT_TRUE(ticked(kTQScaleMenu, 2));
  EXPECT_EQ(g_TQScaleMode, kTQScaleFrequency);
  EXPECT_EQ(g_TQScaleTransitionTo, 0u);

  setNoteMode(kTQNoteBends, true);
  EXPECT_FALSE(ticked(kTQNoteModeMenu, 1));
  EXPECT_TRUE(ticked(kTQNoteModeMenu, 2));
  EXPECT_TRUE(g_modeTestShades.at(kTQDiatonicScaleButton)) << "bend display dims the diatonic-scale button";
  EXPECT_EQ(g_TQNoteMode, kTQNoteBlocks);

  setNoteMode(kTQNoteBlocks, true);
  EXPECT_TRUE(ticked(kTQNoteModeMenu, 1));
  // Going back to blocks must report all four buttons as not dimmed. A button that is merely left
  // out of the report makes at() throw.
  for (int key : {kTQDiatonicScaleButton, 4112, 4125, 4127}) EXPECT_FALSE(g_modeTestShades.at(key)) << key;

  setPlaybackMode(kTQPlaybackNotes, true);
  EXPECT_EQ(g_TQPlaybackMode, kTQPlaybackWave);
}

TEST_F(WaveviewModes, WithTheWindowOpenAModeMovesThroughATransition) {
  // The mode and target are references, so one table can watch three pairs of globals live. The
  // value during a transition is the old bit together with the new one: 2 and 1 give 3, 4 and 8
  // give 12, 32 and 16 give 48.
  const struct {
    const char* what;
    uint32_t& mode;
    uint32_t& target;
    std::function<void()> change;
    uint32_t during, after;
  } cases[] = {
      {"playback", g_TQPlaybackMode, g_TQPlaybackTransitionTo, [] { setPlaybackMode(kTQPlaybackNotes, false); }, 3, 1},
      {"notes", g_TQNoteMode, g_TQNoteTransitionTo, [] { setNoteMode(kTQNoteBends, false); }, 12, 8},
      {"scale", g_TQScaleMode, g_TQScaleTransitionTo, [] { setScaleMode(kTQScaleDiatonic, false); }, 48, 16},
  };
  openWindow();
  for (const auto& c : cases) {
    c.change();
    EXPECT_EQ(c.mode, c.during) << c.what << ": both values while it runs";
    EXPECT_EQ(c.target, c.after) << c.what;
    // A transition is still running at an age of 5 and over at 10. The paint does the ending:
    // until one comes, the mode keeps both bits and the target stays set.
    paintAfter(5);
    EXPECT_EQ(c.mode, c.during) << c.what << ": a paint before its time leaves it running";
    paintAfter(10);
    EXPECT_EQ(c.mode, c.after) << c.what << ": ended by the paint after its time";
    EXPECT_EQ(c.target, 0u) << c.what;
    // The mode already equals the request, so no second transition may begin; the target has to
    // stay 0.
    c.change();
    EXPECT_EQ(c.mode, c.after) << c.what << ": asking for the mode it has starts nothing";
    EXPECT_EQ(c.target, 0u) << c.what;
  }
}

// No window is opened here, so no paint would come to end a transition. The setters must store the
// new value directly and leave no target behind, and the menu tick must still follow.
TEST_F(WaveviewModes, WithoutTheWindowAModeChangesAtOnce) {
  setScaleMode(kTQScaleDiatonic, false);
  EXPECT_EQ(g_TQScaleMode, kTQScaleDiatonic);
  EXPECT_EQ(g_TQScaleTransitionTo, 0u);
  EXPECT_TRUE(ticked(kTQScaleMenu, 2));
  setPlaybackMode(kTQPlaybackNotes, false);
  EXPECT_EQ(g_TQPlaybackMode, kTQPlaybackNotes);
  setNoteMode(kTQNoteBends, false);
  EXPECT_EQ(g_TQNoteMode, kTQNoteBends);
}

TEST_F(WaveviewModes, TogglesAskForTheOtherValueAndDuringATransitionForTheFirst) {
  // The first two rows swap single values. In the third both bits are set, as in a running
  // transition, and the toggles pick wave, blocks and diatonic: 3 gives 2, 12 gives 4, 48 gives
  // 16.
  const struct {
    uint32_t playback, note, scale;
    uint32_t wantPlayback, wantNote, wantScale;
  } cases[] = {
      {2, 4, 16, 1, 8, 32},
      {1, 8, 32, 2, 4, 16},
      {3, 12, 48, 2, 4, 16},
  };
  // The window stays closed, so each toggle takes effect at once and the result can be read
  // without a paint.
  for (const auto& c : cases) {
    g_TQPlaybackMode = c.playback;
    g_TQNoteMode = c.note;
    g_TQScaleMode = c.scale;
    g_TQNoteScaleMode = 0;  // keep the scale out of the note toggle
    toggleTQPlaybackMode();
    toggleTQNoteMode();
    toggleTQScaleMode();
    EXPECT_EQ(g_TQPlaybackMode, c.wantPlayback) << c.playback;
    EXPECT_EQ(g_TQNoteMode, c.wantNote) << c.note;
    EXPECT_EQ(g_TQScaleMode, c.wantScale) << c.scale;
  }
}

TEST_F(WaveviewModes, LeavingBendDisplayReturnsToTheScaleOfNoteDisplay) {
  // The last column but two, noteScale, is the scale to return to. In the first row the scale is
  // 16 and noteScale is 32, so a transition starts with both bits, 48, and target 32. In the
  // fourth row a transition towards 16 is already running; the bits stay 48 and only the target
  // turns round to 32.
  const struct {
    const char* what;
    uint32_t noteMode, noteTarget, scaleMode, scaleTarget, noteScale;
    uint32_t wantScale, wantScaleTarget;
  } cases[] = {
      {"bends on the diatonic scale, notes keep the frequency scale", 8, 0, 16, 0, 32, 48, 32},
      {"bends on the frequency scale, notes keep the diatonic scale", 8, 0, 32, 0, 16, 48, 16},
      {"already on the scale notes keep", 8, 0, 32, 0, 32, 32, 0},
      {"a transition into bends was running", 12, 8, 48, 16, 32, 48, 32},
      {"not in bends: the scale stays", 4, 0, 16, 0, 32, 16, 0},
  };
  openWindow();
  // Every global involved is set again for each row, because the row before may have left a
  // transition running.
  for (const auto& c : cases) {
    g_TQNoteMode = c.noteMode;
    g_TQNoteTransitionTo = c.noteTarget;
    g_TQScaleMode = c.scaleMode;
    g_TQScaleTransitionTo = c.scaleTarget;
    g_TQNoteScaleMode = c.noteScale;
    setNoteMode(kTQNoteBlocks, false);
    EXPECT_EQ(g_TQScaleMode, c.wantScale) << c.what;
    EXPECT_EQ(g_TQScaleTransitionTo, c.wantScaleTarget) << c.what;
  }
}

// Every input of the pointer's choice, cleared.
void clearPointerState() {
  // Indices are cleared to -1 because 0 is a real one: the cases use slider 0, barline 0 and track
  // 0. The object to place and the jump button use 0 for none. A new input of the choice has to be
  // cleared here too, or it leaks from one case into the next.
  g_TQForceDefaultPtr = false;
  TQDraggingSelection = false;
  g_TQUsingTimeSelection = false;
  g_TQOverNotationDivider = false;
  TQMonophonic = false;
  g_TQLoadingWave = false;
  g_TQFinishRecordingAt = -1;
  g_TQCapturingMIDI = false;
  g_TQOverSliderBackground = -1;
  g_TQOverInstrumentPanel = -1;
  g_TQPlaceObject = 0;
  g_TQOverJumpButton = 0;
  g_TQOverBarline = -1;
  g_TQOverScoreStart = false;
  g_TQOverNote = -1;
  g_TQOverNoiseId = -1;
  g_TQOverTwoNotesEdges = g_TQOverNoteLeftEdge = g_TQOverNoteRightEdge = false;
  g_TQOverInstrument = false;
  g_TQOverEditableRegion = false;
  g_TQOverTrack = -1;
  g_TQOverTrackSelectionArea = false;
}

TEST(WaveviewPointer, TheShapeFollowsTheFirstMatchingState) {
  using S = TQPointerShape;
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  // Three tracks with track 1 current give every kind of track index a case: 0 and 2 are other
  // tracks, 1 is the current one, and 3 lies just past the end.
  tunewrightTracks.nTracks = 3;
  g_TQCurrentTrack = 1;
  // Rows follow the order in which the states are tested. Where a row sets two states, the second
  // would give another shape or is tested later, so swapping two checks in the chooser shows up as
  // a failure.
  const struct {
    const char* what;
    std::function<void()> set;
    S want;
  } cases[] = {
      {"nothing under the pointer", [] {}, S::Arrow},
      {"forced arrow beats a selection drag", [] { g_TQForceDefaultPtr = TQDraggingSelection = true; }, S::Arrow},
      {"selection drag of a shown time range",
       [] {
         // The divider is set as well, to show that a drag of a time range wins over it.
         TQDraggingSelection = g_TQUsingTimeSelection = true;
         g_TQOverNotationDivider = true;
       },
       S::IBeam},
      {"selection drag of notes", [] { TQDraggingSelection = g_TQOverEditableRegion = true; }, S::Arrow},
      {"notation divider beats a MIDI capture", [] { g_TQOverNotationDivider = g_TQCapturingMIDI = true; },
       S::AdjustVertical},
      {"a monophonic load beats a slider",
       [] {
         TQMonophonic = true;
         g_TQLoadingWave = true;
         g_TQOverSliderBackground = 0;
       },
       S::Busy},
      {"a monophonic capture finishing",
       [] {
         TQMonophonic = true;
         g_TQFinishRecordingAt = 0;
       },
       S::Busy},
      {"a polyphonic load is not busy",
       [] {
         // Loading alone does not make the pointer busy; it also takes a monophonic track. Here
         // the choice goes on to the editable region and gives the I-beam.
         g_TQLoadingWave = true;
         g_TQOverEditableRegion = true;
       },
       S::IBeam},
      {"MIDI capture beats a slider",
       [] {
         g_TQCapturingMIDI = true;
         g_TQOverSliderBackground = 0;
       },
       S::Busy},
      {"slider beats placing",
       [] {
         g_TQOverSliderBackground = 1;
         g_TQPlaceObject = 5;
       },
       S::Arrow},
      {"instrument panel",
       [] {
         g_TQOverInstrumentPanel = 2;
         g_TQOverEditableRegion = true;
       },
       S::Arrow},
      {"placing beats a barline",
       [] {
         g_TQPlaceObject = 5;
         g_TQOverBarline = 2;
       },
       S::Place},
      {"jump button beats a barline",
       [] {
         g_TQOverJumpButton = 3;
         g_TQOverBarline = 2;
       },
       S::Arrow},
      {"barline",
       [] {
         g_TQOverBarline = 0;
         g_TQOverNote = 4;
       },
       S::AdjustEdge},
      {"score start", [] { g_TQOverScoreStart = true; }, S::AdjustEdge},
      {"where two notes meet",
       [] {
         // A meeting point also counts as a right edge here, so the test for two edges has to come
         // before the one for a single edge, which would give AdjustEdge.
         g_TQOverNote = 4;
         g_TQOverTwoNotesEdges = g_TQOverNoteRightEdge = true;
       },
       S::AdjustBoth},
      {"a note's left edge",
       [] {
         g_TQOverNote = 4;
         g_TQOverNoteLeftEdge = true;
       },
       S::AdjustEdge},
      {"a noise group's right edge",
       [] {
         // No note is under the pointer in this row; the edge flag counts for a noise group just
         // as it does for a note.
         g_TQOverNoiseId = 9;
         g_TQOverNoteRightEdge = true;
       },
       S::AdjustEdge},
      {"inside a note beats the editable region",
       [] {
         g_TQOverNote = 4;
         g_TQOverEditableRegion = true;
       },
       S::Arrow},
      {"instrument column", [] { g_TQOverInstrument = g_TQOverEditableRegion = true; }, S::Arrow},
      {"editable region", [] { g_TQOverEditableRegion = true; }, S::IBeam},
      {"below the last track",
       [] {
         // Index 3 equals the number of tracks, so the range check must come before the selection
         // area is looked at.
         g_TQOverTrack = 3;
         g_TQOverTrackSelectionArea = true;
       },
       S::Arrow},
      {"track selection area",
       [] {
         g_TQOverTrack = 0;
         g_TQOverTrackSelectionArea = true;
       },
       S::SelectTrack},
      {"the current track", [] { g_TQOverTrack = 1; }, S::IBeam},
      {"another track", [] { g_TQOverTrack = 2; }, S::Arrow},
  };
  for (const auto& c : cases) {
    clearPointerState();
    c.set();
    EXPECT_EQ(TQChooseWaveviewPointer(), c.want) << c.what;
  }

  clearPointerState();
  // Choosing clears the forced arrow, so the function is not a pure query: the same state gives
  // the arrow on the first call and the I-beam on the second.
  g_TQForceDefaultPtr = true;
  g_TQOverEditableRegion = true;
  EXPECT_EQ(TQChooseWaveviewPointer(), S::Arrow);
  EXPECT_FALSE(g_TQForceDefaultPtr) << "the forced arrow holds for one choice";
  EXPECT_EQ(TQChooseWaveviewPointer(), S::IBeam);
  clearPointerState();
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  g_TQCurrentTrack = 0;
}

TEST(WaveviewPointer, EnteringAndLeavingShowTheArrow) {
  for (const auto& notice : {enterWaveview, leaveWaveview}) {
    // Starting from the I-beam proves that the notice itself set the arrow. In the same way,
    // custom starts as true so that the query has to write false.
    tb::SetThemeCursor(tb::ThemeCursor::IBeam);
    notice();
    bool custom = true;
    EXPECT_EQ(tb::CurrentThemeCursor(&custom), tb::ThemeCursor::Arrow);
    EXPECT_FALSE(custom);
  }
}

TEST_F(WaveviewModes, TheTitleNamesTheDocumentItsZoomAndWhetherItIsSaved) {
  Uni_strncpy(TQttwPath, u"Disk:Songs:tune.ttw", kPathMax);
  Uni_strncpy(TQmidiscorePath, u"Disk:Songs:tune score.mid", kPathMax);
  Uni_strncpy(TQmidinotePath, u"tune notes.mid", kPathMax);
  Uni_strncpy(TQmidibendPath, u"tune bends.mid", kPathMax);
  Uni_strncpy(TQwavePath, u"Disk:tune.wav", kPathMax);
  const int32_t savedFilter = TQSaveFilter, savedTiming = g_TQSaveTiming;
  const uint8_t savedMark = TQoutputSaved;
  // The name is the part of the path after the last colon. Filters 0 and 1 both name the song, 2
  // picks score, notes or bends by the timing, and 3 names the wave. A zoom of 4 counts as 100%,
  // so 13 gives 13 / 4 = 325%.
  const struct {
    int32_t filter, timing;
    float zoom;
    uint8_t saved;
    const char16_t* title;
  } cases[] = {
      {1, 0, 4.0f, 1, u"tune.ttw - Zoom 100%"},       {0, 0, 2.0f, 0, u"tune.ttw - Zoom 50% (not saved)"},
      {2, 0, 4.0f, 1, u"tune score.mid - Zoom 100%"}, {2, 1, 4.0f, 1, u"tune notes.mid - Zoom 100%"},
      {2, 2, 1.0f, 1, u"tune bends.mid - Zoom 25%"},  {3, 0, 13.0f, 1, u"tune.wav - Zoom 325%"},
  };
  openWindow();
  for (const auto& c : cases) {
    TQSaveFilter = c.filter;
    g_TQSaveTiming = c.timing;
    waveviewTimeZoom = c.zoom;
    TQoutputSaved = c.saved;
    EXPECT_EQ(TQWaveviewTitle(), std::u16string(c.title));
  }
  // The globals still hold the last row of the table, so the window must get the wave's title.
  setWaveviewTitle();
  EXPECT_EQ(tb::GetWindowTitle(window.window), "tune.wav - Zoom 325%");
  g_TQMIDIDriverMode = true;
  // Filter 1 would give "tune.ttw" if the title were written, which makes an unchanged title proof
  // that the call did nothing.
  TQSaveFilter = 1;
  setWaveviewTitle();
  EXPECT_EQ(tb::GetWindowTitle(window.window), "tune.wav - Zoom 325%") << "MIDI-driver mode keeps the title";
  g_TQMIDIDriverMode = false;
  TQSaveFilter = savedFilter;
  g_TQSaveTiming = savedTiming;
  TQoutputSaved = savedMark;
  TQForgetExportPaths();
}

TEST(WaveviewSliders, SensitivityAndSliderPositionMapBothWays) {
  const float savedSensitivity = g_TQSensitivity;
  // The sensitivity is 200 - 2 x position, with the position held to 0..100: 25 gives 150, while
  // -10 counts as 0 and gives 200.
  const struct {
    int32_t position;
    float sensitivity;
  } toSensitivity[] = {{0, 200.0f}, {50, 100.0f}, {100, 0.0f}, {25, 150.0f}, {-10, 200.0f}, {150, 0.0f}};
  for (const auto& c : toSensitivity) {
    // None of the rows yields 7, so the first call has to report a change and the second, with the
    // value already there, must not.
    g_TQSensitivity = 7.0f;
    EXPECT_TRUE(setTQSensitivityFromSliderValue(c.position)) << c.position;
    EXPECT_FLOAT_EQ(g_TQSensitivity, c.sensitivity) << c.position;
    EXPECT_FALSE(setTQSensitivityFromSliderValue(c.position)) << c.position << ": the same again changes nothing";
  }
  // The rows fit 100 minus the rounded half of the sensitivity, held at 0 from below. For 0.4 the
  // half rounds to 0 and gives 100; for 1.0 it rounds up to 1 and gives 99, where rounding 99.5
  // itself would give 100.
  const struct {
    float sensitivity;
    int32_t position;
  } toPosition[] = {{200.0f, 0}, {199.2f, 0}, {100.0f, 50}, {0.0f, 100}, {0.4f, 100}, {1.0f, 99}, {250.0f, 0}};
  for (const auto& c : toPosition) {
    g_TQSensitivity = c.sensitivity;
    EXPECT_EQ(getTQSliderValueFromSensitivity(), c.position) << c.sensitivity;
  }
  g_TQSensitivity = savedSensitivity;

  EXPECT_EQ(getTQSliderValueFromSmallestNote(), 3);
  for (int32_t v : {0, 1, 2, 4}) EXPECT_TRUE(setTQSmallestNoteFromSliderValue(v)) << v;
  EXPECT_FALSE(setTQSmallestNoteFromSliderValue(3));
}

TEST(WaveviewSliders, ADragStartsOnlyForTheTwoSliders) {
  const struct {
    int slider;
    uint32_t dragging;
  } cases[] = {{0, kTQDraggingSensitivitySlider}, {1, kTQDraggingSmallestNoteSlider}, {2, 0}, {-1, 0}};
  for (const auto& c : cases) {
    g_TQDraggingObject = 0;
    DragUpdateFunc = DragEndFunc = nullptr;
    TQWaveviewDragCancelled = true;
    // Each row gets its own value, 40, 41, 42 or 39, so an original value left from the row before
    // cannot pass. It is recorded even for a slider number that starts no drag.
    g_TQSliderValue = 40 + c.slider;
    setupSliderDrag(c.slider);
    EXPECT_EQ(g_TQOrigSliderValue, 40 + c.slider) << c.slider;
    EXPECT_EQ(g_TQDraggingObject, c.dragging) << c.slider;
    const bool started = c.dragging != 0;
    EXPECT_EQ(DragUpdateFunc == Waveviewdragupdate, started) << c.slider;
    EXPECT_EQ(DragEndFunc == Waveviewdragend, started) << c.slider;
    EXPECT_EQ(TQWaveviewDragCancelled, !started) << c.slider;
  }
  // The drag globals outlive the test; handlers left installed would be seen by whatever runs
  // next.
  g_TQDraggingObject = 0;
  DragUpdateFunc = DragEndFunc = nullptr;
  TQWaveviewDragCancelled = false;
  g_TQSliderValue = -1;
}

TEST(WaveviewSliders, TheSensitivitySliderShowsForAnalysedNotesWithSensitivities) {
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  tunewrightTracks.nTracks = 1;
  g_TQCurrentTrack = 0;
  NotesFound notes[2] = {};
  const struct {
    const char* what;
    uint8_t flags;
    uint32_t nNotes;
    uint8_t sensitivity;
    bool shown;
  } cases[] = {
      {"analysed audio with sensitivities", kTQTrackAnalysedAudio, 2, 9, true},
      {"filtered as analysed", kTQTrackFilterAsAnalysed, 2, 9, true},
      {"a track that was not analysed", 0, 2, 9, false},
      {"no notes", kTQTrackAnalysedAudio, 0, 9, false},
      {"no sensitivities", kTQTrackAnalysedAudio, 2, 0, false},
  };
  for (const auto& c : cases) {
    TunewrightTrack& t = tunewrightTracks.track[0];
    t.flags = c.flags;
    t.notes = notes;
    t.nNotes = c.nNotes;
    // Only the second note's second entry is set, and the first note stays at zero, so the search
    // has to go past the first note and the first entry to find it.
    notes[1].sensitivity[1] = c.sensitivity;
    // The flag starts as the opposite of the expected answer, so a call that leaves it alone
    // fails.
    g_TQShowSensitivitySlider = !c.shown;
    TQEnableSensitivitySlider();
    EXPECT_EQ(g_TQShowSensitivitySlider, c.shown) << c.what;
  }
  // The track points at the notes array on this function's stack, so the pointer has to go before
  // the array does.
  std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
  g_TQShowSensitivitySlider = false;
}

TEST(WaveviewStatusReset, EmptiesTheFieldsAndResetsTheNumbers) {
  for (char16_t* text : {g_TQWaveviewStatusObjectStr, g_TQWaveviewStatusTimeStr, g_TQWaveviewStatusTimeToStr,
                         g_TQWaveviewStatusSemitoneStr, g_TQWaveviewStatusFrequencyStr})
    Uni_strncpy(text, u"x", 2);
  // All three start away from their reset values. The note resets to -1 and not 0, because 0 is
  // the index of the first note.
  g_TQWaveviewStatusFrequency = 440.0f;
  g_TQWaveviewStatusPitch = 69;
  g_TQWaveviewStatusNote = 3;
  resetTimeFreqDisplay();
  for (const char16_t* text : {g_TQWaveviewStatusObjectStr, g_TQWaveviewStatusTimeStr, g_TQWaveviewStatusTimeToStr,
                               g_TQWaveviewStatusSemitoneStr, g_TQWaveviewStatusFrequencyStr})
    EXPECT_EQ(text[0], 0);
  EXPECT_EQ(g_TQWaveviewStatusFrequency, 0.0f);
  EXPECT_EQ(g_TQWaveviewStatusPitch, 0);
  EXPECT_EQ(g_TQWaveviewStatusNote, -1);
}

}  // namespace

// Tests of the wave view's click handler on a small song of six notes, two
// noise groups and four barlines, shown in a headless window: what each kind
// of click selects over each kind of thing under the pointer, the context
// menus, the jump buttons, which drag a drag start begins and which handlers
// it hands the drag framework (recorded by a stand-in shell), the note a
// command-drag creates, and the undo step stored before each edit. The
// pointer is moved through the view's hit test to where each case needs it
// (note rows from the mappings, barlines, the notation area's track bands),
// as the window's event handler does before every click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "instruments/instrument_states.h"
#include "instruments/instrument_table.h"
#include "platform/key_state.h"
#include "runtime/threads/threads.h"
#include "song/track_edits.h"
#include "song/engine_test_fixture.h"
#include "song/harmonic_group.h"
#include "song/noise_groups.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "song/track_storage.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/paint.h"
#include "waveview/scrolling.h"
#include "waveview/selection.h"
#include "waveview/shell_calls_null.h"
#include "waveview/song_calls.h"
#include "waveview/sub_toolbar.h"
#include "waveview/test_window.h"
#include "waveview/undo_ring.h"
#include "waveview/undo_test_song.h"
#include "waveview/wave_clicks.h"
#include "waveview/waveview_editing.h"

namespace wave_clicks_test {

using namespace undo_test;
using keystate::SetKeyDown;

constexpr int kCommand = 55, kShift = 56, kOption = 58, kControl = 59;

// Records what the click handler asks of the shell.
class ClickRecordingShell final : public NullWaveviewShellCalls {
 public:
  void SetDragHandlers(DragFn u, DragFn e) override {
    update = u;
    end = e;
  }
  int OutputDragMode() override { return dragMode; }
  void PopUpContextMenu(int16_t id, int x, int y) override {
    menu = id;
    (void)x, (void)y;
  }
  void OpenInstDlg() override { ++instrumentDialogs; }

  DragFn update = nullptr, end = nullptr;
  int dragMode = 1, instrumentDialogs = 0;
  int16_t menu = 0;
};

using Selection = std::vector<std::pair<int32_t, int>>;

class WaveClicksTest : public EngineTest {
 protected:
  // The view and mode settings the clicks change, given back at the end.
  struct ViewSettings {
    float timeScale = waveviewTimeScale, timeZoom = waveviewTimeZoom, hScroll = waveviewHScroll;
    int32_t vScroll = waveviewVScroll;
    uint32_t noteMode = g_TQNoteMode, scaleMode = g_TQScaleMode;
    bool hires = g_TQDrawHiresInLoresDisplay, scoring = g_TQUIForScoring, single = g_TQMoveSingleBarline;
    bool adding = g_TQAddingNewNote;
    int32_t lastBar = g_TQLastBarUpdated;
    int caller = instDlgCaller;
    void restore() const {
      waveviewTimeScale = timeScale;
      waveviewTimeZoom = timeZoom;
      waveviewHScroll = hScroll;
      waveviewVScroll = vScroll;
      g_TQNoteMode = noteMode;
      g_TQScaleMode = scaleMode;
      g_TQDrawHiresInLoresDisplay = hires;
      g_TQUIForScoring = scoring;
      g_TQMoveSingleBarline = single;
      g_TQAddingNewNote = adding;
      g_TQLastBarUpdated = lastBar;
      instDlgCaller = caller;
    }
  };

  void SetUp() override {
    saved_ = ViewSettings{};
    EngineTest::SetUp();
    useFreshDataFolder("waveclicks");
    TQInstallWaveviewCalls();
    resetTQUndoBuffer();
    g_TQSelectedNotes = selection_;
    g_TQnSelectedNotes = 0;
    buildSong(6, 2, 4);
    // A track with rhythm, so that it has a notation area and takes notes.
    track().flags = kTQTrackNoWorkWave;
    track().nSampleBlocks = 250;  // 4 s
    // A short first bar before the barline at 0.5 s, so that the score
    // start at 0 is a line of its own.
    track().barlineTime[0] = 0.5f;
    // Note 3 is a chord of two pitches.
    NotesFound& chord = track().notes[3];
    chord.nPitches = 2;
    chord.pitch[1] = chord.pitch[0];
    chord.pitch[1].midiPitch = 64;
    chord.pitch[1].frequency = 329.6f;
    chord.pitch[1].harmonicGroup = nullptr;
    // The noise groups sound around 500 Hz, in view beside the notes.
    for (uint32_t i = 0; i < track().nNoiseGroups; ++i) {
      NoiseGroup& g = track().noiseGroups[i];
      g.lowestBand = noiseBandFromFreq(500.0f);
      g.bandEnd = static_cast<uint8_t>(g.lowestBand + 3);
    }
    waveviewTimeScale = 25.0f;
    waveviewTimeZoom = 4.0f;  // 100 pixels a second
    waveviewHScroll = 0;
    waveviewVScroll = 0;
    g_TQNoteMode = kTQNoteBlocks;
    g_TQScaleMode = kTQScaleFrequency;  // barlines are hit at any height
    g_TQDrawHiresInLoresDisplay = false;
    ASSERT_TRUE(window_.open(0, 40, 900, 640));
    showNotes();
    Waveview_InstallShellCalls(&shell_);
    // Shown once, as the user sees it before clicking: the paint lays out
    // the staves whose left part is the track selection column.
    TQUpdateWaveview(waveviewWin);
    resetClickState();
  }
  void TearDown() override {
    for (int key : {kCommand, kShift, kOption, kControl}) SetKeyDown(key, false);
    resetClickState();
    Waveview_InstallShellCalls(nullptr);
    window_.close();
    g_TQCurrentTrack = 0;
    saved_.restore();
    resetTQUndoBuffer();
    g_TQnSelectedNotes = 0;
    EngineTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }

  // Scrolls the notes' pitches (220 to 440 Hz) into the frequency area,
  // the scroll bars set for this song and window first.
  void showNotes() {
    SetWaveviewScrollBars(true, false);
    const TQWaveviewLayout l = TQCurrentWaveviewLayout();
    waveviewVScroll = 0;
    waveviewVScroll = std::max(0, yOfFrequency(300.0f) - (l.frequencyTop() + l.frequencyBottom()) / 2);
  }

  static void resetClickState() {
    hoverNothing();
    g_TQDraggingObject = 0;
    TQDraggingPage = TQDraggingSelection = false;
    g_TQPlaceObject = 0;
    g_TQnSelectedBarlines = 0;
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
    g_TQUsingTimeSelection = g_TQMultitrackTimeSelection = false;
    g_TQJumpToNextNote = g_TQJumpToPrevNote = -1;
    for (bool& s : g_TQSelectedTrack) s = false;
  }
  static void hoverNothing() {
    g_TQOverNote = g_TQOverNotePitch = g_TQOverNoteOther = -1;
    g_TQOverBarline = -1;
    g_TQOverScoreStart = g_TQOverNotationDivider = g_TQOverInstrument = false;
    g_TQOverTrack = -1;
    g_TQOverTrackSelectionArea = false;
    g_TQOverJumpButton = 0;
    g_TQOverEditableRegion = false;
    g_TQOverNoteLeftEdge = g_TQOverNoteRightEdge = g_TQOverTwoNotesEdges = false;
    g_TQOverNoiseId = -1;
  }

  TunewrightTrack& track() { return tunewrightTracks.track[g_TQCurrentTrack]; }

  // Window x of a time, and rows of the frequency area and notation area.
  int32_t xAt(double time) {
    const TQWaveviewLayout l = TQCurrentWaveviewLayout();
    const double pps = static_cast<double>(waveviewTimeZoom) * waveviewTimeScale;
    return l.leftPanel - 1 + static_cast<int32_t>(std::ceil(time * pps - waveviewHScroll));
  }
  int32_t yOfFrequency(float f) { return TQFrequencyLayout().rowOf(f) + 1 - waveviewVScroll; }
  // The notation area's top row and the middle row of a track's band in it.
  static int32_t notationTop() {
    const TQWaveviewLayout l = TQCurrentWaveviewLayout();
    return l.bottom - g_TQDisplay_BottomBorder - l.notation;
  }
  static int32_t trackRow(int32_t t) {
    const auto u = static_cast<uint32_t>(t);
    return notationTop() + TQTrackY(u) - notationVScroll + TQTrackHeight(u) / 2;
  }
  // The middle window row of the rows a note's pitch covers at its middle.
  int32_t noteRow(int32_t note, int pitch) {
    return TQTestNoteRow(track().notes[note], pitch) + 1 - waveviewVScroll;
  }

  // Moves the pointer to window position (x, y) as the window's event
  // handler does on every pointer move: the hit test records what is there.
  void pointAt(int32_t x, int32_t y) {
    at_ = {x, y};
    updateTimeFreqDisplay(waveviewWin, x + static_cast<int32_t>(waveviewHScroll), y);
  }
  static bool overNothing() {
    return g_TQOverNote < 0 && g_TQOverNoiseId < 0 && g_TQOverBarline < 0 && !g_TQOverScoreStart &&
           !g_TQOverInstrument && !g_TQOverNotationDivider;
  }

  // The pointer over a note's pitch, empty space, a noise group, a barline
  // or a track of the notation area, each checked against what the hit
  // test found there.
  void hoverNote(int32_t note, int pitch) {
    const NotesFound& n = track().notes[note];
    pointAt(xAt((n.harmonicStartTime + n.harmonicEndTime) / 2), noteRow(note, pitch));
    EXPECT_EQ(g_TQOverNote, note);
    EXPECT_EQ(g_TQOverNotePitch, pitch);
    EXPECT_FALSE(g_TQOverNoteLeftEdge || g_TQOverNoteRightEdge);
  }
  void hoverEmpty(double time, float frequency = 300.0f) {
    pointAt(xAt(time), yOfFrequency(frequency));
    EXPECT_TRUE(overNothing()) << time << " s, " << frequency << " Hz";
    EXPECT_TRUE(g_TQOverEditableRegion);
  }
  void hoverNoise(uint32_t index) {
    const NoiseGroup& g = track().noiseGroups[index];
    float low = 0, high = 0;
    noiseBandFreqRange(g.lowestBand, g.bandEnd, &low, &high);
    pointAt(xAt((g.startBlock + 1) * kBlock), yOfFrequency(std::sqrt(low * high)));
    EXPECT_EQ(g_TQOverNoiseId, static_cast<int32_t>(g.noiseId));
  }
  void hoverBarline(int32_t barline) {
    pointAt(xAt(track().barlineTime[barline]), yOfFrequency(300.0f));
    EXPECT_EQ(g_TQOverBarline, barline);
  }
  void hoverTrack(int32_t t, bool selectionColumn, double time = 1.2) {
    pointAt(selectionColumn ? g_TQDisplay_LeftBorder + 2 : xAt(time), trackRow(t));
    EXPECT_EQ(g_TQOverTrack, t);
    EXPECT_EQ(g_TQOverTrackSelectionArea, selectionColumn);
  }

 public:
  // The drag-start table's pointer positions.
  void overBarline1() { hoverBarline(1); }
  void overScoreStart() {
    pointAt(xAt(track().scoreStart) + 1, yOfFrequency(300.0f));
    EXPECT_TRUE(g_TQOverScoreStart);
  }
  void overDivider() {
    pointAt(xAt(1.2), notationTop() + g_TQDisplay_NotationDividerHeight / 2);
    EXPECT_TRUE(g_TQOverNotationDivider);
  }
  void overTrackColumn() { hoverTrack(1, true); }
  void overEmpty() { hoverEmpty(2.5); }
  // Note 2 (0.5 to 0.75 s): its middle and the zones at its two ends.
  void overNoteBody() { hoverNote(2, 0); }
  void overNoteEdge(bool right) {
    const NotesFound& n = track().notes[2];
    const int32_t x = right ? xAt(n.harmonicEndTime) - 2 : xAt(n.harmonicStartTime) + 1;
    pointAt(x, noteRow(2, 0));
    EXPECT_EQ(g_TQOverNote, 2);
    EXPECT_EQ(g_TQOverNoteLeftEdge, !right);
    EXPECT_EQ(g_TQOverNoteRightEdge, right);
  }
  void overNoteLeftEdge() { overNoteEdge(false); }
  void overNoteRightEdge() { overNoteEdge(true); }

 protected:

  bool click(int kind) {
    event_pollblock block;
    block.word[1] = at_.first;
    block.word[2] = -at_.second;
    block.word[3] = kind;
    block.word[4] = reinterpret_cast<intptr_t>(waveviewWin);
    block.word[5] = -1;
    const bool used = editWaveview(&block);
    // Whatever the click did, the notes' lock is free again for the
    // analysis threads.
    bool free = false;
    std::thread([&free] {
      free = WaitForSingleObject(TQNotesGroupsNoiseMutex, 0) == 0;
      if (free) ReleaseMutex(TQNotesGroupsNoiseMutex);
    }).join();
    EXPECT_TRUE(free) << "kind " << kind;
    return used;
  }
  bool click(int kind, std::initializer_list<int> keys) {
    for (int key : keys) SetKeyDown(key, true);
    const bool used = click(kind);
    for (int key : keys) SetKeyDown(key, false);
    return used;
  }

  static void select(const Selection& s) {
    TQClearNoteSelection(true);
    for (auto [note, pitch] : s) TQAddNoteSelection(note, pitch);
  }
  static Selection selected() {
    Selection s;
    for (uint32_t i = 0; i < g_TQnSelectedNotes; ++i) s.emplace_back(g_TQSelectedNotes[i].note, g_TQSelectedNotes[i].pitch);
    return s;
  }
  // Adds a second track of the same kind, with its own notes.
  void addSecondTrack() {
    TQAddTrack(1, {.keepFiles = true});
    TunewrightTrack& second = tunewrightTracks.track[1];
    second.flags = kTQTrackNoWorkWave;
    second.sampleBlockDuration = kBlock;
    second.sampleBlockSize = kBlockSamples;
    second.nSampleBlocks = track().nSampleBlocks;
    second.waveFormat = track().waveFormat;
    second.timeSigNumerator = second.timeSigDenominator = 4;
    SetWaveviewScrollBars(true, false);
  }

  // Gives back the selection array and the view after TearDown.
  KeepSelectionAndView kept_;
  ViewSettings saved_;
  TQTestWaveviewWindow window_;
  ClickRecordingShell shell_;
  std::pair<int32_t, int32_t> at_{0, 0};
  TQSelectedNote selection_[kTQMaxSelectedNotes] = {};
};

TEST_F(WaveClicksTest, SingleClicksInThePerformanceAreaSelectNotesAndNoise) {
  enum Over { kNote, kNoise, kEmpty };
  struct Case {
    const char* what;
    Selection before;
    Over over;
    int32_t index;  // note or noise group
    int pitch;
    std::initializer_list<int> keys;
    Selection after;
    std::vector<uint8_t> noiseSelected;  // of the two groups
  };
  const Case cases[] = {
      {"a click selects the note", {}, kNote, 2, 0, {}, {{2, 0}}, {0, 0}},
      {"and only the pitch clicked", {}, kNote, 3, 1, {}, {{3, 1}}, {0, 0}},
      {"another selection is replaced", {{0, 0}, {1, 0}}, kNote, 4, 0, {}, {{4, 0}}, {0, 0}},
      {"a selected note keeps the others for a drag", {{1, 0}, {2, 0}, {4, 0}}, kNote, 2, 0, {},
       {{1, 0}, {2, 0}, {4, 0}}, {0, 0}},
      {"command takes a note out", {{1, 0}, {2, 0}}, kNote, 2, 0, {kCommand}, {{1, 0}}, {0, 0}},
      {"command adds a note", {{1, 0}}, kNote, 4, 0, {kCommand}, {{1, 0}, {4, 0}}, {0, 0}},
      {"shift extends to the note", {{1, 0}}, kNote, 4, 0, {kShift}, {{1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 0}},
       {0, 0}},
      {"shift over the only note selected picks its pitches", {{3, 0}}, kNote, 3, 1, {kShift}, {{3, 0}, {3, 1}},
       {0, 0}},
      {"empty space clears", {{1, 0}, {2, 0}}, kEmpty, 0, 0, {}, {}, {0, 0}},
      {"a noise group is selected alone", {{1, 0}}, kNoise, 1, 0, {}, {}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < track().nNoiseGroups; ++i) track().noiseGroups[i].selected = 0;
    select(c.before);
    if (c.over == kNote) hoverNote(c.index, c.pitch);
    if (c.over == kNoise) hoverNoise(static_cast<uint32_t>(c.index));
    if (c.over == kEmpty) hoverEmpty(2.2);
    EXPECT_FALSE(click(kTQClick, c.keys));
    EXPECT_EQ(selected(), c.after);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(track().noiseGroups[i].selected != 0, c.noiseSelected[i] != 0) << i;
    EXPECT_EQ(g_TQDraggingObject, 0u);
  }
}

TEST_F(WaveClicksTest, CommandClickOnASelectedNoiseGroupUnselectsIt) {
  hoverNoise(0);
  click(kTQClick);
  ASSERT_NE(track().noiseGroups[0].selected, 0);
  click(kTQClick, {kCommand});
  EXPECT_EQ(track().noiseGroups[0].selected, 0);
}

TEST_F(WaveClicksTest, ShiftClicksOnEitherSideOfTheAnchorFlipTheDirectionAndKeepTheAnchor) {
  hoverNote(2, 0);
  click(kTQClick);
  hoverNote(4, 0);
  click(kTQClick, {kShift});
  EXPECT_EQ(selected(), (Selection{{2, 0}, {3, 0}, {3, 1}, {4, 0}}));
  hoverNote(0, 0);
  click(kTQClick, {kShift});
  EXPECT_EQ(selected(), (Selection{{0, 0}, {1, 0}, {2, 0}}));
  hoverNote(3, 0);
  click(kTQClick, {kShift});
  EXPECT_EQ(selected(), (Selection{{2, 0}, {3, 0}, {3, 1}}));
}

TEST_F(WaveClicksTest, ABarlineClickSelectsItAndCollapsesTheTimeSelectionOntoIt) {
  select({{1, 0}});
  hoverBarline(2);
  click(kTQClick);
  ASSERT_EQ(g_TQnSelectedBarlines, 1u);
  EXPECT_EQ(g_TQSelectedBarlines[0], 2);
  EXPECT_FLOAT_EQ(g_TQSelectedTimeStart, 2.0f);
  EXPECT_FLOAT_EQ(g_TQSelectedTimeEnd, 2.0f);
  EXPECT_TRUE(g_TQUsingTimeSelection);
  EXPECT_FALSE(g_TQMultitrackTimeSelection);

  // Anywhere else in the performance area the barline is let go.
  hoverEmpty(2.5);
  click(kTQClick);
  EXPECT_EQ(g_TQnSelectedBarlines, 0u);
}

TEST_F(WaveClicksTest, AClickInEmptySpaceCollapsesTheTimeSelectionAtTheClick) {
  hoverEmpty(2.2);
  click(kTQClick);
  EXPECT_TRUE(g_TQUsingTimeSelection);
  EXPECT_NEAR(g_TQSelectedTimeStart, 2.2, kBlock);
  EXPECT_EQ(g_TQSelectedTimeStart, g_TQSelectedTimeEnd);

  // Shift carries it to the next click.
  hoverEmpty(3.0);
  click(kTQClick, {kShift});
  EXPECT_NEAR(g_TQSelectedTimeStart, 2.2, kBlock);
  EXPECT_NEAR(g_TQSelectedTimeEnd, 3.0, kBlock);
}

TEST_F(WaveClicksTest, ClicksInTheNotationAreaPickTracks) {
  addSecondTrack();
  // Another track's staves: it becomes the current track.
  hoverTrack(1, false);
  EXPECT_FALSE(click(kTQClick));
  EXPECT_EQ(g_TQCurrentTrack, 1u);

  // The selection column: a plain click selects only that track, shift
  // with none selected takes every track from the first.
  struct Case {
    const char* what;
    std::vector<bool> before;
    int32_t clicked;
    std::initializer_list<int> keys;
    std::vector<bool> after;
  };
  const Case cases[] = {
      {"a plain click selects the track", {false, false}, 1, {}, {false, true}},
      {"and only it", {true, false}, 1, {}, {false, true}},
      {"clicking the only selected track unselects it", {false, true}, 1, {}, {false, false}},
      {"command toggles", {true, false}, 1, {kCommand}, {true, true}},
      {"shift with none selected runs from the first", {false, false}, 1, {kShift}, {true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t i = 0; i < 2; ++i) g_TQSelectedTrack[i] = c.before[i];
    hoverTrack(c.clicked, true);
    click(kTQClick, c.keys);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(g_TQSelectedTrack[i], c.after[i]) << i;
  }
}

TEST_F(WaveClicksTest, AClickOnTheCurrentTracksStavesSelectsATimeOnIt) {
  addSecondTrack();
  select({{1, 0}});
  hoverTrack(0, false, 1.2);
  click(kTQClick);
  EXPECT_EQ(g_TQCurrentTrack, 0u);
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(g_TQUsingTimeSelection);
  EXPECT_TRUE(g_TQMultitrackTimeSelection);
  EXPECT_NEAR(g_TQSelectedTimeStart, 1.2, kBlock);
}

TEST_F(WaveClicksTest, AJumpButtonThatActsConsumesTheClick) {
  // The next-note button at the right end of the current track's staves.
  select({{1, 0}});
  g_TQJumpToNextNote = 5;
  const TQWaveviewLayout l = TQCurrentWaveviewLayout();
  pointAt(l.right - g_Display_ButtonBarHeight - 8, trackRow(0));
  ASSERT_EQ(g_TQOverJumpButton, 4);
  EXPECT_TRUE(click(kTQClick));
  EXPECT_EQ(selected(), (Selection{{1, 0}}));
  EXPECT_FALSE(g_TQUsingTimeSelection);

  // When its target went after the pointer came, the click goes on to the
  // staves under it: a time on the track is selected.
  g_TQJumpToNextNote = -1;
  EXPECT_FALSE(click(kTQClick));
  EXPECT_EQ(g_TQOverJumpButton, 0);
  EXPECT_TRUE(selected().empty());
  EXPECT_TRUE(g_TQUsingTimeSelection);
}

TEST_F(WaveClicksTest, ControlClicksOpenTheContextMenuOfTheArea) {
  addSecondTrack();
  struct Case {
    const char* what;
    Selection before;
    int32_t note;      // -1: over track `track` in the notation area
    int32_t overTrack;
    int16_t menu;
    Selection after;
  };
  const Case cases[] = {
      {"an unselected note is selected first", {{1, 0}}, 2, -1, kTQPerformanceContextMenu, {{2, 0}}},
      {"a selected note keeps the selection as the subject", {{1, 0}, {2, 0}}, 2, -1, kTQPerformanceContextMenu,
       {{1, 0}, {2, 0}}},
      {"over a track the notation menu opens", {{1, 0}}, -1, 1, kTQNotationContextMenu, {{1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool& s : g_TQSelectedTrack) s = false;
    select(c.before);
    shell_.menu = 0;
    if (c.note >= 0)
      hoverNote(c.note, 0);
    else
      hoverTrack(c.overTrack, false);
    EXPECT_TRUE(click(kTQControlClick));
    EXPECT_EQ(shell_.menu, c.menu);
    EXPECT_EQ(selected(), c.after);
    EXPECT_EQ(g_TQCurrentTrack, 0u);
  }
  // The notation menu's track is made the only selected one.
  EXPECT_FALSE(g_TQSelectedTrack[0]);
  EXPECT_TRUE(g_TQSelectedTrack[1]);
}

TEST_F(WaveClicksTest, ADoubleClickSelectsTheBarOrOpensTheInstrumentDialog) {
  g_TQUIForScoring = true;
  hoverEmpty(1.5);
  click(kTQDoubleClick);
  EXPECT_TRUE(g_TQUsingTimeSelection);
  EXPECT_FLOAT_EQ(g_TQSelectedTimeStart, 1.0f);
  EXPECT_FLOAT_EQ(g_TQSelectedTimeEnd, 2.0f);
  EXPECT_EQ(selected(), (Selection{{4, 0}, {5, 0}}));

  pointAt(g_TQDisplay_LeftBorder + 4, yOfFrequency(300.0f));
  ASSERT_TRUE(g_TQOverInstrument);
  click(kTQDoubleClick);
  EXPECT_EQ(shell_.instrumentDialogs, 1);
  EXPECT_EQ(instDlgCaller, 1);
}

TEST_F(WaveClicksTest, DragStartsBeginTheDragOfWhatIsUnderThePointer) {
  addSecondTrack();
  const DragFn object[2] = {Waveviewdragupdate, Waveviewdragend};
  const DragFn rubberBand[2] = {WaveviewMultSeldragupdate, WaveviewMultSeldragend};
  const DragFn hand[2] = {DragWaveviewUpdate, DragWaveviewEnd};
  struct Case {
    const char* what;
    void (WaveClicksTest::*hover)();
    uint32_t noteMode;
    int dragMode;
    uint32_t object;
    const DragFn* handlers;
    bool undo;  // an undo step is stored as the drag starts
  };
  const Case cases[] = {
      {"a note's body", &WaveClicksTest::overNoteBody, kTQNoteBlocks, 1, kTQDragNoteBody, object, true},
      {"a note's start", &WaveClicksTest::overNoteLeftEdge, kTQNoteBlocks, 1, kTQDragNoteLeftEdge, object, true},
      {"a note's end", &WaveClicksTest::overNoteRightEdge, kTQNoteBlocks, 1, kTQDragNoteRightEdge, object, true},
      {"a note's curve in the bend display", &WaveClicksTest::overNoteBody, kTQNoteBends, 1, kTQDragBendCurve,
       object, true},
      {"a barline", &WaveClicksTest::overBarline1, kTQNoteBlocks, 1, kTQDragBarline, object, true},
      {"the score start", &WaveClicksTest::overScoreStart, kTQNoteBlocks, 1, kTQDragScoreStart, object, true},
      {"the notation divider", &WaveClicksTest::overDivider, kTQNoteBlocks, 1, kTQDragDivider, object, false},
      {"a track's selection column", &WaveClicksTest::overTrackColumn, kTQNoteBlocks, 1, kTQDragTrack, object,
       false},
      {"empty space draws a rubber band", &WaveClicksTest::overEmpty, kTQNoteBlocks, 1, 0, rubberBand, false},
      {"or scrolls by hand in drag mode 0", &WaveClicksTest::overEmpty, kTQNoteBlocks, 0, 0, hand, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetClickState();
    shell_.update = shell_.end = nullptr;
    shell_.dragMode = c.dragMode;
    g_TQNoteMode = c.noteMode;
    TQWaveviewDragCancelled = true;
    g_TQLastBarUpdated = 7;
    (this->*c.hover)();
    click(kTQClick);
    const int32_t undoSteps = TQUndo.count;
    click(kTQDragStart);
    EXPECT_EQ(g_TQDraggingObject, c.object);
    EXPECT_EQ(shell_.update, c.handlers[0]);
    EXPECT_EQ(shell_.end, c.handlers[1]);
    EXPECT_EQ(TQDraggingSelection, c.handlers == rubberBand);
    EXPECT_EQ(TQDraggingPage, c.handlers == hand);
    EXPECT_FALSE(TQWaveviewDragCancelled);
    EXPECT_EQ(TQUndo.count - undoSteps, c.undo ? 1 : 0);
    if (c.handlers == object) {
      EXPECT_EQ(g_TQLastBarUpdated, -1);
      // The drag measures the pointer's moves from the press, in content
      // coordinates.
      EXPECT_EQ(g_TQDragsx, at_.first + static_cast<int32_t>(waveviewHScroll));
      EXPECT_EQ(g_TQDragsy, at_.second + waveviewVScroll);
    }
    if (c.object == kTQDragBendCurve) {
      EXPECT_EQ(g_TQLastDragFrequency, -1);
    }
    // A running drag takes no further clicks.
    const Selection before = selected();
    pointAt(xAt(0.375), noteRow(1, 0));
    EXPECT_FALSE(click(kTQClick));
    EXPECT_EQ(selected(), before);
  }
}

TEST_F(WaveClicksTest, InTheHighResolutionDisplayADragMovesTheSelectedHarmonicOrDrawsARubberBand) {
  HarmonicGroup* const savedStore = g_TQHarmonicGroup;
  const uint32_t savedCount = g_TQNHarmonicGroups;
  HarmonicGroup* group = makeGroup(0, 12, 900, 300.0f);
  g_TQHarmonicGroup = group;
  g_TQNHarmonicGroups = 1;
  g_TQDrawHiresInLoresDisplay = true;

  hoverEmpty(0.1);
  click(kTQClick);
  click(kTQDragStart);
  EXPECT_EQ(g_TQDraggingObject, 0u);
  EXPECT_TRUE(TQDraggingSelection);
  EXPECT_EQ(shell_.update, WaveviewMultSeldragupdate);

  resetClickState();
  group->harmonics[1]->selected = 1;
  click(kTQDragStart);
  EXPECT_EQ(g_TQDraggingObject, kTQDragHarmonic);
  EXPECT_EQ(g_TQLastDragFrequency, at_.second);
  EXPECT_EQ(shell_.update, Waveviewdragupdate);

  g_TQHarmonicGroup = savedStore;
  g_TQNHarmonicGroups = savedCount;
  freeHarmonicGroupMemory(group, false);
  std::free(group);
}

TEST_F(WaveClicksTest, ABarlineDragRecordsWhereItStartedAfterStoringAnUndoStep) {
  hoverBarline(1);
  click(kTQDragStart, {kCommand});
  EXPECT_EQ(g_TQDraggingObject, kTQDragBarline);
  EXPECT_FLOAT_EQ(g_TQDragBarline, 1.0f);
  EXPECT_TRUE(g_TQMoveSingleBarline);  // command moves only this one
  EXPECT_EQ(TQUndo.count, 1);
  EXPECT_EQ(g_TQLastBarUpdated, -1);
}

TEST_F(WaveClicksTest, ACommandDragInEmptySpaceCreatesATwoBlockNoteAtThePointersSemitone) {
  struct Case {
    const char* what;
    double time;
    bool option;
  };
  const Case cases[] = {
      {"after the last note", 2.2, false},
      {"between notes", 0.6, false},
      {"with option at the pointer's own frequency", 2.2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetTQUndoBuffer();
    resetClickState();
    // Note 2 ends early, leaving a gap before note 3.
    NotesFound& shortened = track().notes[2];
    shortened.endTime = shortened.origEndTime = shortened.harmonicEndTime = 0.55f;
    std::vector<float> frequencies;
    for (uint32_t i = 0; i < track().nNotes; ++i) frequencies.push_back(track().notes[i].pitch[0].frequency);
    hoverEmpty(c.time, 445.0f);
    const uint32_t before = track().nNotes;
    if (c.option)
      click(kTQDragStart, {kCommand, kOption});
    else
      click(kTQDragStart, {kCommand});
    ASSERT_EQ(track().nNotes, before + 1);
    // The new note is the one of A4; the others are all still there.
    int32_t created = -1;
    std::vector<float> others;
    for (uint32_t i = 0; i < track().nNotes; ++i) {
      if (track().notes[i].pitch[0].midiPitch == 69)
        created = static_cast<int32_t>(i);
      else
        others.push_back(track().notes[i].pitch[0].frequency);
    }
    ASSERT_GE(created, 0);
    std::sort(others.begin(), others.end());
    std::sort(frequencies.begin(), frequencies.end());
    EXPECT_EQ(others, frequencies);
    const NotesFound& n = track().notes[created];
    EXPECT_NEAR(n.harmonicStartTime, c.time, kBlock);
    EXPECT_NEAR(n.harmonicEndTime - n.harmonicStartTime, 2 * kBlock, 1e-4);
    EXPECT_EQ(n.origEndTime, n.harmonicEndTime);
    if (c.option) {
      EXPECT_NE(n.pitch[0].frequency, 440.0f);
      EXPECT_NEAR(n.pitch[0].frequency, 445.0f, 13.0f);
    } else {
      EXPECT_FLOAT_EQ(n.pitch[0].frequency, 440.0f);
    }
    EXPECT_NE(n.pitch[0].harmonicGroup, nullptr);
    // It is hovered and selected, and the drag of its end runs.
    EXPECT_EQ(selected(), (Selection{{created, 0}}));
    EXPECT_EQ(g_TQOverNote, created);
    EXPECT_TRUE(g_TQAddingNewNote);
    EXPECT_TRUE(g_TQOverNoteRightEdge);
    EXPECT_EQ(g_TQDraggingObject, kTQDragNoteRightEdge);
    ASSERT_EQ(shell_.end, Waveviewdragend);
    shell_.end();  // released where it was pressed
    EXPECT_FALSE(g_TQAddingNewNote);
    EXPECT_FALSE(currTQUndoStored);

    // Two undo steps: the drag's, stored after the note came, and the one
    // stored before it came.
    undoTQUndoBuffer(false);
    EXPECT_EQ(track().nNotes, before + 1);
    undoTQUndoBuffer(false);
    EXPECT_EQ(track().nNotes, before);
  }
}

TEST_F(WaveClicksTest, ANoteThatCannotBeCreatedLeavesTheNotesAsTheyWere) {
  struct Case {
    const char* what;
    double time;
    uint8_t flags;
    bool refuseAdd;
  };
  const Case cases[] = {
      {"an audio track takes no notes", 2.2, kTQTrackAnalysedAudio, false},
      {"nor do the last three blocks", 4.0 - 2 * kBlock, kTQTrackNoWorkWave, false},
      {"a refused note deletes none", 2.2, kTQTrackNoWorkWave, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetClickState();
    track().flags = c.flags;
    showNotes();  // an audio track has no notation area: the rows differ
    select({{1, 0}});
    const uint32_t before = track().nNotes;
    const float lastStart = track().notes[before - 1].harmonicStartTime;
    hoverEmpty(c.time, 440.0f);
    // The song has no track 0 to add to while the click runs.
    if (c.refuseAdd) tunewrightTracks.nTracks = 0;
    click(kTQDragStart, {kCommand});
    tunewrightTracks.nTracks = 1;
    EXPECT_EQ(track().nNotes, before);
    EXPECT_EQ(track().notes[before - 1].harmonicStartTime, lastStart);
    EXPECT_EQ(selected(), (Selection{{1, 0}}));
    EXPECT_EQ(g_TQDraggingObject, 0u);
    EXPECT_FALSE(g_TQUsingTimeSelection);
  }
}

TEST_F(WaveClicksTest, APlacingClickStoresAnUndoStepAndStaysArmedUnlessItWasAnOptionClick) {
  g_TQPlaceObject = kTQObjectRangeTime;
  hoverEmpty(2.2);
  click(kTQClick);
  EXPECT_EQ(TQUndo.count, 1);
  EXPECT_FALSE(currTQUndoStored);
  EXPECT_EQ(g_TQPlaceObject, kTQObjectRangeTime);

  hoverNote(2, 0);
  click(kTQOptionClick, {kOption});
  EXPECT_EQ(TQUndo.count, 2);
  EXPECT_EQ(g_TQPlaceObject, 0u);
  // Placing leaves the selection alone.
  EXPECT_TRUE(selected().empty());
}

}  // namespace wave_clicks_test

namespace wave_clicks_test {

// The instrument panel at the bottom right of the performance area: one row
// of 14 pixels per mixer instrument, named in its colour, a row's first 16
// pixels selecting its notes and the rest of it giving the selection to the
// instrument or switching it back on.
class InstrumentPanelTest : public WaveClicksTest {
 protected:
  void SetUp() override {
    WaveClicksTest::SetUp();
    for (uint32_t id = 0; id < kTQMaxInstrumentStates; ++id) TQEnableInstrument(id);
  }
  void TearDown() override {
    for (uint32_t id = 0; id < kTQMaxInstrumentStates; ++id) TQEnableInstrument(id);
    g_TQOverInstrumentPanel = -1;
    WaveClicksTest::TearDown();
  }
  // The pointer over row `row` of the panel, `dx` pixels into it.
  bool overRow(int row, int dx) {
    const TQSliderRect& r = TQInstrumentPanelRect;
    at_ = {r.left + dx, r.top + 14 * row + 7};
    return UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn, at_.first + static_cast<int>(waveviewHScroll),
                                   at_.second);
  }
  // A press on the panel, as the click handler sees it, then its release.
  void pressAndRelease() {
    click(kTQDragStart);
    ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, false);
  }
  // The notes whose first pitch's group was recognised as instrument id.
  int32_t notesOf(uint16_t id) {
    int32_t n = 0;
    for (uint32_t i = 0; i < track().nNotes; ++i) {
      const HarmonicGroup* g = track().notes[i].nPitches ? track().notes[i].pitch[0].harmonicGroup : nullptr;
      n += g && g->candidates[0].instrumentId == id;
    }
    return n;
  }
};

TEST_F(InstrumentPanelTest, ItsRowsLieAtTheBottomRightOfThePerformanceArea) {
  RECT client{};
  GetWaveviewWinClientRect(waveviewWin, &client);
  const int32_t xR = client.right - g_TQDisplay_RightBorder - 16;
  const TQSliderRect& r = TQInstrumentPanelRect;
  EXPECT_EQ(r.right, xR - 12);
  EXPECT_EQ(r.left, xR - 94);
  EXPECT_EQ(r.bottom, notationTop() - 12) << "pinned to the bottom whatever the vertical scroll";
  EXPECT_EQ(r.bottom - r.top, 14 * g_TQnMixerInstruments);
  const struct {
    const char* what;
    int row, dx;
    int32_t id;
    bool selectAll;
  } cases[] = {
      {"the first row's select-all part", 0, 3, g_TQMixerInstruments[0], true},
      {"the first row's name", 0, 40, g_TQMixerInstruments[0], false},
      {"the last row", g_TQnMixerInstruments - 1, 16, g_TQMixerInstruments[g_TQnMixerInstruments - 1], false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(overRow(c.row, c.dx));
    EXPECT_EQ(g_TQOverInstrumentPanel, c.id);
    EXPECT_EQ(g_TQOverInstrumentPanelSelectAll, c.selectAll);
    EXPECT_TRUE(g_TQOverInstrumentPanelText);
  }
  EXPECT_FALSE(overRow(0, -1)) << "left of the rows";
  EXPECT_EQ(g_TQOverInstrumentPanel, -1);
}

TEST_F(InstrumentPanelTest, ClicksSelectAnInstrumentsNotesOrGiveItTheSelection) {
  // The notes' groups were recognised as no instrument: the "Unset" row.
  const uint16_t unset = g_TQMixerInstruments[0];
  ASSERT_EQ(unset, 0);
  const int32_t recognised = notesOf(0xFFFF);
  ASSERT_GT(recognised, 2);
  ASSERT_TRUE(overRow(0, 3));
  pressAndRelease();
  std::vector<int32_t> notes;
  for (auto [note, pitch] : selected())
    if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
  EXPECT_EQ(static_cast<int32_t>(notes.size()), recognised) << "select-all picks the row's notes";

  // On a track of analysed audio the notes stay where they are (elsewhere
  // they move to the instrument's own track).
  track().flags |= kTQTrackAnalysedAudio;
  const uint16_t id = g_TQMixerInstruments[1];
  select({{2, 0}});
  const int32_t undoSteps = TQUndo.count;
  ASSERT_TRUE(overRow(1, 40));
  pressAndRelease();
  EXPECT_EQ(track().notes[2].pitch[0].harmonicGroup->candidates[0].instrumentId, id)
      << "the name gives the selected note to the instrument";
  EXPECT_EQ(notesOf(id), 1);
  EXPECT_EQ(TQUndo.count - undoSteps, 1) << "with an undo step";
}

TEST_F(InstrumentPanelTest, TheNameOfAnInstrumentSwitchedOffSwitchesItOnOnce) {
  const uint16_t id = g_TQMixerInstruments[2];
  TQDisableInstrument(id);
  TQClearNoteSelection(true);
  ASSERT_TRUE(overRow(2, 40));
  const int32_t undoSteps = TQUndo.count;
  pressAndRelease();
  EXPECT_FALSE(TQInstrumentIdDisabled(id)) << "a press and its release act once, not twice";
  EXPECT_EQ(TQUndo.count - undoSteps, 1);
}

TEST_F(InstrumentPanelTest, TheSensitivitySliderTakesAClickOrStartsADrag) {
  g_TQShowSensitivitySlider = true;
  TQUpdateWaveview(waveviewWin);
  const TQSliderRect track = sliderRect[0];
  ASSERT_GT(track.bottom, track.top);
  const int x = (track.left + track.right) / 2, y = (track.top + track.bottom) / 2;
  at_ = {x, y};
  ASSERT_TRUE(UpdateTQWVToolbarStatus(waveviewSubTB, waveviewSubTBn, x + static_cast<int>(waveviewHScroll), y));
  EXPECT_EQ(g_TQOverSlider, 0);
  EXPECT_EQ(g_TQSliderValue, 50) << "halfway down the track";
  const float before = g_TQSensitivity;
  g_TQSensitivity = 0.0f;  // the slider at its bottom
  currTQUndoStored = true;
  EXPECT_TRUE(ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, false));
  EXPECT_EQ(getTQSliderValueFromSensitivity(), 50) << "a click sets the value under the pointer";
  EXPECT_FALSE(currTQUndoStored) << "a changed sensitivity scores the tracks again";
  EXPECT_TRUE(ProcessTQWVToolbarClick(waveviewSubTB, waveviewSubTBn, true));
  EXPECT_EQ(g_TQDraggingObject, 10u) << "a press starts the slider's drag";
  g_TQDraggingObject = 0;
  g_TQSensitivity = before;
  g_TQShowSensitivitySlider = false;
  g_TQOverSlider = g_TQOverSliderBackground = g_TQSliderValue = -1;
}

}  // namespace wave_clicks_test

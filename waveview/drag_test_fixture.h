// The fixture of the wave view's drag tests: a small song (six notes every
// 0.25 s at 220 + i Hz, noise groups, a barline every second) in a headless
// wave-view window at 128 pixels a second on the frequency scale, with
// helpers that turn times and pitches into window positions and move the
// pointer as the drag framework does.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <initializer_list>
#include <thread>

#include "runtime/events.h"
#include "song/engine_test_fixture.h"
#include "song/harmonic_group.h"
#include "song/selection.h"
#include "song/view_state.h"
#include "song/waveview_calls.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/hit_testing.h"
#include "waveview/mappings.h"
#include "waveview/selection.h"
#include "waveview/song_calls.h"
#include "waveview/test_window.h"
#include "waveview/undo_ring.h"
#include "waveview/undo_test_song.h"
#include "waveview/wave_drags.h"
#include "waveview/waveview_editing.h"
#include "waveview/waveview_size.h"

namespace drag_test {

using namespace undo_test;

constexpr double kPixelsPerSecond = 128.0;  // the test view: zoom 4 x scale 32

class WaveviewDragFixture : public EngineTest {
 protected:
  undo_test::KeepSelectionAndView kept_;

  void SetUp() override {
    EngineTest::SetUp();
    useFreshDataFolder("wavedrags");
    TQInstallWaveviewCalls();
    resetTQUndoBuffer();
    g_TQSelectedNotes = selection_;
    g_TQnSelectedNotes = 0;
    buildSong(6, 2, 4);  // notes every 0.25 s at 220 + i Hz, bars every second
    // A note's group counts its blocks from the note's start.
    for (uint32_t i = 0; i < tunewrightTracks.track[0].nNotes; ++i) {
      HarmonicGroup* g = tunewrightTracks.track[0].notes[i].pitch[0].harmonicGroup;
      g->endBlock -= g->startBlock;
      g->startBlock = 0;
    }
    ASSERT_TRUE(window_.open(0, 0, 900, 700));
    waveviewTimeScale = 32.0f;
    waveviewTimeZoom = 4.0f;
    waveviewHScroll = 0;
    waveviewVScroll = 0;
    savedScale_ = g_TQScaleMode;
    savedFreqZoom_ = waveviewFreqZoom;
    savedNotation_ = g_TQDisplay_NotationHeight;
    g_TQScaleMode = kTQScaleFrequency;
    waveviewFreqZoom = 10.0f;  // several rows a semitone
    g_TQDraggingObject = 0;
    TQWaveviewDragCancelled = false;
  }
  void TearDown() override {
    g_TQDraggingObject = 0;
    TQWaveviewDragCancelled = false;
    g_TQOverNote = g_TQOverNotePitch = g_TQOverNoteOther = -1;
    g_TQOverBarline = -1;
    g_TQOverTwoNotesEdges = false;
    g_TQMoveSingleBarline = false;
    g_TQScaleMode = savedScale_;
    waveviewFreqZoom = savedFreqZoom_;
    g_TQDisplay_NotationHeight = savedNotation_;
    window_.close();
    resetTQUndoBuffer();
    g_TQnSelectedNotes = 0;
    EngineTest::TearDown();
    Waveview_InstallCalls(nullptr);
  }

  TunewrightTrack& track() { return tunewrightTracks.track[0]; }

  // The window column of a time and the frequency area's window row of a
  // frequency.
  int32_t columnOf(double seconds) {
    return waveviewTimeOrigin() + static_cast<int32_t>(std::lround(seconds * kPixelsPerSecond)) -
           static_cast<int32_t>(waveviewHScroll);
  }
  int32_t rowOf(float frequency) { return TQFrequencyLayout().rowOf(frequency) - waveviewVScroll; }

  // A press at window (x, y) over a note's pitch, and the drag of `kind`
  // that the click handler would start from it.
  void press(int32_t x, int32_t y) {
    g_TQDragsx = x + static_cast<int32_t>(waveviewHScroll);
    g_TQDragsy = y + waveviewVScroll;
    GMousePosX = x;
    GMousePosY = y;
  }
  void startNoteDrag(uint32_t kind, int32_t hoverNote, int32_t x, int32_t y) {
    g_TQOverNote = hoverNote;
    g_TQOverNotePitch = 0;
    press(x, y);
    ASSERT_TRUE(TQSetupSelectedNotesDrag());
    g_TQDragNoteTime = g_TQDragNotePitch = false;
    g_TQDraggingObject = kind;
  }
  // One pointer move; updates run at most once a centisecond.
  void moveTo(int32_t x, int32_t y, void (*update)() = Waveviewdragupdate) {
    std::this_thread::sleep_for(std::chrono::milliseconds(11));
    GMousePosX = x;
    GMousePosY = y;
    update();
  }
  void select(std::initializer_list<int32_t> notes) {
    TQClearNoteSelection(true);
    for (int32_t n : notes) TQAddNoteSelection(n, 0);
    ASSERT_EQ(g_TQnSelectedNotes, notes.size());
  }
  const NotesFound& selected(uint32_t entry) { return track().notes[g_TQSelectedNotes[entry].note]; }
  void expectSorted() {
    for (uint32_t i = 1; i < track().nNotes; ++i)
      EXPECT_LE(track().notes[i - 1].harmonicStartTime, track().notes[i].harmonicStartTime) << i;
  }

  TQTestWaveviewWindow window_;
  TQSelectedNote selection_[kTQMaxSelectedNotes] = {};
  uint32_t savedScale_ = 0;
  float savedFreqZoom_ = 0;
  int32_t savedNotation_ = 0;
};

}  // namespace drag_test

// Tests of the wave view's pointer hit test on a headless window and a
// small song made here: the edge zones of notes and where two notes meet,
// which of two overlapping notes is taken, the reach of barlines and the
// last bar's end handle, the notation area's presence, the left panel,
// recording, the status bar's texts for each kind of object, and notes
// held by another thread.
#include "waveview/hit_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_io/wave_export.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/window.h"
#include "runtime/errors.h"
#include "runtime/threads/threads.h"
#include "song/engine_settings.h"
#include "song/selection.h"
#include "song/song_model.h"
#include "waveview/display_defaults.h"
#include "waveview/display_modes.h"
#include "waveview/mappings.h"
#include "waveview/notation_margin.h"
#include "waveview/scrolling.h"
#include "waveview/status_texts.h"
#include "waveview/test_window.h"
#include "waveview/undo_test_song.h"
#include "waveview/waveview_size.h"

namespace {

// The scale the expected numbers are worked out with: one pixel is 0.01 s. It has to agree with
// the time scale SetUp gives the view, because X() turns seconds into pixels with it.
constexpr float kHitPps = 100.0f;  // pixels a second in these tests

// Wraps a status text so that EXPECT_EQ compares the characters; two bare char16_t pointers would
// be compared by address.
std::u16string StatusText(const char16_t* s) { return std::u16string(s); }

// The expected wording comes from the program's own string resources, so the tests name a message
// by its id and do not depend on its text.
std::u16string ResourceMessage(short id) {
  char16_t text[kTQStatusFieldLength];
  UniLoadString(hInst, id, text, kTQStatusFieldLength);
  return text;
}

// Formats the expected time with the program's own formatter, so a test fixes which time is shown
// and not how it is written.
std::u16string FormattedTime(float seconds) {
  char16_t text[kTQStatusFieldLength];
  TQMakeTimeString(text, seconds);
  return text;
}

// One note for SetNotes: its start and end in seconds and its MIDI note number, where 69 is the A
// at 440 Hz.
struct HitNoteSpec {
  float start, end;
  int midi;
};

// Each test gets a fresh window and a fresh 10 s song. The hit test reports through globals, so a
// test arranges the song, calls Move and then reads those globals.
class WaveviewHitTest : public ::testing::Test {
 protected:
  // As a member it is constructed before SetUp and destroyed after TearDown, so it encloses all
  // the changes to globals made in between.
  undo_test::KeepSelectionAndView kept_;

  // Clears what earlier tests left in the event loop and window list before opening a new window,
  // then starts the song, then sets the view. The scale and scroll must be fixed here because X()
  // and NoteY() compute positions from them.
  void SetUp() override {
    tb::ResetEventLoopForTesting();
    tb::DisposeAllWindowsForTesting();
    ASSERT_TRUE(win.open(50, 60, 800, 700));
    TunewrightTrack& t = StartTestWaveviewSong(1000);  // 10 s
    t.nStaves = 1;
    waveviewTimeScale = 25.0f;  // with the zoom of 4: 100 pixels a second
    hires_ = g_TQDrawHiresInLoresDisplay;
    g_TQDrawHiresInLoresDisplay = false;
    g_TQScaleMode = kTQScaleFrequency;
    g_TQNoteMode = kTQNoteBlocks;
    waveviewVScroll = notationVScroll = 0;
    // The global points into this fixture, so a test selects a note by filling selection_ and
    // raising the count.
    g_TQSelectedNotes = selection_;
    g_TQnSelectedNotes = 0;
    // With the staves starting right at the left border, the pointer positions of most tests are
    // not left of them. The cases about the selection area and the jump button move this line to
    // the right.
    g_TQScoreStaveLeft = g_TQDisplay_LeftBorder;
  }
  // Puts back the globals the tests change. Pointers to a test's own memory, such as the redraw
  // entries and the track's notes, must be dropped here before that memory is reused.
  void TearDown() override {
    g_TQDrawHiresInLoresDisplay = hires_;
    g_TQnSelectedNotes = 0;
    g_TQCapturingWave = false;
    g_TQWaveRedrawEntries = nullptr;
    g_TQWaveRedrawNEntries = 0;
    g_TQMultitrackTimeSelection = false;
    g_TQUsingTimeSelection = false;
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
    g_TQJumpToPrevTrack = g_TQJumpToNextTrack = -1;
    g_TQJumpToPrevNote = g_TQJumpToNextNote = -1;
    // Zeroes the tracks while notes_ is still alive, so no track keeps a pointer into the vector
    // after the fixture is destroyed.
    std::memset(static_cast<void*>(&tunewrightTracks), 0, sizeof tunewrightTracks);
    win.close();
    tb::ResetEventLoopForTesting();
  }

  // Replaces the current track's notes with one single-pitch note for each spec. The track points
  // into notes_, so the vector must not be resized except through here; a second call may move the
  // storage and sets the pointer again.
  void SetNotes(const std::vector<HitNoteSpec>& specs) {
    notes_.assign(specs.size(), NotesFound{});
    for (size_t i = 0; i < specs.size(); ++i) {
      NotesFound& n = notes_[i];
      n.startTime = n.harmonicStartTime = n.origStartTime = specs[i].start;
      n.endTime = n.harmonicEndTime = n.origEndTime = specs[i].end;
      // The -1 is also what the last test looks for to show that a hit test leaves the note
      // unwritten.
      n.purifiedStartTime = n.purifiedEndTime = -1.0f;
      n.nPitches = 1;
      n.pitch[0].midiPitch = static_cast<uint8_t>(specs[i].midi);
      // Equal temperament from 440 Hz at 69: each semitone multiplies by the twelfth root of 2, so
      // 70 gives about 466.2 Hz.
      n.pitch[0].frequency = 440.0f * std::pow(2.0f, (specs[i].midi - 69) / 12.0f);
    }
    TQCurrentTrack().notes = notes_.data();
    TQCurrentTrack().nNotes = static_cast<uint32_t>(notes_.size());
  }

  // The content x of a time: the pointer's time is (x - origin + 1) / pps.
  static int32_t X(float seconds) { return waveviewTimeOrigin() - 1 + static_cast<int32_t>(std::lround(seconds * kHitPps)); }
  // The window y in the middle of note's block.
  static int32_t NoteY(uint32_t note) {
    return TQTestNoteRow(TQCurrentTrack().notes[note]) + 1 - waveviewVScroll;
  }
  // The window y of the notation area's top and of the notation divider.
  static int32_t NotationTop() {
    RECT client{};
    GetWaveviewWinClientRect(waveviewWin, &client);
    // The height is asked for on every call, so the result follows the tracks' present flags. For
    // a single audio track it is 0 and the result is the foot of the frequency area.
    return client.bottom - g_TQDisplay_BottomBorder - TQWaveviewNotationHeight();
  }
  // A y in the frequency area away from every note of these tests.
  static int32_t EmptyY() { return g_TQDisplay_TopBorder + 20; }

  // x is a content position as X() gives it, with the scroll included, while y is a window row
  // with the vertical scroll already taken off, as NoteY() does.
  void Move(int32_t x, int32_t y) { updateTimeFreqDisplay(waveviewWin, x, y); }

  TQTestWaveviewWindow win;
  std::vector<NotesFound> notes_;
  TQSelectedNote selection_[8]{};
  bool hires_ = false;
};

// A third of 2 s is about 67 pixels, cut to 7 (0.07 s); a third of 0.015 s is half a pixel, raised
// to 1 (0.01 s); a third of 0.06 s is 2 pixels, which stands as it is.
TEST_F(WaveviewHitTest, EdgeZoneIsAThirdOfTheNoteBetweenOneAndSevenPixels) {
  struct Case {
    const char* what;
    float duration, expected;
  } cases[] = {
      {"a 2 s note: 7 px", 2.0f, 0.07f},
      {"a 0.015 s note: 1 px", 0.015f, 0.01f},
      {"a 0.06 s note: a third", 0.06f, 0.02f},
  };
  for (const Case& c : cases) EXPECT_NEAR(TQNoteEdgeWidth(c.duration, kHitPps), c.expected, 1e-6f) << c.what;
}

// The zones are 0.07 s wide, so the left one ends at 1.075 s and the right one begins at 2.935 s.
// That puts 1.07 and 2.94 inside and 1.08 and 2.93 outside.
TEST_F(WaveviewHitTest, PointerTakesTheEdgesOfALongNoteWithinSevenPixels) {
  // A note starting and ending half a pixel off the pixel grid, so that no
  // pointer time falls on a boundary of its zones.
  SetNotes({{1.005f, 3.005f, 69}});
  struct Case {
    const char* what;
    float time;
    bool left, right;
  } cases[] = {
      {"first pixel", 1.01f, true, false},
      {"seventh pixel of the zone", 1.07f, true, false},
      {"eighth pixel: the middle", 1.08f, false, false},
      {"seventh pixel before the end", 2.94f, false, true},
      {"eighth pixel before the end", 2.93f, false, false},
  };
  for (const Case& c : cases) {
    Move(X(c.time), NoteY(0));
    EXPECT_EQ(g_TQOverNote, 0) << c.what;
    EXPECT_EQ(g_TQOverNoteLeftEdge, c.left) << c.what;
    EXPECT_EQ(g_TQOverNoteRightEdge, c.right) << c.what;
  }
}

// The two notes touch at 2.005 s, each with a 7-pixel zone. The shared edge reaches half of that,
// 3.5 pixels: 2.01 is half a pixel past the meeting point and is shared, while 2.05 is 4.5 pixels
// past it and takes the second note's edge alone.
TEST_F(WaveviewHitTest, NotesThatMeetWithinASemitoneShareTheirEdge) {
  struct Case {
    const char* what;
    int secondPitch;
    uint32_t note;
    float time;
    bool twoNotes;
    int32_t other;
  } cases[] = {
      {"one semitone, end of the first", 70, 0, 1.99f, true, 1},
      {"one semitone, start of the second", 70, 1, 2.01f, true, 0},
      {"one semitone, beyond half the zone", 70, 1, 2.05f, false, -1},
      {"two semitones, end of the first", 71, 0, 1.99f, false, -1},
      {"two semitones, start of the second", 71, 1, 2.01f, false, -1},
  };
  for (const Case& c : cases) {
    SetNotes({{1.005f, 2.005f, 69}, {2.005f, 3.005f, c.secondPitch}});
    // The row is that of the note under test, since the two notes lie at different pitches and the
    // row decides which of them is hit.
    Move(X(c.time), NoteY(c.note));
    EXPECT_EQ(g_TQOverNote, static_cast<int32_t>(c.note)) << c.what;
    EXPECT_TRUE(g_TQOverNoteLeftEdge || g_TQOverNoteRightEdge) << c.what;
    EXPECT_EQ(g_TQOverTwoNotesEdges, c.twoNotes) << c.what;
    EXPECT_EQ(g_TQOverNoteOther, c.other) << c.what;
    // The pointer's shape is chosen from the globals Move has just set, so it has to be asked for
    // after the move.
    EXPECT_EQ(TQChooseWaveviewPointer(), c.twoNotes ? TQPointerShape::AdjustBoth : TQPointerShape::AdjustEdge)
        << c.what;
  }
}

// The notes have the same pitch and overlap from 2.005 to 3.005 s. At 2.5 s the pointer is in the
// middle of both, so track order or the selection must decide.
TEST_F(WaveviewHitTest, SelectedNoteIsTakenOverAnOverlappedOne) {
  SetNotes({{1.005f, 3.005f, 69}, {2.005f, 4.005f, 69}});
  Move(X(2.5f), NoteY(0));
  EXPECT_EQ(g_TQOverNote, 0) << "nothing selected: the first in the track";
  selection_[0] = TQSelectedNote{1, 0};
  g_TQnSelectedNotes = 1;
  Move(X(2.5f), NoteY(0));
  EXPECT_EQ(g_TQOverNote, 1) << "the selected note";
  EXPECT_EQ(StatusText(g_TQWaveviewStatusObjectStr), ResourceMessage(3298));
  // Over a note the status bar shows the note's own start and end, not the pointer's 2.5 s.
  EXPECT_EQ(StatusText(g_TQWaveviewStatusTimeStr), FormattedTime(2.005f));
  EXPECT_EQ(StatusText(g_TQWaveviewStatusTimeToStr), FormattedTime(4.005f));
  EXPECT_EQ(g_TQWaveviewStatusNote, 1);
  EXPECT_EQ(g_TQWaveviewStatusPitch, 69);
}

TEST_F(WaveviewHitTest, BarlinesReachSevenPixelsBeforeAndSixAfter) {
  TunewrightTrack& t = TQCurrentTrack();
  t.scoreStart = 0.505f;
  t.barlineTime[0] = 1.005f;
  t.barlineTime[1] = 2.005f;
  t.barlineTime[2] = 3.005f;  // the last: moved by its end handle
  t.nBarlines = 3;
  // The handle is drawn to the right of the last barline at a distance in pixels, so it is divided
  // by the scale to give the time to point at.
  const float handle = 3.00f + (g_TQDisplay_WaveEndXOnStave - 3) / kHitPps;
  struct Case {
    const char* what;
    float time;
    int32_t barline;
    bool scoreStart;
    short message;
    float scroll;  // pixels
  } cases[] = {
      {"7 px before", 1.94f, 1, false, 3304, 0},
      {"8 px before", 1.93f, -1, false, 3305, 0},
      {"6 px after", 2.06f, 1, false, 3304, 0},
      {"7 px after", 2.07f, -1, false, 3305, 0},
      {"on the score start", 0.50f, -1, true, 3471, 0},
      {"on the last barline: its end handle's reach", 3.00f, -1, false, 3472, 0},
      {"on the last bar's end handle", handle, -1, false, 3472, 0},
      {"past the end handle", handle + 0.07f, -1, false, 3305, 0},
      {"within 7 px of the end of the audio", 9.94f, -1, false, 3473, 500},
      {"8 px before the end of the audio", 9.92f, -1, false, 3305, 500},
  };
  for (const Case& c : cases) {
    // The end of the audio, at 10 s, is 1000 pixels along and outside the 800-pixel window, so its
    // two cases scroll by 500 pixels to bring it into view.
    waveviewHScroll = c.scroll;
    Move(X(c.time), EmptyY());
    EXPECT_EQ(g_TQOverBarline, c.barline) << c.what;
    EXPECT_EQ(g_TQOverScoreStart, c.scoreStart) << c.what;
    EXPECT_EQ(StatusText(g_TQWaveviewStatusObjectStr), ResourceMessage(c.message)) << c.what;
  }
  waveviewHScroll = 0;
  Move(X(1.99f), EmptyY());
  EXPECT_EQ(StatusText(g_TQWaveviewStatusTimeStr), FormattedTime(2.005f)) << "the barline's time";
  EXPECT_EQ(StatusText(g_TQWaveviewStatusTimeToStr), u"");
}

TEST_F(WaveviewHitTest, NotationAreaExistsUnlessTheOnlyTrackIsAudio) {
  struct Case {
    const char* what;
    uint8_t flags;
    bool divider;
  } cases[] = {
      {"one audio track: no divider", kTQTrackWithoutRhythm, false},
      {"one track with rhythm: the divider", 0, true},
  };
  for (const Case& c : cases) {
    // Set before NotationTop() is called, because the flag decides whether the notation area has
    // any height and so where its top is.
    TQCurrentTrack().flags = c.flags;
    const int32_t dividerY = NotationTop() + 1;
    RECT client{};
    GetWaveviewWinClientRect(waveviewWin, &client);
    Move(X(1.0f), dividerY);
    EXPECT_EQ(g_TQOverNotationDivider, c.divider) << c.what;
    EXPECT_EQ(StatusText(g_TQWaveviewStatusObjectStr), c.divider ? ResourceMessage(3658) : std::u16string()) << c.what;
    EXPECT_EQ(TQChooseWaveviewPointer() == TQPointerShape::AdjustVertical, c.divider) << c.what;
    EXPECT_EQ(NotationTop(), client.bottom - g_TQDisplay_BottomBorder - (c.divider ? g_TQDisplay_NotationHeight : 0));
  }
}

TEST_F(WaveviewHitTest, StatusNamesWhatIsUnderThePointer) {
  // Two tracks: the current one is audio, the other has rhythm.
  tunewrightTracks.nTracks = 2;
  TunewrightTrack& other = tunewrightTracks.track[1];
  // Copied before the current track is marked as audio and given its note, so neither change
  // reaches the second track.
  other = TQCurrentTrack();
  other.nStaves = 3;  // its band reaches the foot of the notation area
  TQCurrentTrack().flags = kTQTrackWithoutRhythm;
  uint8_t levels[16] = {};
  SetNotes({{1.005f, 2.005f, 69}});
  // Taken after the tracks are set up, since the area's height depends on them.
  const int32_t NT = NotationTop();
  const int32_t inTrack0 = NT + TQTrackY(0) + TQTrackHeight(0) / 2 + g_TQDisplay_NotationDividerHeight / 2;
  const int32_t inTrack1 = NT + TQTrackY(1) + g_TQDisplay_TrackSpacing / 2;
  const int32_t leftPanel = g_TQDisplay_LeftBorder + 2;  // window x, left of the time origin
  struct Case {
    const char* what;
    std::function<void()> setUp;
    int32_t x, y;
    short message;
    std::u16string time, timeTo;
  } cases[] = {
      {"empty space", nullptr, X(3.0f), EmptyY() + 100, 3305, FormattedTime(3.0f), u""},
      {"a note", nullptr, X(1.5f), NoteY(0), 3298, FormattedTime(1.005f), FormattedTime(2.005f)},
      {"the original audio",
       [&] {
         // A non-null pointer with a count is enough for the original-audio strip to be found. The
         // array belongs to this test, and the pointer is cleared again before the next case.
         g_TQWaveRedrawEntries = levels;
         g_TQWaveRedrawNEntries = 16;
       },
       X(3.0f), g_TQDisplay_TopBorder + 2, 4039, u"", u""},
      {"the audio track", nullptr, X(1.5f), inTrack0, 1704, ResourceMessage(3656) + u"1", FormattedTime(1.5f)},
      {"the audio track from the left panel", nullptr, leftPanel + 20, inTrack0, 1704, ResourceMessage(3656) + u"1", u""},
      {"a track with rhythm", nullptr, X(1.5f), inTrack1, 3499, ResourceMessage(3656) + u"2", u""},
      {"a track's selection area", [&] { g_TQScoreStaveLeft = leftPanel + 10; }, leftPanel, inTrack1, 3671,
       ResourceMessage(3656) + u"2", u""},
      {"the jump button to the next track",
       [&] {
         // Moves the staves' left edge to the right of the pointer, which puts the pointer in the
         // area beside the staves.
         g_TQScoreStaveLeft = leftPanel + 10;
         g_TQJumpToNextTrack = 1;
       },
       leftPanel, NT + TQWaveviewNotationHeight() - 4, 1703, ResourceMessage(3656) + u"2", u""},
      {"inside a time selection of this track",
       [&] {
         // The pointer at 3.0 s is inside the selection from 2.5 to 4.0 s, and the status bar
         // shows the selection's ends instead of the pointer's time.
         g_TQUsingTimeSelection = true;
         g_TQSelectedTimeStart = 2.5f;
         g_TQSelectedTimeEnd = 4.0f;
       },
       X(3.0f), EmptyY() + 100, 3670, FormattedTime(2.5f), FormattedTime(4.0f)},
  };
  for (const Case& c : cases) {
    // Undoes whatever the previous case's setUp changed, so the result of a case does not depend
    // on its place in the table. A new setUp that touches another global needs a line here.
    g_TQWaveRedrawEntries = nullptr;
    g_TQWaveRedrawNEntries = 0;
    g_TQScoreStaveLeft = g_TQDisplay_LeftBorder;
    g_TQJumpToNextTrack = -1;
    g_TQUsingTimeSelection = false;
    g_TQSelectedTimeStart = g_TQSelectedTimeEnd = -1.0f;
    if (c.setUp) c.setUp();
    Move(c.x, c.y);
    // Without this check a missing resource would give an empty string that matches an empty
    // status text, and the case would pass without showing anything.
    EXPECT_FALSE(ResourceMessage(c.message).empty()) << c.what;
    EXPECT_EQ(StatusText(g_TQWaveviewStatusObjectStr), ResourceMessage(c.message)) << c.what;
    EXPECT_EQ(StatusText(g_TQWaveviewStatusTimeStr), c.time) << c.what;
    EXPECT_EQ(StatusText(g_TQWaveviewStatusTimeToStr), c.timeTo) << c.what;
  }
}

TEST_F(WaveviewHitTest, EmptySpaceShowsThePitchUnderThePointer) {
  Move(X(3.0f), EmptyY() + 100);
  ASSERT_GT(g_TQWaveviewStatusFrequency, 0.0f);
  EXPECT_EQ(g_TQWaveviewStatusNote, -1);
  char16_t name[kTQNoteNameLength];
  // The expected name is built from the pitch the status bar reports, so this checks that name and
  // number agree, not which pitch the row stands for.
  GetNoteNameFromSemitones(g_TQWaveviewStatusPitch, g_TQCurrentTransposition, name, true, diatonicNoteNoKey);
  EXPECT_EQ(StatusText(g_TQWaveviewStatusSemitoneStr), StatusText(name));
  EXPECT_EQ(StatusText(g_TQWaveviewStatusFrequencyStr).back(), u'z') << "\"...Hz\"";
  // Below the frequency area (on the notation area's divider) nothing is
  // measured.
  Move(X(3.0f), NotationTop() + 1);
  EXPECT_EQ(g_TQWaveviewStatusFrequency, 0.0f);
  EXPECT_EQ(StatusText(g_TQWaveviewStatusSemitoneStr), u"");
}

TEST_F(WaveviewHitTest, NothingIsHoveredWhileRecording) {
  SetNotes({{1.005f, 3.005f, 69}});
  Move(X(2.0f), NoteY(0));
  // Proves the note is found at this spot first, so that the -1 below can be put down to
  // recording.
  ASSERT_EQ(g_TQOverNote, 0);
  const std::u16string shown = StatusText(g_TQWaveviewStatusObjectStr);
  g_TQCapturingWave = true;
  Move(X(2.0f), NoteY(0));
  EXPECT_EQ(g_TQOverNote, -1);
  EXPECT_FALSE(g_TQOverEditableRegion);
  EXPECT_EQ(StatusText(g_TQWaveviewStatusObjectStr), shown) << "the status bar is left as it was";
}

// The song asks for the time under the pointer to split a note where the
// pointer stands: the pointer's last position over the window, the
// horizontal scroll included, as the hit test maps it.
TEST_F(WaveviewHitTest, TheTimeUnderThePointerFollowsItsPositionAndTheScroll) {
  const int32_t y = EmptyY() + 100;
  for (const float scroll : {0.0f, 150.0f}) {
    waveviewHScroll = scroll;
    for (const float seconds : {2.5f, 4.5f}) {
      const int32_t x = X(seconds);
      // The mouse position is given in window coordinates, so the scroll is subtracted from the
      // content x. The point takes its vertical part first.
      tb::SetGlobalMouse(tb::LocalToGlobal(waveviewWin, tb::Point{int16_t(y), int16_t(x - scroll)}), false);
      float time = -1.0f;
      ASSERT_TRUE(TQWaveviewTimeUnderPointer(&time));
      // Half a pixel, 0.005 s, is the tolerance.
      EXPECT_NEAR(time, seconds, 0.5f / kHitPps) << "scroll " << scroll;
      Move(x, y);
      EXPECT_EQ(StatusText(g_TQWaveviewStatusTimeStr), FormattedTime(time)) << "the status bar's time agrees";
    }
  }
  waveviewHScroll = 0;
  win.close();
  float time = -1.0f;
  EXPECT_FALSE(TQWaveviewTimeUnderPointer(&time)) << "no wave view";
  // On failure the caller's variable keeps its value.
  EXPECT_EQ(time, -1.0f);
}

TEST_F(WaveviewHitTest, NotesHeldByTheAnalysisAreNotHitTested) {
  // The mutexes must exist before the thread starts, as it locks one of them at once.
  TQCreateEngineMutexes();
  SetNotes({{1.005f, 3.005f, 69}});
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  // Plays the analysis: it takes the notes' mutex, announces it and sleeps until released. Waiting
  // on cv gives up m but not the notes' mutex, so the notes stay held the whole time.
  std::thread analysis([&] {
    NTLockGuard notes(TQNotesGroupsNoiseMutex);
    std::unique_lock<std::mutex> lock(m);
    holding = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // Waits until the thread really has the notes; otherwise the move below could run first and
    // find the note.
    cv.wait(lock, [&] { return holding; });
  }
  // The hit test must return without waiting for the mutex. Release is set further down on this
  // same thread, so a blocking lock here would hang the test.
  Move(X(2.0f), NoteY(0));
  EXPECT_EQ(g_TQOverNote, -1) << "the notes are busy";
  EXPECT_TRUE(g_TQOverEditableRegion);
  {
    std::lock_guard<std::mutex> lock(m);
    // Changed under m so that the thread cannot miss it between testing the condition and going to
    // sleep.
    release = true;
  }
  cv.notify_all();
  // The notes' mutex is unlocked when the thread's function ends, so after the join it is
  // certainly free for the next move.
  analysis.join();
  Move(X(2.0f), NoteY(0));
  EXPECT_EQ(g_TQOverNote, 0) << "free again";
  EXPECT_EQ(notes_[0].purifiedStartTime, -1.0f) << "the hit test writes no note";
}

}  // namespace

// Tests of the wave view's track time scaling and bar divisions: times of
// one track mapped bar by bar onto another's barlines, the bar a note
// starts in, and the beat lines a bar lists at each time zoom.
#include "waveview/track_time.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "song/song_model.h"
#include "waveview/display_defaults.h"

namespace {

// Checks the mapping between two tracks with different barlines, the bar of a note and the beat
// lines at several zooms. This helper replaces a track's barlines in the global song, and the
// fixture uses it to set both tracks up and to empty them again. The tests call the functions
// directly and compare with values worked out by hand from those barlines.
void setBarlines(unsigned track, float scoreStart, std::initializer_list<float> times) {
  TunewrightTrack& t = tunewrightTracks.track[track];
  t.scoreStart = scoreStart;
  t.nBarlines = 0;
  for (float time : times) t.barlineTime[t.nBarlines++] = time;
}

class TrackTime : public ::testing::Test {
 protected:
  void SetUp() override {
    tunewrightTracks.nTracks = 2;
    g_TQCurrentTrack = 0;
    g_TQNoteMode = 4;
    g_TQTrackTransitionPos = 0;
    // Bars of track 0 last 2 s from time 0; those of track 1 last 1 s from a score start at 1 s.
    // One second on track 1 therefore covers two on track 0.
    setBarlines(0, 0.0f, {2.0f, 4.0f, 6.0f});
    setBarlines(1, 1.0f, {2.0f, 3.0f, 4.0f});
  }
  // The song, zoom and transition are globals shared with other tests, so they are put back here.
  void TearDown() override {
    setBarlines(0, 0.0f, {});
    setBarlines(1, 0.0f, {});
    tunewrightTracks.nTracks = 0;
    waveviewTimeZoom = 4.0f;
    g_TQTrackTransitionPos = 0;
  }
};

// For 0.5 s, before the score start, bar 0 gives (0.5 - 1) * 2 + 0 = -1. For 4.5 s, past the last
// barline, bar 2 gives (4.5 - 3) * 2 + 4 = 7.
TEST_F(TrackTime, MapsBarByBar) {
  struct Case {
    float t;
    unsigned to, from;
    float expected;
    const char* shows;
  } cases[] = {
      {1.5f, 0, 1, 1.0f, "halfway through bar 0 of track 1"},
      {2.5f, 0, 1, 3.0f, "halfway through bar 1"},
      {3.0f, 1, 0, 2.5f, "back the other way"},
      {0.5f, 0, 1, -1.0f, "before the score start, along the first bar"},
      {4.5f, 0, 1, 7.0f, "after the last barline, along the last bar"},
      {2.9995f, 0, 1, 4.0f - 0.001f, "within a millisecond of a barline: the next bar"},
  };
  for (const Case& c : cases) EXPECT_NEAR(scaleTimeForTrack(c.t, c.to, c.from), c.expected, 2e-3) << c.shows;
}

TEST_F(TrackTime, IdentityCases) {
  EXPECT_FLOAT_EQ(scaleTimeForTrack(3.3f, 0, 0), 3.3f) << "same barlines";
  EXPECT_FLOAT_EQ(scaleTimeForCurrentTrack(3.3f, 0), 3.3f) << "the current track";
  g_TQNoteMode = 8;
  EXPECT_FLOAT_EQ(scaleTimeForTrack(2.5f, 0, 1), 2.5f) << "bend mode";
  g_TQNoteMode = 4;
  setBarlines(1, 0.0f, {});
  EXPECT_FLOAT_EQ(scaleTimeForTrack(2.5f, 0, 1), 2.5f) << "no barlines on the source";
}

TEST_F(TrackTime, BarlineOnTheScoreStartDoesNotDivideByZero) {
  // The first barline equals the score start, so bar 0 runs from 2 to 2. A time of 1 s falls in
  // that bar, where the linear formula would divide by 2 - 2.
  setBarlines(1, 2.0f, {2.0f, 3.0f});
  const float t = scaleTimeForTrack(1.0f, 0, 1);
  EXPECT_FLOAT_EQ(t, 0.0f) << "an empty source bar maps onto the target bar's start";
}

TEST_F(TrackTime, TransitionEasesFromThePreviousAxis) {
  g_TQTrackTransitionPrevTrack = 1;
  g_TQCurrentTrack = 0;
  const float onCurrent = scaleTimeForTrack(2.5f, 0, 1);  // 3.0
  // The previous track is also the track the time comes from, so mapping onto its axis leaves 2.5
  // as it is.
  const float onPrevious = 2.5f;
  g_TQTrackTransitionPos = g_TQNTrackTransitions;
  const float early = scaleTimeForCurrentTrack(2.5f, 1);
  g_TQTrackTransitionPos = 1;
  const float late = scaleTimeForCurrentTrack(2.5f, 1);
  // The factors are the weight of the previous axis at the highest and the lowest transition
  // position: most of the way back at first, almost none at the end.
  EXPECT_NEAR(early, onCurrent - (onCurrent - onPrevious) * 0.83f, 0.01f);
  EXPECT_NEAR(late, onCurrent - (onCurrent - onPrevious) * 0.015f, 0.01f);
}

TEST_F(TrackTime, NoteBar) {
  NotesFound notes[4] = {};
  notes[0].startTime = -1.0f, notes[0].endTime = -0.5f;  // ends before the score start
  notes[1].startTime = 2.5f, notes[1].endTime = 3.0f;
  notes[2].startTime = 1.99995f, notes[2].endTime = 2.5f;  // on a barline, within tolerance
  notes[3].startTime = 7.0f, notes[3].endTime = 8.0f;  // after the last barline
  TunewrightTrack& t = tunewrightTracks.track[0];
  // The track borrows this local array. It is detached below before the array goes out of scope,
  // and the checks between are EXPECTs, which do not leave the test early.
  t.notes = notes;
  t.nNotes = 4;
  EXPECT_EQ(getNoteBar(0, 0), 0);
  EXPECT_EQ(getNoteBar(0, 1), 1);
  EXPECT_EQ(getNoteBar(0, 2), 1);
  // A start of 7 s lies past the last barline at 6 s, which gives the number of barlines.
  EXPECT_EQ(getNoteBar(0, 3), 3);
  t.notes = nullptr;
  t.nNotes = 0;
  setBarlines(0, 0.0f, {});
  EXPECT_EQ(getNoteBar(0, 0), 0) << "no barlines";
}

std::vector<TQBarDivision> divisions(int num, int den, float zoom) {
  TQCurrentTrack().timeSigNumerator = static_cast<int16_t>(num);
  TQCurrentTrack().timeSigDenominator = static_cast<int16_t>(den);
  waveviewTimeZoom = zoom;
  // One entry more than the documented maximum, filled with values no division has, so a missing
  // closing entry shows up.
  std::vector<TQBarDivision> out(TQMaxBarDivisions(num) + 1, TQBarDivision{-1.0, 99});
  const int n = getTQBarDivisions(out.data());
  EXPECT_EQ(out[n].position, 1.0) << "closing entry";
  EXPECT_EQ(out[n].kind, 0) << "closing entry";
  out.resize(n);
  return out;
}

TEST_F(TrackTime, BarDivisionsByZoom) {
  EXPECT_EQ(divisions(4, 4, 4.0f).size(), 3u) << "the default zoom lists the beats only";
  const auto z45 = divisions(4, 4, 18.0f);  // z = 4.5
  ASSERT_EQ(z45.size(), 31u);
  // At z = 4.5 a quarter is split in 8: 3 beat lines and 4 * 7 = 28 subdivisions. The first lies
  // an eighth into the first of four beats, at 1/32 of the bar.
  int beats = 0, subdivisions = 0;
  for (const TQBarDivision& d : z45) (d.kind == 1 ? beats : subdivisions)++;
  EXPECT_EQ(beats, 3);
  EXPECT_EQ(subdivisions, 28);
  EXPECT_DOUBLE_EQ(z45[0].position, 1.0 / 32);
  EXPECT_EQ(divisions(0, 4, 18.0f).size(), 0u) << "numerator 0";
  // z = 6 splits each of the two half notes in 16, giving 15 lines per beat and one beat line.
  EXPECT_EQ(divisions(2, 2, 24.0f).size(), 1u + 2 * 15) << "half-note beats split in 16";
  EXPECT_EQ(divisions(3, 8, 12.0f).size(), 2u + 3 * 3) << "eighths split in 4 at z = 3";
}

TEST_F(TrackTime, CrossDivisions) {
  const auto sixEight = divisions(6, 8, 6.4f);  // z = 1.6
  std::vector<std::pair<double, int>> got;
  // Multiplying by 6 turns fractions of the bar into eighths. The line at 3 is the second main
  // beat; 1.5 and 4.5 halve the dotted quarters.
  for (const TQBarDivision& d : sixEight) got.emplace_back(d.position * 6, d.kind);
  const std::vector<std::pair<double, int>> expected = {{1, 1}, {1.5, -1}, {2, 1}, {3, 0}, {4, 1}, {4.5, -1}, {5, 1}};
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].first, expected[i].first, 1e-9) << i;
    EXPECT_EQ(got[i].second, expected[i].second) << i;
  }
  const auto fourFour = divisions(4, 4, 6.4f);
  // Two lines in each of four beats, plus three beat lines; the first is a third of a quarter of
  // the bar, 1/12.
  EXPECT_EQ(fourFour.size(), 3u + 4 * 2) << "each beat in thirds";
  EXPECT_NEAR(fourFour[0].position, 1.0 / 12, 1e-9);
  EXPECT_EQ(fourFour[0].kind, -1);
}

}  // namespace

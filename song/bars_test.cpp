// Tests of bar lookup, fractional bars, tempo and barline validation.
#include <cmath>

#include "song/bars.h"
#include "song/song_test_support.h"

namespace {

// These tests check how seconds turn into bars and back, how tempo and notes per bar are derived,
// and where dragged barlines and the score start are allowed to land. Tracks come from addTrack,
// which appends to the shared tunewrightTracks table, and the functions under test read that table
// rather than an argument. Tests therefore add their tracks first, and several go on to edit a
// track through the returned reference.
class BarsTest : public SongTest {
 protected:
  // A track with the given barlines, blocks of `block` seconds and 100 s
  // of analysed audio.
  TunewrightTrack& addTrack(std::initializer_list<float> barlines, float scoreStart = 0.0f, double block = 0.01) {
    // Taken before TQAddTrack, so the old count is the index of the appended track.
    const uint32_t t = tunewrightTracks.nTracks;
    TQAddTrack(t, {.keepFiles = true});
    TunewrightTrack& tr = tunewrightTracks.track[t];
    tr.scoreStart = scoreStart;
    tr.nBarlines = 0;
    for (float b : barlines) tr.barlineTime[tr.nBarlines++] = b;
    tr.sampleBlockDuration = block;
    // The division is cut to whole blocks: 0.01 s gives 10,000 blocks and 0.0058 s gives 17,241.
    tr.nSampleBlocks = static_cast<uint32_t>(100.0 / block);
    tr.timeSigNumerator = 4;
    tr.timeSigDenominator = 4;
    return tr;
  }
};

TEST_F(BarsTest, ReferenceTrackHasTheMostBarlinesLowestIndexFirst) {
  // An empty song also answers 0, so the result alone does not show that a track exists.
  EXPECT_EQ(calcLongestTrack(), 0u);
  addTrack({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  addTrack({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  addTrack({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(calcLongestTrack(), 1u);
}

TEST_F(BarsTest, ATimeJustBeforeABarlineCountsAsTheNextBarOnlyForBarLookup) {
  addTrack({1.0f, 2.0f, 3.0f, 4.0f, 5.0f}, 0.0f, 0.0058);
  const double time = 4.0 - 0.006;  // 6 ms before barline 3
  double start = 0;
  double end = 0;
  // 3.994 s lies inside bar 3 (3.0 to 4.0), yet the lookup answers 4, so its tolerance is wider
  // than one block of 5.8 ms. Bar n starts at barlineTime[n - 1].
  EXPECT_EQ(TQGetBarAtTime(time, &start, &end, false), 4u);
  EXPECT_DOUBLE_EQ(start, 4.0);
  EXPECT_DOUBLE_EQ(end, 5.0);
  // The fractional bar has no such tolerance: 3 + 0.994 is cut to 3.
  EXPECT_EQ(static_cast<int>(calcFloatBarFromTime(static_cast<float>(time))), 3);
  // After the last barline no barline closes the bar.
  EXPECT_EQ(TQGetBarAtTime(7.0, &start, &end, false), 5u);
  // Both outputs are overwritten with -1, so the 4.0 and 5.0 of the earlier call do not linger.
  EXPECT_EQ(start, -1.0);
  EXPECT_EQ(end, -1.0);
  EXPECT_EQ(TQCalcProportionTimeThroughBar(7.0, false), 0.0);
}

TEST_F(BarsTest, FractionalBarsConvertBothWays) {
  addTrack({3.0f, 5.0f}, 1.0f);
  // Bar 0 runs from the score start at 1 s to the barline at 3 s, so 2 s is bar 0.5 and 4 s is
  // 1.5. Before the score start the answer is -1. From the last barline on it stays at 1.999,
  // which still truncates to bar 1.
  struct Case {
    float time, bar;
  } toBar[] = {{4.0f, 1.5f}, {0.5f, -1.0f}, {5.0f, 1.999f}, {2.0f, 0.5f}, {9.0f, 1.999f}};
  for (const Case& c : toBar) EXPECT_NEAR(calcFloatBarFromTime(c.time), c.bar, 1e-5) << c.time;
  // The way back scales inside the bar: 0.99995 gives 1 + 0.99995 x 2 = 2.9999 s. A bar past the
  // end, such as 6, gives the last barline.
  struct Back {
    float bar, time;
  } toTime[] = {{1.5f, 4.0f}, {0.99995f, 2.9999f}, {0.0f, 1.0f}, {6.0f, 5.0f}};
  for (const Back& c : toTime) EXPECT_NEAR(calcTimeFromFloatBar(c.bar), c.time, 1e-4) << c.bar;
  // Set after the bar cases, because in this mode both conversions hand their argument back
  // unchanged.
  g_TQNoteMode = 8;  // the bend display shows seconds
  EXPECT_EQ(calcFloatBarFromTime(4.0f), 4.0f);
  EXPECT_EQ(calcTimeFromFloatBar(1.5f), 1.5f);
}

TEST_F(BarsTest, WithoutBarlinesEverythingIsZero) {
  addTrack({});
  EXPECT_EQ(calcFloatBarFromTime(3.0f), 0.0f);
  EXPECT_EQ(calcTimeFromFloatBar(2.0f), 0.0f);
  // Null is accepted for both outputs here.
  EXPECT_EQ(TQGetBarAtTime(3.0, nullptr, nullptr, true), 0u);
  EXPECT_EQ(TQCalcTrackTempo(0), 120u);
}

TEST_F(BarsTest, TempoComesFromTheMeanBarOfTheFirstTrackWithBarlines) {
  g_TQMetronomeTempo = 96;
  EXPECT_EQ(TQCalcSongTempo(), 96u);
  addTrack({});
  EXPECT_EQ(TQCalcSongTempo(), 96u);
  addTrack({1.0f, 3.0f, 5.0f});
  // The mean bar runs from the score start to the last barline, divided by the barline count: 5 s
  // / 3 = 1.667 s, and 240 / 1.667 = 144. The gaps between barlines alone would give 120.
  EXPECT_EQ(TQCalcTrackTempo(1), 144u);
  EXPECT_EQ(TQCalcSongTempo(), 144u);
  EXPECT_NEAR(TQCalcBarDuration(true), 240.0 / 144.0, 1e-9);
  EXPECT_EQ(g_TQTempo, 144u);
  // A damaged track whose barlines all sit on the score start has no
  // mean bar: the default tempo instead of a division by zero.
  TunewrightTrack& flat = addTrack({2.0f, 2.0f}, 2.0f);
  (void)flat;
  EXPECT_EQ(TQCalcTrackTempo(2), 120u);
}

TEST_F(BarsTest, SixteenthsPerBarFollowTheTimeSignature) {
  TunewrightTrack& t = addTrack({2.0f});
  // A beat shorter than a sixteenth gives 0: 5/32 does not become 5 x 16 / 32 = 2. A denominator
  // of 0 also gives 0.
  struct Case {
    int16_t num, den;
    uint32_t sixteenths;
  } cases[] = {{6, 8, 12}, {3, 2, 24}, {4, 4, 16}, {5, 32, 0}, {3, 0, 0}};
  for (const Case& c : cases) {
    t.timeSigNumerator = c.num;
    t.timeSigDenominator = c.den;
    EXPECT_EQ(maxNotesInBar(2.0), c.sixteenths) << c.num << "/" << c.den;
  }
}

TEST_F(BarsTest, DraggedBarlinesKeepTheMinimumBarLength) {
  TunewrightTrack& t = addTrack({1.1f, 3.0f, 5.0f}, 1.0f);
  validateTQBarline(0);
  // The minimum is 0.3 s, counted for barline 0 from the score start: 1.0 + 0.3.
  EXPECT_NEAR(t.barlineTime[0], 1.30, 1e-6);
  t.barlineTime[1] = 1.4f;  // too close to barline 0
  validateTQBarline(1);
  // Measured from the corrected barline 0, 1.3 + 0.3, so the order of the calls matters.
  EXPECT_NEAR(t.barlineTime[1], 1.60, 1e-6);
  t.barlineTime[2] = 500.0f;  // past the audio
  validateTQBarline(2);
  EXPECT_NEAR(t.barlineTime[2], 100.0, 1e-4);
}

TEST_F(BarsTest, ScoreStartStaysBeforeTheFirstBarlineAndAtTheFirstNote) {
  TunewrightTrack& t = addTrack({2.0f, 4.0f}, 1.9f);
  t.flags = 0;
  EXPECT_TRUE(validateTQScoreStart(false));
  // The same 0.3 s is kept before the first barline: 2.0 - 0.3.
  EXPECT_NEAR(t.scoreStart, 1.70, 1e-6);
  ASSERT_TRUE(TQAddNote(0));
  // Only the harmonic times are set, and the score start then follows harmonicStartTime to 1.5.
  t.notes[0].harmonicStartTime = 1.5f;
  t.notes[0].harmonicEndTime = 1.8f;
  EXPECT_TRUE(validateTQScoreStart(false));
  EXPECT_FLOAT_EQ(t.scoreStart, 1.5f);
  EXPECT_FALSE(validateTQScoreStart(true));
}

TEST_F(BarsTest, NotesInABarCountPresentOverlappingNotes) {
  TunewrightTrack& t = addTrack({2.0f, 4.0f});
  struct N {
    float start, end;
  } notes[] = {{0.5f, 1.0f}, {1.5f, 2.5f}, {2.5f, 3.0f}, {3.99995f, 5.0f}, {4.5f, 5.0f}};
  for (const N& n : notes) {
    ASSERT_TRUE(TQAddNote(0));
    // The note is reached through t.notes again after each TQAddNote; no pointer is kept across
    // the call.
    t.notes[t.nNotes - 1].startTime = n.start;
    t.notes[t.nNotes - 1].endTime = n.end;
  }
  // The note from 1.5 to 2.5 crosses barline 0 and counts in both bar 0 and bar 1.
  EXPECT_EQ(notesInBar(0), 2u);
  EXPECT_EQ(notesInBar(1), 2u);  // the note starting within 0.0001 of barline 1 belongs to bar 2
  EXPECT_EQ(notesInBarAtTime(3.0f), 2u);
  // The last bar has no closing barline but still counts its notes.
  EXPECT_EQ(notesInBar(2), 2u);
}

TEST_F(BarsTest, TimeSignatureChangesEveryTrackAndKeyLocksIt) {
  addTrack({});
  addTrack({});
  setTQTimeSignature(3, 4, 1);
  for (uint32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(tunewrightTracks.track[t].timeSigNumerator, 3);
    EXPECT_EQ(tunewrightTracks.track[t].commonTimeSymbol, 1);
  }
  // Despite its name this changes track 0 and leaves track 1 at 3.
  setTQGlobalTimeSignature(6, 8);
  EXPECT_EQ(tunewrightTracks.track[0].timeSigNumerator, 6);
  EXPECT_EQ(tunewrightTracks.track[1].timeSigNumerator, 3);
  setTQKeySignature(1, -2);
  EXPECT_EQ(tunewrightTracks.track[0].keySignature, -2);
  EXPECT_TRUE(g_TQKeySigLocked);
}

}  // namespace

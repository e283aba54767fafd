// Note-count limits, expected lengths, quarter-rounded ratios and aligned
// barlines.
#include <cmath>

#include "rhythm/stage/note_length_prediction.h"
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/stage_test_song.h"

namespace {

TEST_F(StageTest, TheSmallestNoteAndTheNotesABarMayHold) {
  EXPECT_EQ(SmallestNoteValueAllowed(179.9), 16);
  EXPECT_EQ(SmallestNoteValueAllowed(180), 8);
  EXPECT_EQ(SmallestNoteValueAllowed(60), 16);
  struct Case {
    int num, den;
    double barLength;
    unsigned notes;
  };
  const Case cases[] = {
      {4, 4, 2.0, 32},  // 120 bpm
      {3, 4, 1.5, 24},  // 120 bpm
      {6, 8, 2.0, 24},  // 60 bpm in dotted quarters
      {4, 4, 1.0, 16},  // 240 bpm: eighths at most
      {6, 8, 0.6, 12},  // 200 bpm
  };
  for (const Case& c : cases) {
    setSignature(c.num, c.den);
    EXPECT_EQ(MaxNumberOfNotesAllowed(c.barLength), c.notes) << c.num << "/" << c.den << " " << c.barLength;
  }
}

TEST_F(StageTest, ABarIsTooFullPastItsLimit) {
  addRun(33, 0.0f, 2.0f / 33, 0.05f);
  EXPECT_TRUE(TooManyNotesInBar(ProposedBar(0.0, 2.0))) << "33 notes start in a 2 s bar of 4/4";
  EXPECT_FALSE(TooManyNotesInBar(ProposedBar(2.0f / 33 - 0.001, 2.0))) << "32 of them";
  EXPECT_FALSE(TooManyNotesInBar(ProposedBar(-3.0, -1.0))) << "a bar before the first note holds none";
}

TEST_F(StageTest, ExpectedLengthsAverageTheEarliestHistory) {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  params->FirstBar(0);
  ExpectedLengths lengths;
  for (double beat : {0.5, 0.6, 0.7, 0.8}) lengths.SetExpectedLengths(beat, beat * 4, 4);
  unsigned count = 3;
  EXPECT_NEAR(lengths.LastBeats(count), 0.6, 1e-9);
  EXPECT_EQ(count, 3u);
  EXPECT_NEAR(lengths.Beat(), 0.65, 1e-9) << "the whole history";
  count = 0;
  EXPECT_TRUE(std::isnan(lengths.LastBars(count)));
  EXPECT_EQ(count, 0u);
  params->FirstBar(1);
}

TEST_F(StageTest, RatiosRoundToQuarters) {
  const struct {
    double a, b, ratio;
  } cases[] = {{1.2, 1, 1.25}, {1.4, 1, 1.5}, {2.37, 1, 2.5}, {0.25, 0.5, 0.5}, {1, 0, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(IOI(c.a, 1) / IOI(c.b, 1), c.ratio) << c.a << "/" << c.b;
}

TEST_F(StageTest, AlignedBarlinesFollowTheScoreStartAndSlowTempos) {
  // Aligned barlines lie on the tempo grid from the score start, where the
  // regular grid starts at time 0.
  track().flags = kRhythmTrackPredicted;
  track().scoreStart = 0.1f;
  addRun(8, 0.1f, 0.5f, 0.45f);
  EXPECT_EQ(TQRhythm_ProcessNewNotes(0u, kRhythmRegularBarlines), -1);
  ASSERT_EQ(track().nBarlines, 2u);
  EXPECT_NEAR(track().barlineTime[0], 2.1f, 0.011f);
  EXPECT_NEAR(track().barlineTime[1], 4.1f, 0.011f);
  EXPECT_EQ(writtenLength(note(4)), 256);

  // At 30 bpm and below the slow end of the beat range has no meaning.
  for (uint32_t tempo : {30u, 20u}) {
    g_TQTempo = tempo;
    AlignBarline align;
    const auto range = BarlinePredictionParameters::Instance()->ExpLengths().BeatRange();
    EXPECT_TRUE(std::isfinite(range.second)) << tempo;
    EXPECT_GT(range.second, range.first) << tempo;
  }
}

}  // namespace

namespace {

TEST_F(StageTest, ARestartPredictsFromNinetyQuarterNotesAMinute) {
  const struct {
    int num, den;
    double beat, bar;
    std::pair<double, double> beatRange, barRange;
  } cases[] = {
      {4, 4, 2.0 / 3, 8.0 / 3, {0.5, 1.0}, {2.0, 4.0}},
      {3, 4, 2.0 / 3, 2.0, {0.5, 1.0}, {1.5, 3.0}},
      // The beat is a dotted quarter, and so is its range.
      {6, 8, 1.0, 2.0, {0.75, 1.5}, {1.5, 3.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.num) + "/" + std::to_string(c.den));
    TearDown();
    SetUp();
    setSignature(c.num, c.den);
    addNote(0.2f, 0.5f);
    addNote(0.9f, 1.1f);
    track().barlineTime[0] = 5.0f;
    track().nBarlines = 1;
    listNotes();
    BarLengthPredictor predictor(Talvest::CTimeSig(c.num, c.den));
    unsigned bar = 0;
    predictor.SetForProcessNewNotes(bar, true);
    const ExpectedLengths& expected = BarlinePredictionParameters::Instance()->ExpLengths();
    EXPECT_EQ(bar, 0u);
    EXPECT_EQ(BarlinePredictionParameters::Instance()->FirstBar(), 1u);
    EXPECT_NEAR(expected.Beat(), c.beat, 1e-4);
    EXPECT_NEAR(expected.Bar(), c.bar, 1e-4);
    EXPECT_NEAR(expected.BeatRange().first, c.beatRange.first, 1e-9);
    EXPECT_NEAR(expected.BeatRange().second, c.beatRange.second, 1e-9);
    EXPECT_NEAR(expected.BarRange().first, c.barRange.first, 1e-9);
    EXPECT_NEAR(expected.BarRange().second, c.barRange.second, 1e-9);
    // Two onsets are too few to profile: the expected bar stands, its end
    // clear of the notes.
    EXPECT_NEAR(predictor.GetPredictedBar().Start(), 0.0, 1e-9);
    EXPECT_NEAR(predictor.GetPredictedBar().Length(), c.bar, 1e-4);
    EXPECT_EQ(track().nBarlines, 1u) << "a restart keeps barline 0 only";
  }
}

TEST_F(StageTest, ANoteAroundTheTargetIsSplitAtEvenDivisionsOfTheBeat) {
  // A short note from 0 to aEnd, then the note that holds the target, with a
  // beat of 1 s in 4/4: notes longer than a fifth of the bar (0.8 s) are
  // split into halves or thirds by their length in beats.
  const struct {
    const char* name;
    float aEnd, bStart, bLength;
    std::vector<double> ends;
  } cases[] = {
      {"1.5 beats: thirds", 0.5f, 1.0f, 1.5f, {0.5, 1.0, 1.5, 2.0, 2.5}},
      {"3.1 beats: thirds", 0.5f, 1.0f, 3.1f, {0.5, 1.0, 1.0 + 3.1 / 3, 1.0 + 6.2 / 3, 4.1}},
      {"1.2 beats: halves", 0.5f, 1.0f, 1.2f, {0.5, 1.0, 1.6, 2.2}},
      {"shorter than a fifth of a bar: not split", 0.5f, 1.0f, 0.7f, {0.5, 1.0, 1.7}},
      // The first note is split in half too; its end is the second's start.
      {"ends tolerantly equal are proposed once", 1.0f, 1.00005f, 0.7f, {0.5, 1.00005, 1.70005}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    addNote(0.0f, c.aEnd);
    addNote(c.bStart, c.bStart + c.bLength);
    listNotes();
    BarlinePredictionParameters::Instance()->ExpLengths().SetExpectedLengths(1.0, 4.0, 4);
    NoteInterval interval(0.0);
    interval.Resolve(c.bStart + c.bLength / 2, 1.0);
    std::vector<double> ends;
    for (const ProposedBar& p : interval.Proposals()) ends.push_back(p.End());
    std::sort(ends.begin(), ends.end());
    ASSERT_EQ(ends.size(), c.ends.size());
    for (std::size_t k = 0; k < ends.size(); ++k) EXPECT_NEAR(ends[k], c.ends[k], 1e-5) << k;
  }
}

TEST_F(StageTest, ABarEndingOnATooFullCandidateIsNeverProposed) {
  // 40 short notes in the first second, then one long note holding the
  // target: a bar from 0 ending anywhere after them holds too many notes.
  addRun(40, 0.0f, 0.025f, 0.02f);
  addNote(1.0f, 2.5f);
  listNotes();
  BarlinePredictionParameters::Instance()->ExpLengths().SetExpectedLengths(1.0, 4.0, 4);
  NoteInterval interval(0.0);
  const ProposedBar& bar = interval.Resolve(1.8, 1.0);
  EXPECT_TRUE(interval.Proposals().empty());
  EXPECT_NEAR(bar.End(), 1.8, 1e-9) << "without a candidate the target stands";
}

TEST_F(StageTest, TheWalkOverTheListedNotes) {
  for (float s : {0.0f, 1.0f, 2.0f, 3.0f}) addNote(s, s + 0.8f);
  listNotes();
  NoteInterval walk(0.0);
  EXPECT_FALSE(walk.Last());
  EXPECT_EQ(walk.Current(), 1u) << "a note at the start is not after it";
  EXPECT_NEAR(walk.Length(), 1.0, 1e-9);
  ++walk;
  ++walk;
  EXPECT_EQ(walk.Current(), 3u);
  EXPECT_NEAR(walk.Length(), 1.0, 1e-9);
  EXPECT_NEAR(walk.TotalLength(), 3.0, 1e-9);
  ++walk;
  EXPECT_TRUE(walk.Last());
  EXPECT_EQ(walk.Current(), 3u) << "the last note stays current";

  walk.JumpTo(1.5);
  EXPECT_EQ(walk.Current(), 2u);
  EXPECT_FALSE(walk.SplitsNote(1.9)) << "note 1 ends at 1.8";
  EXPECT_TRUE(walk.SplitsNote(1.5));
  walk.JumpTo(3.5);
  EXPECT_TRUE(walk.Last());
  EXPECT_TRUE(walk.SplitsNote(3.5)) << "the last note is split when nothing follows";
  EXPECT_TRUE(walk.ExceedsLastNoteEnd(3.9));
  EXPECT_FALSE(walk.ExceedsLastNoteEnd(3.7));
  EXPECT_TRUE(NoteInterval(3.5).Last()) << "no onset after the start";
}

}  // namespace

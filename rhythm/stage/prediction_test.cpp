// Note-count limits, expected lengths, quarter-rounded ratios and aligned
// barlines.
#include <cmath>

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
      {4, 4, 2.0, 32},   // 120 bpm
      {3, 4, 1.5, 24},   // 120 bpm
      {6, 8, 2.0, 24},   // 60 bpm in dotted quarters
      {4, 4, 1.0, 16},   // 240 bpm: eighths at most
      {6, 8, 0.6, 12},   // 200 bpm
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
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TQQuarterRatio(c.a, c.b), c.ratio) << c.a << "/" << c.b;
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

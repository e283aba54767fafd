// Note-length prediction: beat hypotheses from inter-onset categories, beats
// counted along the notes, the window's onset count, and the metrical fit
// that compares candidate bars.
#include "rhythm/stage/note_length_prediction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rhythm/stage/beat_divisions.h"
#include "rhythm/stage/stage_test_song.h"

namespace {

// Expected lengths as a restart at 90 quarter notes a minute leaves them in
// 4/4: beat (0.5, 1.0) s, bar (2.0, 4.0) s.
void restartLengths() {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  params->FirstBar(1);
  params->ExpLengths().Reset();
  params->ExpLengths().SetExpectedLengths(2.0 / 3, 8.0 / 3, 4);
  params->ExpLengths().SetExpectedRanges({0.5, 1.0}, {2.0, 4.0}, 4);
}

TEST_F(StageTest, TheFirstBarKeepsDistinctBeatHypotheses) {
  TQNotationWrapper::Instance()->SyncToTQ();
  restartLengths();
  NotePredictions p;
  // 0.3 s stands for an eighth of a 0.6 s beat, within 15 % of the 0.65 s
  // quarter: the two are one hypothesis, the 0.9 s quarter another.
  for (double mean : {0.3, 0.65, 0.9}) p.Add(mean, 1);
  ASSERT_EQ(p.Categorise(), 2u);
  std::vector<double> beats;
  for (const IOI& h : p.Clusters().Hypotheses()) beats.push_back(h.Mean());
  std::sort(beats.begin(), beats.end());
  EXPECT_LT(beats[0], 0.66);
  EXPECT_NEAR(beats[1], 0.9, 1e-9);
  EXPECT_FALSE(p.End());
}

TEST_F(StageTest, LaterBarsTakeTheHypothesisNearestTheExpectedBeat) {
  TQNotationWrapper::Instance()->SyncToTQ();
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  params->ExpLengths().Reset();
  params->FirstBar(0);
  params->ExpLengths().SetExpectedLengths(0.5, 2.0, 4);  // a history of one 2 s bar
  // Wide ranges, so that halves, quarters and dotted quarters all qualify.
  params->ExpLengths().SetExpectedRanges({0.3, 1.2}, {1.2, 4.8}, 4);
  NotePredictions p;
  for (double mean : {0.25, 0.5, 1.0, 1.5}) p.Add(mean, 2);
  ASSERT_EQ(p.Categorise(), 1u);
  EXPECT_NEAR(p.GetBeatLength(), 0.5, 1e-9);
  EXPECT_NEAR(p.GetBarLength(), 2.0, 1e-9);
  const struct {
    double length, beats;
  } matches[] = {{1.0, 2}, {0.25, 0.5}, {0.75, 1.5}, {0.0, 0}, {0.00005, 0}, {0.6, 1.25}};
  for (const auto& m : matches) EXPECT_DOUBLE_EQ(p.BestMatch(m.length), m.beats) << m.length;
  ++p;
  EXPECT_TRUE(p.End());
  params->FirstBar(1);
}

TEST_F(StageTest, AWindowNeedsEightOnsetsToBeProfiled) {
  addRun(9, 0.0f, 2.0f / 3, 0.6f);
  listNotes();
  restartLengths();
  // The onset at the window start does not count.
  EXPECT_TRUE(NoteLengthPredictor(0.0, 4.9).TooFewEventsForTempoProfiling()) << "seven onsets";
  NoteLengthPredictor eight(0.0, 5.5);
  ASSERT_FALSE(eight.TooFewEventsForTempoProfiling()) << "eight onsets";
  EXPECT_NEAR(eight.PredictBarLength(4), 8.0 / 3, 1e-3) << "four beats of 2/3 s";
  EXPECT_NEAR(eight.GetBeatLength(), 2.0 / 3, 1e-3);
}

TEST_F(StageTest, TheMetricalFitChoosesAmongTheBeatHypotheses) {
  // Quarter, quarter, half at 100 quarter notes a minute: the best-rated
  // hypothesis is a 0.9 s beat, but the bar counted in 0.6 s beats puts its
  // onsets on the downbeat, the second beat and the half bar.
  for (int bar = 0; bar < 5; ++bar) {
    const float s = bar * 2.4f;
    addNote(s, s + 0.55f);
    addNote(s + 0.6f, s + 1.15f);
    addNote(s + 1.2f, s + 2.3f);
  }
  listNotes();
  restartLengths();
  NoteLengthPredictor predictor(0.0, 8.0);
  ASSERT_FALSE(predictor.TooFewEventsForTempoProfiling());
  const std::vector<IOI>& hypotheses = predictor.Clusters().Hypotheses();
  ASSERT_GE(hypotheses.size(), 2u);
  EXPECT_NEAR(hypotheses.front().Mean(), 0.9, 0.01);
  EXPECT_NEAR(predictor.PredictBarLength(4), 2.4, 1e-3);
  EXPECT_NEAR(predictor.GetBeatLength(), 0.6, 1e-3);
}

TEST_F(StageTest, ALongerBarThatOnlyRepeatsAShorterOneIsNotTaken) {
  // Every case offers 0.5 s and 1 s beats, 120 and 60 quarter notes a
  // minute. A 4 s bar holds twice the onsets of a 2 s one and so would fit
  // better, but two 2 s bars hold them on positions at least as strong:
  // the faster reading stands.
  const struct {
    const char* name;
    std::vector<float> onsets;  // each note lasts until just before the next
    double bar, beat;
  } cases[] = {
      {"an even stream of quarter notes",
       {0, 0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f},
       2.0,
       0.5},
      {"a half and two quarters a bar", {0, 1, 1.5f, 2, 3, 3.5f, 4, 5, 5.5f, 6, 7, 7.5f, 8}, 2.0, 0.5},
      // The rest before the first note is part of the first bar.
      {"quarter notes after a rest", {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7, 7.5f}, 2.0, 0.5},
      // The positions of two 2 s bars hold eighths too: a pattern two bars
      // long does not make the 4 s bar.
      {"a pattern two bars long", {0, 1, 1.5f, 2, 2.25f, 2.5f, 3, 4, 5, 5.5f, 6, 6.25f, 6.5f, 7, 8}, 2.0, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (std::size_t k = 0; k + 1 < c.onsets.size(); ++k) addNote(c.onsets[k], c.onsets[k + 1] - 0.05f);
    addNote(c.onsets.back(), c.onsets.back() + 0.45f);
    listNotes();
    restartLengths();
    NoteLengthPredictor predictor(0.0, 8.0);
    ASSERT_FALSE(predictor.TooFewEventsForTempoProfiling());
    std::vector<double> beats;
    for (const IOI& h : predictor.Clusters().Hypotheses()) beats.push_back(h.Mean());
    EXPECT_NE(std::find_if(beats.begin(), beats.end(), [](double b) { return std::fabs(b - 1.0) < 0.01; }), beats.end())
        << "the 1 s beat is a hypothesis";
    EXPECT_NEAR(predictor.PredictBarLength(4), c.bar, 1e-3);
    EXPECT_NEAR(predictor.GetBeatLength(), c.beat, 1e-3);
  }
}

TEST_F(StageTest, OnsetsFallOnTheMetricalPositionsOfTheirLevels) {
  const struct {
    int num, den;
    std::vector<std::uint32_t> levels[3];
  } cases[] = {
      {4, 4, {{1, 5}, {3, 7}, {2, 4, 6, 8}}},
      {3, 4, {{}, {1, 3, 5}, {2, 4, 6}}},
      {6, 8, {{}, {1, 4}, {2, 3, 5, 6}}},
      {12, 8, {{1, 7}, {4, 10}, {2, 3, 5, 6, 8, 9, 11, 12}}},
  };
  for (const auto& c : cases) {
    setSignature(c.num, c.den);
    TQNotationWrapper::Instance()->SyncToTQ();
    const BeatDivisions fit(ProposedBar(0, 2));
    for (unsigned level = 0; level < 3; ++level)
      EXPECT_EQ(fit.Level(level).Positions(), c.levels[level]) << c.num << "/" << c.den << " level " << level;
  }
}

TEST_F(StageTest, OnsetsOnTheBeatsFitBetterThanOffBeats) {
  // Bar 1 (0 to 2 s): quarter notes on the beats; bar 2 (2 to 4 s): the
  // off-beat eighths; bar 3 (4 to 6 s): onsets that no position captures.
  for (float s : {0.0f, 0.5f, 1.0f, 1.5f, 2.25f, 2.75f, 3.25f, 3.75f, 4.1f, 4.4f, 5.1f, 5.4f}) addNote(s, s + 0.2f);
  listNotes();
  for (unsigned firstBar : {1u, 0u}) {
    SCOPED_TRACE(firstBar ? "first bar" : "later bar");
    BarlinePredictionParameters::Instance()->FirstBar(firstBar);
    const BeatDivisions beats(ProposedBar(0, 2)), offBeats(ProposedBar(2, 4)), nowhere(ProposedBar(4, 6));
    EXPECT_EQ(beats.Level(0).Count(), 2u);
    EXPECT_EQ(beats.Level(1).Count(), 2u);
    EXPECT_EQ(offBeats.Level(2).Count(), 4u);
    EXPECT_TRUE(beats.Valid());
    EXPECT_TRUE(offBeats.Valid());
    EXPECT_FALSE(nowhere.Valid());
    EXPECT_TRUE(beats < offBeats);
    EXPECT_FALSE(offBeats < beats);
    EXPECT_TRUE(offBeats < nowhere) << "any valid fit beats an invalid one";
    EXPECT_FALSE(nowhere < beats);
    EXPECT_FALSE(beats < beats) << "equal fits";
  }
}

TEST_F(StageTest, ANearerOnsetDisplacesTheOneAPositionHeld) {
  // Both later onsets lie within the capture range of the second beat
  // (0.5 s, a quarter of an eighth either side).
  for (float s : {0.0f, 0.45f, 0.49f}) addNote(s, s + 0.01f);
  listNotes();
  BarlinePredictionParameters::Instance()->FirstBar(1);
  const BeatDivisions fit(ProposedBar(0, 2));
  EXPECT_EQ(fit.Level(1).Count(), 1u);
  EXPECT_NEAR(fit.Level(1).DistanceSum(), 0.01, 1e-6) << "the onset at 0.49 s holds the beat";
  EXPECT_EQ(fit.Unassigned(), 1u) << "the one at 0.45 s is free again";
}

}  // namespace

// The tempo finder's window of onsets and interval profile, and the interval
// categories and musical ratios of note-length prediction.
#include "rhythm/stage/tempo_finder.h"

#include "rhythm/stage/note_length_prediction.h"
#include "rhythm/stage/stage_test_song.h"

namespace {

TEST_F(StageTest, TheTempoFinderProfilesTheOnsetsOfItsWindow) {
  for (float s : {1.0f, 1.5f, 2.0f, 2.5f}) addNote(s, s + 0.4f);
  TQNotationWrapper::Instance()->SyncToTQ();
  updateBLPNoteArray();
  CTempoFinderDoc doc;
  // Onsets 1.5, 2.0 and 2.5 lie inside the window; dropping 2.5 leaves one pair, 0.5 s apart.
  EXPECT_EQ(doc.AddEvents(1.0f, 3.0f), 3u) << "a note at the window start is no event";
  EXPECT_EQ(doc.GenerateIntervals(), (std::multiset<double>{0.5})) << "the last event takes no part";

  CTempoFinderDoc late;
  EXPECT_EQ(late.AddEvents(2.5f, 6.0f), 0u);

  CTempoFinderDoc wide;
  // 9.0 is dropped as the last event. Of the pairs left, 2.0 - 0.0 just misses the strict limit,
  // 2.5 - 0.0 exceeds it and 2.5 - 2.0 stays.
  for (double t : {0.0, 2.0, 2.5, 9.0}) wide.AddEvent(t);
  EXPECT_EQ(wide.GenerateIntervals(), (std::multiset<double>{0.5})) << "2.0 s is not charted";
}

TEST_F(StageTest, IntervalsWithinFifteenPercentShareACategory) {
  NotePredictions p;
  const auto categories = [&] { return p.Clusters().Categories(); };
  // The mean is 2.18 / 4 = 0.545. 0.60 is 20 percent above 0.50 yet joins, so the first interval
  // is not the measure.
  for (double mean : {0.50, 0.52, 0.56, 0.60}) p.Add(mean, 1);
  ASSERT_EQ(categories().size(), 1u);
  EXPECT_NEAR(categories()[0].Mean(), 0.545, 1e-9);
  EXPECT_EQ(categories()[0].Count(), 4u);
  p.Add(0.63, 1);  // 0.63 / 0.545 = 1.156
  EXPECT_EQ(categories().size(), 2u);
  p.Add(0.0, 1);
  // 0.4 is far from both categories, so it would open a third if its zero count were not ignored.
  p.Add(0.4, 0);
  EXPECT_EQ(categories().size(), 2u) << "empty intervals are ignored";
}

TEST_F(StageTest, RatiosAreRatedAgainstTheMetre) {
  // The expected rating is a distance: 3.9 lies 0.1 from 4, but 0.9 from 3 in 6/8.
  EXPECT_NEAR(Ratings(Talvest::CTimeSig(4, 4)).RateThis(3.9), 0.1, 1e-9);
  EXPECT_NEAR(Ratings(Talvest::CTimeSig(6, 8)).RateThis(3.9), 0.9, 1e-9);
  EXPECT_NEAR(Ratings(Talvest::CTimeSig(4, 4)).RateThis(7.0), 1.0, 1e-9) << "twice the largest ratio";
  EXPECT_NEAR(Ratings(Talvest::CTimeSig(4, 4)).RateThis(1.4), 0.1, 1e-9);
}

}  // namespace

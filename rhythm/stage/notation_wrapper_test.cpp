// The track view: bar and barline queries, the end of a barline search and
// its budget, and the notes a solved bar takes.
#include "rhythm/stage/prediction.h"
#include "rhythm/stage/stage_test_song.h"

namespace {

void setBarlines(std::initializer_list<float> times) {
  StageTest::track().nBarlines = 0;
  for (float b : times) StageTest::track().barlineTime[StageTest::track().nBarlines++] = b;
  TQNotationWrapper::Instance()->SyncToTQ();
}

TEST_F(StageTest, TheViewFindsTheBarsOfTimes) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  setBarlines({});
  EXPECT_EQ(view->FindEndOfBarBarline(3.0f), 0u) << "no barlines";
  unsigned b = 0;
  view->ClearBarlines(0);
  EXPECT_EQ(track().nBarlines, 0u);

  track().scoreStart = 0.5f;
  setBarlines({2.0f, 4.0f, 6.0f});
  const struct {
    float time;
    unsigned endOfBar, preceding;
  } cases[] = {{0.1f, 0, 0}, {2.0f, 0, 0}, {2.00005f, 0, 0}, {2.1f, 1, 0}, {5.9f, 2, 1}, {9.0f, 2, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(view->FindEndOfBarBarline(c.time), c.endOfBar) << c.time;
    EXPECT_EQ(view->FindPrecedingBarline(c.time), c.preceding) << c.time;
  }
  EXPECT_FLOAT_EQ(view->GetBarStartTime(0), 0.5f);
  EXPECT_FLOAT_EQ(view->GetBarStartTime(2), 4.0f);
  EXPECT_FLOAT_EQ(view->GetBarEndTime(2), 6.0f);
  b = 2;
  view->IncrementBarline(b);
  EXPECT_EQ(b, 2u) << "not past the last barline";
  b = 0;
  view->DecrementBarline(b);
  EXPECT_EQ(b, 0u);
  float at = 0;
  EXPECT_TRUE(view->IntersectedByBarline({TQFloat(3.0f), TQFloat(6.5f)}, at));
  EXPECT_FLOAT_EQ(at, 4.0f);
  EXPECT_FALSE(view->IntersectedByBarline({TQFloat(2.0f), TQFloat(4.0f)}, at)) << "barlines at the ends";

  view->ClearBarlines(1);
  EXPECT_EQ(barlines(), (std::vector<float>{2.0f, 4.0f}));
  EXPECT_EQ(track().barlineTime[2], 0.0f);
}

TEST_F(StageTest, ASearchEndsWhenTheLastNotesAreCovered) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  // An early note that lasts long, then 32 short ones: it is still among
  // the last 32 notes.
  addNote(0.0f, 9.0f, 48);
  addRun(31, 0.1f, 0.2f, 0.1f);
  setBarlines({2.0f, 4.0f, 6.5f});
  view->LimitTimeToFindBars(0.0f, 0, 0);
  EXPECT_FALSE(view->ReachedEnd()) << "the long note ends after the last barline";
  EXPECT_EQ(view->NextBarToFind(), 2);
  track().barlineTime[track().nBarlines++] = 9.0f;
  EXPECT_TRUE(view->ReachedEnd());
  EXPECT_EQ(view->NextBarToFind(), -1);
  view->LimitTimeToFindBars(0.0f, 3, 0);
  EXPECT_EQ(view->NextBarToFind(), 3) << "a new budget clears the end";

  // A bar limit alone ends the search once reached, or only after a bar
  // came from the playing when asked so.
  track().nBarlines = 3;
  view->LimitTimeToFindBars(0.0f, 3, 1);
  BarlinePredictionParameters::Instance()->PerformedTempoCode(0);
  EXPECT_FALSE(view->OutOfTime());
  BarlinePredictionParameters::Instance()->PerformedTempoCode(1);
  EXPECT_TRUE(view->OutOfTime());
  EXPECT_TRUE(view->ReachedEnd()) << "out of budget";
  EXPECT_EQ(view->NextBarToFind(), 2) << "but not covered";
  view->LimitTimeToFindBars(0.0f, 4, 0);
  EXPECT_FALSE(view->OutOfTime());
}

TEST_F(StageTest, TheScoreStartIsSetByTheFirstNote) {
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  view->SyncToTQ();
  EXPECT_FALSE(view->ScoreStartSet()) << "no notes";
  addNote(1.00005f, 1.4f);
  track().scoreStart = 1.0f;
  view->SyncToTQ();
  EXPECT_TRUE(view->ScoreStartSet());
  track().scoreStart = 0.9f;
  EXPECT_FALSE(view->ScoreStartSet());
}

TEST_F(StageTest, ABarTakesTheNotesThatReachIntoIt) {
  // Bar 1 runs from 2 to 4 s. A note ending 0.0005 s into it does not
  // belong to it; one ending 0.002 s into it does (and so is written in
  // both bars, tied).
  addNote(0.0f, 2.0005f, 60);
  addNote(2.5f, 3.9f, 64);
  setBarlines({2.0f, 4.0f});
  for (unsigned bar = 0; bar < 2; ++bar) TQRhythm_RecalculateFixedBar(static_cast<int>(bar));
  std::pair<unsigned, unsigned> range{0, 1};
  IRhythmStorage::Instance()->UpdateTunewrightFormat(range, 0);
  EXPECT_EQ(note(0).notation.noteCount, 1) << "one piece, in bar 0";

  TearDown();
  SetUp();
  addNote(0.0f, 2.002f, 60);
  addNote(2.5f, 3.9f, 64);
  setBarlines({2.0f, 4.0f});
  for (unsigned bar = 0; bar < 2; ++bar) TQRhythm_RecalculateFixedBar(static_cast<int>(bar));
  IRhythmStorage::Instance()->UpdateTunewrightFormat(range, 0);
  ASSERT_GE(note(0).notation.noteCount, 2) << "tied into bar 1";
  EXPECT_EQ(note(0).notation.notes[note(0).notation.noteCount - 1].barIndex, 1u);
}

TEST_F(StageTest, ALiveBarIsSolvedButNotStored) {
  addRun(8, 0.0f, 0.5f, 0.45f);
  setBarlines({2.0f, 4.0f});
  track().barScore[0] = track().barScore[1] = 7.0;
  // A live bar moves by the offset; at the score start it reaches back one
  // bar at the song tempo (2 s at 120 in 4/4) from its moved end.
  const struct {
    unsigned bar;
    double start, end;
    float offset;
    float movedStart, movedEnd;
  } cases[] = {{1, 2.0, 4.0, 0.5f, 2.5f, 4.5f}, {0, 0.0, 2.0, 1.0f, 1.0f, 3.0f}, {0, 0.0, 2.0, -0.5f, 0.0f, 1.5f}};
  for (const auto& c : cases) {
    CRegionSpec region(c.start, c.end);
    region.vstMode(1);
    CSolutionList solutions;
    EXPECT_EQ(TQRhythm_GetAllSolutionsForBar(solutions, c.bar, region, c.offset), 1);
    EXPECT_EQ(region.vstMode(), 1u);
    EXPECT_FLOAT_EQ(region.start(), c.movedStart) << c.bar << " " << c.offset;
    EXPECT_FLOAT_EQ(region.end(), c.movedEnd) << c.bar << " " << c.offset;
  }
  EXPECT_EQ(IRhythmStorage::Instance()->NumBarsStored(), 0u) << "nothing stored";
  EXPECT_EQ(track().barScore[0], 7.0);
}

TEST_F(StageTest, NotesOfOneVoiceAreCutWhereTheNextStarts) {
  addNote(0.0f, 1.2f, 60);
  addNote(1.0f, 1.9f, 62);
  setBarlines({2.0f});
  TQRhythm_RecalculateFixedBar(0);
  EXPECT_FLOAT_EQ(note(0).endTime, 1.0f);
}

}  // namespace

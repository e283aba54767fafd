// Tests of the headless alert service: answers come from the queue, then
// item 1; every alert is recorded; a presenter takes over when installed.
#include "platform/alerts.h"

#include <gtest/gtest.h>

namespace {

// Exercises the alert service through its public functions, without a screen. The service state
// outlives a single test, so SetUp removes the presenter, the queued answers and the history that
// an earlier test may have left. The beep count has no reset and is compared with its earlier
// value instead.
class AlertsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // nullptr makes an empty std::function, which Alert_Run takes as no presenter.
    Alert_SetPresenter(nullptr);
    Alert_ClearAnswers();
    Alert_ClearHistory();
  }
};

TEST_F(AlertsTest, QueuedAnswersAreUsedInOrderThenTheDefaultItem) {
  Alert_QueueAnswer(2);
  Alert_QueueAnswer(3);
  EXPECT_EQ(Alert_Run(AlertKind::Caution, 130, u"Save?"), 2);
  EXPECT_EQ(Alert_Run(AlertKind::Caution, 130, u"Really?"), 3);
  // Two answers were queued for three alerts, so this one falls back to item 1.
  EXPECT_EQ(Alert_Run(AlertKind::Stop, 132, u"Failed."), 1);

  auto history = Alert_History();
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].params[0], u"Save?");
  EXPECT_EQ(history[0].answer, 2);
  EXPECT_EQ(history[2].kind, AlertKind::Stop);
  EXPECT_EQ(history[2].resourceId, 132);
  EXPECT_EQ(history[2].answer, 1);
}

TEST_F(AlertsTest, PresenterAnswersWhenInstalled) {
  Alert_QueueAnswer(2);
  int shown = 0;
  // The lambda holds a reference to the local shown, so it must be uninstalled before the test
  // returns.
  Alert_SetPresenter([&](const AlertRecord& alert) {
    shown++;
    return alert.params[1] == u"second" ? 2 : 1;
  });
  EXPECT_EQ(Alert_Run(AlertKind::Note, 0, u"first", u"second"), 2);
  // The second parameter defaults to empty text here, so the lambda picks item 1.
  EXPECT_EQ(Alert_Run(AlertKind::Note, 0, u"first"), 1);
  EXPECT_EQ(shown, 2);
  Alert_SetPresenter(nullptr);
  EXPECT_EQ(Alert_Run(AlertKind::Note, 0, u"x"), 2) << "the queue is untouched while presenting";
}

TEST_F(AlertsTest, AQueuedAnswerCanBeDroppedUntilAnAlertTakesIt) {
  const int stray = Alert_QueueAnswer(3);
  const int wanted = Alert_QueueAnswer(2);
  EXPECT_TRUE(Alert_AnswerPending(stray));
  EXPECT_TRUE(Alert_DropAnswer(stray));
  EXPECT_FALSE(Alert_AnswerPending(stray));
  EXPECT_FALSE(Alert_DropAnswer(stray)) << "gone already";
  // With 3 dropped from the front, the 2 queued behind it is next.
  EXPECT_EQ(Alert_Run(AlertKind::Caution, 130, u"Save?"), 2) << "the stray answer did not answer it";
  EXPECT_FALSE(Alert_AnswerPending(wanted)) << "taken";
  EXPECT_FALSE(Alert_DropAnswer(wanted));
  int item = 0;
  EXPECT_FALSE(Alert_TakeQueuedAnswer(&item)) << "nothing left";
  Alert_QueueAnswer(4);
  EXPECT_TRUE(Alert_TakeQueuedAnswer(&item));
  EXPECT_EQ(item, 4);
}

TEST_F(AlertsTest, BeepsAreCounted) {
  int before = Alert_BeepCount();
  Alert_Beep();
  EXPECT_EQ(Alert_BeepCount(), before + 1);
}

}  // namespace

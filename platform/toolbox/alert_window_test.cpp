// Alerts shown as toolbox windows: answered on the main thread, dropped or
// handed over when asked for on a worker.
#include "platform/toolbox/alert_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/resources.h"
#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"

namespace tb {
namespace {

// Checks both ways of answering an alert: as a toolbox window and as a printed line without a
// display. The window test calls ShowAlertWindow directly, first on the main thread and then from
// two workers, with answers queued beforehand. The headless test goes through Alert_Run, so the
// installed presenter is exercised too, and compares the exact text on the standard error.
AlertRecord Make(AlertKind kind, int id, const std::u16string& text) {
  AlertRecord a;
  a.kind = kind;
  a.resourceId = id;
  a.params[0] = text;
  return a;
}

TEST(AlertWindows, MainThreadWorkerStopAndWorkerQuestion) {
  // Events and windows are shared by the whole process, so leftovers from another test would upset
  // the counts and the window list checked below.
  ResetEventLoopForTesting();
  DisposeAllWindowsForTesting();
  QueueAlertAnswer(2);
  EXPECT_EQ(ShowAlertWindow(Make(AlertKind::Caution, 130, u"Recover the backup?")), 2);
  // Headless with nothing to answer: the default button.
  EXPECT_EQ(ShowAlertWindow(Make(AlertKind::Stop, 132, u"Disc full")), 1);
  EXPECT_EQ(ShowAlertWindow(Make(AlertKind::Note, 0, u"Done")), 1) << "the standard note alert";

  std::atomic<int> stopAnswer{0};
  std::thread stopper([&] { stopAnswer = ShowAlertWindow(Make(AlertKind::Stop, 132, u"From a worker")); });
  stopper.join();
  EXPECT_EQ(stopAnswer, 1) << "dropped: answered without a window";
  // Nothing was posted to the main thread for the dropped stop alert.
  EXPECT_EQ(QueuedEventCount(), 0u);

  std::atomic<int> question{0};
  QueueAlertAnswer(2);
  std::thread asker([&] { question = ShowAlertWindow(Make(AlertKind::Caution, 130, u"Keep the take?")); });
  // The worker blocks until the main thread runs its alert, so the loop is pumped here in short
  // turns, for at most 5 seconds.
  double until = GetCurrentEventTime() + 5;
  while (question == 0 && GetCurrentEventTime() < until) RunCurrentEventLoop(0.01);
  asker.join();
  EXPECT_EQ(question, 2) << "shown on the main thread, the answer handed back";
  EXPECT_TRUE(GetWindowList().empty());
}

TEST(AlertWindows, HeadlessAlertsArePrintedWithTheAnswerTheyGot) {
  ASSERT_TRUE(Res_Load());
  // An answer left queued earlier would be taken before the 2 queued here.
  Alert_ClearAnswers();
  InstallHeadlessAlertPresenter();
  Alert_QueueAnswer(2);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Alert_Run(AlertKind::Caution, 130, u"Keep the take?"), 2) << "the queued answer";
  EXPECT_EQ(Alert_Run(AlertKind::Stop, 132, u"The disc is full."), 1) << "then the default button";
  EXPECT_EQ(Alert_Run(AlertKind::Note, 0, u"Done."), 1) << "the standard note alert";
  const std::string said = testing::internal::GetCapturedStderr();
  // The presenter is global, so it is removed before the checks.
  RemoveAlertWindowPresenter();
  EXPECT_EQ(said,
            "Tunewright: alert: Keep the take? (answered 2, \"Cancel\")\n"
            "Tunewright: alert: The disc is full. (answered 1, \"OK\")\n"
            "Tunewright: alert: Done. (answered 1, \"OK\")\n");
  EXPECT_TRUE(GetWindowList().empty()) << "nothing was drawn";
}

}  // namespace
}  // namespace tb

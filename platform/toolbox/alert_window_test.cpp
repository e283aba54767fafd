// Alerts shown as toolbox windows: answered on the main thread, dropped or
// handed over when asked for on a worker.
#include "platform/toolbox/alert_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/toolbox/dialog.h"
#include "platform/toolbox/event_loop.h"
#include "platform/toolbox/window.h"

namespace tb {
namespace {

AlertRecord Make(AlertKind kind, int id, const std::u16string& text) {
  AlertRecord a;
  a.kind = kind;
  a.resourceId = id;
  a.params[0] = text;
  return a;
}

TEST(AlertWindows, MainThreadWorkerStopAndWorkerQuestion) {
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
  EXPECT_EQ(QueuedEventCount(), 0u);

  std::atomic<int> question{0};
  QueueAlertAnswer(2);
  std::thread asker([&] { question = ShowAlertWindow(Make(AlertKind::Caution, 130, u"Keep the take?")); });
  double until = GetCurrentEventTime() + 5;
  while (question == 0 && GetCurrentEventTime() < until) RunCurrentEventLoop(0.01);
  asker.join();
  EXPECT_EQ(question, 2) << "shown on the main thread, the answer handed back";
  EXPECT_TRUE(GetWindowList().empty());
}

}  // namespace
}  // namespace tb

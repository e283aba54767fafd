// Tests of the log of calls that are not available yet: what the user sees
// on the standard error, and the log the shell's tests read.
#include "runtime/not_available.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(NotAvailable, TellsTheUserOnTheStandardErrorAndKeepsTheCallsInOrder) {
  NotAvailable_ClearCalls();
  testing::internal::CaptureStderr();
  NotAvailable("FileOpen 25101");
  NotAvailable("OpenAboutDlg");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Tunewright: FileOpen 25101 is not available yet.\n"
            "Tunewright: OpenAboutDlg is not available yet.\n");
  EXPECT_EQ(NotAvailable_Calls(), (std::vector<std::string>{"FileOpen 25101", "OpenAboutDlg"}));
  NotAvailable_ClearCalls();
  EXPECT_TRUE(NotAvailable_Calls().empty());
}

TEST(NotAvailable, CallsFromSeveralThreadsAreAllKept) {
  NotAvailable_ClearCalls();
  testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 50; ++i) NotAvailable("worker");
    });
  for (std::thread& t : threads) t.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(NotAvailable_Calls().size(), 200u);
  NotAvailable_ClearCalls();
}

}  // namespace

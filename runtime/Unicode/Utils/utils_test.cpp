// Tests of the debug stream, the log file and the stopwatch.
#include "runtime/Unicode/Utils/debug_stream.h"
#include "runtime/Unicode/Utils/log_file.h"
#include "runtime/Unicode/Utils/stopwatch.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

TEST(DebugStream, CollectsTextAndDiscardsItAtEachFlush) {
  dbg << "Destroying cached solutions " << 3 << ' ' << 2.5 << std::string("!");
  EXPECT_EQ(dbg.Pending(), "Destroying cached solutions 3 2.5!");
  // Capture starts after the text is collected, so the check covers just what the flush sends to
  // standard output.
  testing::internal::CaptureStdout();
  dbg << std::endl;
  EXPECT_EQ(dbg.Pending(), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(DebugStream, WritersOnManyThreadsDoNotCorruptTheBuffer) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([] {
      // Each line ends in a flush, so once the four threads have joined nothing may be pending,
      // however their lines were interleaved.
      for (int i = 0; i < 2000; i++) dbg << "bar " << i << std::endl;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(dbg.Pending(), "");
}

TEST(LogFile, AppendsToItsFileInTheCurrentFolder) {
  // The process id keeps test runs at the same time out of each other's folder; in a shared one
  // the appended texts would mix.
  auto dir = std::filesystem::temp_directory_path() / ("tw-log-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto previous = std::filesystem::current_path();
  // The log's name has no folder part on POSIX, so the current folder must change before a LogFile
  // opens it.
  std::filesystem::current_path(dir);
  {
    LogFile log;
    log.Write("MidiPort::MidiPort(void)\n");
    log.Write(42L);
  }
  {
    // The first LogFile was closed at the end of its block; a second on the same name shows that
    // opening keeps the earlier text.
    LogFile log;
    log.Write(std::string(" again"));
  }
  std::ifstream in(LogFile::kFileName);
  std::stringstream text;
  text << in.rdbuf();
  // The old folder comes back before the removal, so the process does not stand in a deleted one.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(text.str(), "MidiPort::MidiPort(void)\n42 again");
}

TEST(Stopwatch, ElapsedSuspendAndResume) {
  using namespace std::chrono_literals;
  CTimer timer;
  EXPECT_EQ(timer.elapsed(), 0.0) << "the first reading after construction";
  std::this_thread::sleep_for(20ms);
  EXPECT_GE(timer.elapsed(), 0.015);

  CTimer suspended;
  auto wallStart = std::chrono::steady_clock::now();
  suspended.suspend();
  std::this_thread::sleep_for(40ms);
  suspended.resume();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // The suspension lasts at least 40 ms and 35 are demanded; the 5 ms of slack cover the moments
  // of running time outside the wall measurement.
  EXPECT_LE(suspended.time(), wall - 0.035) << "the suspended span is not counted";

  suspended.reset();
  EXPECT_EQ(suspended.elapsed(), 0.0) << "the first reading after reset";
  EXPECT_STREQ(CTimer::timer_exception().what(), " ");
}

}  // namespace

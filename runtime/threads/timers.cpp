// SetTimer / KillTimer on the toolbox's event-loop timers (see timers.h).
#include "runtime/threads/timers.h"

#include "runtime/errors.h"

#include <map>
#include <mutex>

// Keeps repeating event-loop timers in a table keyed by the caller's id. SetTimer installs a timer
// and then files its reference; KillTimer takes the entry out and then removes the timer itself.
// Both touch the table under g_timersLock, and both answer 0 when they fail.
tb::WindowRef appWin = nullptr;

namespace {

// The timer table: the caller's id to the event loop's timer.
std::mutex g_timersLock;
std::map<unsigned, tb::EventLoopTimerRef> theTimers;

constexpr double kSecondsPerMS = 0.001;

}  // namespace

int SetTimer(tb::WindowRef window, unsigned id, unsigned ms, EventLoopTimerProcPtr proc) {
  if (id == 0) {
    Error_Report(0, u"MacTimer::SetTimer -- Calling SetTimer with null ID is not supported");
    return 0;
  }
  if (window != appWin) {
    Error_Report(0, u"MacTimer::SetTimer -- Window parameter not supported");
    return 0;
  }
  // The event loop counts in seconds: 10 ms becomes 0.01, used as first delay and as interval.
  const double seconds = ms * kSecondsPerMS;
  const tb::EventLoopTimerRef timer = tb::InstallEventLoopTimer(seconds, seconds, [proc](tb::EventLoopTimerRef t) {
    if (proc != nullptr) proc(t, nullptr);
  });
  if (timer == 0) return 0;
  std::lock_guard<std::mutex> hold(g_timersLock);
  theTimers[id] = timer;
  return 1;
}

int KillTimer(tb::WindowRef, unsigned id) {
  tb::EventLoopTimerRef timer = 0;
  {
    // The lock covers just the table, so Error_Report and RemoveEventLoopTimer run without it.
    std::lock_guard<std::mutex> hold(g_timersLock);
    auto found = theTimers.find(id);
    if (found != theTimers.end()) {
      timer = found->second;
      theTimers.erase(found);
    }
  }
  if (timer == 0) {
    Error_Report(0, u"MacTimer::KillTimer -- Timer not found");
    return 0;
  }
  tb::RemoveEventLoopTimer(timer);
  return 1;
}

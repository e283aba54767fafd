// The log of calls that are not available yet (see not_available.h).
#include "runtime/not_available.h"

#include <cstdio>
#include <mutex>

namespace {

// Keeps one list of reported calls for the whole process, guarded by its mutex: a report is
// appended under the lock and printed after its release, and readers get a copy.
struct CallLog {
  std::mutex lock;
  std::vector<std::string> calls;
};

// Built on first use, so even a report made during static initialisation finds it ready.
CallLog& Log() {
  static CallLog log;
  return log;
}

}  // namespace

void NotAvailable(const std::string& name) {
  {
    std::lock_guard<std::mutex> hold(Log().lock);
    Log().calls.push_back(name);
  }
  std::fprintf(stderr, "Tunewright: %s is not available yet.\n", name.c_str());
}

std::vector<std::string> NotAvailable_Calls() {
  std::lock_guard<std::mutex> hold(Log().lock);
  return Log().calls;
}

void NotAvailable_ClearCalls() {
  std::lock_guard<std::mutex> hold(Log().lock);
  Log().calls.clear();
}

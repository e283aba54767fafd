// CTimer: a stopwatch that can be suspended, and PerformHeapCheck, a scoped
// heap check that does nothing. Both are carried for diagnostics only.
//
// The stopwatch reads the monotonic clock, so changes to the time of day
// never make it jump.
#pragma once

#include <exception>

class CTimer {
 public:
  class timer_exception : public std::exception {
   public:
    const char* what() const noexcept override { return " "; }
  };

  CTimer();
  double time() const;  // seconds since the start, less suspended spans
  void reset();
  bool suspend();
  bool resume();
  // Seconds since the previous reading; 0 on the first call after
  // construction or reset().
  double elapsed();

  static CTimer& theTimer();

 private:
  bool m_suspended = false;
  double m_last;         // the last reading (a moment until the first elapsed())
  double m_suspendedAt;  // seconds
  double m_start;        // seconds
  double m_unused = -1.0;
};

class PerformHeapCheck {
 public:
  PerformHeapCheck() {}
};

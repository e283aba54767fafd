// CTimer: see stopwatch.h.
#include "runtime/Unicode/Utils/stopwatch.h"

#include <chrono>

namespace {

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

CTimer g_theTimer;

}  // namespace

CTimer::CTimer() : m_last(Now()), m_suspendedAt(m_last), m_start(m_last) { (void)m_unused; }

double CTimer::time() const { return Now() - m_start; }

void CTimer::reset() {
  m_start = Now();
  m_last = m_start;
}

bool CTimer::suspend() {
  m_suspended = true;
  m_suspendedAt = Now();
  return true;
}

bool CTimer::resume() {
  m_suspended = false;
  // Moving the start forward by the suspended span hides it from time(): started at 100, suspended
  // from 105 to 125, the start becomes 120, so at 130 time() gives 10.
  m_start += Now() - m_suspendedAt;
  return true;
}

double CTimer::elapsed() {
  double reading = time();
  double span = reading - m_last;
  m_last = reading;
  // Right after construction or reset() m_last is a clock moment, normally larger than the seconds
  // run, so the difference is negative and comes out as 0.
  return span > 0 ? span : 0;
}

CTimer& CTimer::theTimer() { return g_theTimer; }

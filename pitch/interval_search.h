// The interval search that every fit of the polyphonic search uses: the
// smallest value of a measure (a remaining power) over [lo, hi], found by
// measuring at a quarter in from each end and keeping the half of the
// interval that holds the smaller measure, until the step is fine enough.
// Callers: the phase and amplitude fits (amp_phase_fit.cpp) and the string
// amplitudes (string_amplitudes.cpp).
#pragma once

#include <cstdint>

struct TQIntervalSearchResult {
  double value;         // where the smaller of the last two measures was taken
  double measure;       // that measure
  uint32_t lowerMoves;  // times the interval kept its lower half
  uint32_t upperMoves;  // times it kept its upper half
  bool upperPoint;      // the value is the point a quarter in from the upper end
};

// keepGoing(step, lo) says whether to narrow again after each round. On equal
// last measures the upper point wins when upperOnTie is set, else the lower.
template <typename Measure, typename KeepGoing>
TQIntervalSearchResult TQIntervalSearch(double lo, double hi, double step, Measure measure, KeepGoing keepGoing,
                                        bool upperOnTie) {
  double x1, x2, m1, m2;
  uint32_t lower = 0, upper = 0;
  for (;;) {
    x1 = lo + step;
    x2 = hi - step;
    m1 = measure(x1);
    m2 = measure(x2);
    if (m2 > m1) {
      hi = lo + 2.0 * step;
      ++lower;
    } else {
      lo = hi - 2.0 * step;
      ++upper;
    }
    step = (hi - lo) / 4.0;
    if (!keepGoing(step, lo)) break;
  }
  const bool takeUpper = upperOnTie ? m2 <= m1 : m2 < m1;
  return takeUpper ? TQIntervalSearchResult{x2, m2, lower, upper, true}
                   : TQIntervalSearchResult{x1, m1, lower, upper, false};
}

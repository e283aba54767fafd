// The rhythm solver's constants, read-only for the whole run: the call and
// time limits of the search and the divisor of a region's very-accurate limit.
#pragma once

struct TQRhythmHeuristics {
  static constexpr unsigned maxCallsToFindAllSolutions = 2500;
  static constexpr unsigned minCallsToFindAllSolutions = 100;
  static constexpr unsigned maxTimeInFindAllSolutions = 2;  // centiseconds
  static constexpr unsigned maxDots = 1;
  static constexpr unsigned magicValue2Divisor = 1u << (maxDots + 2);  // 8
};

// start_values.h - the values a set of globals had when the program
// started, and putting them back. A subsystem's reset lists its globals once
// and takes their start values from their own definitions, so the two can
// never disagree:
//
//   const StartValues kStart(g_a, g_b);   // at namespace scope, beside them
//   void Reset() { kStart.Restore(); }
//
// The copy is taken while the program starts, before any code has run that
// could change the globals.
#pragma once

#include <tuple>

template <typename... T>
class StartValues {
 public:
  explicit StartValues(T&... globals) : globals_(globals...), start_(globals...) {}
  void Restore() const { globals_ = start_; }

 private:
  mutable std::tuple<T&...> globals_;
  std::tuple<T...> start_;
};

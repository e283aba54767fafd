// The tempo finder (tempo_finder.cpp): collects the onsets of the listed
// notes (BLP_TQNotes_CT) in a window and turns them into a profile of
// inter-onset intervals, clustered by mean; and the inter-onset interval
// categories that note-length prediction builds from that profile (IOI,
// NotePredictions::Add) with the musical ratios they are rated against.
#pragma once

#include <list>
#include <set>
#include <vector>

#include "rhythm/solver/time_sig.h"

// One inter-onset interval, or a category of similar ones.
class IOI {
 public:
  static constexpr double CombineValue = 0.15;
  IOI(double mean, unsigned count) : mean_(mean), count_(count) {}
  double Mean() const { return mean_; }
  unsigned Count() const { return count_; }
  // Within 15 % of each other (always equal to a non-positive interval).
  bool operator==(const IOI& b) const;
  IOI& operator+=(const IOI& b);

 private:
  double mean_;
  unsigned count_;
};

// The categories of a window's intervals: each new interval joins the first
// category it equals, else opens a new one.
class IOICategories {
 public:
  void Add(double mean, unsigned count);
  const std::vector<IOI>& Categories() const { return categories_; }

 private:
  std::vector<IOI> categories_;
};

// The simple ratios that count as musical in a metre.
class Ratings {
 public:
  explicit Ratings(const Talvest::CTimeSig& sig);
  // Distance from x to the nearest ratio (or twice the largest).
  double RateThis(double x) const;

 private:
  std::vector<double> values_;
};

class CTempoFinderDoc {
 public:
  CTempoFinderDoc() = default;
  virtual ~CTempoFinderDoc() = default;
  // Onsets of the listed notes tolerantly inside (start, end); the number of
  // events held afterwards.
  unsigned AddEvents(float start, float end);
  void AddEvent(double time) { events_.push_back(time - origin_); }
  // The intervals of the profile, ascending: every pair of events but the
  // last, below the longest interval charted.
  std::multiset<double> GenerateIntervals() const;
  const std::list<double>& Events() const { return events_; }

 private:
  std::list<double> events_;
  double origin_ = 0;
};

struct CTempoFinderGlobals {
  static double GetWindowSize() { return 3.0; }
  static double GetMinIntervalBetweenProfiles() { return 0.01; }
  static double GetMaxIOIToChart() { return 2.0; }
  static int GetBarChartWidth() { return 154; }
  static int GetTargetClusterListSize() { return 11; }
};

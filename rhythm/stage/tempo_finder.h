// The tempo finder (tempo_finder.cpp): collects the onsets of the listed
// notes (BLP_TQNotes_CT) in a window and turns them into a profile of
// inter-onset intervals, clustered by mean, which it hands to the
// note-length predictor that made it (note_length_prediction.h). A document
// lives for one prediction.
#pragma once

#include <list>
#include <map>
#include <set>

#include "rhythm/solver/time_sig.h"

class NoteLengthPredictor;

// A window of the profile: start and end, ordered by start and then by end
// (tolerant comparisons).
class CWindowSpec {
 public:
  CWindowSpec() = default;
  CWindowSpec(TQFloat start, TQFloat end) : start_(start), end_(end) {}
  TQFloat Start() const { return start_; }
  TQFloat End() const { return end_; }
  bool operator<(const CWindowSpec& o) const;

 private:
  TQFloat start_, end_;
};

// The interval model of one window.
class CTempoModel {
 public:
  CTempoModel() = default;
  // Fills `intervals` with the events' inter-onset intervals.
  CTempoModel(std::multiset<double>& intervals, const std::list<double>& events) {
    GenerateFromEvents(intervals, events);
  }
  void Initialise() {}
  // Every pair of events up to but not including the last, when the later
  // lies less than the longest charted interval after the earlier.
  static void GenerateFromEvents(std::multiset<double>& intervals, const std::list<double>& events);

 private:
  std::multiset<double> intervals_;
};

class CTempoFinderDoc {
 public:
  CTempoFinderDoc() = default;
  virtual ~CTempoFinderDoc() = default;
  // Onsets of the listed notes tolerantly inside (start, end); the number of
  // events held afterwards.
  unsigned AddEvents(TQFloat start, TQFloat end);
  void AddEvent(double time) { events_.push_back(time - origin_); }
  // Profiles the intervals and hands them to the predictor.
  void GenerateNewTempoProfile(NoteLengthPredictor& predictor);
  // The intervals of the profile, ascending.
  std::multiset<double> GenerateIntervals() const;
  void ResetCounter(double origin);
  const std::list<double>& Events() const { return events_; }

 private:
  std::list<double> events_;
  double origin_ = 0;
  double secondTime_ = 0;
  unsigned counters_[2] = {0, 0};
  std::map<CWindowSpec, CTempoModel> profiles_;
  CWindowSpec window_;
};

// The tempo finder's settings, one instance for the program.
class CTempoFinderGlobals {
 public:
  static CTempoFinderGlobals* theInstance();
  static void TidyUp();

  static double GetWindowSize() { return 3.0; }                   // seconds of a profile
  static double GetMinIntervalBetweenProfiles() { return 0.01; }  // seconds
  static double GetMaxIOIToChart() { return 2.0; }                // longest interval profiled, seconds
  static int GetBarChartWidth() { return 154; }
  static int GetTargetClusterListSize() { return 11; }
};

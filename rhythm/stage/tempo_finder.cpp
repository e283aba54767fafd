// The tempo finder (see tempo_finder.h): the window of onsets and its
// interval profile, clustered by mean and handed on by significance.
#include "rhythm/stage/tempo_finder.h"

#include <cstdlib>
#include <iterator>
#include <vector>

#include "rhythm/stage/clusters.h"
#include "rhythm/stage/note_length_prediction.h"
#include "rhythm/stage/rhythm_stage.h"
#include "song/song_model.h"

namespace {

// Made on the first call of theInstance and owned here until TidyUp deletes it.
CTempoFinderGlobals* g_globals = nullptr;

}  // namespace

bool CWindowSpec::operator<(const CWindowSpec& o) const {
  if (start_ == o.start_) return end_ < o.end_;
  return start_ < o.start_;
}

void CTempoModel::GenerateFromEvents(std::multiset<double>& intervals, const std::list<double>& events) {
  // An empty list has no last element for std::prev to step back to, and a single event leaves
  // nothing to pair.
  if (events.size() < 2) return;
  const std::vector<double> e(events.begin(), std::prev(events.end()));
  // Pairs follow list order, so onsets added in ascending order give no negative interval; two
  // equal onsets give a zero one.
  for (std::size_t i = 0; i < e.size(); ++i)
    for (std::size_t j = i + 1; j < e.size(); ++j)
      if (e[j] - e[i] < CTempoFinderGlobals::GetMaxIOIToChart()) intervals.insert(e[j] - e[i]);
}

// Events of earlier calls stay in the list and count in the result until ResetCounter empties it.
unsigned CTempoFinderDoc::AddEvents(TQFloat start, TQFloat end) {
  window_ = CWindowSpec(start, end);
  secondTime_ = end.val();
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  for (std::uint32_t index : BLP_TQNotes_CT) {
    if (index >= view->NumNotes()) break;
    const float onset = view->Note(index).startTime;
    // The scan stops at the first onset not before the end, so the listed notes must come in time
    // order.
    if (!(TQFloat(onset) < end)) break;
    if (TQFloat(onset) > start) AddEvent(onset);
  }
  return static_cast<unsigned>(events_.size());
}

std::multiset<double> CTempoFinderDoc::GenerateIntervals() const {
  std::multiset<double> intervals;
  CTempoModel::GenerateFromEvents(intervals, events_);
  return intervals;
}

void CTempoFinderDoc::GenerateNewTempoProfile(NoteLengthPredictor& predictor) {
  const CClusterModel<double, SortByMean> byMean(GenerateIntervals());
  const CClusterModel<double, SortBySignificance> bySignificance(byMean);
  predictor.MakePredictions(bySignificance);
}

void CTempoFinderDoc::ResetCounter(double origin) {
  origin_ = origin;
  counters_[0] = counters_[1] = 0;
  // Stored events are relative to the old origin, so they cannot stay once it changes.
  events_.clear();
  profiles_.clear();
}

CTempoFinderGlobals* CTempoFinderGlobals::theInstance() {
  // The static registers TidyUp once, however often the instance is deleted and made again.
  static const bool registered = std::atexit(TidyUp) == 0;
  (void)registered;
  if (!g_globals) g_globals = new CTempoFinderGlobals();
  return g_globals;
}

void CTempoFinderGlobals::TidyUp() {
  delete g_globals;
  // Without this, the next theInstance would return the deleted object.
  g_globals = nullptr;
}

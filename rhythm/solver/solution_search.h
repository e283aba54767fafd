// The rhythm solver proper: given the events of one bar (one stave and voice)
// as an assigned region over the root of the bar's decision tree, CState
// searches for ways to put every note on metrical positions. A region holding
// events of one note only resolves (its start event snaps to the region's
// start, its end event to the region's end); other regions are divided
// further. A solution (CSolution) is the set of resolved regions, scored by
// how far events moved and how coarse the regions are (lower is better);
// CSolutionList keeps the ten best.
//
// The search repeats its descent from the root, each time exploring another
// branch, until a solution is good enough, every branch is exhausted or a
// call or time limit is reached. Its state is process-wide and unguarded:
// only one search may run at a time.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "rhythm/solver/events.h"
#include "rhythm/solver/node_pool.h"

using CRegionComparator =
    CAccessorComparator<const CRegionSpec&, CAssignedRegion,
                        CAccessorComparator<std::int32_t, CAssignedRegion, CFalsePredicate<CAssignedRegion>>>;
CRegionComparator constructUnsolvedRegionComparator();

using CSolvedRegions = std::multiset<CAssignedRegion, CRegionComparator, ss_allocator<CAssignedRegion>>;

class CSolution {
 public:
  CSolution();
  CSolution(const CSolution& o);
  CSolution& operator=(const CSolution& o);

  void clear();
  void addSolvedRegion(const CAssignedRegion& region);
  double getTotalScore() const { return totalScore_; }
  double getScore() const { return score_; }
  std::int32_t getHash() const { return hash_; }
  const CSolvedRegions& getSolvedRegions() const { return regions_; }
  CSolvedRegions& getSolvedRegionsForUpdate() { return regions_; }

 private:
  double totalScore_;
  double score_;
  CSolvedRegions regions_;
  std::int32_t hash_;
};

using CSolutionComparator =
    CAccessorComparator<double, CSolution, CAccessorComparator<std::int32_t, CSolution, CFalsePredicate<CSolution>>>;

class CSolutionList {
 public:
  static constexpr unsigned s_MaxSolutions = 10;

  CSolutionList();
  int addSolution(const CSolution& s);
  bool roomForMoreSolutions() const { return solutions_.size() < s_MaxSolutions; }
  bool anySolutions() const { return !solutions_.empty(); }
  const CSolution& getBestSolution() const { return *solutions_.begin(); }
  const CSolution& getWorstSolution() const { return *solutions_.rbegin(); }
  void deleteWorstSolution();
  double getWorstTotalScore() const { return solutions_.empty() ? 0.0 : getWorstSolution().getTotalScore(); }
  bool canFindSolution(const CSolution& s) const;
  unsigned size() const { return static_cast<unsigned>(solutions_.size()); }
  const std::multiset<CSolution, CSolutionComparator>& solutions() const { return solutions_; }
  double bestScore() const { return bestScore_; }

 private:
  std::multiset<CSolution, CSolutionComparator> solutions_;
  double bestScore_;
};

class CState {
 public:
  explicit CState(CSolutionList& list) : list_(&list) {}
  ~CState();
  CState(const CState&) = delete;
  CState& operator=(const CState&) = delete;

  // Runs the top-level search. After it the solutions are in the list; failed
  // is 1 when the last descent left some event unplaced. A region whose time
  // signature the solver does not support is refused: failed 1, no solution.
  unsigned findAllSolutions(const CAssignedRegion& root, unsigned& failed);
  unsigned recursiveFindAllSolutions(const CAssignedRegion& region, unsigned& failed, unsigned rhythmID,
                                     unsigned allowRetry);
  unsigned subdivideAndSolve(const CAssignedRegion& region, unsigned oneNote, unsigned& failed, unsigned rhythmID);
  bool goodEnoughScore(const CAssignedRegion& region, double score) const;
  void foundUniqueSolution();

  const CSolution& currentSolution() const { return current_; }

 private:
  struct icp {
    double score;
    unsigned index;
    icp* next;
  };
  using Key = unsigned long long;

  void clearMaps();

  CSolutionList* list_;
  CSolution current_;
  std::map<Key, icp*> retry_;
  std::map<Key, unsigned> nextIndex_;
  std::map<Key, double> bestScore_;
  std::map<Key, unsigned> bestIndex_;
  int nesting_ = 0;
};

// Counters of every search call ever made (nothing reads them).
extern unsigned long g_callsToFindAllSolutions;
extern unsigned long g_callsToRFindAllSolutions;

// Centiseconds of a monotonic clock, the solver's time budget clock.
std::uint32_t RhythmSolver_MonotonicCentiseconds();

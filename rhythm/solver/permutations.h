// Event allocation permutations: for every way of dividing a region, which
// sub-region each of the region's events would go to and how well it would
// fit there. The candidates of one region form a list ordered by score,
// without those that cannot lead to a solution and trimmed to the promising
// ones; the search (solution_search.cpp) tries them in that order.
#pragma once

#include <list>
#include <set>
#include <vector>

#include "rhythm/solver/events.h"
#include "rhythm/solver/node_pool.h"

class CSingleEventAllocation {
 public:
  CSingleEventAllocation(const CEventRef* event, const CAssignedRegion*, unsigned regionIndex, Constraint c)
      : event_(event), regionIndex_(regionIndex), constraint_(c) {}
  const CEventRef* event() const { return event_; }
  unsigned regionIndex() const { return regionIndex_; }
  Constraint constraint() const { return constraint_; }
  void setConstraint(Constraint c) { constraint_ = c; }
  char constraintAsChar() const { return ConstraintAsChar(constraint_); }
  void assignConstraintToRegion(CAssignedRegion& region) const {
    region.setConstraints(constraint_ == kMustNotResolve, constraint_ == kMustResolve);
  }

 private:
  const CEventRef* event_;
  unsigned regionIndex_;
  Constraint constraint_;
};

using CAllocationList = std::list<CSingleEventAllocation, ss_allocator<CSingleEventAllocation>>;

class CSingleAllocPermutation {
 public:
  CSingleAllocPermutation(unsigned regionCount, const CAssignedRegion& region, unsigned tuplet)
      : score_(0), regionCount_(regionCount), tuplet_(tuplet), region_(&region) {}

  double score() const { return score_; }
  void setScore(double s) { score_ = s; }
  unsigned regionCount() const { return regionCount_; }
  unsigned isTuplet() const { return tuplet_; }
  bool cannotResultInSolution() const;
  const CAllocationList& allocations() const { return allocations_; }
  CAllocationList& allocations() { return allocations_; }

 private:
  CAllocationList allocations_;
  double score_;
  unsigned regionCount_;
  unsigned tuplet_;
  const CAssignedRegion* region_;
};

using CPermutationComparator =
    CAccessorComparator<double, CSingleAllocPermutation, CFalsePredicate<CSingleAllocPermutation>>;

class CEventAllocPermutationList
    : public std::multiset<CSingleAllocPermutation, CPermutationComparator, ss_allocator<CSingleAllocPermutation>> {
 public:
  using Base = std::multiset<CSingleAllocPermutation, CPermutationComparator, ss_allocator<CSingleAllocPermutation>>;
  CEventAllocPermutationList() : Base(constructAccComparator(&CSingleAllocPermutation::score)) {}

  static double scoreForAllocation(const CEventRef& e, const CRegionSpec& span, Constraint c, unsigned = 0);

  // Adds the one permutation of the events [first, end) for the division whose
  // freshly made sub-regions are given.
  void createPermutations(CSingleAllocPermutation& perm, CEventRefList::const_iterator first,
                          CEventRefList::const_iterator end, const std::vector<CAssignedRegion>& subRegions);
  void limitPerms();

  // Offered for other searches (the solver does not use it): adds to `out`,
  // for every candidate here, its variants that differ in the constraints of
  // the first one or two allocations.
  void generatePermutationsOfConstraint(CEventAllocPermutationList& out,
                                        const std::vector<CAssignedRegion>& subRegions) const;
};

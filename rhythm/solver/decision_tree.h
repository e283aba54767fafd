// The metrical decision tree of one bar (CMetricalDecisionTree).
//
// The root is the whole bar; each node can be divided in one or more
// alternative ways (a regular division and a tuplet alternative), each giving
// a row of equal children (CDivisionSpec). The upper levels are built at once
// from the time signature's division rules, the lower ones on demand, down to
// a depth limit set by the finest note value. The solver walks it choosing
// divisions; the transcription reads where a solved node lies in the bar, how
// long and deep it is and where a tuplet begins.
#pragma once

#include <list>
#include <map>
#include <utility>

#include "rhythm/solver/time_sig.h"

class CMetricalDecisionTree;

// One way of dividing a node: n equal children owned by value. A linked list
// keeps children in place, since children point back at their parent.
class CDivisionSpec {
 public:
  CDivisionSpec() : tupletDivision_(0) {}
  CDivisionSpec(const CMetricalDecisionTree& parent, int n, unsigned childTuplet, unsigned isTupletDivision);

  std::list<CMetricalDecisionTree>& children() { return children_; }
  const std::list<CMetricalDecisionTree>& children() const { return children_; }
  unsigned isTupletDivision() const { return tupletDivision_; }

 private:
  std::list<CMetricalDecisionTree> children_;
  unsigned tupletDivision_;
};

class CMetricalDecisionTree {
 public:
  using Branch = std::pair<int, int>;  // (children in the division, index)

  CMetricalDecisionTree(const Talvest::CTimeSig& timeSig, int finestNoteValue);
  CMetricalDecisionTree(std::pair<const CMetricalDecisionTree*, Branch> parentAndBranch, unsigned tuplet);
  CMetricalDecisionTree(const CMetricalDecisionTree& other);
  CMetricalDecisionTree& operator=(const CMetricalDecisionTree&) = delete;

  // Building steps.
  void subdivide(int n) const;
  void extendTreeIfNecessary() const;
  void createMainDivisions(const Talvest::CTimeSig& timeSig);
  void initFromTimeSig(const Talvest::CTimeSig& timeSig);

  int depth() const { return depth_; }
  int maxDepth() const;
  int maxNotesPerRegion() const;
  int maxNotesPerSubregion() const;
  int maxNotesPerBar() const;
  const Talvest::CTimeSig& timeSig() const { return timeSig_; }
  int finestNoteValue() const { return finestNoteValue_; }
  unsigned isTuplet() const { return tuplet_; }
  const CMetricalDecisionTree* parentNode() const { return parent_; }
  Branch parentBranch() const { return branch_; }
  int cumulativeDivisions() const;
  double getLogicalDuration() const;
  double getRelativeOffset() const;
  const CMetricalDecisionTree* findTupletDepth() const;

  // Divisions by number of children; the search reads it directly. It grows
  // from const nodes: building on demand does not change the tree's meaning.
  std::map<int, CDivisionSpec>& divisions() const { return divisions_; }

 private:
  void setMaxNotesPerRegion() const;

  int depth_;
  mutable int maxDepth_ = 0;
  int finestNoteValue_;
  mutable int notesPerRegion_ = 0;
  mutable int notesPerSubregion_ = 0;
  mutable int notesPerBar_ = 0;
  Talvest::CTimeSig timeSig_;
  unsigned tuplet_;
  mutable std::map<int, CDivisionSpec> divisions_;
  const CMetricalDecisionTree* parent_;
  Branch branch_;
};

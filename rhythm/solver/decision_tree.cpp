// Building and querying the metrical decision tree of a bar. See
// decision_tree.h; the solver (solution_search.cpp) divides nodes through
// extendTreeIfNecessary and reads the divisions map.
#include "rhythm/solver/decision_tree.h"

namespace {
// Deepest level ever built below a metre without division rules, so that an
// unsupported time signature cannot make the depth search run forever.
constexpr int kDepthLimitWithoutRules = 0;
}  // namespace

// Each child is built in place from the pair (&parent, (n, i)), so it stores the address of
// parent. The parent must therefore stay where it is while its divisions live. childTuplet marks
// the children, isTupletDivision only this division. With n = 0 the list stays empty, which the
// copy constructor uses.
CDivisionSpec::CDivisionSpec(const CMetricalDecisionTree& parent, int n, unsigned childTuplet,
                             unsigned isTupletDivision)
    : tupletDivision_(isTupletDivision) {
  for (int i = 0; i < n; ++i) children_.emplace_back(std::make_pair(&parent, std::make_pair(n, i)), childTuplet);
}

CMetricalDecisionTree::CMetricalDecisionTree(const Talvest::CTimeSig& timeSig, int finestNoteValue)
    : depth_(0), finestNoteValue_(finestNoteValue), timeSig_(timeSig), tuplet_(0), parent_(nullptr), branch_(0, 0) {
  initFromTimeSig(timeSig);
}

// A child takes the metre and the finest value from its parent and lies one level deeper. It
// starts without divisions and with its caches at 0, so nothing below it exists until subdivide
// runs on it.
CMetricalDecisionTree::CMetricalDecisionTree(std::pair<const CMetricalDecisionTree*, Branch> parentAndBranch,
                                             unsigned tuplet)
    : depth_(parentAndBranch.first->depth_ + 1),
      finestNoteValue_(parentAndBranch.first->finestNoteValue_),
      timeSig_(parentAndBranch.first->timeSig_),
      tuplet_(tuplet),
      parent_(parentAndBranch.first),
      branch_(parentAndBranch.second) {}

// Copies the subtree; the copied children point at the copy, the copy keeps
// the source's parent link.
CMetricalDecisionTree::CMetricalDecisionTree(const CMetricalDecisionTree& o)
    : depth_(o.depth_),
      maxDepth_(o.maxDepth_),
      finestNoteValue_(o.finestNoteValue_),
      notesPerRegion_(o.notesPerRegion_),
      notesPerSubregion_(o.notesPerSubregion_),
      notesPerBar_(o.notesPerBar_),
      timeSig_(o.timeSig_),
      tuplet_(o.tuplet_),
      parent_(o.parent_),
      branch_(o.branch_) {
  for (const auto& [n, spec] : o.divisions_) {
    auto& dest = divisions_.emplace(n, CDivisionSpec()).first->second;
    dest = CDivisionSpec(*this, 0, 0, spec.isTupletDivision());
    for (const CMetricalDecisionTree& child : spec.children()) {
      // push_back runs this copy constructor for the child, which relinks the grandchildren to the
      // new list node. The child itself still has the source's parent at that point, so the next
      // line must redirect it.
      dest.children().push_back(child);
      dest.children().back().parent_ = this;
    }
  }
}

// Adds the division into n and, on a node outside any tuplet, an alternative marked as tuplet: 3
// when n is 2, otherwise 2. Children of the alternative carry the tuplet flag, so they never get
// an alternative of their own. An existing entry is kept, so pointers to its children stay valid.
// Moving the temporary into the map moves the list nodes without relocating the children.
void CMetricalDecisionTree::subdivide(int n) const {
  if (divisions_.find(n) == divisions_.end()) divisions_.emplace(n, CDivisionSpec(*this, n, tuplet_, 0));
  if (!tuplet_) {
    const int alt = (n == 2) ? 3 : 2;
    if (divisions_.find(alt) == divisions_.end()) divisions_.emplace(alt, CDivisionSpec(*this, alt, 1, 1));
  }
}

void CMetricalDecisionTree::extendTreeIfNecessary() const {
  if (divisions_.empty()) subdivide(2);
}

void CMetricalDecisionTree::createMainDivisions(const Talvest::CTimeSig& timeSig) {
  const int a = timeSig.divisions();
  const int b = timeSig.subdivisions();
  if (a == 0) return;
  subdivide(a);
  if (b == 0) return;
  // Runs over the regular division and the tuplet alternative alike. subdivide changes the
  // children's maps, not the one being iterated.
  for (auto& [n, spec] : divisions_)
    for (CMetricalDecisionTree& child : spec.children()) child.subdivide(b);
}

void CMetricalDecisionTree::initFromTimeSig(const Talvest::CTimeSig& timeSig) {
  divisions_.clear();
  if (timeSig.upperDivisions() == 0) {
    createMainDivisions(timeSig);
    return;
  }
  subdivide(timeSig.upperDivisions());
  for (auto& [n, spec] : divisions_)
    for (CMetricalDecisionTree& child : spec.children()) child.createMainDivisions(timeSig);
}

// Levels are added until the note value they reach is finer than finestNoteValue_. With
// denominator/numerator 1, no upper level, divisions and subdivisions of 2 and finest value 16,
// the values run 1, 2, 4, 8, 16, 32 and the result is 4. A cached 0 counts as not yet computed, so
// a result of 0 is worked out again on each call.
int CMetricalDecisionTree::maxDepth() const {
  if (maxDepth_ != 0) return maxDepth_;
  // Without division rules the doubling below would never pass the finest
  // value; such a bar resolves only at its root.
  if (!timeSig_.numeratorSupported() || timeSig_.numerator() == 0) return kDepthLimitWithoutRules;
  const float f = static_cast<float>(finestNoteValue_);
  float v = static_cast<float>(timeSig_.denominator()) / static_cast<float>(timeSig_.numerator());
  int m = 0;
  int result;
  if (timeSig_.upperDivisions() != 0) {
    m = 1;
    v = v * static_cast<float>(timeSig_.upperDivisions());
  }
  if (v > f) {
    result = m - 1;
  } else {
    const float w = v * static_cast<float>(timeSig_.divisions());
    if (w > f) {
      result = m;
    } else {
      const float x = w * static_cast<float>(timeSig_.subdivisions());
      if (x > f) {
        result = m + 1;
      } else {
        float y = 2.0f * x;
        result = m + 2;
        while (!(y > f)) {
          y *= 2.0f;
          ++result;
        }
      }
    }
  }
  maxDepth_ = result;
  return result;
}

// Multiplies the regular division counts of the levels down to maxDepth(): all of them for the
// bar, those from this node's depth for the region, those below it for a subregion. Four levels of
// 2 seen from depth 1 give 16, 8 and 4. The products start at 1 because the getters read 0 as not
// yet computed.
void CMetricalDecisionTree::setMaxNotesPerRegion() const {
  notesPerRegion_ = notesPerSubregion_ = notesPerBar_ = 1;
  const int limit = maxDepth();
  for (int j = 0; j < limit; ++j) {
    const int d = timeSig_.subdivisionsAtDepth(static_cast<unsigned>(j));
    notesPerBar_ *= d;
    if (j >= depth_) notesPerRegion_ *= d;
    if (j > depth_) notesPerSubregion_ *= d;
  }
}

int CMetricalDecisionTree::maxNotesPerRegion() const {
  if (notesPerRegion_ == 0) setMaxNotesPerRegion();
  return notesPerRegion_;
}

int CMetricalDecisionTree::maxNotesPerSubregion() const {
  if (notesPerSubregion_ == 0) setMaxNotesPerRegion();
  return notesPerSubregion_;
}

int CMetricalDecisionTree::maxNotesPerBar() const {
  if (notesPerBar_ == 0) setMaxNotesPerRegion();
  return notesPerBar_;
}

// The walk stops before the root, whose branch (0, 0) would turn the product into 0. A third of a
// half gives 3 * 2 = 6, hence a logical duration of 1/6 of the bar.
int CMetricalDecisionTree::cumulativeDivisions() const {
  int product = 1;
  for (const CMetricalDecisionTree* n = this; n && n->parent_; n = n->parent_) product *= n->branch_.first;
  return product;
}

double CMetricalDecisionTree::getLogicalDuration() const { return 1.0 / cumulativeDivisions(); }

// Adds up the offsets along the path to the root as fractions of the bar. Index 1 of 3 inside
// index 1 of 2 lies at 1/6 + 1/2 = 2/3.
double CMetricalDecisionTree::getRelativeOffset() const {
  if (!parent_) return 0.0;
  return static_cast<double>(branch_.second) / cumulativeDivisions() + parent_->getRelativeOffset();
}

// Climbs from this node and returns the nearest one whose sibling count differs from the metre's
// regular count at its parent's depth, or null when the whole path is regular.
const CMetricalDecisionTree* CMetricalDecisionTree::findTupletDepth() const {
  for (const CMetricalDecisionTree* n = this; n; n = n->parent_) {
    if (n->parent_ && n->branch_.first != timeSig_.subdivisionsAtDepth(static_cast<unsigned>(n->parent_->depth_)))
      return n;
  }
  return nullptr;
}

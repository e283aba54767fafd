// Tests of the rhythm solver: time signatures and tolerant times, the
// metrical decision tree, events and regions, candidates, node pools and the
// search on small bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <string>
#include <vector>

#include "rhythm/solver/decision_tree.h"
#include "rhythm/solver/events.h"
#include "rhythm/solver/node_pool.h"
#include "rhythm/solver/permutations.h"
#include "rhythm/solver/solution_search.h"
#include "rhythm/solver/time_sig.h"

using Talvest::CTimeSig;

namespace {

struct NoteSpec {
  double start, end;
  unsigned tuplet = 0;
};

// Where one note's events landed: the region boundaries they snapped to.
struct Placed {
  unsigned note;
  bool start;
  double at;  // fraction of the bar
};

// `failed` is filled in either way; score, placed and regions keep their defaults unless ok is
// true.
struct Solved {
  bool ok = false;
  unsigned failed = 0;
  double score = 0;
  std::vector<Placed> placed;
  unsigned regions = 0;
};

// Solves one bar [0, barSeconds) of one voice.
Solved SolveBar(CTimeSig sig, double barSeconds, const std::vector<NoteSpec>& notes) {
  std::list<CNote> list;
  unsigned i = 0;
  for (const NoteSpec& n : notes) list.emplace_back(n.start, n.end, i++, n.tuplet);
  // The 16 makes a sixteenth the finest value: with it a 4/4 bar has 16 slots.
  CMetricalDecisionTree tree(sig, 16);
  CRegionSpec bar(0.0, barSeconds);
  CEventList events(list, bar);
  CAssignedRegion root(events, &tree, bar);
  // Declared before state, which keeps a pointer to it.
  CSolutionList solutions;
  CState state(solutions);
  Solved out;
  state.findAllSolutions(root, out.failed);
  if (!solutions.anySolutions()) return out;
  out.ok = true;
  const CSolution& best = solutions.getBestSolution();
  out.score = best.getScore();
  for (const CAssignedRegion& r : best.getSolvedRegions()) {
    ++out.regions;
    for (const CEventRef& e : r.getEvents()) {
      // A start lands on its region's start and an end on its region's end. Dividing by the bar
      // length gives a fraction: in a 2-second bar, a region start of 0.5 s becomes 0.25.
      const double at = e->isNoteStart() ? r.getRegionSpec().start() : r.getRegionSpec().end();
      out.placed.push_back({e->tunewrightIndex(), e->isNoteStart(), at / barSeconds});
    }
  }
  return out;
}

// Returns -1, outside the range 0 to 1 of a bar, for an event that was not placed, so a comparison
// with an expected fraction fails.
double PlacedAt(const Solved& s, unsigned note, bool start) {
  for (const Placed& p : s.placed)
    if (p.note == note && p.start == start) return p.at;
  return -1;
}

}  // namespace

// ---- Time signature and tolerant times -------------------------------------

TEST(TimeSig, DivisionRulesPerNumerator) {
  // `upper` is an extra halving above the beats: 4/4 and 12/8 have it, which puts their beats at
  // depth 2 instead of 1. Compound bars count three numerator units as one beat, so 12/8 has 4
  // beats. 3/16 gets ordinary division rules and is still not supported.
  struct Case {
    int num, den;
    int upper, div, sub;
    bool compound;
    int beats, beatDepth;
    bool supported;
  } cases[] = {
      {2, 4, 0, 2, 2, false, 2, 1, true},    {3, 4, 0, 3, 2, false, 3, 1, true},  {4, 4, 2, 2, 2, false, 4, 2, true},
      {6, 8, 0, 2, 3, true, 2, 1, true},     {9, 8, 0, 3, 3, true, 3, 1, true},   {12, 8, 2, 2, 3, true, 4, 2, true},
      {5, 4, 0, 0, 0, false, 5, 0, false},   {7, 8, 0, 0, 0, false, 7, 0, false}, {3, 16, 0, 3, 2, false, 3, 1, false},
      {-2, 4, 0, 0, 0, false, -2, 0, false},
  };
  for (const Case& c : cases) {
    CTimeSig t(c.num, c.den);
    SCOPED_TRACE(testing::Message() << c.num << "/" << c.den);
    EXPECT_EQ(t.upperDivisions(), c.upper);
    EXPECT_EQ(t.divisions(), c.div);
    EXPECT_EQ(t.subdivisions(), c.sub);
    EXPECT_EQ(t.isCompound(), c.compound);
    EXPECT_EQ(t.numBeats(), c.beats);
    EXPECT_EQ(t.beatDepth(), c.beatDepth);
    EXPECT_EQ(t.isSupported(), c.supported);
  }
  // 5/4 has no division at depths 0 and 1, yet depth 2 still reports halves.
  CTimeSig five(5, 4);
  EXPECT_EQ(five.subdivisionsAtDepth(0), 0);
  EXPECT_EQ(five.subdivisionsAtDepth(1), 0);
  EXPECT_EQ(five.subdivisionsAtDepth(2), 2);
  // The four levels multiply to 2 x 2 x 3 x 2 = 24 sixteenths: half bars, dotted-quarter beats,
  // eighths, sixteenths.
  CTimeSig twelve(12, 8);
  EXPECT_EQ(twelve.subdivisionsAtDepth(0), 2);
  EXPECT_EQ(twelve.subdivisionsAtDepth(1), 2);
  EXPECT_EQ(twelve.subdivisionsAtDepth(2), 3);
  EXPECT_EQ(twelve.subdivisionsAtDepth(3), 2);
}

// The tolerance is 0.0001. 1.0 and 1.00005 differ by half of it and count as equal; 1.0002 is
// twice the tolerance away from 1.0 and is ordered. The ordering operators honour it too, so equal
// within tolerance means neither less nor greater.
TEST(TQFloatTest, ComparisonsCarryTolerance) {
  struct Case {
    float x, y;
    bool eq, lt, gt;
  } cases[] = {
      {1.0f, 1.0f, true, false, false},     {1.0f, 1.00005f, true, false, false},  // within tolerance
      {1.00005f, 1.0f, true, false, false}, {1.0f, 1.0002f, false, true, false},   // beyond tolerance
      {1.0002f, 1.0f, false, false, true},  {0.0f, -0.00009f, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " vs " << c.y);
    TQFloat x(c.x);
    EXPECT_EQ(x == c.y, c.eq);
    EXPECT_EQ(x != c.y, !c.eq);
    EXPECT_EQ(x < c.y, c.lt);
    EXPECT_EQ(x > c.y, c.gt);
    EXPECT_EQ(x <= c.y, c.lt || c.eq);
    EXPECT_EQ(x >= c.y, c.gt || c.eq);
    EXPECT_EQ(x == TQFloat(c.y), c.eq);
  }
  TQFloat a(2.5f);
  TQFloat b(a);
  EXPECT_FLOAT_EQ(b.val(), 2.5f);
  EXPECT_FLOAT_EQ(b.tolerance(), 0.0001f);
  // Changes b only: a keeps 2.5, so a - b below is 0.5.
  b -= 0.5f;
  EXPECT_FLOAT_EQ(b.val(), 2.0f);
  EXPECT_FLOAT_EQ((a - b).val(), 0.5f);
}

// ---- Decision tree -----------------------------------------------------------

namespace {
// The expected vectors depend on the divisions being iterated by ascending count, 2 before 3.
std::vector<int> Keys(const CMetricalDecisionTree& n) {
  std::vector<int> k;
  for (auto& [count, spec] : n.divisions()) k.push_back(count);
  return k;
}
// at() throws when the node has no such division, so a node built on demand must be extended
// first. The index is not checked and has to be below the number of children.
const CMetricalDecisionTree& Child(const CMetricalDecisionTree& n, int division, int index) {
  auto it = n.divisions().at(division).children().begin();
  std::advance(it, index);
  return *it;
}
}  // namespace

TEST(DecisionTree, FourFourLevelsAndLimits) {
  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  // The root lists a division by 3 as well, though the search takes tuplet divisions only at beat
  // depth, which is 2 in 4/4.
  EXPECT_EQ(Keys(tree), (std::vector<int>{2, 3}));
  const auto& half = Child(tree, 2, 1);
  EXPECT_EQ(Keys(half), (std::vector<int>{2, 3}));
  const auto& beat = Child(half, 2, 0);
  EXPECT_EQ(Keys(beat), (std::vector<int>{2, 3}));
  // Sixteen slots are reached by halving the bar four times. `beat` is the third beat: it begins
  // at 0.5 of the bar, lasts 0.25, holds 16 / 4 = 4 slots and gives each of its halves 2.
  EXPECT_EQ(tree.maxDepth(), 4);
  EXPECT_EQ(tree.maxNotesPerBar(), 16);
  EXPECT_EQ(beat.depth(), 2);
  EXPECT_EQ(beat.maxNotesPerRegion(), 4);
  EXPECT_EQ(beat.maxNotesPerSubregion(), 2);
  EXPECT_DOUBLE_EQ(beat.getRelativeOffset(), 0.5);
  EXPECT_DOUBLE_EQ(beat.getLogicalDuration(), 0.25);
  // The tuplet halves divide only regularly, into 2 and then 2.
  const auto& tupletThird = Child(tree, 3, 0);
  EXPECT_TRUE(tupletThird.isTuplet());
  EXPECT_EQ(Keys(tupletThird), (std::vector<int>{2}));
}

TEST(DecisionTree, SixEightAndDepthLimits) {
  CMetricalDecisionTree sixEight(CTimeSig(6, 8), 16);
  EXPECT_EQ(Keys(sixEight), (std::vector<int>{2, 3}));
  EXPECT_EQ(Keys(Child(sixEight, 2, 0)), (std::vector<int>{2, 3}));
  // 6/8 divides as 2 x 3 x 2 = 12 sixteenths in three levels; 12/8 has one more halving on top,
  // hence 24.
  EXPECT_EQ(sixEight.maxDepth(), 3);
  EXPECT_EQ(sixEight.maxNotesPerBar(), 12);
  EXPECT_EQ(CMetricalDecisionTree(CTimeSig(12, 8), 16).maxNotesPerBar(), 24);

  // The depth is the number of divisions from the bar down to sixteenths. 2/8 needs 2: two
  // eighths, then their halves. 12/2 needs 6: two half bars, two beats each, three half notes
  // each, then quarters, eighths and sixteenths.
  struct Case {
    int num, den, depth;
  } cases[] = {
      {2, 2, 4}, {3, 2, 4}, {4, 4, 4}, {6, 4, 4}, {9, 4, 4}, {12, 8, 4}, {2, 4, 3}, {3, 4, 3},  {4, 8, 3},
      {6, 8, 3}, {9, 8, 3}, {2, 8, 2}, {3, 8, 2}, {4, 2, 5}, {6, 2, 5},  {9, 2, 5}, {12, 4, 5}, {12, 2, 6},
  };
  for (const Case& c : cases) {
    CMetricalDecisionTree t(CTimeSig(c.num, c.den), 16);
    EXPECT_EQ(t.maxDepth(), c.depth) << c.num << "/" << c.den;
  }
}

TEST(DecisionTree, TupletDepthAndOnDemandDivisions) {
  CMetricalDecisionTree tree(CTimeSig(2, 4), 16);
  const auto& second = Child(tree, 3, 1);
  EXPECT_NEAR(second.getRelativeOffset(), 1.0 / 3, 1e-12);
  EXPECT_NEAR(second.getLogicalDuration(), 1.0 / 3, 1e-12);
  second.extendTreeIfNecessary();
  const auto& deeper = Child(second, 2, 1);
  // Asked from half of a triplet third, the lookup yields the third itself, not the bar above it.
  EXPECT_EQ(deeper.findTupletDepth(), &second);

  // A regular node below the built levels gets {2, 3}; a tuplet node {2}.
  const auto& sixteenthLevel = Child(Child(tree, 2, 0), 2, 1);
  sixteenthLevel.extendTreeIfNecessary();
  EXPECT_EQ(Keys(sixteenthLevel), (std::vector<int>{2, 3}));
  EXPECT_EQ(Keys(second), (std::vector<int>{2}));

  // An unsupported numerator builds nothing and still has a bounded depth.
  CMetricalDecisionTree five(CTimeSig(5, 4), 16);
  EXPECT_TRUE(five.divisions().empty());
  EXPECT_LE(five.maxDepth(), 1);

  // A copy is a deep copy whose children point at the copy.
  CMetricalDecisionTree copy(tree);
  const auto& copiedChild = Child(copy, 2, 0);
  // Children still pointing at the original would refer to a tree that may be destroyed before the
  // copy.
  EXPECT_EQ(copiedChild.parentNode(), &copy);
}

// ---- Events and regions ------------------------------------------------------

TEST(Events, ListTakesEventsOfItsSpanInOrder) {
  std::list<CNote> notes;
  notes.emplace_back(2.0, 3.0, 0, 0);       // starts at the span's end: next bar
  notes.emplace_back(-1.0, 0.0, 1, 0);      // ends at the span's start: previous bar
  notes.emplace_back(-0.00005, 1.0, 2, 0);  // starts within tolerance before the span
  notes.emplace_back(1.0, 2.0, 3, 0);
  notes.emplace_back(1.0, 1.5, 4, 0);
  // A start counts from the span's start up to but not at its end, and an end the other way round.
  // Note 3 therefore keeps its end at 2.0, while note 0, starting at 2.0, adds nothing. That way
  // an event on a barline falls into one bar and not into both neighbours.
  CEventList list(notes, CRegionSpec(0.0, 2.0));
  std::vector<std::pair<unsigned, bool>> got;
  for (const CEventRef& e : list.getEvents()) got.emplace_back(e->tunewrightIndex(), e->isNoteStart());
  // At time 1.0 the end of note 2 sorts before the starts, which go by index.
  std::vector<std::pair<unsigned, bool>> want = {{2, true}, {2, false}, {3, true}, {4, true}, {4, false}, {3, false}};
  EXPECT_EQ(got, want);
}

TEST(Events, ConstraintsAndPenalty) {
  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 2.0);
  std::list<CNote> notes;
  notes.emplace_back(0.0, 2.0, 0, 0);
  CEventList list(notes, bar);
  CAssignedRegion whole(list, &tree, bar);
  unsigned accurate = 0;
  // Both events sit exactly on the bounds, so only the cost of the region's size is left: 0.1 for
  // the entire bar, and 0.1 x 0.25 = 0.025 for the quarter below.
  EXPECT_NEAR(whole.getResolutionInaccuracyPenalty(accurate), 0.1, 1e-7);
  EXPECT_EQ(accurate, 1u);

  // A quarter-bar region with a note on its bounds costs 0.025.
  const auto& beat = Child(Child(tree, 2, 0), 2, 0);
  CAssignedRegion quarter(0.0, 0.5, &beat, bar);
  std::list<CNote> q;
  q.emplace_back(0.0, 0.5, 0, 0);
  CEventList qe(q, CRegionSpec(0.0, 0.5));
  for (const CEventRef& e : qe.getEvents()) quarter.allocateEventToRegion(e);
  EXPECT_NEAR(quarter.getTotalResolutionPenalty(), 0.025, 1e-7);

  // Must-resolve on the only event; a second event clears both flags.
  CAssignedRegion r(0.0, 2.0, &tree, bar);
  auto it = list.getEvents().begin();
  r.allocateEventToRegion(CSingleEventAllocation(&*it, nullptr, 0, kMustResolve));
  EXPECT_EQ(r.mustResolve(), 1u);
  EXPECT_EQ(r.getFirstEventConstraint(), kMustResolve);
  ++it;
  // The constraint of the second event is still reported as the last one, although neither flag
  // survives.
  r.allocateEventToRegion(CSingleEventAllocation(&*it, nullptr, 0, kMustNotResolve));
  EXPECT_EQ(r.mustResolve(), 0u);
  EXPECT_EQ(r.mustNotResolve(), 0u);
  EXPECT_EQ(r.getLastEventConstraint(), kMustNotResolve);

  // In a tuplet region an event a tenth of the region away counts a whole bar.
  const auto& third = Child(tree, 3, 0);
  CAssignedRegion tupletRegion(0.0, 2.0 / 3, &third, bar);
  std::list<CNote> t;
  t.emplace_back(0.1, 2.0 / 3, 0, 1);
  CEventList te(t, CRegionSpec(0.0, 2.0 / 3));
  for (const CEventRef& e : te.getEvents()) tupletRegion.allocateEventToRegion(e);
  // A third of the bar costs 0.1 / 3 for its size. The start lies 0.1 s into a region of about
  // 0.667 s, 15 percent of its length, and adds 1.0; the end is exact and adds nothing.
  EXPECT_NEAR(tupletRegion.getTotalResolutionPenalty(), 0.1 / 3 + 1.0, 1e-6);

  // A default-constructed span sorts even before one that starts at -5 seconds.
  EXPECT_TRUE(CRegionSpec() < CRegionSpec(-5.0, 1.0));
  EXPECT_EQ(ConstraintAsChar(static_cast<Constraint>(7)), '?');
}

// ---- Candidates ---------------------------------------------------------------

TEST(Permutations, EventsGoToSubRegionsWithHalfSlotLeeway) {
  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 1.6);  // a sixteenth is 0.1 s, half a slot 0.05 s
  // The halves meet at 0.8 s. An end at 0.84 is 0.04 s past that, inside the leeway of 0.05, and
  // stays in the first half; one at 0.9 is 0.1 s past and crosses over. A start at 0.76 is 0.04 s
  // short and moves into the second half.
  struct Case {
    const char* what;
    double start, end;
    std::vector<unsigned> regions;  // per event (start, end) in list order
  } cases[] = {
      {"end just after the half's end stays in the first half", 0.0, 0.84, {0, 0}},
      {"end a full slot after the half's end goes to the second", 0.0, 0.9, {0, 1}},
      {"start just before the half's end goes to the second", 0.76, 1.6, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::list<CNote> notes;
    notes.emplace_back(c.start, c.end, 0, 0);
    CEventList events(notes, bar);
    CAssignedRegion root(events, &tree, bar);
    std::vector<CAssignedRegion> subs;
    root.generateSubRegions(subs, tree.divisions().at(2), 0);
    CEventAllocPermutationList list;
    // The count given here must match the division that subs came from: the search later looks the
    // division up again through regionCount().
    CSingleAllocPermutation perm(2, root, 0);
    list.createPermutations(perm, root.getEvents().begin(), root.getEvents().end(), subs);
    ASSERT_EQ(list.size(), 1u);
    std::vector<unsigned> got;
    for (const auto& a : list.begin()->allocations()) got.push_back(a.regionIndex());
    EXPECT_EQ(got, c.regions);
    EXPECT_TRUE(perm.allocations().empty());  // reusable
  }
}

TEST(Permutations, TupletDivisionsNeedTupletNotesAndListIsTrimmed) {
  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 1.6);
  std::list<CNote> notes;
  notes.emplace_back(0.0, 0.5, 0, 0);
  CEventList events(notes, bar);
  CAssignedRegion root(events, &tree, bar);
  std::vector<CAssignedRegion> subs;
  root.generateSubRegions(subs, tree.divisions().at(3), 0);
  CEventAllocPermutationList list;
  // The 1 stands for a tuplet division. The only note carries tuplet 0, so its events cannot be
  // allocated and the list stays empty.
  CSingleAllocPermutation tupletPerm(3, root, 1);
  list.createPermutations(tupletPerm, root.getEvents().begin(), root.getEvents().end(), subs);
  EXPECT_TRUE(list.empty());

  // Trimming: best regular 0.2 keeps 0.27, drops 0.28 and everything worse.
  CEventAllocPermutationList trim;
  // The cut lies at 1.4 x 0.2 = 0.28, and a score has to be below it to stay.
  for (double s : {0.2, 0.27, 0.28, 0.5}) {
    CSingleAllocPermutation p(2, root, 0);
    p.setScore(s);
    trim.insert(p);
  }
  trim.limitPerms();
  std::vector<double> kept;
  for (const auto& p : trim) kept.push_back(p.score());
  EXPECT_EQ(kept, (std::vector<double>{0.2, 0.27}));

  // Equal scores keep their insertion order.
  CEventAllocPermutationList equal;
  // The region counts serve only as labels that tell the three equally scored entries apart.
  for (unsigned n : {2u, 3u, 5u}) {
    CSingleAllocPermutation p(n, root, 0);
    p.setScore(0.3);
    equal.insert(p);
  }
  std::vector<unsigned> order;
  for (const auto& p : equal) order.push_back(p.regionCount());
  EXPECT_EQ(order, (std::vector<unsigned>{2, 3, 5}));
}

TEST(Permutations, TooManyNoteStartsForASubRegionGiveNoCandidate) {
  // A beat of 4/4 holds two finest slots per half; three starts in one half
  // cannot be placed.
  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 1.6);
  // The beat lasts 0.4 s and each half 0.2 s. Starts at 0, 0.02 and 0.04 s are too far from 0.2
  // for the leeway of 0.05 s to move one across, so the first half would have to hold all three.
  const auto& beat = Child(Child(tree, 2, 0), 2, 0);
  std::list<CNote> notes;
  notes.emplace_back(0.0, 0.02, 0, 0);
  notes.emplace_back(0.02, 0.04, 1, 0);
  notes.emplace_back(0.04, 0.06, 2, 0);
  CEventList events(notes, CRegionSpec(0.0, 0.4));
  CAssignedRegion region(events, &beat, bar);
  std::vector<CAssignedRegion> subs;
  region.generateSubRegions(subs, beat.divisions().at(2), 0);
  CEventAllocPermutationList list;
  CSingleAllocPermutation perm(2, region, 0);
  list.createPermutations(perm, region.getEvents().begin(), region.getEvents().end(), subs);
  EXPECT_TRUE(list.empty());
}

// ---- Node pools and comparators ------------------------------------------------

TEST(NodePool, BlocksOfTwoHundredAndLastFreedFirstReused) {
  // A block of 200 x 16 bytes at 16 bytes a node holds 200 nodes: the first allocation leaves 199
  // free, and the 201st opens a second block.
  ss_storage pool(200 * 16, 16);
  std::vector<void*> nodes;
  nodes.push_back(pool.allocate());
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.FreeCount(), 199u);
  for (int i = 1; i < 200; ++i) nodes.push_back(pool.allocate());
  EXPECT_EQ(pool.BlockCount(), 1u);
  nodes.push_back(pool.allocate());
  EXPECT_EQ(pool.BlockCount(), 2u);
  void* last = nodes.back();
  pool.deallocate(last, 1);
  EXPECT_EQ(pool.allocate(), last);
}

TEST(Comparators, SolutionsOrderByScoreThenSignedHash) {
  struct Item {
    double score;
    int hash;
    double getScore() const { return score; }
    int getHash() const { return hash; }
  };
  auto cmp = constructAccComparator(&Item::getScore, constructAccComparator(&Item::getHash));
  EXPECT_TRUE(cmp(Item{0.1, 5}, Item{0.2, -5}));
  // With equal scores the hash decides. It has to be compared as signed: read as unsigned, -5
  // would be a huge number and sort after 5.
  EXPECT_TRUE(cmp(Item{0.1, -5}, Item{0.1, 5}));
  // An item must not order before its equal; the multisets of solutions and regions require a
  // strict ordering.
  EXPECT_FALSE(cmp(Item{0.1, 5}, Item{0.1, 5}));
  EXPECT_FALSE(cmp(Item{0.1, 5}, Item{0.1, 5}));
}

// ---- Solution list -------------------------------------------------------------

TEST(SolutionList, KeepsTheTenBest) {
  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 2.0);
  // One-region solutions, worse as the note's end moves away from the bar end.
  std::vector<CNote> notes;
  for (int i = 0; i < 12; ++i) notes.emplace_back(0.0, 2.0 - 0.01 * i, i, 0);
  auto solutionOf = [&](int i) {
    CEventList ev(0.0, 2.0);
    // All twelve notes exist before the first address is taken, because growing the vector could
    // move them.
    ev.addEvent(CEventRef(&notes[i].start()));
    ev.addEvent(CEventRef(&notes[i].end()));
    CSolution s;
    s.addSolvedRegion(CAssignedRegion(ev, &tree, bar));
    return s;
  };
  CSolutionList list;
  // Notes 0 and 11, the best and the worst, are held back for the two cases below.
  for (int i = 1; i <= 10; ++i) list.addSolution(solutionOf(i));
  EXPECT_EQ(list.size(), 10u);
  const double worst = list.getWorstSolution().getScore();

  list.addSolution(solutionOf(11));  // worse than all: dropped at once
  EXPECT_EQ(list.size(), 10u);
  EXPECT_EQ(list.getWorstSolution().getScore(), worst);

  EXPECT_EQ(list.addSolution(solutionOf(0)), 0);  // a new best displaces the worst
  EXPECT_EQ(list.size(), 10u);
  // Note 0 pushed out note 10, so note 9 is now the worst.
  EXPECT_LT(list.getWorstSolution().getScore(), worst);
  EXPECT_EQ(list.getBestSolution().getScore(), solutionOf(0).getScore());
}

// ---- Search on small bars -------------------------------------------------------

TEST(Search, OneWholeNoteAndFourQuarters) {
  Solved whole = SolveBar(CTimeSig(4, 4), 2.0, {{0.0, 2.0}});
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.regions, 1u);
  EXPECT_NEAR(whole.score, 0.1, 1e-7);

  Solved quarters = SolveBar(CTimeSig(4, 4), 2.0, {{0.0, 0.5}, {0.5, 1.0}, {1.0, 1.5}, {1.5, 2.0}});
  ASSERT_TRUE(quarters.ok);
  EXPECT_EQ(quarters.regions, 4u);
  // The penalties of both bars total 0.1, as one region of 0.1 or four of 0.025. The score is the
  // mean per region, which is why the quarters come out at 0.025.
  EXPECT_NEAR(quarters.score, 0.025, 1e-7);
}

// Each case lists the note times as fractions of the bar and where each note's
// start and end must land (fractions of the bar).
TEST(Search, KnownRhythmsLandOnTheGrid) {
  // A length that no single region covers has its start and end resolved in separate regions: a
  // note from 0 to 0.375 starts with the first beat and ends with the first half of the second.
  // The expectations are therefore given for each event and not for each region.
  struct Case {
    const char* what;
    int num, den;
    std::vector<NoteSpec> notes;                  // fractions of a 2-second bar
    std::vector<std::pair<double, double>> want;  // start, end fractions
  } cases[] = {
      {"2/4 quarters", 2, 4, {{0, 0.5}, {0.5, 1}}, {{0, 0.5}, {0.5, 1}}},
      {"2/4 eighths",
       2,
       4,
       {{0, 0.25}, {0.25, 0.5}, {0.5, 0.75}, {0.75, 1}},
       {{0, 0.25}, {0.25, 0.5}, {0.5, 0.75}, {0.75, 1}}},
      {"3/4 quarters",
       3,
       4,
       {{0, 1.0 / 3}, {1.0 / 3, 2.0 / 3}, {2.0 / 3, 1}},
       {{0, 1.0 / 3}, {1.0 / 3, 2.0 / 3}, {2.0 / 3, 1}}},
      {"3/4 half and quarter", 3, 4, {{0, 2.0 / 3}, {2.0 / 3, 1}}, {{0, 2.0 / 3}, {2.0 / 3, 1}}},
      {"4/4 eighths on beat 1",
       4,
       4,
       {{0, 0.125}, {0.125, 0.25}, {0.25, 0.5}, {0.5, 1}},
       {{0, 0.125}, {0.125, 0.25}, {0.25, 0.5}, {0.5, 1}}},
      {"4/4 dotted quarter and eighth",
       4,
       4,
       {{0, 0.375}, {0.375, 0.5}, {0.5, 1}},
       {{0, 0.375}, {0.375, 0.5}, {0.5, 1}}},
      {"6/8 two dotted quarters", 6, 8, {{0, 0.5}, {0.5, 1}}, {{0, 0.5}, {0.5, 1}}},
      {"6/8 eighths",
       6,
       8,
       {{0, 1.0 / 6}, {1.0 / 6, 2.0 / 6}, {2.0 / 6, 0.5}, {0.5, 1}},
       {{0, 1.0 / 6}, {1.0 / 6, 2.0 / 6}, {2.0 / 6, 0.5}, {0.5, 1}}},
      {"9/8 three beats",
       9,
       8,
       {{0, 1.0 / 3}, {1.0 / 3, 2.0 / 3}, {2.0 / 3, 1}},
       {{0, 1.0 / 3}, {1.0 / 3, 2.0 / 3}, {2.0 / 3, 1}}},
      {"12/8 four beats",
       12,
       8,
       {{0, 0.25}, {0.25, 0.5}, {0.5, 0.75}, {0.75, 1}},
       {{0, 0.25}, {0.25, 0.5}, {0.5, 0.75}, {0.75, 1}}},
      {"4/4 slightly early and late onsets",
       4,
       4,
       {{0.004, 0.25}, {0.247, 0.503}, {0.498, 1.0}},
       {{0, 0.25}, {0.25, 0.5}, {0.5, 1}}},
      {"4/4 rest before a half note", 4, 4, {{0.5, 1}}, {{0.5, 1}}},
      {"4/4 eighth triplet on beat 2",
       4,
       4,
       {{0, 0.25},
        {0.25, 0.25 + 1.0 / 12, 1},
        {0.25 + 1.0 / 12, 0.25 + 2.0 / 12, 1},
        {0.25 + 2.0 / 12, 0.5, 1},
        {0.5, 1}},
       {{0, 0.25}, {0.25, 0.25 + 1.0 / 12}, {0.25 + 1.0 / 12, 0.25 + 2.0 / 12}, {0.25 + 2.0 / 12, 0.5}, {0.5, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<NoteSpec> notes;
    // Fractions become seconds of the 2-second bar, and the tuplet mark is carried along. A start
    // at 0.247 becomes 0.494 s, 6 ms ahead of the beat at 0.5 s, and must still land on 0.25.
    for (NoteSpec n : c.notes) notes.push_back({n.start * 2.0, n.end * 2.0, n.tuplet});
    Solved s = SolveBar(CTimeSig(c.num, c.den), 2.0, notes);
    ASSERT_TRUE(s.ok);
    // Not implied by ok: `failed` reports the last descent, while ok only says that some descent
    // stored a solution.
    EXPECT_EQ(s.failed, 0u);
    for (unsigned i = 0; i < c.want.size(); ++i) {
      EXPECT_NEAR(PlacedAt(s, i, true), c.want[i].first, 1e-5) << "start of note " << i;
      EXPECT_NEAR(PlacedAt(s, i, false), c.want[i].second, 1e-5) << "end of note " << i;
    }
  }
}

TEST(Search, NotesThatFitNoGridFail) {
  // Five note starts crowded into one sixteenth of a 4/4 bar cannot all be
  // placed at the finest value.
  std::vector<NoteSpec> crowded;
  for (int i = 0; i < 5; ++i) crowded.push_back({0.01 * i, 0.01 * i + 0.01});
  // The sixth note starts at 0.05 s, still within the first sixteenth of 0.125 s, and lasts to the
  // end of the bar.
  crowded.push_back({0.05, 2.0});
  Solved s = SolveBar(CTimeSig(4, 4), 2.0, crowded);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.failed, 1u);

  // A beat whose first note is tuplet-marked is offered only its tuplet
  // division, which needs every note marked: with an unmarked note beside it
  // the beat has no candidate and the bar fails.
  Solved mixed = SolveBar(CTimeSig(4, 4), 2.0, {{0.5, 0.5 + 1.0 / 6, 1}, {0.5 + 1.0 / 6, 0.75}});
  EXPECT_FALSE(mixed.ok);
  EXPECT_EQ(mixed.failed, 1u);
}

TEST(Search, UnsupportedTimeSignatureIsRefused) {
  // findAllSolutions turns these away before any descent, which leaves the list empty and failed
  // at 1. 3/16 matters here because it does have division rules, so only the isSupported() test
  // stops it.
  for (CTimeSig sig : {CTimeSig(5, 4), CTimeSig(7, 8), CTimeSig(3, 16)}) {
    Solved s = SolveBar(sig, 2.0, {{0.0, 0.5}, {0.5, 2.0}});
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.failed, 1u);
  }
}

TEST(Permutations, ConstraintVariants) {
  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 1.6);
  std::list<CNote> notes;
  notes.emplace_back(0.1, 1.5, 0, 0);
  CEventList events(notes, bar);
  CAssignedRegion root(events, &tree, bar);
  std::vector<CAssignedRegion> subs;
  // The halves run from 0 to 0.8 s and from 0.8 to 1.6 s; the start at 0.1 s falls into the first
  // and the end at 1.5 s into the second.
  root.generateSubRegions(subs, tree.divisions().at(2), 0);

  // One allocation: the start alone, in the first half.
  CEventAllocPermutationList one;
  CSingleAllocPermutation perm(2, root, 0);
  one.createPermutations(perm, root.getEvents().begin(), std::next(root.getEvents().begin()), subs);
  ASSERT_EQ(one.size(), 1u);
  CEventAllocPermutationList variants;
  one.generatePermutationsOfConstraint(variants, subs);
  ASSERT_EQ(variants.size(), 1u);
  EXPECT_EQ(variants.begin()->allocations().front().constraint(), kMustNotResolve);
  // 0.2 s is the quarter point of the first half. The start is 0.1 s away from it, and dividing by
  // the half's length of 0.8 s gives a score of 0.125.
  EXPECT_NEAR(variants.begin()->score(), std::fabs(0.2 - 0.1) / 0.8, 1e-6);

  // Two allocations: three variants of the first two constraints.
  CEventAllocPermutationList two;
  // perm can be passed again because createPermutations leaves its allocations empty.
  two.createPermutations(perm, root.getEvents().begin(), root.getEvents().end(), subs);
  CEventAllocPermutationList three;
  two.generatePermutationsOfConstraint(three, subs);
  std::vector<std::string> kinds;
  for (const auto& p : three) {
    std::string k;
    for (const auto& a : p.allocations()) k += a.constraintAsChar();
    kinds.push_back(k);
  }
  // The order within the list depends on the scores, so the strings are sorted before comparing;
  // '*' comes before 'X' in ASCII.
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"**", "*X", "X*"}));
}

TEST(Search, CandidateScoringZeroIsKept) {
  // Both events sit exactly on the quarter points of the halves, so the
  // regular candidate of the root scores 0; trimming must keep it.
  Solved s = SolveBar(CTimeSig(4, 4), 2.0, {{0.25, 1.75}});
  ASSERT_TRUE(s.ok);
  EXPECT_NEAR(PlacedAt(s, 0, true), 0.125, 1e-6);
  EXPECT_NEAR(PlacedAt(s, 0, false), 0.875, 1e-6);

  CMetricalDecisionTree tree(CTimeSig(4, 4), 16);
  CRegionSpec bar(0.0, 1.6);
  // A region without events is enough here, since the scores are set by hand.
  CAssignedRegion root(CEventList(0.0, 1.6), &tree, bar);
  CEventAllocPermutationList list;
  for (double score : {0.0, 0.0, 0.1}) {
    CSingleAllocPermutation p(2, root, 0);
    p.setScore(score);
    list.insert(p);
  }
  list.limitPerms();
  EXPECT_EQ(list.size(), 1u);  // the reference is kept; the equal one is not below 1.4 x 0
}

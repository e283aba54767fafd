// The solution search of the rhythm solver: the mutual recursion of
// recursiveFindAllSolutions and subdivideAndSolve over the decision tree, the
// per-region memo of what was tried (keyed by the region's path from the
// root), and the solutions with their list of the ten best. See
// solution_search.h.
#include "rhythm/solver/solution_search.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "rhythm/solver/permutations.h"
#include "rhythm/solver/rhythm_heuristics.h"

unsigned long g_callsToFindAllSolutions = 0;
unsigned long g_callsToRFindAllSolutions = 0;

namespace {
// Calls and start time of the current top-level search.
unsigned g_searchCalls = 0;
std::uint32_t g_searchStart = 0;
// Outcome of a branch in which some event could not be placed.
constexpr double kFailedTotal = 9999999.0;
// Regions are divided at depths 0 .. 7: one byte of the 64-bit key each.
constexpr int kKeyBytes = 8;

// Replaces the byte for `depth` and keeps the others, so a key spells out the path to a region:
// depth 2 with value 0x21 clears bits 16 to 23 and puts 0x21 there. A depth outside 0 to 7 returns
// the key unchanged.
unsigned long long SetKeyByte(unsigned long long key, int depth, unsigned value) {
  if (depth < 0 || depth >= kKeyBytes) return key;
  const int shift = depth * 8;
  return (key & ~(0xFFULL << shift)) | (static_cast<unsigned long long>(value & 0xFF) << shift);
}
}  // namespace

// One unit is 10,000 microseconds. The clock's starting point is arbitrary, so only the difference
// between two readings means anything.
std::uint32_t RhythmSolver_MonotonicCentiseconds() {
  const auto us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  return static_cast<std::uint32_t>(static_cast<std::uint32_t>(us) / 10000u);
}

CRegionComparator constructUnsolvedRegionComparator() {
  return constructAccComparator(&CAssignedRegion::getRegionSpec,
                                constructAccComparator(&CAssignedRegion::eventListHash));
}

// ---- CSolution --------------------------------------------------------------

CSolution::CSolution() : totalScore_(0), score_(0), regions_(constructUnsolvedRegionComparator()), hash_(0) {}

CSolution::CSolution(const CSolution& o)
    : totalScore_(o.totalScore_), score_(o.score_), regions_(constructUnsolvedRegionComparator()), hash_(o.hash_) {
  for (const CAssignedRegion& r : o.regions_) regions_.insert(r);
}

CSolution& CSolution::operator=(const CSolution& o) {
  if (this == &o) return *this;
  totalScore_ = o.totalScore_;
  score_ = o.score_;
  hash_ = o.hash_;
  regions_.clear();
  for (const CAssignedRegion& r : o.regions_) regions_.insert(r);
  return *this;
}

void CSolution::clear() {
  totalScore_ = score_ = 0;
  hash_ = 0;
  regions_.clear();
}

// Each event contributes the hash of the boundary it snaps to plus the hash of its own time. XOR
// makes the result independent of the order in which regions are added, and the sum is unsigned
// because signed overflow is undefined.
void CSolution::addSolvedRegion(const CAssignedRegion& region) {
  regions_.insert(region);
  const CRegionSpec& span = region.getRegionSpec();
  for (const CEventRef& e : region.getEvents()) {
    const double boundary = e->isNoteStart() ? span.start() : span.end();
    hash_ ^= static_cast<std::int32_t>(static_cast<std::uint32_t>(TQTimeHash(boundary)) +
                                       static_cast<std::uint32_t>(TQTimeHash(e->time())));
  }
  totalScore_ += region.getTotalResolutionPenalty();
  // The score is the mean penalty per region: four regions at 0.025 give a total of 0.1 but a
  // score of 0.025.
  score_ = totalScore_ / static_cast<double>(regions_.size());
}

// ---- CSolutionList ----------------------------------------------------------

CSolutionList::CSolutionList()
    : solutions_(constructAccComparator(&CSolution::getScore, constructAccComparator(&CSolution::getHash))),
      bestScore_(0) {}

// Returns 0 for a new best score or the first solution, otherwise the list size less one, which is
// not the rank of s. With ten held, the new one goes in first and the last in order is then
// erased, which may be s itself.
int CSolutionList::addSolution(const CSolution& s) {
  const bool room = roomForMoreSolutions();
  solutions_.insert(s);
  if (!room) deleteWorstSolution();
  if (s.getScore() < bestScore_ || solutions_.size() == 1) {
    bestScore_ = s.getScore();
    return 0;
  }
  return static_cast<int>(solutions_.size()) - 1;
}

void CSolutionList::deleteWorstSolution() {
  if (!solutions_.empty()) solutions_.erase(std::prev(solutions_.end()));
}

bool CSolutionList::canFindSolution(const CSolution& s) const {
  for (const CSolution& held : solutions_)
    if (held.getScore() == s.getScore() && held.getHash() == s.getHash()) return true;
  return false;
}

// ---- CState -----------------------------------------------------------------

CState::~CState() { clearMaps(); }

void CState::clearMaps() {
  // retry_ owns its linked nodes, so they are freed before the map drops the heads.
  for (auto& [key, head] : retry_) {
    while (head) {
      icp* next = head->next;
      delete head;
      head = next;
    }
  }
  retry_.clear();
  nextIndex_.clear();
  bestScore_.clear();
  bestIndex_.clear();
}

void CState::foundUniqueSolution() { list_->addSolution(current_); }

// The limit grows with the region's share of the head region and with its event count. For a head
// region of 2 seconds, the whole of it with two events gives 0.0025 x 1 x 2 = 0.005, and a quarter
// of it 0.00125. A score equal to the limit does not pass.
bool CState::goodEnoughScore(const CAssignedRegion& region, double score) const {
  const float h = region.getHeadRegion().length();
  const float r = region.getRegionSpec().length();
  const float threshold = (0.005f / h) * (r / h) * static_cast<float>(region.getEventCount());
  return score < threshold;
}

unsigned CState::findAllSolutions(const CAssignedRegion& root, unsigned& failed) {
  ++g_callsToFindAllSolutions;
  if (!root.node_ || !root.node_->timeSig().isSupported()) {
    failed = 1;
    return 0;
  }
  return recursiveFindAllSolutions(root, failed, 0, 1);
}

// Returns 1 when the region needs no further exploring and 0 when another descent may still find
// something; `failed` tells separately whether an event went unplaced. Only the outermost call,
// with nesting_ at 0, resets the limits and the memo, repeats descents and stores solutions.
unsigned CState::recursiveFindAllSolutions(const CAssignedRegion& region, unsigned& failed, unsigned rhythmID,
                                           unsigned allowRetry) {
  failed = 0;
  ++g_callsToRFindAllSolutions;
  if (nesting_ == 0) {
    g_searchCalls = 0;
    g_searchStart = RhythmSolver_MonotonicCentiseconds();
    clearMaps();
  }
  ++g_searchCalls;

  CSolution trial;
  const double base = current_.getTotalScore();
  bool resolvable = false;

  if (region.canResolveEvents()) {
    // Resolving the region whole is tried on a copy. That is final when it is accurate, at the
    // depth limit or required; otherwise trial waits as the fallback in case division fails.
    trial = current_;
    trial.addSolvedRegion(region);
    unsigned veryAccurate = 0;
    region.getResolutionInaccuracyPenalty(veryAccurate);
    if (veryAccurate || region.reachedMaxDepth() || region.mustResolve()) {
      current_ = trial;
      if (nesting_ == 0) foundUniqueSolution();
      return 1;
    }
    resolvable = true;
  }

  const CMetricalDecisionTree* node = region.node_;
  if (node->depth() >= node->maxDepth()) {
    if (resolvable)
      current_ = trial;
    else
      failed = 1;
    return 1;
  }

  if (region.mustNotResolve() && region.getEventCount() == 1) {
    const CEventRef& e = region.getEvents().front();
    // Division offers a note start no position before the region's own start, and a note end none
    // after its end, so an event already outside on that side cannot get closer by going deeper.
    if ((e->isNoteStart() && region.getLogicalStart() > e->time()) ||
        (!e->isNoteStart() && region.getLogicalEnd() < e->time())) {
      if (resolvable)
        current_ = trial;
      else
        failed = 1;
      return 1;
    }
  }

  for (;;) {
    ++nesting_;
    const unsigned c = subdivideAndSolve(region, 0, failed, rhythmID);
    --nesting_;
    // trial was copied before the division, so taking it also drops whatever the failed branch had
    // added to current_.
    if (resolvable && failed) {
      current_ = trial;
      failed = 0;
    }
    bool good = false;
    if (nesting_ == 0 && !failed) {
      foundUniqueSolution();
      good = goodEnoughScore(region, current_.getTotalScore() - base);
    }
    if (nesting_ != 0 || c == 1 || allowRetry == 0 || good) return c;
    if (g_searchCalls > TQRhythmHeuristics::maxCallsToFindAllSolutions) return c;
    if (g_searchCalls > TQRhythmHeuristics::minCallsToFindAllSolutions &&
        static_cast<std::int32_t>(RhythmSolver_MonotonicCentiseconds() - g_searchStart) >
            static_cast<std::int32_t>(TQRhythmHeuristics::maxTimeInFindAllSolutions))
      return c;
    // Only the solution is dropped; the memo maps stay and steer the next descent to another
    // branch.
    current_.clear();
  }
}

unsigned CState::subdivideAndSolve(const CAssignedRegion& region, unsigned, unsigned& failed, unsigned rhythmID) {
  failed = 0;
  const CMetricalDecisionTree* node = region.node_;
  node->extendTreeIfNecessary();
  const int d = node->depth();
  const int beatDepth = node->timeSig().beatDepth();
  const CEventRefList& events = region.getEvents();

  CEventAllocPermutationList candidates;
  for (auto& [n, division] : node->divisions()) {
    if (division.isTupletDivision()) {
      // Tuplet divisions are taken at beat depth only, and only when the events open with a note
      // start and close with a note end.
      if (d != beatDepth || d == 0 || events.empty() || events.front()->isNoteEnd() || events.back()->isNoteStart())
        continue;
    } else if (d == beatDepth && !events.empty() && events.front()->isTuplet()) {
      continue;
    }
    std::vector<CAssignedRegion> subs;
    region.generateSubRegions(subs, division, 0);
    CSingleAllocPermutation perm(static_cast<unsigned>(n), region, division.isTupletDivision());
    candidates.createPermutations(perm, events.begin(), events.end(), subs);
  }
  candidates.limitPerms();
  if (candidates.empty()) {
    failed = 1;
    return 1;
  }
  const unsigned count = static_cast<unsigned>(candidates.size());

  // 0xF in the upper half of the byte marks the region's own memo entry; its children carry the
  // candidate index there instead. At depth 1 on branch 1 the entry uses 0xF1, and the children of
  // candidate 2 get 0x21.
  const Key k = SetKeyByte(region.getPermID(), d, 0xF0u | (static_cast<unsigned>(node->parentBranch().second) & 0xF));
  // Has to be read before any bestScore_[k], since operator[] would create the entry.
  const bool isNew = bestScore_.find(k) == bestScore_.end();
  unsigned p = 0;
  double r = 0;
  bool fromNext = false;
  // A region not seen before starts with candidate 0. Later visits repeat the best one if it is
  // good enough, else take the next index, else the cheapest one queued for retry, else the best
  // again.
  if (isNew) {
    p = 0;
  } else if (goodEnoughScore(region, bestScore_[k])) {
    p = bestIndex_[k];
    r = bestScore_[k];
  } else if (nextIndex_[k] < count) {
    p = nextIndex_[k];
    fromNext = true;
  } else if (retry_[k]) {
    icp* head = retry_[k];
    retry_[k] = head->next;
    p = head->index;
    r = head->score;
    delete head;
  } else {
    p = bestIndex_[k];
    r = bestScore_[k];
  }
  if (p >= count) p = count - 1;

  auto chosen = candidates.begin();
  std::advance(chosen, p);
  std::vector<CAssignedRegion> subs;
  const CDivisionSpec& division = node->divisions().at(static_cast<int>(chosen->regionCount()));
  region.generateSubRegions(subs, division, 0);
  for (const CSingleEventAllocation& a : chosen->allocations()) subs[a.regionIndex()].allocateEventToRegion(a);

  double total = 0;
  bool allSettled = true;
  const unsigned long long childID =
      SetKeyByte(k, d, p * 16 + (static_cast<unsigned>(node->parentBranch().second) & 0xF));
  for (CAssignedRegion& sub : subs) {
    if (sub.getEventCount() == 0) continue;
    sub.setPermID(childID);
    const double before = current_.getTotalScore();
    unsigned childFailed = 0;
    if (recursiveFindAllSolutions(sub, childFailed, rhythmID, p) == 0) allSettled = false;
    if (childFailed) {
      failed = 1;
      total = kFailedTotal;
    }
    // current_ accumulates over the siblings, so a child's cost is the growth of the total. After
    // a failure total stays at kFailedTotal, while the remaining children are still descended.
    if (!failed) total += current_.getTotalScore() - before;
    sub.clearEvents();
  }

  if (isNew || bestScore_[k] > total) {
    bestScore_[k] = total;
    bestIndex_[k] = p;
  }

  if (!allSettled) {
    // r is still 0 on a first try, so taking the minimum would queue the candidate as if it cost
    // nothing; only a repeated one keeps the lower of its old and new score.
    icp* node_ = new icp{(isNew || fromNext) ? total : std::min(r, total), p, nullptr};
    icp** at = &retry_[k];
    while (*at && !((*at)->score > node_->score)) at = &(*at)->next;
    node_->next = *at;
    *at = node_;
  }

  if (isNew)
    nextIndex_[k] = p + 1;
  else if (nextIndex_[k] < count)
    nextIndex_[k] = p + 1;

  if (!allSettled) return 0;
  if (goodEnoughScore(region, bestScore_[k])) return 1;
  // The region is also settled once the index has run through the candidates and none waits for a
  // retry.
  if (nextIndex_[k] == count && retry_[k] == nullptr) return 1;
  return 0;
}

// Candidate allocations of a region's events to the sub-regions of each of
// its node's divisions, their scores and the trimming of the candidate list.
#include "rhythm/solver/permutations.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// Builds, scores and thins out candidate placements of events in sub-regions, where a lower score
// is better. createPermutations places the events one after another and inserts the finished
// candidate unless cannotResultInSolution finds a sub-region holding too many notes. limitPerms
// then cuts the list by score and by number of tuplets, and generatePermutationsOfConstraint
// derives variants whose events must or must not resolve, rescored to match.
bool CSingleAllocPermutation::cannotResultInSolution() const {
  if (allocations_.empty() || !region_ || !region_->node_) return false;
  const int limit = region_->node_->maxNotesPerSubregion();
  bool first = true;
  unsigned currentIndex = 0;
  int count = 0;
  for (const CSingleEventAllocation& a : allocations_) {
    // Counts runs of equal region index, so allocations to one sub-region must be adjacent. With a
    // limit of 2, three note starts in one sub-region count 1, 2, 3 and reject the candidate.
    if (first || a.regionIndex() != currentIndex) {
      currentIndex = a.regionIndex();
      count = 1;  // a note that began earlier still occupies a slot
      first = false;
    } else if ((*a.event())->isNoteStart()) {
      ++count;
    }
    if (count > limit) return true;
  }
  return false;
}

double CEventAllocPermutationList::scoreForAllocation(const CEventRef& e, const CRegionSpec& span, Constraint c,
                                                      unsigned) {
  const float start = span.start();
  const float end = span.end();
  const float length = span.length();
  // A resolving event aims at the span's edge, any other at a point a quarter of the length inside
  // it. For a span from 0 to 4, a free note start at 2 has target 1 and scores 0.25.
  float target;
  if (c == kMustResolve)
    target = e->isNoteStart() ? start : end;
  else
    target = e->isNoteStart() ? start + length / 4 : end - length / 4;
  return std::fabs(target - static_cast<float>(e->time())) / length;
}

void CEventAllocPermutationList::createPermutations(CSingleAllocPermutation& perm, CEventRefList::const_iterator first,
                                                    CEventRefList::const_iterator end,
                                                    const std::vector<CAssignedRegion>& subRegions) {
  if (first == end || subRegions.empty()) return;
  const CEventRef& e = *first;
  // One non-tuplet event abandons the whole tuplet candidate.
  if (perm.isTuplet() && !e->isTuplet()) return;
  const CAssignedRegion& firstSub = subRegions.front();
  const float halfSlot =
      firstSub.getHeadRegion().length() / static_cast<float>(firstSub.node_->parentNode()->maxNotesPerBar()) * 0.5f;
  unsigned chosen = static_cast<unsigned>(subRegions.size() - 1);
  for (unsigned i = 0; i + 1 < subRegions.size(); ++i) {
    const float subEnd = subRegions[i].getRegionSpec().end();
    // The half slot pulls near-boundary events to the musically matching side. With a boundary at
    // 1 and a half slot of 0.125, a start at 0.95 moves on to the next sub-region, while a stop at
    // 1.05 stays in the earlier one.
    if ((!e->isNoteStart() && subEnd + halfSlot > e->time()) || (e->isNoteStart() && subEnd - halfSlot > e->time())) {
      chosen = i;
      break;
    }
  }
  const double s = scoreForAllocation(e, subRegions[chosen].getRegionSpec(), kFree);
  // Stores a pointer to the list's own element, so the event list must outlive the candidates.
  perm.allocations().emplace_back(&e, nullptr, chosen, kFree);
  perm.setScore(perm.score() + s);
  auto next = first;
  ++next;
  if (next != end)
    createPermutations(perm, next, end, subRegions);
  else if (!perm.cannotResultInSolution())
    insert(perm);
  // Undoes this step, since `perm` is shared by reference with the caller.
  perm.allocations().pop_back();
  perm.setScore(perm.score() - s);
}

void CEventAllocPermutationList::limitPerms() {
  bool referenceSet = false;
  double reference = 0;
  unsigned position = 0;
  unsigned tuplets = 0;
  for (auto it = begin(); it != end(); ++position) {
    // The candidate that sets the reference is not measured against itself:
    // with a best score of 0 it would otherwise remove itself and every
    // other candidate.
    if (!referenceSet && !it->isTuplet()) {
      referenceSet = true;
      // The first non-tuplet sets the reference; tuplets ahead of it are not measured. With a
      // reference of 0.5, a score of 0.69 stays and 0.71 goes.
      reference = it->score();
    } else if (referenceSet && (!(it->score() < 1.4 * reference) || position >= 15)) {
      // Cuts the whole tail, which relies on the candidates standing in ascending score order.
      erase(it, end());
      return;
    }
    if (it->isTuplet()) {
      ++tuplets;
      // Keeps the first two tuplets. Erased ones still advance `position` towards the limit of 15.
      if (tuplets >= 3) {
        it = erase(it);
        continue;
      }
    }
    ++it;
  }
}

void CEventAllocPermutationList::generatePermutationsOfConstraint(
    CEventAllocPermutationList& out, const std::vector<CAssignedRegion>& subRegions) const {
  if (subRegions.empty()) return;
  const CRegionSpec& firstSpan = subRegions.front().getRegionSpec();
  const CRegionSpec& lastSpan = subRegions.back().getRegionSpec();
  // `out` must be a different list, as this one is being walked during the inserts.
  for (const CSingleAllocPermutation& perm : *this) {
    const CAllocationList& allocs = perm.allocations();
    if (allocs.empty()) continue;
    auto ownScore = [&](const CSingleEventAllocation& a) {
      return scoreForAllocation(
          *a.event(), subRegions[std::min<std::size_t>(a.regionIndex(), subRegions.size() - 1)].getRegionSpec(),
          a.constraint());
    };
    if (allocs.size() == 1) {
      CSingleAllocPermutation variant = perm;
      CSingleEventAllocation& a = variant.allocations().front();
      const CRegionSpec& span = a.regionIndex() != 0 ? lastSpan : firstSpan;
      a.setConstraint(kMustNotResolve);
      variant.setScore(scoreForAllocation(*a.event(), span, kMustNotResolve));
      out.insert(variant);
      continue;
    }
    // The pair with both events resolving is left out.
    const Constraint combos[3][2] = {
        {kMustNotResolve, kMustResolve}, {kMustResolve, kMustNotResolve}, {kMustNotResolve, kMustNotResolve}};
    for (const auto& combo : combos) {
      CSingleAllocPermutation variant = perm;
      auto it = variant.allocations().begin();
      CSingleEventAllocation& a0 = *it;
      CSingleEventAllocation& a1 = *std::next(it);
      // The old scores must come off before the constraints change, because ownScore reads them.
      // Later allocations keep their share of the total.
      double score = perm.score() - ownScore(a0) - ownScore(a1);
      a0.setConstraint(combo[0]);
      a1.setConstraint(combo[1]);
      score +=
          scoreForAllocation(*a0.event(), firstSpan, combo[0]) + scoreForAllocation(*a1.event(), lastSpan, combo[1]);
      variant.setScore(score);
      out.insert(variant);
    }
  }
}

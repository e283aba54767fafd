// Events, event lists, spans and assigned regions of the rhythm solver, with
// the time hashes and the resolution penalty of a region. See events.h.
#include "rhythm/solver/events.h"

#include <algorithm>
#include <cmath>

#include "rhythm/solver/permutations.h"
#include "rhythm/solver/rhythm_heuristics.h"
#include "rhythm/solver/seams.h"
#include "rhythm/solver/time_sig.h"

// At equal times an end sorts before a start, so a note ending at 2.0 comes before the one that
// begins there. The index settles what remains.
bool TimeLess(const CEventRef& a, const CEventRef& b) {
  if (a->time() < b->time()) return true;
  if (a->time() > b->time()) return false;
  const bool aEnd = !a->isNoteStart();
  const bool bEnd = !b->isNoteStart();
  if (aEnd != bEnd) return aEnd;
  return a->tunewrightIndex() < b->tunewrightIndex();
}

// Whole part and fraction are weighted separately, and the small constant keeps the divisor from
// being zero at whole times. The two values are folded as unsigned 32-bit numbers.
std::int32_t TQTimeHash(double u) {
  const double w = std::trunc(u);
  const double f = u - w;
  const auto h1 = static_cast<std::int64_t>(w + f * 178287.5 + 14.3 / (f + 0.000001));
  const auto h2 = static_cast<std::int64_t>(w * 37 + f * 578287.2 + 132.3 / (f + 0.000001));
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(h1) ^ static_cast<std::uint32_t>(h2));
}

CRegionSpec::CRegionSpec(double start, double end)
    : start_(static_cast<float>(start)), end_(static_cast<float>(end)), unbounded_(0.0), vstMode_(0) {
  // Hashes the stored floats, not the double arguments. The sum is symmetric, so the factor on the
  // end makes a time count differently as an end than as a start. Adding as unsigned lets the sum
  // wrap without signed overflow.
  hash_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(TQTimeHash(start_)) +
                                    static_cast<std::uint32_t>(TQTimeHash(end_ * 1.001)));
}

double CRegionSpec::distanceToEvent(const CEventRef& e) const {
  return e->isNoteStart() ? std::fabs(e->time() - start_) : std::fabs(e->time() - end_);
}

double CRegionSpec::tolerance() const {
  return std::clamp(static_cast<double>(length()) * 0.25, absMinTolerance(), absMaxTolerance());
}

CEventList::CEventList(const std::list<CNote>& notes, const CRegionSpec& span) : hash_(0), span_(span) {
  fromNotes(notes);
}

// The factor on starts keeps a start and an end at the same time from cancelling under XOR. XOR
// also makes the hash independent of the order in which events are added.
void CEventList::addEvent(const CEventRef& e) {
  events_.push_back(e);
  const double t = e->isNoteStart() ? e->time() * 1.003 : e->time();
  hash_ ^= TQTimeHash(t);
}

// Starts belong to [start, end) and ends to (start, end]. For a span 1 to 2, a note end at 2 is
// inside while a note start at 2 belongs to the next span, so neighbouring spans do not both claim
// an event on their border. The time is narrowed to float first, the type in which the bounds are
// stored.
bool CEventList::addEventIfWithinRegion(const CEventRef& e) {
  const TQFloat t(static_cast<float>(e->time()));
  const bool inside =
      e->isNoteStart() ? (t >= span_.start() && t < span_.end()) : (t > span_.start() && t <= span_.end());
  if (inside) addEvent(e);
  return inside;
}

void CEventList::fromNotes(const std::list<CNote>& notes) {
  clearEvents();
  for (const CNote& n : notes) {
    // The references point into the caller's notes, so that list must outlive this one.
    addEventIfWithinRegion(CEventRef(&n.start()));
    addEventIfWithinRegion(CEventRef(&n.end()));
  }
  // std::stable_sort needs random access iterators, hence the detour through a vector. The hash
  // needs no update, since it does not depend on order.
  std::vector<CEventRef> sorted(events_.begin(), events_.end());
  std::stable_sort(sorted.begin(), sorted.end(), TimeLess);
  events_.assign(sorted.begin(), sorted.end());
}

char ConstraintAsChar(Constraint c) {
  switch (c) {
    case kMustResolve: return 'X';
    case kMustNotResolve: return '*';
    case kFree: return '.';
    default: return '?';
  }
}

CAssignedRegion::CAssignedRegion()
    : node_(nullptr),
      mustNotResolve_(0),
      mustResolve_(0),
      firstConstraint_(kFree),
      lastConstraint_(kFree),
      permID_(kNoPermID) {}

CAssignedRegion::CAssignedRegion(const CEventList& events, const CMetricalDecisionTree* node, const CRegionSpec& head)
    : node_(node),
      mustNotResolve_(0),
      mustResolve_(0),
      firstConstraint_(kFree),
      lastConstraint_(kFree),
      permID_(kNoPermID),
      events_(events),
      head_(head) {
  // A set of note indices, so the start and end of one note count as a single note in
  // onlyOneNote().
  for (const CEventRef& e : events_.getEvents()) notes_.insert(e->tunewrightIndex());
}

CAssignedRegion::CAssignedRegion(double start, double end, const CMetricalDecisionTree* node, const CRegionSpec& head)
    : node_(node),
      mustNotResolve_(0),
      mustResolve_(0),
      firstConstraint_(kFree),
      lastConstraint_(kFree),
      permID_(kNoPermID),
      events_(start, end),
      head_(head) {}

// Appends one empty region per child, splitting this span equally; events are allocated
// afterwards. The first and last bounds are taken directly from the span, so rounding cannot shift
// the outer edges. Each region keeps a pointer to its child node, so the division must outlive it.
void CAssignedRegion::generateSubRegions(std::vector<CAssignedRegion>& out, const CDivisionSpec& division,
                                         double) const {
  const int n = static_cast<int>(division.children().size());
  const double s = getRegionSpec().start();
  const double e = getRegionSpec().end();
  const double length = e - s;
  int i = 0;
  for (const CMetricalDecisionTree& child : division.children()) {
    const double b0 = (i == 0) ? s : s + (static_cast<double>(i) / n) * length;
    const double b1 = (i + 1 == n) ? e : s + (static_cast<double>(i + 1) / n) * length;
    out.emplace_back(b0, b1, &child, head_);
    ++i;
  }
}

void CAssignedRegion::allocateEventToRegion(const CSingleEventAllocation& allocation) {
  events_.addEvent(*allocation.event());
  notes_.insert((*allocation.event())->tunewrightIndex());
  const Constraint c = allocation.constraint();
  // The event is already in the list, so a size of 1 means it was the first. It alone sets the two
  // flags; a second event clears both, and from then on only the last constraint is updated.
  if (events_.getEvents().size() == 1) {
    mustNotResolve_ = (c == kMustNotResolve);
    mustResolve_ = (c == kMustResolve);
    firstConstraint_ = c;
  } else {
    mustNotResolve_ = 0;
    mustResolve_ = 0;
    lastConstraint_ = c;
  }
}

void CAssignedRegion::allocateEventToRegion(const CEventRef& e) {
  events_.addEvent(e);
  notes_.insert(e->tunewrightIndex());
}

// Constraints, permutation id and node are kept. The next constrained allocation into the emptied
// region sets both flags afresh.
void CAssignedRegion::clearEvents() {
  events_.clearEvents();
  notes_.clear();
}

// The position comes from the node's place in the head region, not from the region's own span. For
// a head of 10 to 14, offset 0.5 and duration 0.25 give 12 to 13. node_ must not be null here.
double CAssignedRegion::getLogicalStart() const {
  return head_.start() + static_cast<double>(head_.length()) * node_->getRelativeOffset();
}

double CAssignedRegion::getLogicalEnd() const {
  return head_.start() +
         static_cast<double>(head_.length()) * (node_->getRelativeOffset() + node_->getLogicalDuration());
}

double CAssignedRegion::getResolutionInaccuracyPenalty(unsigned& veryAccurate) const {
  const CRegionSpec& r = getRegionSpec();
  const float rLength = r.length();
  const float hLength = head_.length();
  veryAccurate = 1;
  double sum = 0;
  for (const CEventRef& e : getEvents()) {
    const double limit =
        std::min(e->noteLength(), static_cast<double>(rLength)) / TQRhythmHeuristics::magicValue2Divisor;
    double d = e->isNoteStart() ? std::fabs(r.start() - e->time()) : std::fabs(e->time() - r.end());
    // In a tuplet, an event more than a tenth of the region away counts as a full head length off,
    // which adds 1 to the sum.
    if (node_ && node_->isTuplet() && d / rLength > 0.1) d = hLength;
    sum += d * d / static_cast<float>(hLength * hLength);
    if (d >= limit) veryAccurate = 0;
  }
  return static_cast<double>(0.1f) / static_cast<float>(hLength / rLength) + sum;
}

bool CAssignedRegion::onlyOneNotePerVoice() const {
  std::vector<RhythmTrackNote> notes;
  // The set yields ascending indices, so in the pairs below second is the note with the higher
  // index. Indices for which RhythmTrack_Note reports failure are left out.
  for (unsigned index : notes_) {
    RhythmTrackNote n;
    if (RhythmTrack_Note(index, n)) notes.push_back(n);
  }
  for (std::size_t i = 0; i < notes.size(); ++i)
    for (std::size_t j = i + 1; j < notes.size(); ++j) {
      const RhythmTrackNote& first = notes[i];
      const RhythmTrackNote& second = notes[j];
      if (first.staveNumber != second.staveNumber || first.voiceNumber != second.voiceNumber) continue;
      if (second.notation->restCount != -1 || std::trunc(second.chordBase) != std::trunc(first.chordBase)) return false;
    }
  return true;
}

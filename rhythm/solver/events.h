// Events, event lists and regions of the rhythm solver.
//
// The solver works on note events, not notes: each note (CNote) owns a start
// and an end event, and a bar's problem is to put every event on a metrical
// position. CEventList is the time-ordered list of events in a span
// (CRegionSpec); CAssignedRegion is a node of the decision tree together with
// the events that fall into it, their constraints, its place in the search
// (a 64-bit permutation id) and its resolution penalty, from which every
// solution's score is built.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <vector>

#include "rhythm/solver/decision_tree.h"
#include "rhythm/solver/node_pool.h"

class CEvent {
 public:
  CEvent(double time, unsigned index, unsigned tuplet) : time_(time), index_(index), tuplet_(tuplet) {}
  virtual bool isNoteEvent() const { return false; }
  virtual bool isNoteStart() const { return false; }
  bool isNoteEnd() const { return isNoteEvent() && !isNoteStart(); }
  double time() const { return time_; }
  unsigned tunewrightIndex() const { return index_; }
  unsigned isTuplet() const { return tuplet_; }

 protected:
  ~CEvent() = default;  // never deleted through a base pointer

 private:
  double time_;
  unsigned index_;
  unsigned tuplet_;
};

class CEventNote : public CEvent {
 public:
  CEventNote(double time, double length, unsigned index, unsigned tuplet)
      : CEvent(time, index, tuplet), length_(length) {}
  bool isNoteEvent() const override { return true; }
  double noteLength() const { return length_; }

 private:
  double length_;
};

class CEventNoteStart final : public CEventNote {
 public:
  using CEventNote::CEventNote;
  bool isNoteStart() const override { return true; }
};

class CEventNoteEnd final : public CEventNote {
 public:
  using CEventNote::CEventNote;
};

// Non-owning reference to an event of a caller's note.
class CEventRef {
 public:
  CEventRef(const CEventNote* e = nullptr) : event_(e) {}
  const CEventNote* operator->() const { return event_; }
  const CEventNote& operator*() const { return *event_; }
  const CEventNote* get() const { return event_; }

 private:
  const CEventNote* event_;
};

bool TimeLess(const CEventRef& a, const CEventRef& b);

// The solver's input note; it owns its two events.
class CNote {
 public:
  CNote(double start, double end, unsigned index, unsigned tuplet)
      : length_(end - start), start_(start, end - start, index, tuplet), end_(end, end - start, index, tuplet) {}
  CNote(const CNote&) = default;
  const CEventNoteStart& start() const { return start_; }
  const CEventNoteEnd& end() const { return end_; }
  double length() const { return length_; }

 private:
  double length_;
  CEventNoteStart start_;
  CEventNoteEnd end_;
};

// 32-bit hash of a time; ties between otherwise equal regions and solutions
// are broken by it.
std::int32_t TQTimeHash(double u);

// A time span.
class CRegionSpec {
 public:
  CRegionSpec() : start_(0), end_(0), unbounded_(1.0), hash_(0), vstMode_(0) {}
  CRegionSpec(double start, double end);

  float start() const { return start_; }
  float end() const { return end_; }
  float length() const { return end_ - start_; }
  std::int32_t hash() const { return hash_; }
  unsigned vstMode() const { return vstMode_; }
  void vstMode(unsigned m) { vstMode_ = m; }

  bool operator<(const CRegionSpec& o) const { return unbounded_ != 0.0 || start_ < o.start_; }
  bool operator<=(const CRegionSpec& o) const { return unbounded_ != 0.0 || start_ <= o.start_; }

  double distanceToEvent(const CEventRef& e) const;
  double tolerance() const;
  static double absMinTolerance() { return 0.1; }
  static double absMaxTolerance() { return 1.0 / 3.0; }

 private:
  float start_;
  float end_;
  double unbounded_;
  std::int32_t hash_;
  unsigned vstMode_;
};

using CEventRefList = std::list<CEventRef, ss_allocator<CEventRef>>;

class CEventList {
 public:
  CEventList() : hash_(0) {}
  CEventList(double start, double end) : hash_(0), span_(start, end) {}
  CEventList(const std::list<CNote>& notes, const CRegionSpec& span);

  void addEvent(const CEventRef& e);
  bool addEventIfWithinRegion(const CEventRef& e);
  void fromNotes(const std::list<CNote>& notes);
  void clearEvents() {
    events_.clear();
    hash_ = 0;
  }
  const CEventRefList& getEvents() const { return events_; }
  std::int32_t hash() const { return hash_; }
  const CRegionSpec& span() const { return span_; }

 private:
  CEventRefList events_;
  std::int32_t hash_;
  CRegionSpec span_;
};

enum Constraint : std::uint8_t { kMustResolve = 0, kMustNotResolve = 1, kFree = 2 };
char ConstraintAsChar(Constraint c);

class CSingleEventAllocation;

class CAssignedRegion {
 public:
  static constexpr unsigned long long kNoPermID = ~0ULL;

  CAssignedRegion();
  CAssignedRegion(const CEventList& events, const CMetricalDecisionTree* node, const CRegionSpec& head);
  CAssignedRegion(double start, double end, const CMetricalDecisionTree* node, const CRegionSpec& head);

  void generateSubRegions(std::vector<CAssignedRegion>& out, const CDivisionSpec& division, double) const;
  void allocateEventToRegion(const CSingleEventAllocation& allocation);
  void allocateEventToRegion(const CEventRef& e);
  void clearEvents();

  const CEventRefList& getEvents() const { return events_.getEvents(); }
  unsigned getEventCount() const { return static_cast<unsigned>(events_.getEvents().size()); }
  unsigned countNotes() const { return static_cast<unsigned>(notes_.size()); }
  const CRegionSpec& getRegionSpec() const { return events_.span(); }
  const CRegionSpec& getHeadRegion() const { return head_; }
  std::int32_t eventListHash() const { return events_.hash(); }

  void setConstraints(unsigned mustNotResolve, unsigned mustResolve) {
    mustNotResolve_ = mustNotResolve;
    mustResolve_ = mustResolve;
  }
  unsigned mustNotResolve() const { return mustNotResolve_; }
  unsigned mustResolve() const { return mustResolve_; }
  Constraint getFirstEventConstraint() const { return firstConstraint_; }
  Constraint getLastEventConstraint() const { return lastConstraint_; }
  void setPermID(unsigned long long id) { permID_ = id; }
  unsigned long long getPermID() const { return permID_; }

  bool onlyOneNote() const { return notes_.size() == 1; }
  bool canResolveEvents() const { return onlyOneNote() && !mustNotResolve_; }
  bool reachedMaxDepth() const { return node_ && node_->depth() > node_->maxDepth(); }
  bool mustResolveEvents() const { return canResolveEvents() && (reachedMaxDepth() || mustResolve_); }
  // Offered for other searches (the solver does not use it): no two notes of
  // the region share a stave and voice, unless the later one is a member of
  // the same chord. Reads the notes of the installed track.
  bool onlyOneNotePerVoice() const;

  double getLogicalStart() const;
  double getLogicalEnd() const;
  double getResolutionInaccuracyPenalty(unsigned& veryAccurate) const;
  double getTotalResolutionPenalty() const {
    unsigned flag;
    return getResolutionInaccuracyPenalty(flag);
  }

  // The region's decision-tree node (read directly by the rhythm stage and
  // the transcription).
  const CMetricalDecisionTree* node_;

 private:
  unsigned mustNotResolve_;
  unsigned mustResolve_;
  Constraint firstConstraint_;
  Constraint lastConstraint_;
  std::set<unsigned> notes_;
  unsigned long long permID_;
  CEventList events_;
  CRegionSpec head_;
};

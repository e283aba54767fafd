// Tuplets, tuplet notation and events of the transcription. See tuplets.h;
// the transcription state (transcription_state.cpp) drives them event by
// event.
#include "rhythm/solver/tuplets.h"

#include "rhythm/solver/events.h"
#include "rhythm/solver/notation_lookup.h"
#include "rhythm/solver/notations.h"
#include "rhythm/solver/seams.h"

// Rounds half up and clamps at zero, because converting a negative double to an unsigned integer
// is undefined. With 0.125 seconds per unit, 0.74 seconds is 5.92 units, plus 0.5 makes 6.42, so
// the result is 6. A zero unit, as in an empty tuplet, gives 0 instead of a division by zero.
std::uint32_t RoundToUnits(double seconds, double secondsPerUnit) {
  if (secondsPerUnit <= 0) return 0;
  const double units = seconds / secondsPerUnit + 0.5;
  return units > 0 ? static_cast<std::uint32_t>(units) : 0;
}

// ---- ITupletNotation ---------------------------------------------------------

ITupletNotation::ITupletNotation(const ITupletNotation& o) : done_(o.done_), length_(o.length_) {
  // Pending starts are copied one by one because each object deletes its own in clearPending; the
  // finished entries in done_ are shared pointers that the destructor leaves alone. The copied
  // events carry tuplets with their own pending starts, so the copy is recursive.
  for (const auto& [note, start] : o.pending_) pending_[note] = new IEvent(*start);
}

ITupletNotation& ITupletNotation::operator=(const ITupletNotation& o) {
  // Without this check, clearPending would delete the very events about to be copied.
  if (this == &o) return *this;
  clearPending();
  done_ = o.done_;
  length_ = o.length_;
  for (const auto& [note, start] : o.pending_) pending_[note] = new IEvent(*start);
  return *this;
}

ITupletNotation::~ITupletNotation() { clearPending(); }

void ITupletNotation::clearPending() {
  for (auto& [note, start] : pending_) delete start;
  pending_.clear();
}

// Pairs by note index: a start waits in pending_ until an end with the same index turns both into
// a note. A second start for a waiting index replaces the first.
void ITupletNotation::AddEvent(const IEvent& event, const ITuplet& tuplet) {
  const unsigned note = event.TQNoteIndex();
  if (event.IsNoteOn()) {
    auto it = pending_.find(note);
    if (it != pending_.end()) {
      delete it->second;
      it->second = new IEvent(event);
    } else {
      pending_[note] = new IEvent(event);
    }
    return;
  }
  auto it = pending_.find(note);
  if (it != pending_.end()) {
    done_.push_back(new INote(*it->second, event));
    delete it->second;
    pending_.erase(it);
    return;
  }
  if (tuplet.IsTuplet()) {
    // The note entered the tuplet from before it.
    ITuplet copy(tuplet);
    // The tuplet is const here, so the start state goes on a copy. The invented start sits at
    // position 0 with no length and is marked as a dummy.
    copy.SetTupletState(kTQTupletStart);
    const IEvent start({event.GetAbsoluteTime(), 1}, {tuplet.BarIndex(), note}, IPosition(0, 0), copy, 1);
    done_.push_back(new INote(start, event));
  }
  // An end without a start outside tuplets is dropped.
}

// The invented ends are dummies that reuse each start's own time; only their position comes from
// the caller.
void ITupletNotation::Finalise(const IPosition& position) {
  for (auto& [note, start] : pending_) {
    const IEvent end({start->GetAbsoluteTime(), 0}, {start->TQBarIndex(), start->TQNoteIndex()}, position,
                     start->TupletInfo(), 1);
    done_.push_back(new INote(*start, end));
    delete start;
  }
  pending_.clear();
}

// Hands the pointers over and empties done_, so a second call adds nothing.
void ITupletNotation::AddNotationTo(std::vector<INotation*>& out) {
  out.insert(out.end(), done_.begin(), done_.end());
  done_.clear();
}

// ---- ITuplet ----------------------------------------------------------------

ITuplet::ITuplet(std::uint32_t barIndex) : notation_(0), noteIndices_(barIndex, 0) { setTQNote_Tuplet(); }

// complete_ keeps its default of 1, so a plain tuplet counts as complete from the start. A bar of
// 2 seconds and 16 units gives 0.125 seconds per unit.
ITuplet::ITuplet(std::uint32_t barIndex, std::pair<double, double> bar, std::uint32_t barLength)
    : times_(bar),
      span_(barLength, barLength),
      secondsPerUnit_(barLength ? (bar.second - bar.first) / barLength : 0),
      notation_(barLength),
      noteIndices_(barIndex, 0) {
  setTQNote_Tuplet();
}

// span.second is the length in the tuplet's own units. complete_ starts at 0 and stays there until
// Update sees a note end on the last unit.
ITuplet::ITuplet(std::uint32_t barIndex, ITupletRatio ratio, IPosition position, std::pair<double, double> times,
                 std::pair<std::uint32_t, std::uint32_t> span)
    : ratio_(ratio),
      tupletPosition_(position),
      times_(times),
      span_(span),
      secondsPerUnit_(span.second ? (times.second - times.first) / span.second : 0),
      complete_(0),
      notation_(span.second),
      noteIndices_(barIndex, 0) {
  setTQNote_Tuplet();
}

void ITuplet::setTQNote_Tuplet() {
  bytes_.tupletNormal = static_cast<std::uint8_t>(ratio_.first);
  bytes_.tupletActual = static_cast<std::uint8_t>(ratio_.second);
  bytes_.tupletState = kTQTupletStart;
  bytes_.tupletUnitCode = 0;
  if (IsTuplet() && ratio_.second) {
    // The length of one written note: a 2:3 tuplet spanning 12 units gives 12 / 3 = 4. If the
    // lookup has no notation for it, the unit code stays 0.
    const auto u = static_cast<std::uint32_t>(static_cast<double>(span_.second) / ratio_.second + 0.5);
    const NoteType unit = NotationLookup::Instance()->GetNoteNotationFor(u);
    if (unit.Count()) bytes_.tupletUnitCode = unit.Entry(0).valueCode;
  }
}

void ITuplet::updateTQNote_Tuplet(const IPosition& position) {
  // The start test comes first, so an entry that fills the whole tuplet is marked as a start, not
  // an end.
  if (position.Start() == 0)
    bytes_.tupletState = kTQTupletStart;
  else if (position.End() == span_.second)
    bytes_.tupletState = kTQTupletEnd;
  else
    bytes_.tupletState = kTQTupletInside;
}

// Positions count from times_.first. In a tuplet running from 1.0 to 2.0 seconds over 12 units, a
// region from 1.333 to 1.667 starts at 4 and has length 4. Only real tuplets keep the previous
// position, which Update needs to find gaps.
void ITuplet::updatePositions(const CAssignedRegion& region) {
  const std::uint32_t s = RoundToUnits(region.getLogicalStart() - times_.first, secondsPerUnit_);
  const std::uint32_t l = RoundToUnits(region.getLogicalEnd() - region.getLogicalStart(), secondsPerUnit_);
  if (IsTuplet()) {
    previousPosition_ = currentPosition_;
    currentPosition_ = IPosition(s, l);
  } else {
    tupletPosition_ = currentPosition_ = IPosition(s, l);
  }
}

bool ITuplet::ContainsRegion(const CAssignedRegion& region) const {
  return TQFloat(static_cast<float>(region.getLogicalStart())) >= static_cast<float>(times_.first) &&
         TQFloat(static_cast<float>(region.getLogicalEnd())) <= static_cast<float>(times_.second);
}

void ITuplet::Update(const CEventRef& event, const CAssignedRegion& region) {
  noteIndices_.second = event->tunewrightIndex();
  updatePositions(region);
  if (!IsTuplet()) return;
  const auto time = static_cast<float>(event->time());
  const IPosition gap = currentPosition_ - previousPosition_;
  // A note start that leaves a stretch after the previous position gets a rest there. The state
  // bytes are set for the gap before the copy is taken, so the rest carries them while this tuplet
  // keeps its true position.
  if (event->isNoteStart() && gap.Length() > 0) {
    updateTQNote_Tuplet(gap);
    ITuplet atGap(*this);
    atGap.currentPosition_ = gap;
    notation_.AddRest(new IRest(atGap, time, event->tunewrightIndex()));
  }
  // Replaces the state left by a gap, and must precede the event, which copies this tuplet.
  updateTQNote_Tuplet(currentPosition_);
  const IEvent e({time, event->isNoteStart() ? 1u : 0u}, {noteIndices_.first, event->tunewrightIndex()},
                 currentPosition_, *this, currentPosition_.Length() == 0);
  notation_.AddEvent(e, *this);
  // A note start whose region reaches the end leaves the tuplet open, since that note still needs
  // its end.
  complete_ = (currentPosition_.End() == span_.second && !event->isNoteStart()) ? 1 : 0;
}

void ITuplet::Finalise(bool remainderSilent, float time, unsigned noteIndex) {
  if (!IsTuplet() || complete_) return;
  previousPosition_ = currentPosition_;
  const std::uint32_t from = previousPosition_.End();
  // Covers what is left: with 12 units and a last end at 8, this is start 8, length 4. The
  // comparison keeps the unsigned subtraction from wrapping.
  currentPosition_ = IPosition(from, span_.second > from ? span_.second - from : 0);
  updateTQNote_Tuplet(currentPosition_);
  if (!remainderSilent) {
    // Uses the latest note seen by Update, so AddEvent can match its pending start.
    const IEvent end({time, 0}, {noteIndices_.first, noteIndices_.second}, currentPosition_, *this, 1);
    notation_.AddEvent(end, *this);
  } else if (noteIndex < RhythmTrack_NumNotes() && currentPosition_.Length() > 0) {
    notation_.AddRest(new IRest(*this, time, noteIndex));
  }
  updateTQNote_Tuplet(currentPosition_);
}

// ---- IEvent -------------------------------------------------------------------

IEvent::IEvent() : tuplet_(0) {}

// Keeps its own copy of the tuplet, so later changes to the live tuplet's position or state do not
// reach events already made.
IEvent::IEvent(std::pair<float, unsigned> timeAndIsNoteOn, std::pair<std::uint32_t, std::uint32_t> indices,
               const IPosition& position, const ITuplet& tuplet, unsigned isDummy)
    : position_(position),
      indices_(indices),
      time_(timeAndIsNoteOn.first),
      isNoteOn_(timeAndIsNoteOn.second),
      isDummy_(isDummy),
      hasNoTime_(0),
      tuplet_(tuplet) {}

IEvent::IEvent(const IEvent& o)
    : position_(o.position_),
      indices_(o.indices_),
      time_(o.time_),
      isNoteOn_(o.isNoteOn_),
      isDummy_(o.isDummy_),
      hasNoTime_(0),
      tuplet_(o.tuplet_) {}

IEvent& IEvent::operator=(const IEvent& o) {
  position_ = o.position_;
  indices_ = o.indices_;
  time_ = o.time_;
  isNoteOn_ = o.isNoteOn_;
  isDummy_ = o.isDummy_;
  hasNoTime_ = 0;
  tuplet_ = o.tuplet_;
  return *this;
}

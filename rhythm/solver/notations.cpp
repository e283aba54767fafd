// Notes and rests of a bar's written form: making them from events or from
// stored notation, spelling them with the lookup tables, beaming, and
// writing them back into the notation blocks of the track's notes. See
// notations.h.
#include "rhythm/solver/notations.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "rhythm/solver/seams.h"

namespace {

// Sets the four tuplet fields and leaves value, dots, bar index, stem and beam as they are. The
// tuplet writers below set tupletState again afterwards, entry by entry.
void ApplyTupletBytes(TQNotationNoteDuration& e, const ITupletBytes& b) {
  e.tupletNormal = b.tupletNormal;
  e.tupletActual = b.tupletActual;
  e.tupletState = b.tupletState;
  e.tupletUnitCode = b.tupletUnitCode;
}

bool IsTupletEntry(const TQNotationNoteDuration& e) { return e.tupletNormal != e.tupletActual; }

// Number of valid entries of a stored list: -1 reads as empty, and a count
// beyond the room of the block (a damaged record) is held to that room.
std::int32_t ValidCount(std::int32_t count, std::int32_t capacity) { return count < 0 ? 0 : std::min(count, capacity); }

}  // namespace

// ---- Views of stored notation -----------------------------------------------------

TqNotation::TqNotation(std::pair<unsigned, unsigned> noteAndPiece) {
  RhythmTrackNote n;
  // An unknown note, or a piece index at or past the valid count, returns before entry_ is set.
  // The constructors that take a view test for that entry before they copy it.
  if (!RhythmTrack_Note(noteAndPiece.first, n)) return;
  const std::int32_t count = ValidCount(n.notation->noteCount, kTQNotationMaxPieces);
  if (static_cast<std::int32_t>(noteAndPiece.second) >= count) return;
  // The last argument is set where an edge is an inner tie and not the real start or end of the
  // note. Of three pieces, the first passes 0 and 1, the middle one 1 and 1, the last 1 and 0.
  start_ = TqNotationEvent(n.start, 1, noteAndPiece.second != 0);
  stop_ = TqNotationEvent(n.end, 0, static_cast<std::int32_t>(noteAndPiece.second) + 1 != count);
  // Points into the stored block and is no copy. Inserting entries into that block moves its
  // contents, so the view may then show another piece.
  entry_ = &n.notation->notes[noteAndPiece.second];
  indices_ = {entry_->barIndex, noteAndPiece.first};
  isNote_ = 1;
}

// The unnamed int only tells this overload from the one for note pieces. Rests are not tied, so
// both edges pass 0, and the times are those of the note that holds the rest.
TqNotation::TqNotation(std::pair<unsigned, unsigned> noteAndRest, int) {
  RhythmTrackNote n;
  if (!RhythmTrack_Note(noteAndRest.first, n)) return;
  const std::int32_t count = ValidCount(n.notation->restCount, kTQNotationMaxRests);
  if (static_cast<std::int32_t>(noteAndRest.second) >= count) return;
  start_ = TqNotationEvent(n.start, 1, 0);
  stop_ = TqNotationEvent(n.end, 0, 0);
  entry_ = &n.notation->rests[noteAndRest.second];
  indices_ = {entry_->barIndex, noteAndRest.first};
  isNote_ = 0;
}

// ---- INote ------------------------------------------------------------------------------

INote::INote(const TqNotation& view)
    : startEvent_({view.Start().Time(), 1}, view.Indices(), IPosition(), ITuplet(view.Indices().first),
                  view.Start().IsDummy()),
      endEvent_({view.Stop().Time(), 0}, view.Indices(), IPosition(), ITuplet(view.Indices().first),
                view.Stop().IsDummy()),
      tieComplete_(1),
      noteIndex_(view.Indices().second) {
  pattern_.Reset();
  // The entry is copied into the pattern, so beaming changes made here do not reach the stored
  // block until Update writes them.
  if (view.TqNoteNotation()) pattern_.Append(*view.TqNoteNotation());
}

// Builds the written note from its two events. If both lie outside tuplets or in the same tuplet,
// one span covers the note; otherwise each side is spelled on its own and the parts are appended
// as tied entries. The parts must be added in time order, because the first and last entries are
// later taken as the note's edges.
INote::INote(const IEvent& start, const IEvent& end) : startEvent_(start), endEvent_(end) {
  pattern_.Reset();
  noteIndex_ = start.IsDummy() ? end.TQNoteIndex() : start.TQNoteIndex();
  const IPosition s = start.GetLogicalPosition();
  const IPosition e = end.GetLogicalPosition();
  const ITuplet& st = start.TupletInfo();
  const ITuplet& et = end.TupletInfo();
  if (st.IsTuplet() && et.IsTuplet()) {
    if (st.TupletPosition() == et.TupletPosition()) {
      // One set of tuplet bytes has to serve the whole span. Those of the end event are taken when
      // it closes the tuplet, so that addTuplet can mark the last entry as the end; otherwise
      // those of the start event are used.
      const ITuplet& used = et.GetTQNote_Tuplet().tupletState == kTQTupletEnd ? et : st;
      addTuplet(IPosition::Span(s, e), used);
    } else {
      addTuplet(s, st);
      addTuplet(e, et);
    }
  } else if (!st.IsTuplet() && !et.IsTuplet()) {
    addNontuplet(IPosition::Span(s, e), et);
  } else if (st.IsTuplet()) {
    addTuplet(s, st);
    addNontuplet(e, et);
  } else {
    addNontuplet(s, st);
    addTuplet(e, et);
  }
}

// Hands the index back through n and returns 1 in every case. As in the constructor, a dummy start
// leaves the choice to the end event.
unsigned INote::GetTunewrightNoteIndex(unsigned& n) const {
  n = startEvent_.IsDummy() ? endEvent_.TQNoteIndex() : startEvent_.TQNoteIndex();
  return 1;
}

// tieComplete_ counts only when an edge is a dummy; a note with two real events is complete
// whatever it holds.
unsigned INote::IsComplete() const {
  if (startEvent_.IsDummy() || endEvent_.IsDummy()) return tieComplete_;
  return 1;
}

void INote::addTuplet(const IPosition& position, const ITuplet& tuplet) {
  position_ = position;
  // Remembers where this part begins, so that the loop labels only the entries added now and
  // leaves those of an earlier part alone.
  const std::uint32_t first = pattern_.Count();
  CopyTqNotationToNote(NotationLookup::Instance()->GetNoteNotationFor(position.Length()), position);
  const ITupletBytes bytes = tuplet.GetTQNote_Tuplet();
  const std::uint32_t last = pattern_.Count();
  for (std::uint32_t i = first; i < last; ++i) {
    TQNotationNoteDuration& e = pattern_.Entry(i);
    ApplyTupletBytes(e, bytes);
    e.barIndex = tuplet.BarIndex();
    // The event's state describes one edge of the note, but ApplyTupletBytes has put it on every
    // entry. All go back to inside, then only the first may take the start and only the last the
    // end: an eighth tied to a sixteenth that opens a tuplet gets start, inside.
    e.tupletState = kTQTupletInside;
    if (i == first && bytes.tupletState == kTQTupletStart) e.tupletState = kTQTupletStart;
    if (i + 1 == last && bytes.tupletState == kTQTupletEnd) e.tupletState = kTQTupletEnd;
  }
}

void INote::addNontuplet(const IPosition& position, const ITuplet& tuplet) {
  // Must be set before Notate, which receives nothing but the note and so has to find the position
  // there.
  position_ = position;
  const std::uint32_t first = pattern_.Count();
  NotationLookup::Instance()->Notate(*this);
  const ITupletBytes bytes = tuplet.GetTQNote_Tuplet();
  for (std::uint32_t i = first; i < pattern_.Count(); ++i) {
    ApplyTupletBytes(pattern_.Entry(i), bytes);
    pattern_.Entry(i).barIndex = tuplet.BarIndex();
  }
}

void INote::CopyTqNotationToNote(const NoteType& values, const IPosition& position) {
  pattern_ += values;
  addNotesWithin(values, position);
}

void INote::addNotesWithin(const NoteType& values, const IPosition& position) {
  if (values.Count() < 2) {
    pieces_.push_back(position);
    return;
  }
  // Divides the position among the tied values by their written lengths. Five units from unit 4,
  // spelled as a quarter and a sixteenth, give shares of 0.8 and 0.2, so the pieces are 4 units
  // from unit 4 and 1 unit from unit 8. Working with shares keeps this independent of the grid
  // resolution.
  double total = 0;
  for (std::uint32_t i = 0; i < values.Count(); ++i) total += TQNotation_WholeNoteLength(values.Entry(i));
  std::uint32_t start = position.Start();
  for (std::uint32_t i = 0; i < values.Count(); ++i) {
    const double share = total > 0 ? TQNotation_WholeNoteLength(values.Entry(i)) / total : 0;
    // The cast drops the fraction, so 0.5 is added to round to the nearest unit; a product just
    // under 4 would otherwise become 3.
    const auto length = static_cast<std::uint32_t>(share * position.Length() + 0.5);
    pieces_.emplace_back(start, length);
    start += length;
  }
}

// Unlike the usual operator, this changes the left operand and returns it. Entries, pieces and an
// overflow mark are taken over from the other note, while events, position and note index stay
// those of the left one.
INote& INote::operator+(const INote& other) {
  pattern_ += other.pattern_;
  pieces_.insert(pieces_.end(), other.pieces_.begin(), other.pieces_.end());
  return *this;
}

// Appends a spelled bar with default tuplet bytes and its own bar index. Entries from before the
// call keep theirs, and position_ is not changed.
void INote::AddWholeBarNote(const NoteType& pattern, const IPosition& position, std::uint32_t barIndex) {
  const std::uint32_t first = pattern_.Count();
  CopyTqNotationToNote(pattern, position);
  for (std::uint32_t i = first; i < pattern_.Count(); ++i) {
    ApplyTupletBytes(pattern_.Entry(i), ITupletBytes{});
    pattern_.Entry(i).barIndex = barIndex;
  }
}

void INote::Reset() {
  // Keeps the first entry only.
  NoteType kept;
  kept.Reset();
  if (pattern_.Count()) kept.Append(pattern_.Entry(0));
  // The replacement also clears an overflow mark, as the new pattern holds at most one entry.
  pattern_ = kept;
}

// A smaller code is a shorter value, so both entries must be eighths or shorter. A tuplet entry is
// not paired with a plain one.
bool INote::qualifiesForBeaming(const TQNotationNoteDuration& a, const TQNotationNoteDuration& b) {
  return IsTupletEntry(a) == IsTupletEntry(b) && a.valueCode <= kTQValueEighth && b.valueCode <= kTQValueEighth;
}

// Moves a beam state on when a neighbour is joined on one side: 0 is none, 1 start, 2 middle, 3
// end. With three eighths in a row the first pair gives 1 and 3, then the second pair turns that 3
// into 2 and sets the last to 3, so the result is start, middle, end.
void INote::updateBeaming(std::uint32_t i, bool toTheRight) {
  if (i >= pattern_.Count()) return;
  std::int32_t& state = pattern_.Entry(i).beamOrBars;
  static const std::int32_t right[] = {1, 1, 2, 2};
  static const std::int32_t left[] = {3, 2, 3, 3};
  // States outside the tables stay unchanged and are not used as an index.
  if (state < 0 || state > 3) return;
  state = toTheRight ? right[state] : left[state];
}

// Nonzero joins the last entry to the note that follows, zero joins the first entry to the note
// before. The caller has to update both notes of a pair. The check for an empty pattern keeps
// Count() - 1 from wrapping.
void INote::UpdateBeaming(unsigned last) {
  if (pattern_.Count() == 0) return;
  if (last)
    updateBeaming(pattern_.Count() - 1, true);
  else
    updateBeaming(0, false);
}

// Closes the beam when nothing follows: a start with no partner becomes no beam, and a middle
// becomes the end.
void INote::FinaliseBeaming() {
  if (pattern_.Count() == 0) return;
  std::int32_t& state = pattern_.Entry(pattern_.Count() - 1).beamOrBars;
  if (state == kTQBeamStart)
    state = kTQBeamNone;
  else if (state == kTQBeamMiddle)
    state = kTQBeamEnd;
}

void INote::UpdateBeamingWithinNote() {
  for (std::uint32_t i = 0; i + 1 < pattern_.Count(); ++i) {
    const TQNotationNoteDuration& a = pattern_.Entry(i);
    const TQNotationNoteDuration& b = pattern_.Entry(i + 1);
    if (!qualifiesForBeaming(a, b)) continue;
    // Only plain entries ask the groupings whether a beam may cross between the two pieces; a pair
    // inside tuplets is joined on its values alone. A plain entry without a recorded piece stays
    // unbeamed.
    if (!IsTupletEntry(a)) {
      if (i + 1 >= pieces_.size()) continue;
      if (!NotationLookup::Instance()->BeamMe(pieces_[i], pieces_[i + 1])) continue;
    }
    updateBeaming(i, true);
    updateBeaming(i + 1, false);
  }
}

// The first and last entries decide whether this note can be beamed to its neighbours. Only values
// shorter than a quarter qualify, and an empty pattern gives false.
bool INote::FirstNoteQualifies() const { return pattern_.Count() && pattern_.Entry(0).valueCode < kTQValueQuarter; }
bool INote::LastNoteQualifies() const {
  return pattern_.Count() && pattern_.Entry(pattern_.Count() - 1).valueCode < kTQValueQuarter;
}
bool INote::FirstNoteIsTuplet() const { return pattern_.Count() && IsTupletEntry(pattern_.Entry(0)); }
bool INote::LastNoteIsTuplet() const { return pattern_.Count() && IsTupletEntry(pattern_.Entry(pattern_.Count() - 1)); }

unsigned INote::Update(IBarRange barRange) { return copyTqNotationToTQNote(noteIndex_, barRange); }

// Inserts the pattern's entries into the stored note list, kept in bar order. Returns 0 for an
// unknown note, an overflowed pattern or a full block, in each case before any entry has moved;
// having nothing to write in this range counts as success.
unsigned INote::copyTqNotationToTQNote(unsigned noteIndex, IBarRange barRange) {
  RhythmTrackNote record;
  if (!RhythmTrack_Note(noteIndex, record)) return 0;
  // A note whose pieces did not fit its pattern is refused whole.
  if (pattern_.Overflowed()) return 0;
  TQNoteNotation& block = *record.notation;
  const std::int32_t n = ValidCount(block.noteCount, kTQNotationMaxPieces);

  // Counts the leading entries up to the last bar of the range. The count stops at the first later
  // bar, so it relies on the entries being in ascending bar order.
  std::uint32_t own = 0;
  while (own < pattern_.Count() && pattern_.Entry(own).barIndex <= barRange.second) ++own;
  if (own == 0) {
    block.noteCount = n;
    return 1;
  }
  if (n + static_cast<std::int32_t>(own) > kTQNotationMaxPieces) return 0;  // no room: refuse

  const std::uint32_t firstBar = pattern_.Entry(0).barIndex;
  // New entries go behind stored ones of the same or an earlier bar: with bars 1, 2, 4 stored, an
  // entry for bar 2 lands at index 2.
  std::int32_t at = 0;
  while (at < n && block.notes[at].barIndex <= firstBar) ++at;
  // Runs from the back so that no entry is overwritten before it has moved. With 4 stored, an
  // insert of 2 at index 2 moves 3 to 5, then 2 to 4.
  for (std::int32_t i = n - 1; i >= at; --i) block.notes[i + own] = block.notes[i];
  for (std::uint32_t i = 0; i < own; ++i) block.notes[at + i] = pattern_.Entry(i);
  block.noteCount = n + static_cast<std::int32_t>(own);

  // The base of a chord hands its pieces to every member that starts before
  // it ends.
  if (record.chordBase != -1.0f && record.chordBase == static_cast<float>(noteIndex)) {
    const float end = *record.end;
    for (unsigned j = noteIndex + 1; j < RhythmTrack_NumNotes(); ++j) {
      if (!RhythmTrack_NotePresent(j)) continue;
      RhythmTrackNote member;
      if (!RhythmTrack_Note(j, member)) continue;
      // Ends the search at the first note that starts at or after the base's end, which relies on
      // notes being ordered by start time.
      if (*member.start >= end) break;
      if (member.chordBase == static_cast<float>(noteIndex)) {
        // Replaces the member's note list with the complete list of the base, not just the new
        // entries. Its rests are not touched.
        member.notation->noteCount = block.noteCount;
        std::copy(block.notes, block.notes + block.noteCount, member.notation->notes);
      }
    }
  }
  return 1;
}

// Writes each entry as value, dots and beam mark, with "^" between tied entries, then start and
// length, and a last "^" when the tie is still open. Dots are padded to three characters to keep
// the width even. Values out of range are printed between question marks and do not index the
// tables.
std::string INote::Transcribe() const {
  static const char* values[] = {"128", "064", "032", "016", "008", "004", "002", "001"};
  static const char* dots[] = {"   ", ".  ", ".. ", "..."};
  static const char* beams[] = {"", "<_", "_", "_>"};
  std::ostringstream out;
  for (std::uint32_t i = 0; i < pattern_.Count(); ++i) {
    const TQNotationNoteDuration& e = pattern_.Entry(i);
    if (e.valueCode <= 7)
      out << values[e.valueCode];
    else
      out << "0??" << int(e.valueCode) << "??";
    if (e.dots <= 3)
      out << dots[e.dots];
    else
      out << ".??" << int(e.dots) << "??";
    if (e.beamOrBars >= 0 && e.beamOrBars <= 3)
      out << beams[e.beamOrBars];
    else
      out << "_??" << e.beamOrBars << "??";
    if (i + 1 != pattern_.Count()) out << "^";
  }
  out << " <" << position_.Start() << "," << position_.Length() << ">  ";
  if (!IsComplete()) out << "^";
  return out.str();
}

// ---- IRest ------------------------------------------------------------------------------

IRest::IRest(const TqNotation& view) : time_(view.Start().Time()), indices_(view.Indices()) {
  pattern_.Reset();
  if (view.TqNoteNotation()) {
    pattern_.Append(*view.TqNoteNotation());
    // In a stored rest beamOrBars holds the number of whole bars covered, so any nonzero value
    // marks a whole-bar rest.
    isWholeBarRest_ = view.TqNoteNotation()->beamOrBars != 0;
  }
}

// The tuplet supplies both position and bar index, also for a rest outside any tuplet.
IRest::IRest(const ITuplet& tuplet, float time, unsigned noteIndex)
    : time_(time), indices_(tuplet.BarIndex(), noteIndex) {
  pattern_.Reset();
  if (tuplet.IsTuplet())
    addTupletRest(tuplet);
  else
    addNontupletRest(tuplet.CurrentPosition(), tuplet);
}

IRest::IRest(const IPosition& position, float time, std::pair<std::uint32_t, std::uint32_t> indices, unsigned wholeBar)
    : time_(time), indices_(indices), isWholeBarRest_(wholeBar ? 1 : 0) {
  pattern_.Reset();
  if (wholeBar)
    addWholeBarRest(position, ITuplet(indices.first));
  else
    addNontupletRest(position, ITuplet(indices.first));
}

void IRest::CopyTqNotationToNote(const RestType& values) { pattern_ += values; }

void IRest::addTupletRest(const ITuplet& tuplet) {
  position_ = tuplet.CurrentPosition();
  const std::uint32_t first = pattern_.Count();
  CopyTqNotationToNote(NotationLookup::Instance()->GetRestNotationFor(position_.Length()));
  const ITupletBytes bytes = tuplet.GetTQNote_Tuplet();
  const std::uint32_t last = pattern_.Count();
  for (std::uint32_t i = first; i < last; ++i) {
    TQNotationNoteDuration& e = pattern_.Entry(i);
    ApplyTupletBytes(e, bytes);
    e.barIndex = indices_.first;
    // Same rule as for notes: only the first entry may open the tuplet and only the last may close
    // it.
    e.tupletState = kTQTupletInside;
    if (i == first && bytes.tupletState == kTQTupletStart) e.tupletState = kTQTupletStart;
    if (i + 1 == last && bytes.tupletState == kTQTupletEnd) e.tupletState = kTQTupletEnd;
  }
}

void IRest::addNontupletRest(const IPosition& position, const ITuplet& tuplet) {
  position_ = position;
  const std::uint32_t first = pattern_.Count();
  NotationLookup::Instance()->Notate(*this);
  for (std::uint32_t i = first; i < pattern_.Count(); ++i) {
    ApplyTupletBytes(pattern_.Entry(i), tuplet.GetTQNote_Tuplet());
    pattern_.Entry(i).barIndex = indices_.first;
  }
}

// A whole-bar rest pattern of more than one entry (bars longer than a whole
// note) gives every entry the bar index and the plain tuplet bytes; only the
// first carries the bar count.
void IRest::addWholeBarRest(const IPosition& position, const ITuplet& tuplet) {
  position_ = position;
  const std::uint32_t first = pattern_.Count();
  // The spelling comes from the table for a full bar, not from the length of the position, so a
  // 3/4 bar gets a whole rest.
  CopyTqNotationToNote(NotationLookup::Instance()->GetWholeBarRest());
  for (std::uint32_t i = first; i < pattern_.Count(); ++i) {
    ApplyTupletBytes(pattern_.Entry(i), tuplet.GetTQNote_Tuplet());
    pattern_.Entry(i).barIndex = indices_.first;
  }
}

unsigned IRest::Update(IBarRange) {
  RhythmTrackNote record;
  if (!RhythmTrack_Note(indices_.second, record)) return 0;
  // Tested on the raw count, because ValidCount would turn -1 into an empty list and let the rest
  // in.
  if (record.notation->restCount == -1) return 0;
  // Whole-bar rests skip the time check below, which refuses a rest that begins after the note
  // that is to hold it.
  if (isWholeBarRest_) return copyWholeBarRestToTQNote();
  if (!(TQFloat(time_) <= *record.start)) return 0;
  return copyTqNotationToTQNote(indices_.second);
}

// Places the entries as the note version does, behind those of the same or an earlier bar, but
// writes all of them without a bar range. The room is checked before anything moves, so a refusal
// leaves the block unchanged.
unsigned IRest::copyTqNotationToTQNote(unsigned noteIndex) {
  RhythmTrackNote record;
  if (!RhythmTrack_Note(noteIndex, record) || pattern_.Overflowed()) return 0;
  TQNoteNotation& block = *record.notation;
  const std::int32_t m = ValidCount(block.restCount, kTQNotationMaxRests);
  const std::int32_t count = static_cast<std::int32_t>(pattern_.Count());
  if (count == 0) return 1;
  if (m + count > kTQNotationMaxRests) return 0;  // no room: refuse
  const std::uint32_t firstBar = pattern_.Entry(0).barIndex;
  std::int32_t at = 0;
  while (at < m && block.rests[at].barIndex <= firstBar) ++at;
  for (std::int32_t i = m - 1; i >= at; --i) block.rests[i + count] = block.rests[i];
  for (std::int32_t i = 0; i < count; ++i) block.rests[at + i] = pattern_.Entry(static_cast<std::uint32_t>(i));
  block.restCount = m + count;
  return 1;
}

// Keeps consecutive empty bars as one rest with a count. For bars 3, 4 and 5 the first call
// inserts a rest at bar 3 with count 1, and the next two only raise that count to 3.
unsigned IRest::copyWholeBarRestToTQNote() {
  RhythmTrackNote record;
  if (!RhythmTrack_Note(indices_.second, record) || pattern_.Overflowed()) return 0;
  TQNoteNotation& block = *record.notation;
  const std::int32_t m = ValidCount(block.restCount, kTQNotationMaxRests);
  const std::int32_t count = static_cast<std::int32_t>(pattern_.Count());
  if (count == 0) return 1;
  const std::uint32_t newBar = pattern_.Entry(0).barIndex;
  const std::uint32_t newLastBar = pattern_.Entry(pattern_.Count() - 1).barIndex;

  auto merge = [&](std::int32_t i) {
    // The merged rest keeps the earliest bar, whichever order the bars arrive in.
    block.rests[i].barIndex = std::min(block.rests[i].barIndex, newLastBar);
    block.rests[i].beamOrBars += 1;
    return 1u;
  };
  auto insertAt = [&](std::int32_t at) -> unsigned {
    if (m + count > kTQNotationMaxRests) return 0;  // no room: refuse
    for (std::int32_t i = m - 1; i >= at; --i) block.rests[i + count] = block.rests[i];
    for (std::int32_t i = 0; i < count; ++i) block.rests[at + i] = pattern_.Entry(static_cast<std::uint32_t>(i));
    // Only the first inserted entry carries the bar count, and later merges find the rest by it.
    block.rests[at].beamOrBars += 1;
    block.restCount = m + count;
    return 1;
  };

  if (m == 0) return insertAt(0);
  if (block.rests[0].beamOrBars != 0) return merge(0);
  if (newBar < block.rests[0].barIndex) return insertAt(0);
  // Looks for a whole-bar rest to merge with, or else for the first entry of a later bar to insert
  // before. With ordinary rests in bars 2, 2 and 5, a rest for bar 4 goes in at index 2. The end
  // test comes first because index m holds no valid entry.
  for (std::int32_t i = 1; i <= m; ++i) {
    if (i == m) return insertAt(m);
    if (block.rests[i].beamOrBars != 0) return merge(i);
    if (block.rests[i].barIndex > newBar) return insertAt(i);
  }
  return 0;
}

// Writes only the values, between percent signs, then the position. Dots, tuplets and bar counts
// are left out, so a dotted rest reads the same as a plain one.
std::string IRest::Transcribe() const {
  static const char* values[] = {"%128%", "%064%", "%032%", "%016%", "%008%", "%004%", "%002%", "%001%"};
  std::ostringstream out;
  for (std::uint32_t i = 0; i < pattern_.Count(); ++i) {
    const std::uint8_t c = pattern_.Entry(i).valueCode;
    out << (c <= 7 ? values[c] : "%???%");
  }
  out << " <" << position_.Start() << "," << position_.Length() << ">  ";
  return out.str();
}

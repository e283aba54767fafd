// Cutting, dotting and joining of grid positions at the metrical levels of a
// bar. See note_groupings.h; the notation lookup tables (notation_lookup.cpp)
// call Split, DotMe and JoinMe when they spell a note or rest.
#include "rhythm/solver/note_groupings.h"

#include <algorithm>

// Fits grid positions to a bar's nested metrical levels, then tidies the resulting pieces. Levels
// must be added coarse to fine, and Finalise must run before any merge, because it gives each
// level the length range by which getCorrectGrouping picks the level a merged span is tested
// against. Split hands whatever one level cannot match to the next finer one. DotMe and JoinMe
// make at most one merge per call, directly in the caller's list.
bool IPosition::Split(std::uint32_t p, IPosition& a, IPosition& b) const {
  if (!Intersects(p)) return false;
  a = IPosition(start_, p - start_);
  b = IPosition(p, End() - p);
  return true;
}

IPosition IPosition::operator-(const IPosition& other) const {
  const bool lessOrEqual = start_ < other.start_ || (start_ == other.start_ && length_ <= other.length_);
  // A position that starts before `other` ends leaves no gap; without this
  // the unsigned difference would wrap round to a huge length.
  if (lessOrEqual || start_ < other.End()) return IPosition();
  return IPosition(other.End(), start_ - other.End());
}

bool NoteGrouping::Overlaps(const IPosition& position) const {
  for (const IPosition& cell : cells_)
    if (position.Overlaps(cell)) return true;
  return false;
}

// With cells (0,4) and (4,4), the position (2,6) puts (2,2) in `rest` and (4,4) in `exact`.
void NoteGrouping::Intersects(const IPositions& positions, IPositions& rest, IPositions& exact) const {
  for (IPosition p : positions) {
    bool done = false;
    for (const IPosition& cell : cells_) {
      if (p == cell) {
        exact.push_back(p);
        done = true;
        break;
      }
      if (p.Overlaps(cell)) {
        const IPosition head(p.Start(), cell.End() - p.Start());
        if (head == cell)
          exact.push_back(head);
        else
          rest.push_back(head);
        // The remainder is matched against the following cells in the same pass, so the cells must
        // stand in bar order.
        p = IPosition(cell.End(), p.End() - cell.End());
      }
    }
    if (!done) rest.push_back(p);
  }
}

void NoteGrouping::Transcribe(std::ostream& out) const {
  for (const IPosition& c : cells_) out << "<" << c.Start() << "," << c.Length() << ">";
}

void NoteGroupings::Add(const NoteGrouping& g) {
  // A level beyond kMaxLevels is dropped silently.
  if (count_ < kMaxLevels) slots_[count_++] = g;
}

void NoteGroupings::Clear() {
  for (NoteGrouping& g : slots_) g = NoteGrouping();
  count_ = 0;
  beatGrouping_ = NoteGrouping();
}

void NoteGroupings::Finalise() {
  for (unsigned i = count_; i-- > 0;) {
    // Lengths 8, 4 and 2 get the ranges [4,8), [2,4) and [0,2), so a length of 4 belongs to the
    // level of 8, the next one up.
    const std::uint32_t low = (i + 1 < count_) ? slots_[i + 1].GroupingLength() : 0;
    slots_[i].SetRange(low);
  }
}

unsigned NoteGroupings::getCorrectGrouping(std::uint32_t length) const {
  for (unsigned i = 0; i < count_; ++i)
    if (slots_[i].CorrectGrouping(length)) return i;
  // count_ means that no level fits: the length reaches the coarsest cell, or Finalise has not set
  // the ranges yet.
  return count_;
}

bool NoteGroupings::isValid(std::pair<unsigned, unsigned> run, const IPositions& pieces) const {
  const IPosition span = IPosition::Span(pieces[run.first], pieces[run.second]);
  const unsigned slot = getCorrectGrouping(span.Length());
  if (slot >= count_) return false;
  return !slots_[slot].Overlaps(span);
}

void NoteGroupings::mergeNotes(std::pair<unsigned, unsigned> run, const IPositions& pieces, IPositions& result) {
  // Built in a local list because DotMe and JoinMe pass the same vector as both source and result.
  IPositions merged;
  for (unsigned i = 0; i < run.first; ++i) merged.push_back(pieces[i]);
  merged.push_back(IPosition::Span(pieces[run.first], pieces[run.second]));
  for (unsigned i = run.second + 1; i < pieces.size(); ++i) merged.push_back(pieces[i]);
  result = merged;
}

bool NoteGroupings::findDottedNote(std::pair<unsigned, unsigned>& run, const IPositions& pieces, unsigned restsOnly) {
  for (unsigned i = 0; i + 1 < pieces.size(); ++i) {
    // Lengths 4, 2, 1 give the run {0, 2}. Only the first run found is reported.
    if (pieces[i].Length() == 2 * pieces[i + 1].Length()) {
      unsigned last = i + 1;
      while (last + 1 < pieces.size() && pieces[last].Length() == 2 * pieces[last + 1].Length()) ++last;
      run = {i, last};
      return true;
    }
    if (!restsOnly && 2 * pieces[i].Length() == pieces[i + 1].Length()) {
      unsigned last = i + 1;
      while (last + 1 < pieces.size() && 2 * pieces[last].Length() == pieces[last + 1].Length()) ++last;
      run = {i, last};
      return true;
    }
  }
  return false;
}

void NoteGroupings::DotMe(IPositions& pieces, unsigned restsOnly) const {
  if (pieces.size() < 2) return;
  std::pair<unsigned, unsigned> run;
  if (!findDottedNote(run, pieces, restsOnly)) return;
  // Tries the longest merge from each starting piece first: for the run {0, 2} that is 0-2, 0-1,
  // then 1-2.
  for (unsigned first = run.first; first < run.second; ++first) {
    for (unsigned last = run.second; last > first; --last) {
      if (isValid({first, last}, pieces)) {
        mergeNotes({first, last}, pieces, pieces);
        return;
      }
    }
  }
}

void NoteGroupings::JoinMe(IPositions& pieces) const {
  if (pieces.size() < 2) return;
  const std::uint32_t beat = beatGrouping_.GroupingLength();
  for (unsigned i = 0; i + 1 < pieces.size(); ++i) {
    if (pieces[i].Length() != pieces[i + 1].Length()) continue;
    const IPosition span = IPosition::Span(pieces[i], pieces[i + 1]);
    bool join;
    if (span.Length() < beat) {
      join = !beatGrouping_.Overlaps(span);
    } else {
      // With levels 16, 8 and 4 and a beat of 4, joining (4,4) and (8,4) spans 8; 9 selects the
      // level of 16, whose cell (0,16) is not crossed, so they join.
      const unsigned slot = getCorrectGrouping(span.Length() + 1);
      // Unlike isValid, a span too long for every level is accepted here.
      join = slot >= count_ || !slots_[slot].Overlaps(span);
    }
    if (join) {
      mergeNotes({i, i + 1}, pieces, pieces);
      return;
    }
  }
}

bool NoteGroupings::Split(const IPosition& position, IPositions& pieces) const {
  IPositions working{position};
  for (unsigned i = 0; i < count_ && !working.empty(); ++i) {
    IPositions rest, exact;
    slots_[i].Intersects(working, rest, exact);
    pieces.insert(pieces.end(), exact.begin(), exact.end());
    working = rest;
  }
  // Pieces arrive level by level, not in bar order: with levels 8, 4 and 2, (2,6) yields (4,4)
  // before (2,2).
  std::stable_sort(pieces.begin(), pieces.end());
  return pieces.size() > 1;
}

// Grid positions (IPosition) and the metrical groupings of a bar.
//
// Before a note or rest is written out, its position on the bar grid is cut
// where it crosses the bar's metrical levels (half bar, beat and finer levels)
// and the pieces are tidied: a piece followed by one of half its length (or,
// for notes, double) may become a dotted value, and two equal neighbours may
// become one longer value, each only where the result still respects the
// levels. NoteGroupings holds the levels of the current time signature and
// does the cutting (Split), dotting (DotMe) and joining (JoinMe); the notation
// lookup tables build it and call it when they spell a note or rest.
#pragma once

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

// A position on the bar grid: start and length in grid units.
class IPosition {
 public:
  IPosition() : start_(0), length_(0) {}
  IPosition(std::uint32_t start, std::uint32_t length) : start_(start), length_(length) {}
  // From the start of `first` to the end of `last`.
  static IPosition Span(const IPosition& first, const IPosition& last) {
    return IPosition(first.start_, last.End() >= first.start_ ? last.End() - first.start_ : 0);
  }

  bool operator==(const IPosition& o) const { return start_ == o.start_ && length_ == o.length_; }
  bool operator!=(const IPosition& o) const { return !(*this == o); }
  // Compares ends only (used to sort pieces).
  bool operator<(const IPosition& o) const { return End() < o.End(); }

  std::uint32_t Length() const { return length_; }
  std::uint32_t Start() const { return start_; }
  std::uint32_t End() const { return start_ + length_; }
  bool Empty() const { return start_ == 0 && length_ == 0; }

  bool Intersects(std::uint32_t p) const { return start_ < p && p < End(); }
  bool Split(std::uint32_t p, IPosition& a, IPosition& b) const;
  // Begins inside `other` and ends after it.
  bool Overlaps(const IPosition& other) const {
    return other.start_ <= start_ && start_ < other.End() && End() > other.End();
  }
  // The gap from the end of `other` to the start of this position: (0, 0)
  // when this position does not lie after `other`'s end. Adjacent positions
  // give a gap of length 0 at `other`'s end.
  IPosition operator-(const IPosition& other) const;

 private:
  std::uint32_t start_;
  std::uint32_t length_;
};

using IPositions = std::vector<IPosition>;

// One metrical level: equal cells in bar order.
class NoteGrouping {
 public:
  NoteGrouping() : range_(0, 0), groupingLength_(0) {}
  explicit NoteGrouping(std::uint32_t length) : range_(0, 0), groupingLength_(length) {}

  void Add(const IPosition& cell) { cells_.push_back(cell); }
  void SetRange(std::uint32_t low) { range_ = {low, groupingLength_}; }
  bool CorrectGrouping(std::uint32_t length) const { return range_.first <= length && length < range_.second; }
  std::uint32_t GroupingLength() const { return groupingLength_; }
  const std::vector<IPosition>& Cells() const { return cells_; }
  // The position begins inside some cell and ends after it.
  bool Overlaps(const IPosition& position) const;
  // Cuts `positions` at this level's cells: pieces equal to a cell go to
  // `exact`, the rest to `rest`.
  void Intersects(const IPositions& positions, IPositions& rest, IPositions& exact) const;
  void Transcribe(std::ostream& out) const;

 private:
  std::vector<IPosition> cells_;
  std::pair<std::uint32_t, std::uint32_t> range_;
  std::uint32_t groupingLength_;
};

class NoteGroupings {
 public:
  static constexpr unsigned kMaxLevels = 16;

  void Add(const NoteGrouping& g);
  void AddBeatGrouping(const NoteGrouping& g) { beatGrouping_ = g; }
  const NoteGrouping& BeatGroupings() const { return beatGrouping_; }
  // Forgets every level (the slots are emptied, not just uncounted).
  void Clear();
  void Finalise();
  unsigned Count() const { return count_; }
  const NoteGrouping& Level(unsigned i) const { return slots_[i]; }

  unsigned getCorrectGrouping(std::uint32_t length) const;
  bool isValid(std::pair<unsigned, unsigned> run, const IPositions& pieces) const;
  static void mergeNotes(std::pair<unsigned, unsigned> run, const IPositions& pieces, IPositions& result);
  static bool findDottedNote(std::pair<unsigned, unsigned>& run, const IPositions& pieces, unsigned restsOnly);
  void DotMe(IPositions& pieces, unsigned restsOnly) const;
  void JoinMe(IPositions& pieces) const;
  // Cuts a position at every level, coarse to fine; true when it gave more
  // than one piece. Parts that match no cell (beyond the bar) are dropped.
  bool Split(const IPosition& position, IPositions& pieces) const;

 private:
  NoteGrouping slots_[kMaxLevels];
  unsigned count_ = 0;
  NoteGrouping beatGrouping_;
};

// How well the onsets of a candidate bar fall on its metrical positions
// (beat_divisions.cpp). The bar is divided into the finest divisions of its
// time signature; the positions are graded in three levels (the bar's upper
// divisions, the beats, the subdivisions), each position captures the
// nearest onset within a quarter of a division, and two bars are compared
// level by level, strongest first. The note-length predictor and the choice
// between candidate bars (prediction.cpp) use the comparison.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "rhythm/stage/prediction.h"

// One onset of the bar: its time and whether a position holds it (0 free,
// 1 held, 2 held after displacing an earlier onset).
struct BeatEvent {
  double time;
  std::uint32_t state;
};

// The capture range of one position and the onset it holds.
class DivRegion {
 public:
  DivRegion(double centre, double halfWidth) : centre_(centre), range_(centre - halfWidth, centre + halfWidth) {}
  bool WithinRegion(double t) const { return range_.first <= t && t < range_.second; }
  // Holds the event when empty or when it lies nearer than the one held;
  // returns whether it holds it now, with the time it displaced (if any).
  bool AddEvent(const BeatEvent& event, bool& displaced, double& displacedTime);
  bool Empty() const { return empty_; }
  // The held event: its time and its distance from the centre.
  std::pair<double, double> Event() const { return {time_, distance_}; }
  double Centre() const { return centre_; }

 private:
  double centre_;
  std::pair<double, double> range_;
  double time_ = 0, distance_ = 0;
  bool empty_ = true;
};

// The positions of one level and how many of them hold an onset.
class BeatDivisionCollection {
 public:
  BeatDivisionCollection(std::vector<std::uint32_t> positions, unsigned divisions, double halfWidth,
                         const ProposedBar& bar);
  void AssignEvents(std::vector<BeatEvent>& events);
  unsigned Count() const { return count_; }
  unsigned NumDivisions() const { return divisions_; }
  double DistanceSum() const { return distanceSum_; }
  const std::vector<std::uint32_t>& Positions() const { return positions_; }
  // Equal counts and distance sums within 15 % (scaled by the widths).
  bool operator==(const BeatDivisionCollection& b) const;
  // More positions held, or as many held nearer.
  bool operator<(const BeatDivisionCollection& b) const;

 private:
  std::vector<std::uint32_t> positions_;
  unsigned divisions_;
  double halfWidth_;
  ProposedBar bar_;
  std::vector<DivRegion> regions_;
  unsigned count_ = 0;
  double distanceSum_ = 0;
};

class BeatDivisions {
 public:
  static constexpr double kCaptureDivisor = 4.0;  // a position captures a quarter of a division each side

  explicit BeatDivisions(const ProposedBar& bar);
  // This bar fits its metre better than b.
  bool operator<(const BeatDivisions& b) const;
  bool Empty() const { return events_.empty(); }
  bool Valid() const { return valid_; }
  unsigned Unassigned() const { return unassigned_; }
  const BeatDivisionCollection& Level(unsigned level) const { return *levels_[level]; }
  // Beats matched, strongest levels weighted most.
  double BeatsMatched() const;

 private:
  ProposedBar bar_;
  double halfWidth_ = 0;
  std::vector<BeatEvent> events_;
  std::unique_ptr<BeatDivisionCollection> levels_[3];
  unsigned unassigned_ = 0;
  bool valid_ = false;
};

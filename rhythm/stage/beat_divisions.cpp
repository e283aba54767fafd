// The metrical fit of a candidate bar (see beat_divisions.h): its onsets are
// captured by the positions of three levels in turn, and two fits compare
// level by level.
#include "rhythm/stage/beat_divisions.h"

#include <cmath>

#include "rhythm/stage/rhythm_stage.h"
#include "song/song_model.h"

namespace {

constexpr double kSumTolerance = 0.15;  // distance sums this close (proportion) count as equal

// Width ratio of two collections; 1 when either has no width.
double widthRatio(double a, double b) { return a > 0 && b > 0 ? a / b : 1.0; }

}  // namespace

// ---- DivRegion ----

bool DivRegion::AddEvent(const BeatEvent& event, bool& displaced, double& displacedTime) {
  // The distance is taken between the two times narrowed to float, and times that compare equal as
  // TQFloat count as distance 0.
  const float t = static_cast<float>(event.time), c = static_cast<float>(centre_);
  const double distance = TQFloat(t) == c ? 0.0 : std::fabs(t - c);
  displaced = false;
  if (!empty_) {
    // A tie leaves the event already held in place. The displaced time is written only when an
    // event is pushed out, so callers read it only after checking the flag.
    if (!(distance < distance_)) return false;
    displaced = true;
    displacedTime = time_;
  }
  time_ = event.time;
  distance_ = distance;
  empty_ = false;
  return true;
}

// ---- BeatDivisionCollection ----

BeatDivisionCollection::BeatDivisionCollection(std::vector<std::uint32_t> positions, unsigned divisions,
                                               double halfWidth, const ProposedBar& bar)
    : positions_(std::move(positions)), divisions_(divisions), halfWidth_(halfWidth), bar_(bar) {
  // Positions count from 1, so position 1 lies on the bar's start: in a bar of 2 s from 10.0 with
  // 16 divisions, position 5 is centred on 10.0 + 4 * 2 / 16 = 10.5.
  for (std::uint32_t p : positions_)
    regions_.emplace_back(bar_.Start() + (p - 1) * bar_.Length() / divisions_, halfWidth_);
}

// Gives each region its nearest event. With onsets 0.02 and then 0.01 from a centre, the first
// gets state 1, then the second takes the region with state 2 and the first falls back to 0, which
// the BeatDivisions constructor counts as unassigned.
void BeatDivisionCollection::AssignEvents(std::vector<BeatEvent>& events) {
  for (BeatEvent& e : events) {
    for (DivRegion& region : regions_) {
      if (!region.WithinRegion(e.time)) continue;
      const bool wasEmpty = region.Empty();
      bool displaced = false;
      double displacedTime = 0;
      if (region.AddEvent(e, displaced, displacedTime)) {
        e.state = wasEmpty ? 1 : 2;
        if (displaced) {
          for (BeatEvent& other : events) {
            if (&other != &e && other.time == displacedTime) {
              other.state = 0;
              break;
            }
          }
        }
      }
      // An event is offered only to the first region that contains it, even when a nearer event
      // keeps that region.
      break;
    }
  }
  // The totals are taken from the regions once all events are placed, because a displacement
  // changes a region's distance.
  count_ = 0;
  distanceSum_ = 0;
  for (const DivRegion& region : regions_) {
    if (region.Empty()) continue;
    ++count_;
    distanceSum_ += region.Event().second;
  }
}

bool BeatDivisionCollection::operator==(const BeatDivisionCollection& b) const {
  if (count_ != b.count_) return false;
  // Each sum is scaled by the other side's width over its own, so a wider capture window is
  // charged less for the same distance. The exact test is needed when both sums are 0, where the
  // strict band is empty.
  const double c = widthRatio(b.halfWidth_, halfWidth_) * distanceSum_;
  const double e = widthRatio(halfWidth_, b.halfWidth_) * b.distanceSum_;
  return c == e || ((1 - kSumTolerance) * c < e && e < (1 + kSumTolerance) * c);
}

// Less means better: more regions filled, then the smaller scaled distance. There is no tolerance
// here, so BeatDivisions::operator< tests == first.
bool BeatDivisionCollection::operator<(const BeatDivisionCollection& b) const {
  if (count_ != b.count_) return count_ > b.count_;
  return widthRatio(halfWidth_, b.halfWidth_) * b.distanceSum_ > widthRatio(b.halfWidth_, halfWidth_) * distanceSum_;
}

// ---- BeatDivisions ----

BeatDivisions::BeatDivisions(const ProposedBar& bar) : bar_(bar) {
  BarlinePredictionParameters* params = BarlinePredictionParameters::Instance();
  const Talvest::CTimeSig& sig = params->TimeSig();

  // The onsets of the listed notes inside the bar.
  TQNotationWrapper* view = TQNotationWrapper::Instance();
  for (std::uint32_t index : BLP_TQNotes_CT) {
    // updateBLPNoteArray lists indices in ascending order, so the first one past the end finishes
    // the loop. It also lists 0 for a track without notes, which this test catches.
    if (index >= view->NumNotes()) break;
    const float onset = view->Note(index).startTime;
    if (TQFloat(static_cast<float>(bar_.Start())) <= onset && TQFloat(onset) < static_cast<float>(bar_.End()))
      events_.push_back({onset, 0});
  }

  // The finest divisions of the bar and the positions of each level
  // (1-based division numbers), each level taking only positions not taken
  // by a stronger one.
  const unsigned upper = static_cast<unsigned>(std::max(0, sig.upperDivisions()));
  const unsigned div = static_cast<unsigned>(std::max(0, sig.divisions()));
  const unsigned sub = static_cast<unsigned>(std::max(0, sig.subdivisions()));
  // With upper 2, div 3 and sub 2, d is 12 and the steps are 6, 2 and 1: the levels take positions
  // 1 and 7, then 3, 5, 9 and 11, then the even ones.
  const unsigned d = (upper ? upper * div : div) * sub;
  const unsigned upperOrOne = upper ? upper : 1;
  halfWidth_ = d ? bar_.Length() / d / kCaptureDivisor : 0.0;
  std::vector<bool> taken(d + 1, false);
  auto levelPositions = [&](unsigned step) {
    std::vector<std::uint32_t> out;
    if (step == 0) return out;
    for (unsigned p = 1; p <= d; p += step)
      if (!taken[p]) {
        taken[p] = true;
        out.push_back(p);
      }
    return out;
  };
  // A zero step gives a level without positions, so a signature without upper divisions leaves
  // level 0 empty.
  const unsigned steps[3] = {upper ? d / upper : 0, div ? d / (upperOrOne * div) : 0,
                             div && sub ? d / (upperOrOne * div * sub) : 0};
  for (unsigned level = 0; level < 3; ++level)
    levels_[level] = std::make_unique<BeatDivisionCollection>(levelPositions(steps[level]), d, halfWidth_, bar_);
  for (auto& level : levels_) level->AssignEvents(events_);

  for (const BeatEvent& e : events_)
    if (e.state == 0) ++unassigned_;
  // A bar without onsets is invalid as the first bar (0 < 0 fails) but valid later. In later bars
  // levels 0 and 1 count double: of 8 onsets, 2 caught there and 4 on level 2 give 2 * 2 + 4 = 8,
  // just enough.
  const unsigned n = static_cast<unsigned>(events_.size());
  if (params->FirstBar())
    valid_ = 2 * unassigned_ < n;
  else
    valid_ = 2 * (levels_[0]->Count() + levels_[1]->Count()) + levels_[2]->Count() >= n && n >= 2 * unassigned_;
}

// Less means the better fit, and a valid bar beats an invalid one. The first level that differs by
// more than the tolerance decides; if none does, neither bar is less.
bool BeatDivisions::operator<(const BeatDivisions& b) const {
  if (!valid_) return false;
  if (!b.valid_) return true;
  for (unsigned level = 0; level < 3; ++level) {
    const BeatDivisionCollection& x = *levels_[level];
    const BeatDivisionCollection& y = *b.levels_[level];
    if ((x.Count() || y.Count()) && !(x == y)) return x < y;
  }
  return false;
}

double BeatDivisions::BeatsMatched() const {
  // A valid bar catching 2, 4 and 5 onsets on levels 0, 1 and 2 gives 4 + 20 + 200 + 0.5 = 224.5;
  // an invalid one gets 100 less.
  return levels_[1]->Count() + 10.0 * levels_[0]->Count() + 100.0 * (valid_ + 1) + levels_[2]->Count() / 10.0;
}

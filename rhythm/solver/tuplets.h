// Events and tuplets of the transcription.
//
// IEvent is the event record that the transcription's classes exchange: a
// note start or end with its bar and note index, its place on the bar grid
// (or inside its tuplet) and a copy of the tuplet in force. ITuplet is a
// tuplet of one voice (or the plain "tuplet" 1:1 that stands for regions
// outside tuplets): its ratio, its place on the bar grid, its own units and
// the notes and rests made inside it. ITupletNotation pairs note starts with
// note ends into notes.
//
// Inside a tuplet, positions count in the tuplet's own units: one bar unit of
// the tuplet's span is actual / normal tuplet units, so that the note values
// written inside it are the tuplet's own.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "rhythm/solver/note_groupings.h"

class INotation;
class IEvent;
class CAssignedRegion;
class CEventRef;

struct ITupletRatio {
  std::uint32_t first = 1;   // normal count
  std::uint32_t second = 1;  // actual count
  double Ratio() const { return static_cast<double>(second) / first; }
};

// The tuplet bytes copied into every entry made inside a tuplet.
struct ITupletBytes {
  std::uint8_t tupletNormal = 1;
  std::uint8_t tupletActual = 1;
  std::uint8_t tupletState = 0;
  std::uint8_t tupletUnitCode = 0;
};

class ITupletNotation {
 public:
  explicit ITupletNotation(std::uint32_t length = 0) : length_(length) {}
  ITupletNotation(const ITupletNotation& o);
  ITupletNotation& operator=(const ITupletNotation& o);
  ~ITupletNotation();

  void AddEvent(const IEvent& event, const class ITuplet& tuplet);
  void AddRest(INotation* rest) { done_.push_back(rest); }
  // Ends every pending note at `position`.
  void Finalise(const IPosition& position);
  // Moves the finished notes and rests to `out`.
  void AddNotationTo(std::vector<INotation*>& out);
  bool IsComplete() const { return pending_.empty(); }
  bool Empty() const { return done_.empty(); }
  std::uint32_t Length() const { return length_; }

 private:
  void clearPending();

  std::vector<INotation*> done_;
  std::map<unsigned, IEvent*> pending_;
  std::uint32_t length_;
};

class ITuplet {
 public:
  // The empty tuplet of a bar.
  explicit ITuplet(std::uint32_t barIndex = 0);
  // The plain tuplet of regions outside tuplets.
  ITuplet(std::uint32_t barIndex, std::pair<double, double> bar, std::uint32_t barLength);
  // A real tuplet.
  ITuplet(std::uint32_t barIndex, ITupletRatio ratio, IPosition position, std::pair<double, double> times,
          std::pair<std::uint32_t, std::uint32_t> span);

  bool IsTuplet() const { return ratio_.first != ratio_.second; }
  bool IsComplete() const { return complete_ != 0; }
  std::uint32_t Length() const { return span_.second; }
  IPosition CurrentPosition() const { return currentPosition_; }
  IPosition PreviousPosition() const { return previousPosition_; }
  IPosition TupletPosition() const { return tupletPosition_; }
  std::uint32_t BarIndex() const { return noteIndices_.first; }
  unsigned LatestNote() const { return noteIndices_.second; }
  ITupletNotation& Notation() { return notation_; }
  const ITupletNotation& Notation() const { return notation_; }
  ITupletBytes GetTQNote_Tuplet() const { return bytes_; }
  std::pair<double, double> Times() const { return times_; }
  ITupletRatio Ratio() const { return ratio_; }

  void SetCurrentPosition(const IPosition& p) { currentPosition_ = p; }
  void SetTupletState(std::uint8_t s) { bytes_.tupletState = s; }

  void Update(const CEventRef& event, const CAssignedRegion& region);
  // Ends a tuplet that the voice leaves before it is filled.
  void Finalise(bool remainderSilent, float time, unsigned noteIndex);
  bool ContainsRegion(const CAssignedRegion& region) const;
  void updatePositions(const CAssignedRegion& region);
  void setTQNote_Tuplet();
  void updateTQNote_Tuplet(const IPosition& position);

 private:
  ITupletRatio ratio_;
  IPosition tupletPosition_;
  std::pair<double, double> times_{0, 0};
  std::pair<std::uint32_t, std::uint32_t> span_{0, 0};
  double secondsPerUnit_ = 0;
  std::uint32_t complete_ = 1;
  ITupletNotation notation_;
  IPosition currentPosition_;
  IPosition previousPosition_;
  std::pair<std::uint32_t, std::uint32_t> noteIndices_{0, 0};
  ITupletBytes bytes_;
};

class IEvent {
 public:
  IEvent();
  IEvent(std::pair<float, unsigned> timeAndIsNoteOn, std::pair<std::uint32_t, std::uint32_t> indices,
         const IPosition& position, const ITuplet& tuplet, unsigned isDummy);
  IEvent(const IEvent& o);
  IEvent& operator=(const IEvent& o);

  unsigned GetTunewrightNoteIndex(unsigned& n) const {
    n = indices_.second;
    return 1;
  }
  std::uint32_t TQNoteIndex() const { return indices_.second; }
  std::uint32_t TQBarIndex() const { return indices_.first; }
  std::uint32_t GetTunewrightBarIndex() const { return indices_.first; }
  IPosition GetLogicalPosition() const { return position_; }
  float GetAbsoluteTime() const { return hasNoTime_ ? -1.0f : time_; }
  bool IsDummy() const { return isDummy_ != 0; }
  bool IsNoteOn() const { return isNoteOn_ != 0; }
  const ITuplet& TupletInfo() const { return tuplet_; }

 private:
  IPosition position_;
  std::pair<std::uint32_t, std::uint32_t> indices_{0, 0};
  float time_ = 0;
  unsigned isNoteOn_ = 0;
  unsigned isDummy_ = 0;
  std::uint8_t hasNoTime_ = 1;
  ITuplet tuplet_;
};

// Seconds to grid units: x / secondsPerUnit + 0.5, truncated.
std::uint32_t RoundToUnits(double seconds, double secondsPerUnit);

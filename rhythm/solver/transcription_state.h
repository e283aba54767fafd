// The transcription state of one solved bar (IState).
//
// The solver answers which region of the bar's decision tree each note start
// and end falls into. IState walks those events in order and turns them into
// notes and rests per voice on the bar's grid: it tracks for every voice
// whether its events lie inside a tuplet division, opens and closes tuplets,
// pairs starts with ends, puts rests into silent gaps and makes tied
// continuation notes where a note crosses a tuplet boundary or the bar end.
// The finished notes and rests are handed to the bar (rhythm_storage.h).
//
// Each voice has its own slot, voice + 2 x stave, for every stave of the
// track.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "rhythm/solver/events.h"
#include "rhythm/solver/time_sig.h"
#include "rhythm/solver/tuplets.h"

class INotation;

// A bar of the current track: its times and barline indices.
class IBarSpec {
 public:
  explicit IBarSpec(unsigned barIndex);
  IBarSpec(double start, double end, int barIndex)
      : start_(start),
        end_(end),
        preceding_(barIndex > 0 ? barIndex - 1 : 0),
        endBarline_(barIndex),
        index_(barIndex) {}
  unsigned GetStartBarline() const { return preceding_ < 0 ? 0 : static_cast<unsigned>(preceding_); }
  int GetEndBarline() const { return endBarline_; }
  int GetIIndex() const { return index_; }
  double GetStartTime() const { return start_; }
  double GetEndTime() const { return end_; }
  double GetLength() const { return end_ - start_; }

 private:
  double start_;
  double end_;
  int preceding_;
  int endBarline_;
  int index_;
};

class NonTupletState {
 public:
  NonTupletState(std::uint32_t barIndex, std::uint32_t barLength)
      : barIndex_(barIndex), barLength_(barLength), notation_(barLength) {}
  // Holds a sounding note to the bar end unless the remainder is silent.
  void Finalise(bool remainderSilent, float time, unsigned noteIndex);
  ITupletNotation& Notation() { return notation_; }

 private:
  std::uint32_t barIndex_;
  std::uint32_t barLength_;
  ITupletNotation notation_;
};

// Voice key: (stave, voice).
using IVoiceKey = std::pair<unsigned, unsigned>;

class IState {
 public:
  IState(const IBarSpec& bar, const Talvest::CTimeSig& timeSig, std::uint32_t resolution);
  ~IState();
  IState(const IState&) = delete;
  IState& operator=(const IState&) = delete;

  void UpdateState(const CEventRef& event, const CAssignedRegion& region);
  // End of bar: closes every voice with its last event and held notes.
  void Finalise(const std::map<IVoiceKey, CEventRef>& lastEvents,
                const std::map<IVoiceKey, std::vector<unsigned>>& heldNotes);
  // Moves the finished notes and rests to `out`.
  void AddNotationTo(std::vector<INotation*>& out);
  bool HasNotation() const { return !notations_.empty(); }

  double GetBarStart() const { return barStart_; }
  double GetBarEnd() const { return barEnd_; }
  unsigned GetBarIndex() const { return static_cast<unsigned>(bar_.GetIIndex()); }
  std::uint32_t GetResolution() const { return resolution_; }
  std::uint32_t GetLength() const { return barLength_; }
  double GetRegionStart() const { return regionStart_ - barStart_; }
  IPosition GetCurrentPosition(unsigned stave, unsigned voice);
  ITuplet GetTupletInfo(unsigned stave, unsigned voice);
  unsigned VoiceSlots() const { return static_cast<unsigned>(slots_.size()); }

 private:
  struct Slot {
    std::unique_ptr<ITuplet> previous;
    std::unique_ptr<ITuplet> current;
    std::unique_ptr<NonTupletState> nts;
  };
  Slot& slotFor(unsigned noteIndex);
  Slot& slotAt(unsigned k);
  bool newTupletCreated(const CEventRef& event, const CAssignedRegion& region, Slot& slot, ITuplet& t);
  void updateToNewTuplet(const CEventRef& event, Slot& slot);
  void updateStateForTuplet(const CEventRef& event, Slot& slot, const CAssignedRegion& region);
  void take(ITupletNotation& from) { from.AddNotationTo(notations_); }

  Talvest::CTimeSig timeSig_;
  IBarSpec bar_;
  double barStart_;
  double barEnd_;
  double regionStart_ = 0;
  double regionEnd_ = 0;
  std::uint32_t resolution_;
  std::uint32_t barLength_;
  double secondsPerUnit_;
  std::vector<Slot> slots_;
  std::vector<INotation*> notations_;
};

// The bar store of the transcription (IRhythmStorage): the written form of
// every bar of the current track, one IBar per bar holding its notes and
// rests in an IEventList.
//
// Bars enter the store rebuilt from the notation already written into the
// track's notes, or made from a solved bar through the transcription state.
// When a bar enters, ties that cross from an earlier bar are joined and empty
// voices get whole-bar rests. On request the store writes a range of bars back
// into the notes' notation blocks, clearing what those bars held before, and
// remembers bars whose write-back failed so that the next write-back retries
// them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rhythm/solver/notations.h"
#include "rhythm/solver/solution_search.h"
#include "rhythm/solver/transcription_state.h"

class IEventList {
 public:
  IEventList();
  ~IEventList();
  IEventList(const IEventList&) = delete;
  IEventList& operator=(const IEventList&) = delete;

  void Add(IState& state);
  void Add(INotation* n) { notations_.push_back(n); }
  unsigned GetSize() const { return static_cast<unsigned>(notations_.size()); }
  std::uint32_t GetResolution() const { return resolution_; }
  void SetResolution(std::uint32_t r) { resolution_ = r; }
  std::uint32_t BarLength() const { return barLength_; }
  unsigned IsComplete() const { return complete_; }
  const std::vector<INotation*>& Notations() const { return notations_; }

  INotation* GetFirstNotation(unsigned stave, unsigned voice) const;
  INotation* GetLastNotation(unsigned stave, unsigned voice) const;
  INote* GetFirstNote(unsigned stave, unsigned voice) const;
  INote* GetLastNote(unsigned stave, unsigned voice) const;
  bool ContainsNotation(unsigned stave, unsigned voice) const { return GetFirstNotation(stave, voice) != nullptr; }
  bool ContainsNote(unsigned stave, unsigned voice) const { return GetFirstNote(stave, voice) != nullptr; }
  bool ContainsNote() const;
  int GetTunewrightIndex(unsigned first, unsigned& isNote) const;

  void UpdateTunewrightNotes(IBarRange range);
  void RemoveFirstNote(unsigned stave, unsigned voice);
  void InsertWholeBarRest(double start, double end, std::pair<std::uint32_t, std::uint32_t> barAndNote);
  static bool qualifiesForBeaming(const INote& first, const INote& second);
  void Finalise(IState& state, const std::map<IVoiceKey, CEventRef>& lastEvents,
                const std::map<IVoiceKey, std::vector<unsigned>>& heldNotes);
  unsigned VerifyRhythm() const { return 1; }
  std::string Transcribe() const;

 private:
  std::vector<INotation*> notations_;
  std::uint32_t resolution_;
  std::uint32_t barLength_;
  std::uint32_t complete_ = 1;
};

class IBar {
 public:
  // A bar rebuilt from the notation stored in the track's notes.
  explicit IBar(const IBarSpec& spec);
  // A bar made from a solved bar.
  IBar(const CSolution& solution, IState& state, unsigned barIndex);

  unsigned Update(IBarRange range);
  void InsertWholeBarRest(unsigned noteIndex);
  INotation* GetLastNotation(unsigned stave, unsigned voice) const { return list_.GetLastNotation(stave, voice); }
  int GetTunewrightNoteIndex(unsigned first, unsigned& isNote) const { return list_.GetTunewrightIndex(first, isNote); }
  void RemoveTiedFirstNote(unsigned stave, unsigned voice) { list_.RemoveFirstNote(stave, voice); }
  bool TiedLastNoteComplete(unsigned stave, unsigned voice) const;
  bool HasTiedLastNote(unsigned stave, unsigned voice) const;
  bool HasTiedFirstNote(unsigned stave, unsigned voice) const;
  void CompleteTiedLastNote(IBar& nextBar, unsigned stave, unsigned voice);
  bool HasNote(unsigned stave, unsigned voice) const { return list_.ContainsNote(stave, voice); }
  bool IsEmpty(unsigned stave, unsigned voice) const { return !list_.ContainsNotation(stave, voice); }
  bool IsCompletelyEmpty() const { return list_.GetSize() == 0; }
  bool HasOnlyRest(unsigned stave, unsigned voice) const;
  std::string Transcribe() const { return list_.Transcribe(); }

  unsigned BarIndex() const { return barIndex_; }
  const IEventList& List() const { return list_; }
  IEventList& List() { return list_; }

 private:
  void populateEventList();
  void populateEventList(const CSolution& solution, IState& state);

  IEventList list_;
  std::uint32_t resolution_;
  unsigned barIndex_;
  double start_;
  double end_;
};

class IRhythmStorage {
 public:
  static IRhythmStorage* Instance();
  static void Destroy();
  static void Create() {}
  void reset();

  void CreateIntermediateFormatFromTQArray();
  // Transcribes a solved bar and stores it. Answers 0, or -1 (nothing
  // stored) when the time signature is not one the rhythm code supports.
  int StoreBarInIntermediateFormat(unsigned barIndex, const Talvest::CTimeSig& timeSig, const CSolution& solution);
  void addBar(IBar* bar, unsigned barIndex);
  int UpdateTunewrightFormat(IBarRange bars, unsigned clearToEnd);
  void clearTqNotes(std::pair<unsigned, unsigned> noteRange, IBarRange barRange, unsigned clearToEnd);

  unsigned NumBarsStored() const { return static_cast<unsigned>(bars_.size()); }
  // Bar i, or null when it was never stored.
  IBar* Bar(unsigned i) const { return i < bars_.size() ? bars_[i] : nullptr; }
  int findLastNonEmptyBar(unsigned barIndex, unsigned stave, unsigned voice) const;
  unsigned getTunewrightNoteIndex(unsigned barIndex, unsigned first) const;
  void invalidateSuccessiveBars(unsigned b);
  double GetTimeOfFirstBarStart() const;
  std::string Transcribe() const;
  const std::vector<unsigned>& PendingBars() const { return pendingBars_; }
  std::pair<unsigned, unsigned> NoteRange() const { return noteRange_; }

 private:
  IRhythmStorage() = default;
  ~IRhythmStorage();

  std::vector<IBar*> bars_;
  std::vector<unsigned> pendingBars_;
  std::pair<unsigned, unsigned> noteRange_{0, 0};
};

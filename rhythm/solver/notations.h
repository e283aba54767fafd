// Notes and rests of a bar's written form.
//
// A bar's notation (rhythm_storage.h) is a list of INotation objects: INote
// for a note (one or more tied pieces) and IRest for a rest (one or more rest
// values). The transcription state makes them from a solved bar, giving each
// a place on the bar grid and letting the lookup tables choose its values;
// the bar store also rebuilds them, piece by piece, from the notation already
// stored in the track's notes (TqNotation views). Each writes itself back
// into the note records' notation blocks, refusing (answering 0) when the
// block has no room for it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rhythm/solver/notation_lookup.h"
#include "rhythm/solver/tuplets.h"

using IBarRange = std::pair<unsigned, unsigned>;  // first and last bar

// One time of a note record seen by a stored piece or rest.
class TqNotationEvent {
 public:
  TqNotationEvent(float* time, unsigned isStart, unsigned isDummy)
      : time_(time), isStart_(isStart), isDummy_(isDummy) {}
  unsigned IsStart() const { return isStart_; }
  float Time() const { return time_ ? *time_ : 0.0f; }
  unsigned IsDummy() const { return isDummy_; }

 private:
  float* time_;
  unsigned isStart_;
  unsigned isDummy_;
};

// A view of one stored piece or rest of a note record.
class TqNotation {
 public:
  // Piece `piece` of note `note`; false from Valid() when there is none.
  explicit TqNotation(std::pair<unsigned, unsigned> noteAndPiece);
  // Rest `rest` of note `note`.
  TqNotation(std::pair<unsigned, unsigned> noteAndRest, int);

  bool Valid() const { return entry_ != nullptr; }
  const TqNotationEvent& Start() const { return start_; }
  const TqNotationEvent& Stop() const { return stop_; }
  unsigned IsNote() const { return isNote_; }
  std::pair<std::uint32_t, std::uint32_t> Indices() const { return indices_; }
  unsigned NumNotes() const { return 1; }
  const TQNotationNoteDuration* TqNoteNotation() const { return entry_; }

 private:
  TqNotationEvent start_{nullptr, 1, 0};
  TqNotationEvent stop_{nullptr, 0, 0};
  const TQNotationNoteDuration* entry_ = nullptr;
  std::pair<std::uint32_t, std::uint32_t> indices_{0, 0};
  unsigned isNote_ = 0;
};

class INotation {
 public:
  virtual ~INotation() = default;
  virtual unsigned GetTunewrightNoteIndex(unsigned& n) const = 0;
  virtual unsigned Update(IBarRange barRange) = 0;
  virtual IPosition GetLogicalPosition() const = 0;
  virtual unsigned IsNote() const = 0;
  virtual unsigned IsEndTie() const = 0;
  virtual unsigned IsStartTie() const = 0;
  virtual unsigned IsComplete() const = 0;
  virtual std::string Transcribe() const = 0;

  void SetLogicalPosition(const IPosition& p) { position_ = p; }
  unsigned NoteIndex() const {
    unsigned n = 0;
    GetTunewrightNoteIndex(n);
    return n;
  }

 protected:
  IPosition position_;
};

class INote : public INotation {
 public:
  explicit INote(const TqNotation& view);
  INote(const IEvent& start, const IEvent& end);

  unsigned GetTunewrightNoteIndex(unsigned& n) const override;
  unsigned Update(IBarRange barRange) override;
  IPosition GetLogicalPosition() const override { return position_; }
  unsigned IsNote() const override { return 1; }
  unsigned IsEndTie() const override { return startEvent_.IsDummy(); }
  unsigned IsStartTie() const override { return endEvent_.IsDummy(); }
  unsigned IsComplete() const override;
  std::string Transcribe() const override;

  IPosition GetFirstLogicalPosition() const { return pieces_.empty() ? position_ : pieces_.front(); }
  IPosition GetLastLogicalPosition() const { return pieces_.empty() ? position_ : pieces_.back(); }
  std::uint32_t NotesWithin() const { return pattern_.Count(); }
  const NoteType& Pattern() const { return pattern_; }
  const IPositions& Pieces() const { return pieces_; }
  const IEvent& StartEvent() const { return startEvent_; }
  const IEvent& EndEvent() const { return endEvent_; }

  void TieComplete() { tieComplete_ = 1; }
  INote& operator+(const INote& other);
  void AddWholeBarNote(const NoteType& pattern, const IPosition& position, std::uint32_t barIndex);
  void Reset();

  // Beams.
  static bool qualifiesForBeaming(const TQNotationNoteDuration& a, const TQNotationNoteDuration& b);
  void updateBeaming(std::uint32_t i, bool toTheRight);
  void UpdateBeaming(unsigned last);
  void FinaliseBeaming();
  void UpdateBeamingWithinNote();
  bool FirstNoteQualifies() const;
  bool LastNoteQualifies() const;
  bool FirstNoteIsTuplet() const;
  bool LastNoteIsTuplet() const;

  // Appends the entries of a note-value pattern spanning `position`.
  void CopyTqNotationToNote(const NoteType& values, const IPosition& position);
  // Writes the note's pieces up to the range's last bar into its record.
  unsigned copyTqNotationToTQNote(unsigned noteIndex, IBarRange barRange);

 private:
  void addTuplet(const IPosition& position, const ITuplet& tuplet);
  void addNontuplet(const IPosition& position, const ITuplet& tuplet);
  void addNotesWithin(const NoteType& values, const IPosition& position);

  IEvent startEvent_;
  IEvent endEvent_;
  std::uint32_t tieComplete_ = 0;
  NoteType pattern_;
  IPositions pieces_;
  std::uint32_t noteIndex_ = 0;
};

class IRest : public INotation {
 public:
  explicit IRest(const TqNotation& view);
  IRest(const ITuplet& tuplet, float time, unsigned noteIndex);
  IRest(const IPosition& position, float time, std::pair<std::uint32_t, std::uint32_t> indices, unsigned wholeBar);

  unsigned GetTunewrightNoteIndex(unsigned& n) const override {
    n = indices_.second;
    return 1;
  }
  unsigned Update(IBarRange barRange) override;
  IPosition GetLogicalPosition() const override { return position_; }
  unsigned IsNote() const override { return 0; }
  unsigned IsEndTie() const override { return 0; }
  unsigned IsStartTie() const override { return 0; }
  unsigned IsComplete() const override { return 1; }
  std::string Transcribe() const override;

  const RestType& Pattern() const { return pattern_; }
  bool IsWholeBarRest() const { return isWholeBarRest_ != 0; }
  float Time() const { return time_; }

  void CopyTqNotationToNote(const RestType& values);
  unsigned copyTqNotationToTQNote(unsigned noteIndex);
  unsigned copyWholeBarRestToTQNote();

 private:
  void addTupletRest(const ITuplet& tuplet);
  void addNontupletRest(const IPosition& position, const ITuplet& tuplet);
  void addWholeBarRest(const IPosition& position, const ITuplet& tuplet);

  float time_ = 0;
  std::pair<std::uint32_t, std::uint32_t> indices_{0, 0};
  RestType pattern_;
  std::uint32_t isWholeBarRest_ = 0;
};

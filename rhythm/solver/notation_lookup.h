// The notation lookup tables (NotationLookup): for the current time signature
// they fix the bar grid (grid units per whole note and per bar), hold for
// every length from 0 to one bar the tied note values and the rest values
// that spell it, and hold the metrical groupings that decide where a note is
// split, where dots and joins are allowed and where beams may cross. The
// transcription asks them to spell every note and rest it makes, to spell
// tuplet units and to decide beams.
//
// NoteType and RestType are value patterns: the entries of a note or rest in
// the form of the note notation block, with room for 64 and 16 entries. An
// append that would pass that room is refused and marks the pattern as
// overflowed, so a writer can refuse the bar instead of writing past the end.
#pragma once

#include <cstdint>
#include <map>

#include "rhythm/solver/note_groupings.h"
#include "rhythm/solver/note_notation.h"
#include "rhythm/solver/time_sig.h"

class INote;
class IRest;
class INotation;

template <int Capacity, std::uint8_t InitialStem>
class NotationPattern {
 public:
  NotationPattern() {
    for (TQNotationNoteDuration& e : entries_) {
      e = TQNotationNoteDuration{0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0};
      e.stemDirection = InitialStem;
    }
  }

  int SetWholeNote(std::uint32_t k);
  int SetRest(std::uint32_t k) { return SetWholeNote(k); }
  int SetWholeRest(std::uint32_t k) { return SetWholeNote(k); }
  int SetDottedNote(std::uint32_t length, std::uint32_t resolution, std::uint32_t dots);
  int SetDottedRest(std::uint32_t length, std::uint32_t resolution, std::uint32_t dots) {
    return SetDottedNote(length, resolution, dots);
  }
  // Appends one entry; false (and the pattern marked overflowed) when full.
  bool Append(const TQNotationNoteDuration& e);
  void CopyNotation(TQNotationNoteDuration* destination, std::uint32_t& counter) const;
  template <int C2, std::uint8_t S2>
  NotationPattern& operator+=(const NotationPattern<C2, S2>& other) {
    for (std::uint32_t i = 0; i < other.Count(); ++i) Append(other.Entry(i));
    if (other.Overflowed()) overflowed_ = true;
    return *this;
  }
  void Reset();

  bool IsTied() const { return count_ > 1; }
  std::uint32_t Count() const { return count_; }
  std::uint32_t NumRests() const { return count_; }
  std::uint32_t GetTQNotationNoteDurationSize() const { return count_; }
  std::uint32_t GetTQNotationRestDurationSize() const { return count_; }
  const TQNotationNoteDuration* GetTQNotationNoteDuration() const { return entries_; }
  TQNotationNoteDuration* GetTQNotationNoteDuration() { return entries_; }
  const TQNotationNoteDuration& Entry(std::uint32_t i) const { return entries_[i]; }
  TQNotationNoteDuration& Entry(std::uint32_t i) { return entries_[i]; }
  bool Overflowed() const { return overflowed_; }
  // Length in whole notes.
  double Length() const;

  static constexpr int kCapacity = Capacity;

 private:
  TQNotationNoteDuration entries_[Capacity];
  std::uint32_t count_ = 0;
  bool overflowed_ = false;
};

using NoteType = NotationPattern<kTQNotationMaxPieces, kTQStemUnset>;
using RestType = NotationPattern<kTQNotationMaxRests, 0>;

// Written length in whole notes of one entry (2^(code-7), with its dots).
double TQNotation_WholeNoteLength(const TQNotationNoteDuration& e);

class NotationLookup {
 public:
  static NotationLookup* Instance();
  static void Destroy();

  // Rebuilds for `timeSignature` when first asked, when the depth grew or
  // when the tables were built for another time signature. False (and
  // nothing built) for a time signature the rhythm code does not support.
  bool Create(const Talvest::CTimeSig& timeSignature, int depth);
  bool ChangeTimeSignature(const Talvest::CTimeSig& timeSignature);

  std::uint32_t GetResolution() const { return resolution_; }
  std::uint32_t GetLength() const { return barLength_; }
  int Depth() const { return depth_; }
  NoteType GetWholeBarNote() const { return GetNoteNotationFor(barLength_); }
  RestType GetWholeBarRest() const { return GetRestNotationFor(barLength_); }
  NoteType GetNoteNotationFor(std::uint32_t length) const;
  RestType GetRestNotationFor(std::uint32_t length) const;
  const NoteGroupings& Groupings() const { return groupings_; }

  void Notate(INote& note) const;
  void Notate(IRest& rest) const;
  bool BeamMe(const IPosition& first, const IPosition& second) const;
  int BeamMe(INotation* first, INotation* second) const;

  void reset();

 private:
  NotationLookup();
  void rebuild(const Talvest::CTimeSig& t);
  void setResolutionLength(const Talvest::CTimeSig& t);
  void setGroupings(const Talvest::CTimeSig& t);
  void createNoteTypes();
  void createRestTypes();
  void createDottedRestTypes();
  bool isPlain(std::uint32_t n) const { return n != 0 && resolution_ % n == 0; }
  int dotsFor(std::uint32_t n) const;  // 0 when n is not a dotted length

  std::map<std::uint32_t, NoteType> noteTypes_;
  std::map<std::uint32_t, RestType> restTypes_;
  NoteGroupings groupings_;
  std::uint32_t resolution_ = 0;
  std::uint32_t barLength_ = 0;
  int depth_ = 4;
  std::uint32_t rebuildPending_ = 1;
  ITimeSig timeSignature_;
  // Time signature the tables were last built for.
  int builtNumerator_ = 0;
  int builtDenominator_ = 0;
};

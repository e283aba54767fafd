// Chords of the rhythm stage (chords.cpp): the chord record TQChord over the
// notes of a track, the marks that say which notes form one chord (each
// note's chord base), and which chords sound together. Voice allocation
// (voices.cpp) is built on them.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <vector>

class TQChord {
 public:
  explicit TQChord(std::uint32_t track) : track_(track) {}
  void addNote(std::uint32_t note);
  float getStart() const { return start_; }
  float getEnd() const { return end_; }
  float getLength() const { return end_ - start_; }
  std::uint8_t getPitch() const { return pitch_; }
  unsigned getSize() const { return static_cast<unsigned>(notes_.size()); }
  std::set<std::uint32_t>::const_iterator begin() const { return notes_.begin(); }
  std::set<std::uint32_t>::const_iterator end() const { return notes_.end(); }
  std::uint32_t getBaseNote() const { return *notes_.begin(); }
  std::uint8_t getVoiceId() const;
  void setEnd(float t) const;
  void setVoiceId(std::uint8_t v) const;
  void setVoiceFailure() const;
  bool operator<(const TQChord& o) const;
  void outputDebugInfo(std::ostream& out) const;

 private:
  std::uint32_t track_;
  float start_ = 0, end_ = 0;
  std::uint8_t pitch_ = 0;
  std::set<std::uint32_t> notes_;
};

struct TQChordCloseDistances {
  float veryClose = 0, close = 0, breakerEnd = 0, endMatch = 0;
};

// How close a note lies to a chord, or to another note: counts of very close
// and close starts and ends, and their total distance. Less means closer.
class TQChordCloseness {
 public:
  TQChordCloseness() = default;
  // The note against the chord (the end difference counts a quarter).
  TQChordCloseness(std::uint32_t track, const TQChordCloseDistances& d, const TQChord& chord, std::uint32_t note);
  // Two notes.
  TQChordCloseness(std::uint32_t track, const TQChordCloseDistances& d, std::uint32_t note, std::uint32_t otherNote);
  bool operator<(const TQChordCloseness& o) const;

  int veryCloseCount = 0, closeCount = 0;
  float totalDistance = 0;

 private:
  void measure(float d, const TQChordCloseDistances& D);
};

// Orders of note indices of the current track: by start, by end, by pitch,
// each tied by index; and pitches descending.
bool TQStartTimeLess(std::uint32_t a, std::uint32_t b);
bool TQEndTimeLess(std::uint32_t a, std::uint32_t b);
bool TQPitchLess(std::uint32_t a, std::uint32_t b);
bool CompareMaxPitch(std::uint8_t a, std::uint8_t b);

using TQChordSet = std::set<TQChord>;
using TQChordGroups = std::vector<TQChordSet>;

void calculateCloseDistances(float barLength, TQChordCloseDistances& out);
int decideChordUse(int track, unsigned int ignored);
// Builds chords from the chord marks of the notes listed (in start order).
void createChords(TQChordSet& out, const std::vector<std::uint32_t>& notes);
int overlapsSignificantly(const TQChord& a, const TQChord& b, float barLength);
int findAllOverlappingGroups(const TQChordSet& chords, TQChordGroups& groups);
// MIDI pitch of a note of the current track (its first pitch).
std::uint8_t TQNotePitch(std::uint32_t note);

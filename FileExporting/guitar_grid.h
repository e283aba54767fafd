// Chord fingerings on a fretted instrument, moved to another pitch while
// staying playable: CGuitarGrid holds one chord diagram string by string
// (6 strings), CGuitarTabStaffChord a chord of a tablature stave (4 or 6).
// Transposing shifts every fret, drops notes that fall off the neck, tries
// the chord on other strings when it became hard or impossible, keeps the
// chord within a span of five frets and fills strings left silent inside
// the chord with the notes it dropped. They serve the score transposer of
// the export, which nothing in the program makes yet.
//
// A chord that cannot be made playable is the export error
// (CNiffWriterError 0/0).
#pragma once

#include <cstddef>
#include <vector>

class CInterval;

class CGuitarGrid {
 public:
  // The widest fret span of a playable chord.
  static constexpr int g_nMaxFretNumber = 5;

  explicit CGuitarGrid(int strings = 6);
  CGuitarGrid(const CGuitarGrid&) = default;
  CGuitarGrid& operator=(const CGuitarGrid& other);
  virtual ~CGuitarGrid() = default;

  virtual CGuitarGrid* Clone() const { return new CGuitarGrid(*this); }
  // Writes the frets relative to offset (the diagram's base fret).
  virtual void WriteTo(char* record, int offset, int extra) const;
  // Reads a chord-diagram record (6 strings), frets made absolute.
  virtual void ReadFretsFrom(const char* record);
  // A clone of prototype that has read the record.
  static CGuitarGrid* ReadFrom(const char* record, const CGuitarGrid& prototype);
  // Reads the diagram, transposes it when it read well, writes it back.
  static void Transpose(char* record, const CInterval& interval, int extra);

  int GetStringCount() const { return m_strings; }
  bool IsValid() const { return m_valid; }
  int GetFret(int s) const { return m_frets[static_cast<std::size_t>(s)]; }
  int GetOpenPitch(int s) const;
  int GetAbsPitch(int s) const { return GetOpenPitch(s) + GetFret(s); }
  void SetAbsPitch(int s, int pitch);
  bool IsPlayed(int s) const { return m_played[static_cast<std::size_t>(s)]; }
  bool IsFretted(int s) const { return IsPlayed(s) && GetFret(s) > 0; }
  // Lowest and highest played string; false when none is played.
  bool GetRanges(int* lowest, int* highest) const;
  int GetPlayedCount() const;
  int GetFretCount() const;
  int GetGapCount() const;
  double GetMeanFret() const;
  double GetSumOfSquares(double mean) const;
  bool IsTooFarAlong() const;
  bool IsImpossibleToPlay() const;
  int GetDroppedCount() const { return static_cast<int>(m_dropped.size()); }
  int GetDroppedPitch(int i) const { return m_dropped[static_cast<std::size_t>(i)]; }
  double GetDifficultyIndex() const;
  double GetViabilityIndex() const;

  void OffsetFretsBy(int n);
  void OffsetFrettedStringsBy(int n);
  // Stops the strings that fell off the neck, forgetting their notes.
  void EliminateInvalidNotes();
  // Stops the string, remembering its pitch.
  void SilenceString(int s);
  // Silences the strings fretted beyond offset + the widest span.
  void EliminateInvalidFrets(int offset);
  // The chord moved n strings up (down for negative n).
  CGuitarGrid ShiftAcrossStrings(int n) const;
  void RemoveDeletedNote(int i);
  int DetermineNewFretboardOffset() const;

  // Moves the chord by semitones; returns the new fretboard offset.
  int Transpose(int semitones);
  CGuitarGrid SimplifyFingering() const;
  CGuitarGrid FillGaps(const CGuitarGrid& best, int offset) const;

  void SetFret(int s, int fret, bool played);
  void DebugDescribe() const {}

 protected:
  int m_strings;
  std::vector<int> m_frets;
  std::vector<bool> m_played;
  bool m_valid = true;
  std::vector<int> m_dropped;
};

class CGuitarTabStaffChord : public CGuitarGrid {
 public:
  explicit CGuitarTabStaffChord(int strings) : CGuitarGrid(strings) {}
  CGuitarGrid* Clone() const override { return new CGuitarTabStaffChord(*this); }
  // Rewrites the chord record in place; extra is its channel.
  void WriteTo(char* record, int offset, int extra) const override;
  void ReadFretsFrom(const char* record) override;
  static void Transpose(char* record, const CInterval& interval, int strings, int extra);
};

// Open-string pitches above the lowest string.
extern const int pnStringPitch[6];

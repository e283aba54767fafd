// Descriptions of the notes, rests and groups of a stave: the value objects
// the export score reader (CQLReader) fills from a record through the score
// document's decoders (score/doc/ql_doc_interface.h) and hands to the
// MusicXML and NIFF writers, which read them through the accessors below.
//
//   CNiffDescriptionChord    a note or chord record (kind 4): duration,
//                            voice, stem, beam, articulations, noteheads
//   CNiffDescriptionRest     a rest record (kind 5), or a padding rest made
//                            by the bar padders (Create, CreateWhole)
//   CNiffDescriptionTuplet   a tuplet group record (kind 6, group 0)
//   CNiffDescriptionSlur     a slur group record (kind 6, group 1)
//   CNiffDescriptionHairpin  a crescendo or diminuendo misc record (kinds
//                            18 and 19); the reader sets its direction
//
// Durations are exact fractions of a whole note; voices are 0 to 3.
// "Recursion" means the reading may start look-ahead readers (beam length,
// tuplet length, whether a note can be tied); the export reader passes its
// AllowRecursion(), so a look-ahead reader's own descriptions never do.
// Failed decoder checks, a stave outside the page table and a record
// shorter than the bytes it must hold throw CNiffWriterError 0/0; a tuplet
// whose ratio or length is zero throws class 1, reason 4.
//
// The MusicXML wedge of a hairpin (its spread, wedge text and direction
// element) is written by the MusicXML directions writer from the accessors.
#pragma once

#include <cstdint>
#include <vector>

#include "FileExporting/beat_counter.h"
#include "FileExporting/niff_description.h"
#include "score/doc/ql_doc_interface.h"

class CQLReader;

// What notes and rests share.
class CNiffDescriptionBeatUnit : public CNiffDescription {
 public:
  // The written duration, dots included, in whole notes.
  const CBeatCounter& GetWrittenDuration() const { return m_duration; }
  int GetVoiceID() const { return m_voice; }
  int GetDotCount() const { return m_dots; }
  // Starts at the time slice of the stave's previous note or rest.
  bool IsSameTime() const { return m_sameTime; }
  // The NIFF notehead or rest shape code.
  uint8_t GetShape() const { return m_shape; }

 protected:
  CBeatCounter m_duration;
  int m_voice = 0;
  int m_dots = 0;
  bool m_sameTime = false;
  uint8_t m_shape = 0;
};

class CNiffDescriptionChord : public CNiffDescriptionBeatUnit {
 public:
  CNiffDescriptionChord() = default;
  CNiffDescriptionChord(const CNiffDescriptionChord&) = delete;
  CNiffDescriptionChord& operator=(const CNiffDescriptionChord&) = delete;

  // Fills the chord from a note record of stave (0 to 14) read by reader.
  void ReadFromQLDoc(const char* record, const CQLReader& reader, int stave, bool recursion);
  // Frees the noteheads.
  void TidyUp();

  // 0 for an arrhythmic (grace) chord, else the written duration.
  CBeatCounter GetLogicalDuration() const;
  int GetNoteCount() const { return static_cast<int>(m_noteheads.size()); }
  bool IsStemDown() const { return m_stemDown; }
  bool IsStartOfBeam() const { return m_startOfBeam; }
  bool IsBeamed() const { return m_beamed; }
  bool IsSmallNote() const { return m_small; }
  bool IsArrhythmicNote() const { return m_arrhythmic; }
  // Chords under the beam this chord starts (read with recursion only).
  uint8_t GetNumNotesInBeam() const { return m_notesInBeam; }
  // NIFF articulation bits (fermatas and articulations).
  int GetArticFlags() const { return m_articFlags; }
  int GetStaveLines() const { return m_staveLines; }

  // Per note, 0 to GetNoteCount() - 1, highest first; another index is the
  // export error.
  int8_t GetNotePitch(int note) const;  // staff step
  // The tablature string, -1 for a note on an ordinary stave.
  int GetStringNumber(int note) const;
  uint8_t GetFretNumber(int note) const;
  // The note's two NIFF accidental shape codes.
  const uint8_t* GetNoteAccShape(int note) const;
  // Whether the next note of the voice continues it (read with recursion
  // only).
  bool CanNoteBeTied(int note) const;
  bool IsTabNote(int note) const { return GetStringNumber(note) != -1; }
  // The string of a tablature note, else its pitch.
  int GetNoteLineForTies(int note) const;
  // The note's line on the stave: twice the string for a tablature note;
  // by the stave's line count otherwise (pitch - 4 on one line, (pitch -
  // 1) / 2 on two, (pitch + 2) / 2 on three, the pitch on any other).
  int8_t GetNoteLine(int note) const;

 private:
  const NiffNotehead& head(int note) const;

  bool m_stemDown = false;
  bool m_startOfBeam = false;
  bool m_beamed = false;
  bool m_small = false;
  bool m_arrhythmic = false;
  uint8_t m_notesInBeam = 0;
  int m_articFlags = 0;
  std::vector<NiffNotehead> m_noteheads;
  int m_staveLines = 5;
};

class CNiffDescriptionRest : public CNiffDescriptionBeatUnit {
 public:
  // Fills the rest from a rest record; a multi-bar rest, and a whole rest
  // in 3/4, last one bar of timeSig.
  void ReadFromQLDoc(const char* record, const FileExporting::CTimeSig& timeSig);
  const CBeatCounter& GetDuration() const { return m_duration; }
  // 0 a normal rest, n a rest of n bars, 1 a whole-bar padding rest.
  int GetBarCount() const { return m_barCount; }
  // A padding rest of that duration and voice, its shape from the duration.
  void Create(const CBeatCounter& duration, int voice);
  // A whole-bar padding rest (shape 2, bar count 1).
  void CreateWhole(const CBeatCounter& duration, int voice);
  // The NIFF rest shape for a duration, by its denominator (1 gives 2, 2
  // gives 3, ... 64 gives 8; any other 9).
  static uint8_t GetNiffRestShapeFromDuration(const CBeatCounter& duration);

 private:
  int m_barCount = 0;
};

class CNiffDescriptionTuplet : public CNiffDescription {
 public:
  // Fills the tuplet; *valid is false when it spans no notes. Without
  // recursion the notes are not counted and total parts is 255.
  void ReadFromQLDoc(const char* record, int stave, const CQLReader& reader, bool* valid, bool recursion);
  // The ratio as written (3:2 stays 3/2).
  const FileExporting::CTimeSig& GetRatioAB() const { return m_ratio; }
  // The tuplet's whole duration.
  const CBeatCounter& GetRatioCD() const { return m_length; }
  // 7 with a bracket, 1 without.
  uint8_t GetGroupingSymbol() const { return m_groupingSymbol; }
  int GetVoiceID() const { return m_voice; }
  uint8_t GetTotalParts() const { return m_totalParts; }

  static constexpr uint8_t kPartsNotCounted = 255;

 private:
  FileExporting::CTimeSig m_ratio;
  CBeatCounter m_length;
  uint8_t m_groupingSymbol = 1;
  int m_voice = 0;
  uint8_t m_totalParts = kPartsNotCounted;
};

class CNiffDescriptionSlur : public CNiffDescription {
 public:
  // Fills the slur; addNextNote adds the next note's length to the stored
  // extent, measure replaces it by the length the slur look-ahead measures.
  void ReadFromQLDoc(const char* record, int stave, const CQLReader& reader, bool addNextNote, bool measure);
  const CBeatCounter& GetDuration() const { return m_duration; }
  int GetVoiceID() const { return m_voice; }

 private:
  CBeatCounter m_duration;
  int m_voice = 0;
};

class CNiffDescriptionHairpin : public CNiffDescription {
 public:
  static constexpr uint8_t kDiminuendo = 1;
  static constexpr uint8_t kCrescendo = 2;
  // Farthest start offset, either side, of a hairpin worth writing.
  static constexpr int kSensibleStartX = 255;

  // Fills the hairpin from a crescendo or diminuendo misc record; the
  // direction is set separately from the record's kind.
  void ReadFromQLDoc(const char* record);
  void SetDirection(uint8_t direction) { m_direction = direction; }
  // 1 diminuendo, 2 crescendo, 0 not set.
  uint8_t GetDirection() const { return m_direction; }
  const CBeatCounter& GetDuration() const { return m_duration; }
  // -255 <= start x <= 255.
  bool IsSensiblePosition() const;
  int GetStartX() const { return m_startX; }
  int GetStartY() const { return m_startY; }
  int GetEndX() const { return m_endX; }
  int GetEndY() const { return m_endY; }
  // Width of the open end.
  int GetOpening() const { return m_opening; }

 private:
  CBeatCounter m_duration;
  uint8_t m_direction = 0;
  int m_startX = 0;
  int m_startY = 0;
  int m_endX = 0;
  int m_endY = 0;
  int m_opening = 0;
};

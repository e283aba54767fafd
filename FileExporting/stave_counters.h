// Two facts the MusicXML writer needs about a part's whole stave channel
// before it writes the part. Both readers walk on through ends of staff and
// page to the end of the score.
//
//   CQLReaderDivisionsCalculator  divisions per quarter note that make every
//                                 duration of the stave (tuplets and padding
//                                 rests included) a whole number: the least
//                                 common multiple of the denominators / 4
//   CQLReaderDrumSoundEnumerator  on a percussion stave, which notehead
//                                 positions occur, numbered 1, 2, ... from the
//                                 lowest; position p is the pitch p - 12
//
// Failed checks are the export error (CNiffWriterError 0/0): a stave that is
// not a percussion stave, a notehead outside -12 to 19, more than 32 sounds.
#pragma once

#include "FileExporting/export_reader.h"

class CQLReaderDivisionsCalculator : public CQLReader {
 public:
  int GetDivisions();
  void OnEncounterDuration(const CBeatCounter& duration);
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  void OutputNoteStem(const CNiffDescriptionChord& chord) override;
  void OutputRest(const CNiffDescriptionRest& rest) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;

 private:
  long m_denominator = 1;
};

class CQLReaderDrumSoundEnumerator : public CQLReader {
 public:
  static constexpr int kPositions = 32;

  // Fills the caller's kPositions used flags and sound numbers (-1 unused).
  void GetDrumInfo(bool* used, int* sound);
  void OnReadNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}

 private:
  bool* m_used = nullptr;
  int* m_sound = nullptr;
  int m_nextSound = 1;
};

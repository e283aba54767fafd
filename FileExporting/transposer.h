// The score transposer of the export reader: CTransposer rewrites one
// stave's notes, key signatures, chord symbols and chord diagrams in place,
// moved by an interval; CQLReaderCheckKeySig looks at a stave's start for a
// key signature and where one would go. Both read every note and rest
// whatever its timing. Nothing in the program makes a transposer yet.
#pragma once

#include "FileExporting/export_reader.h"
#include "FileExporting/note_definitions.h"

// Reads a stave up to its first chord or rest.
class CQLReaderCheckKeySig : public CQLReader {
 public:
  // Whether a key signature that counts came before the first chord or rest.
  bool HasKeySig() const { return m_keySig; }
  // Where a key signature would go: after the first clef, or at the first
  // time signature when that came first; else the first record.
  virtual const char* GetKeySigInsertionPoint() const { return m_insertionPoint ? m_insertionPoint : m_firstBlock; }

  void OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) override;
  void OnReadKeySig(signed char key) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OnReadChord(const CNiffDescriptionChord&) override { m_finished = true; }
  void OnReadRest(const CNiffDescriptionRest&) override { m_finished = true; }
  bool IgnoreBadTiming() const override { return true; }

 private:
  bool m_keySig = false;
  const char* m_insertionPoint = nullptr;
};

class CTransposer : public CQLReader {
 public:
  explicit CTransposer(const CInterval& interval) : m_interval(interval) {}

  // Transposes the stave from its first record; keySigMissing is set when
  // no key signature stands before the first note (where one would go:
  // InsertionPoint()).
  void TransposePart(bool* keySigMissing);
  const char* InsertionPoint() const { return m_insertionPoint; }
  const CInterval& GetInterval() const { return m_interval; }

  void OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) override;
  void OnReadKeySig(signed char key) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  void OnReadChord(const CNiffDescriptionChord& chord) override;
  void ReadGuitarChordSymbolInfo(const char* record) override;
  void ReadGuitarChordGrid(const char* record) override;
  bool IgnoreBadTiming() const override { return true; }

 private:
  char* Writable(const char* record) const { return const_cast<char*>(record); }

  CInterval m_interval;
  int m_referenceLine = 0;
  const char* m_insertionPoint = nullptr;
};

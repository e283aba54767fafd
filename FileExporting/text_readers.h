// Readers of the texts that follow a note or rest. Texts belong to the note
// or rest before them and follow it as separate misc records; a reader
// started after the note (ReadScore(1)) reads exactly those records and
// stops at the next note, rest, bar end, clef, key or time signature.
//
//   CQLReaderLyrics   gathers the note's lyrics into a lyric list, which
//                     numbers their verses from the top down
//   CQLReaderStrings  gathers every text of a staff segment that needs an
//                     entry in the NIFF string table
//
// CQLLyricList is the verse-ordered list that the writers specialise for
// their output (OutputLyricToFile).
#pragma once

#include "FileExporting/Niff/niff_strings.h"
#include "FileExporting/export_reader.h"
#include "FileExporting/linked_list.h"
#include "FileExporting/text_descriptions.h"

// Reads what belongs to the note or rest at its start record.
class CQLReaderSpecificText : public CQLReader {
 public:
  void OnEndOfBar(QLBarlineType type) override;
  void OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) override;
  void OnReadKeySig(signed char key) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
};

using CQLLyricListEntry = CSimpleLinkedListEntry<CNiffDescriptionTextLyric, CQLLyricListDebugger>;

// Copies of a note's lyrics, verse 0 the highest on the page.
class CQLLyricList : public CSimpleLinkedList<CQLLyricListEntry, CNiffDescriptionTextLyric, CQLLyricListDebugger> {
 public:
  // Adds a copy with its verse: the number of lyrics already in the list
  // placed higher; those at that verse or below move down one.
  void AddLyric(const CNiffDescriptionTextLyric& lyric);
  int DetermineVerseID(const CNiffDescriptionTextLyric& lyric) const;
  void PrepareToInsertNewVerse(int verse);
  // Outputs the lyrics verse by verse.
  void OutputToFile();
  virtual void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) { lyric.OutputToNiffFile(); }
};

// The lyric list of the MusicXML writer: each lyric as a `lyric` element.
class CMXMLLyricList : public CQLLyricList {
 public:
  void SetMXMLWriter(CMusicXMLTextOutput* writer) { m_writer = writer; }
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override {
    if (m_writer) lyric.OutputToMXMLFile(m_writer);
  }

 private:
  CMusicXMLTextOutput* m_writer = nullptr;
};

// Writes the MusicXML directions and chord symbols of the note or rest.
class CQLReaderRelativeText : public CQLReaderSpecificText {
 public:
  void WriteWordsSection(CMusicXMLTextOutput* writer);
  void OnReadText(const CNiffDescriptionText& text) override;
  void ReadGuitarChordSymbolInfo(const char* record) override;
  void ReadGuitarChordGrid(const char*) override {}

 private:
  CMusicXMLTextOutput* m_writer = nullptr;
};

class CQLReaderLyrics : public CQLReaderSpecificText {
 public:
  CMXMLLyricList& ReadLyrics();
  void OnReadText(const CNiffDescriptionText& text) override;

 private:
  CMXMLLyricList m_lyrics;
};

class CQLReaderStrings : public CQLReader {
 public:
  CNiffStringTable* PopulateStringTable(CNiffStringTable* table);
  void OnReadText(const CNiffDescriptionText& text) override;

 private:
  CNiffStringTable* m_table = nullptr;
};

// Empties a string table made from the collected strings.
void DeleteStringTable(niffapiStringTable* table);

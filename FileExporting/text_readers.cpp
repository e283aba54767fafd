// Readers of the texts that follow a note or rest; see text_readers.h.
#include "FileExporting/text_readers.h"

#include "FileExporting/musicxml_harmony.h"

// Event handlers here collect or write the texts that a score scan meets. The specific-text
// readers scan from record 1 after their start, and each boundary event lets the base reader
// handle it before setting m_finished. CQLReaderStrings scans from 0 and has none of these stops,
// so it runs past notes. A reader's destination (writer, lyric list or string table) must be in
// place before ReadScore, because OnReadText uses it during the scan.
void CQLReaderSpecificText::OnEndOfBar(QLBarlineType type) {
  CQLReader::OnEndOfBar(type);
  m_finished = true;
}

void CQLReaderSpecificText::OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) {
  CQLReader::OnReadClef(shape, staffStep, octave);
  m_finished = true;
}

void CQLReaderSpecificText::OnReadKeySig(signed char key) {
  CQLReader::OnReadKeySig(key);
  m_finished = true;
}

void CQLReaderSpecificText::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  CQLReader::OnReadTimeSig(timeSig, invisible);
  m_finished = true;
}

void CQLReaderSpecificText::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CQLReader::OnReadNoteStem(chord);
  m_finished = true;
}

void CQLReaderSpecificText::OnReadRest(const CNiffDescriptionRest& rest) {
  CQLReader::OnReadRest(rest);
  m_finished = true;
}

// ---- Directions ----

void CQLReaderRelativeText::WriteWordsSection(CMusicXMLTextOutput* writer) {
  m_writer = writer;
  ReadScore(1);
}

// A null writer leaves the base handling in place and writes nothing.
void CQLReaderRelativeText::OnReadText(const CNiffDescriptionText& text) {
  CQLReaderSpecificText::OnReadText(text);
  if (m_writer) text.OnRead(m_writer);
}

void CQLReaderRelativeText::ReadGuitarChordSymbolInfo(const char* record) {
  ReadText(record, new CNiffDescriptionTextGuitarChordForMXML);
}

// ---- Lyrics ----

void CQLLyricList::AddLyric(const CNiffDescriptionTextLyric& lyric) {
  CNiffDescriptionTextLyric* copy = lyric.Clone();
  const int verse = DetermineVerseID(lyric);
  copy->SetVerseID(static_cast<unsigned char>(verse));
  PrepareToInsertNewVerse(verse);
  Add(copy);
}

// The comparison is strict, so a lyric level with an existing one is numbered above it.
int CQLLyricList::DetermineVerseID(const CNiffDescriptionTextLyric& lyric) const {
  int higher = 0;
  for (auto* e = GetFirst(); e; e = static_cast<CQLLyricListEntry*>(e->GetNext()))
    if (e->GetPrivateData()->GetVerticalDisplacement() > lyric.GetVerticalDisplacement()) ++higher;
  return higher;
}

void CQLLyricList::PrepareToInsertNewVerse(int verse) {
  for (auto* e = GetFirst(); e; e = static_cast<CQLLyricListEntry*>(e->GetNext())) {
    CNiffDescriptionTextLyric* l = e->GetPrivateData();
    if (l->GetVerseID() >= verse) l->SetVerseID(static_cast<unsigned char>(l->GetVerseID() + 1));
  }
}

// Entries stay in order of adding, so each verse needs its own pass; AddLyric keeps the numbers at
// 0 to n-1.
void CQLLyricList::OutputToFile() {
  const int n = GetCount();
  for (int verse = 0; verse < n; ++verse)
    for (auto* e = GetFirst(); e; e = static_cast<CQLLyricListEntry*>(e->GetNext()))
      if (e->GetPrivateData()->GetVerseID() == verse) OutputLyricToFile(*e->GetPrivateData());
}

CMXMLLyricList& CQLReaderLyrics::ReadLyrics() {
  ReadScore(1);
  return m_lyrics;
}

void CQLReaderLyrics::OnReadText(const CNiffDescriptionText& text) {
  CQLReaderSpecificText::OnReadText(text);
  if (const CNiffDescriptionTextLyric* lyric = text.IsLyric()) m_lyrics.AddLyric(*lyric);
}

// ---- Strings ----

CNiffStringTable* CQLReaderStrings::PopulateStringTable(CNiffStringTable* table) {
  m_table = table;
  ReadScore(0);
  return table;
}

void CQLReaderStrings::OnReadText(const CNiffDescriptionText& text) {
  if (m_table && text.RequiresStringTableEntry()) m_table->Add(text.CreateCopyOfString());
}

// The table object itself is not freed.
void DeleteStringTable(niffapiStringTable* table) {
  if (table) table->entries.clear();
}

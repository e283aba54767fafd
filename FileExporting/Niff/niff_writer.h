// The NIFF notation writer: CQLReaderWriter is the export score reader
// (export_reader.h) turned into the writer of one staff segment. Each event
// the reader reports (clef, key and time signature, a chord's stem and
// noteheads, a rest, a text, a bar end) becomes chunks of the NIFF file
// layer (niff_api.h) through CNiffNotationWriter; the multi-node symbols
// (beams, ties, slurs, tuplets, hairpins) are started here and written by
// the reader's symbol manager as their nodes are output. A chord's lyrics
// are held back until the next clef, signature, stem, rest or bar end, so
// that they follow the chord's noteheads and ties.
//
// CQLLayoutInfo keeps the page and staff sizes and where the current system
// and staff stand; the export driver (niff_export.h) moves it on.
#pragma once

#include "FileExporting/Niff/niff_strings.h"
#include "FileExporting/export_reader.h"
#include "FileExporting/text_readers.h"

class CQLLayoutInfo {
 public:
  CQLLayoutInfo() { BeginNewPage(); }

  void BeginNewPage() { m_systemOffset = m_staffOffset = PageOffset{}; }
  void BeginNewSystem(PageOffset p) { m_systemOffset = p; }
  // The staff's offset is kept relative to the current system.
  void BeginNewStaff(PageOffset p) { m_staffOffset = {p.x - m_systemOffset.x, p.y - m_systemOffset.y}; }

  void SetPageSize(PageOffset size) { m_pageSize = size; }
  PageOffset GetPageSize() const { return m_pageSize; }
  void SetStaffSize(PageOffset size) { m_staffSize = size; }
  void SetSystemOffset(PageOffset p) { m_systemOffset = p; }
  PageOffset GetSystemOffset() const { return m_systemOffset; }
  void SetStaffOffset(PageOffset p) { m_staffOffset = p; }
  PageOffset GetStaffOffset() const { return m_staffOffset; }
  // A small (cue) staff is two thirds of the normal height, rounded down.
  void GetStaffSize(PageOffset* out, bool small) const {
    *out = m_staffSize;
    if (small) out->y = (2 * out->y) / 3;
  }

 private:
  PageOffset m_pageSize;
  PageOffset m_staffSize;
  PageOffset m_systemOffset;
  PageOffset m_staffOffset;
};

// Writes the plain chunks of the notation; holds nothing.
class CNiffNotationWriter {
 public:
  void Reset() {}
  void OutputClef(unsigned char shape, signed char step, unsigned char octave);
  void OutputKeySig(signed char code);
  void OutputTimeSig(const FileExporting::CTimeSig& sig, bool hidden);
  // The barline chunks of the type, then the measure-start time slice at
  // position.
  void OutputBarline(const CBeatCounter& position, QLBarlineType type);
  void OutputNewTimeSlice(const CBeatCounter& position);
  void OutputNoteStem(const CNiffDescriptionChord& chord);
  void OutputNotehead(const CNiffDescriptionChord& chord, int note);
  void OutputRest(const CNiffDescriptionRest& rest);
  // One `acdl` for each non-zero shape, the first first.
  void OutputAccidentals(const unsigned char shapes[2]);
  void OutputDots(int count);
  // An `artc` for each set bit 0 to 11, shape bit + 1.
  void OutputArticulationMarks(int flags);
  // Nothing for a string of -1.
  void OutputTabFret(unsigned char fret, signed char string);
  void OutputGuitarGrid(unsigned char strings, unsigned char frets, long offset);
  void OutputGuitarChordSymbol(long offset);
};

// The lyrics of a chord, written as NIFF lyric chunks.
class CNiffLyricList : public CQLLyricList {
 public:
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override { lyric.OutputToNiffFile(); }
};

class CQLReaderWriter : public CQLReader {
 public:
  void PreOutputNewStaff(const std::deque<CBarInfo>& bars) override;
  void OnEndOfBar(QLBarlineType type) override;
  void WriteBarline(QLBarlineType type) override;
  void OnReadNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  void OnReadTie() override { m_tiedChord = true; }
  void OnReadHairpin(const CNiffDescriptionHairpin& hairpin) override { StartHairpin(hairpin); }
  void OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) override;
  void OnReadKeySig(signed char code) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& sig, bool hidden) override;
  void OnReadChord(const CNiffDescriptionChord& chord) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  // Checks a text against the string table's next string (the export error
  // when they differ), then holds a lyric back or writes any other text.
  void OnReadText(const CNiffDescriptionText& text) override;
  void OutputNoteStem(const CNiffDescriptionChord& chord) override;
  void OutputRest(const CNiffDescriptionRest& rest) override;
  void OutputNotehead(const CNiffDescriptionChord& chord, int note) override;
  void OutputNewTimeSlice(const CBeatCounter& position) override;
  void NotifySymbolManager(const CNiffEvent& event) override { CQLReader::NotifySymbolManager(event); }
  void NotifySymbolManager(const CNiffEventOnReadStem& event) override;
  bool AllowRecursion() const override { return true; }
  long GetCurrentStringOffset() const override { return m_strings ? m_strings->GetCurrentOffset() : 0; }
  virtual void PreOutputNewChunk(int voice) { CQLReader::PreOutputNewChunk(voice, false); }
  using CQLReader::PreOutputNewChunk;

  // Voice -1 is taken as 0.
  void StartBeam(int voice, unsigned char notes);
  void StartTie(int voice, signed char key);
  void StartHairpin(const CNiffDescriptionHairpin& hairpin) { m_symbols.StartHairpin(hairpin); }
  void StartBeamIfNecessary(const CNiffEventOnReadStem& event);
  void FlushLyricBuffer();
  void WriteStaffToNiffFile() { ReadScore(0); }
  // From the first record: count bars of padding rests, each closed by a
  // thin barline.
  void WriteEmptyBars(int count);

  void BeginNewPage();
  void BeginNewSystem(PageOffset offset);
  // The staff header of part: its line count and tablature flag (of stave
  // part + 1), its placement relative to the system and its size.
  void BeginNewStaff(PageOffset offset, int part, bool small);
  void SetStringTable(CNiffStringTable* strings) { m_strings = strings; }
  void SetLayoutInfo(CQLLayoutInfo* layout) { m_layout = layout; }

 private:
  CNiffNotationWriter m_writer;
  bool m_tiedChord = false;
  CNiffStringTable* m_strings = nullptr;
  CQLLayoutInfo* m_layout = nullptr;
  CNiffLyricList m_lyrics;
  bool m_timeSigWritten = false;
};

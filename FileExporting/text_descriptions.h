// The score's texts as the exporters see them: every text record (titles,
// composer and lyricist, lyrics, dynamics, tempo marks, rehearsal marks,
// techniques, chord symbols and chord diagrams, page numbers, free texts) is
// decoded by the export reader into an object of the CNiffDescriptionText
// family, chosen by the record's misc kind, and handed to the writer, which
// asks the object to write itself: to NIFF through the NIFF file layer
// (Niff/niff_api.h), to MusicXML through CMusicXMLTextOutput, which the
// MusicXML writer implements over its XML text writer.
//
// Texts are read with the playback text readers (playback_texts.h), bounded
// by the record and by the bytes of the channel left from it; a text record
// that runs past either is the export error (CNiffWriterError 0/0), as is a
// chord record too short for its fields.
#pragma once

#include <cstdint>
#include <string>

#include "FileExporting/Niff/niff_strings.h"
#include "FileExporting/niff_description.h"

// What a text description writes into a MusicXML file. Names may carry
// fixed attribute text and a closing slash ("dot/"); the ...WithParam forms
// write name="prefix value" suffix; trailers are a line end or nothing.
// Texts given to WriteXMLTagString are escaped by the writer.
class CMusicXMLTextOutput {
 public:
  virtual ~CMusicXMLTextOutput() = default;
  virtual void StartXMLSection(const char16_t* name) = 0;
  virtual void StartXMLSectionWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                        const char16_t* suffix) = 0;
  virtual void StartXMLSectionWithParam(const char16_t* name, int value, const char16_t* prefix,
                                        const char16_t* suffix) = 0;
  virtual void EndXMLSection(const char16_t* name) = 0;
  virtual void StartXMLTag(const char16_t* name, const char16_t* trailer) = 0;
  virtual void StartXMLTagWithParam(const char16_t* name, int value, const char16_t* prefix, const char16_t* suffix,
                                    const char16_t* trailer) = 0;
  // Start tag of name, the escaped text, end tag of closeName (null: name).
  virtual void WriteXMLTagString(const char16_t* name, const char16_t* text, const char16_t* closeName) = 0;
  virtual void WriteXMLTagInt(const char16_t* name, int value, const char16_t* closeName) = 0;
  // The attributes that place a mark at (x, y) score units from its note:
  // relative-y="..." relative-x="..." in the file's tenths.
  virtual std::u16string CompilePositionString(long x, long y) = 0;
};

class CNiffDescriptionTextLyric;
class CNiffDescriptionTextDynamic;

class CNiffDescriptionText : public CNiffDescription {
 public:
  CNiffDescriptionText();
  CNiffDescriptionText(const CNiffDescriptionText& other) = default;
  CNiffDescriptionText& operator=(const CNiffDescriptionText&) = delete;

  // Reads the text record at `record`, of which `available` bytes of the
  // channel can be read, and keeps `offset`, the text's place in the NIFF
  // string table. Throws the export error for a damaged record.
  virtual void ReadFromQLDoc(const char* record, int64_t available, long offset);
  virtual void ReadTextStringFromQLDoc(const char* record, int64_t available);
  // Whether the text goes into the NIFF string table.
  virtual bool RequiresStringTableEntry() const { return true; }
  virtual void OutputToNiffFile() const { OutputTextToNiffFile(); }
  virtual void OutputTextToNiffFile() const;
  // Writes the text where the MusicXML writer reads it with its note.
  virtual void OnRead(CMusicXMLTextOutput*) const {}
  virtual const CNiffDescriptionTextLyric* IsLyric() const { return nullptr; }
  virtual const CNiffDescriptionTextDynamic* IsDynamic() const { return nullptr; }

  const CNiffString& GetString() const { return m_text; }
  const char16_t* GetText() const { return m_text.GetText() ? m_text.GetText() : u""; }
  // The text as the page prints it: up to a "~" that hides the rest, its
  // note-value symbols as music characters. Empty for a hidden text.
  std::u16string PrintedText() const;
  // What the text says, printed or not (its "~" left out).
  std::u16string MeaningText() const;
  // The text the NIFF string table holds for it: the printed text, or what
  // a hidden text says (it is written invisible).
  virtual std::u16string NiffText() const;
  // A new string of NiffText at the text's offset, for the string table.
  CNiffString* CreateCopyOfString() const;
  long GetHorizDisplacement() const { return m_horizontal; }
  long GetVerticalDisplacement() const { return m_vertical; }

 protected:
  // Reads the text with reader (getTextRelative or getTextAbsolute) into
  // the string; the export error when the record is refused.
  void ReadTextWith(bool (*reader)(const char*, int64_t, char16_t*, int), const char* record, int64_t available);
  void SetTextString(const char16_t* text) { m_text.SetText(text); }
  // ReadFromQLDoc, then the displacements from the record with position.
  void ReadTextAndPosition(const char* record, int64_t available, long offset,
                           void (*position)(const char*, int*, int*));

  CNiffString m_text;
  long m_horizontal;  // displacement from the anchor, score units
  long m_vertical;
};

// A text placed on the page (title, composer, page number ...): written to
// NIFF anchored to the page header, not to MusicXML.
class CNiffDescriptionTextAbsolute : public CNiffDescriptionText {
 public:
  void ReadFromQLDoc(const char* record, int64_t available, long offset) override;
  void ReadTextStringFromQLDoc(const char* record, int64_t available) override;
  void OutputToNiffFile() const override;
};

class CNiffDescriptionTextTitle : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextSubtitle : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextComposer : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextLyricist : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextPageNumber : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextGeneral : public CNiffDescriptionTextAbsolute {};

// A text the exporters make themselves (the bar count over a multi-bar
// rest); there is no record to read.
class CNiffDescriptionTextLabel : public CNiffDescriptionText {
 public:
  void ReadFromQLDoc(const char*, int64_t, long) override {}
  void ReadTextStringFromQLDoc(const char*, int64_t) override {}
  void SetText(const char16_t* text, long offset);
  void SetText(int number, long offset);
};

// A text attached to a note or rest: written to NIFF anchored to the time
// slice, to MusicXML as a direction above the stave.
class CNiffDescriptionTextRelative : public CNiffDescriptionText {
 public:
  void ReadFromQLDoc(const char* record, int64_t available, long offset) override;
  void ReadTextStringFromQLDoc(const char* record, int64_t available) override;
  void OutputToNiffFile() const override;
  void OnRead(CMusicXMLTextOutput* writer) const override { OutputToMXMLFile(writer); }

  // The direction frame around the main text and its optional sound.
  virtual void OutputToMXMLFile(CMusicXMLTextOutput* writer) const;
  virtual void OutputMainTextDescriptionToMXMLFile(CMusicXMLTextOutput* writer) const;
  virtual void OutputOptionalInfoToMXMLFile(CMusicXMLTextOutput*) const {}

  // tag followed by the text's position attributes.
  std::u16string CompileTextTagWithOffsets(CMusicXMLTextOutput* writer, const char16_t* tag) const;

 protected:
  void WriteNiffPlacement() const;
};

class CNiffDescriptionTextMisc : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextRehearsal : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextCopyright : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextTechnique : public CNiffDescriptionTextRelative {};

// A dynamic text: "mf", "sfz", "cresc" ... are NIFF dynamic codes and
// MusicXML dynamics marks; any other text is written as plain text.
class CNiffDescriptionTextDynamic : public CNiffDescriptionTextRelative {
 public:
  static constexpr int kCodes = 19;
  // Texts of the codes 1 to 19 (index code - 1).
  static const char16_t* const pstrDynamicTextLookupTable[kCodes];
  // MusicXML marks of the codes 1 to 15 and sound levels of 1 to 10.
  static const char16_t* const pstrMXMLDynamicString[15];
  static const int pnMXMLVolumeCode[10];

  bool RequiresStringTableEntry() const override { return GetDynamicCode() == 0; }
  void OutputTextToNiffFile() const override;
  const CNiffDescriptionTextDynamic* IsDynamic() const override { return this; }
  void OutputToMXMLFile(CMusicXMLTextOutput* writer) const override;
  void OutputMainTextDescriptionToMXMLFile(CMusicXMLTextOutput* writer) const override;
  void OutputOptionalInfoToMXMLFile(CMusicXMLTextOutput* writer) const override;

  // 1 to 18 for a text that is exactly (case counts) one of the codes'
  // texts, else 0; "diminuendo" (19) is left as plain text.
  unsigned char GetDynamicCode() const;
  // The text of a code, or null outside 1 to 19.
  static const char16_t* GetDynamicText(unsigned char code);
  static bool IsSameDynamicString(const char16_t* text, unsigned char code);
  // Codes 1 to 10 set a sound level.
  bool IsVolumeDynamic() const;
  // The sound level, 0 when the code sets none.
  int GetMXMLVolume() const;
  // The MusicXML mark ("mf/"), null when the code has none.
  const char16_t* GetMXMLText() const;
};

// A tempo mark: words and a metronome mark, and the tempo it gives when
// that changes. A metronome mark ("<quarter> = 100") is written as what
// each format has for one (MusicXML's metronome, NIFF's tempo marking), the
// words beside it as words.
class CNiffDescriptionTextTempo : public CNiffDescriptionTextRelative {
 public:
  std::u16string NiffText() const override;
  void OutputTextToNiffFile() const override;
  void OutputToMXMLFile(CMusicXMLTextOutput* writer) const override;
  void OutputOptionalInfoToMXMLFile(CMusicXMLTextOutput* writer) const override;
  // Quarter notes a minute after this text (never below 1).
  long GetNewBPM() const;
  // Back to 80 beats a minute with no tempo established (each part start).
  static void ResetTempo();
  static long GetCurrentTempo() { return m_nCurrentTempo; }

 private:
  static long m_nCurrentTempo;  // the tempo last written in the part
  static bool m_fHaveEstablishedBPM;
};

class CQLLyricListDebugger {};

class CNiffDescriptionTextLyric : public CNiffDescriptionTextRelative, public CQLLyricListDebugger {
 public:
  explicit CNiffDescriptionTextLyric(unsigned char verse = 0) : m_verse(verse) {}
  void OutputTextToNiffFile() const override;
  // Lyrics reach MusicXML through the lyric list, after the notations.
  void OnRead(CMusicXMLTextOutput*) const override {}
  const CNiffDescriptionTextLyric* IsLyric() const override { return this; }
  void OutputToMXMLFile(CMusicXMLTextOutput* writer) const override;
  void SetVerseID(unsigned char verse) { m_verse = verse; }
  unsigned char GetVerseID() const { return m_verse; }
  // A copy for a writer that keeps the lyric after the reader has moved on.
  CNiffDescriptionTextLyric* Clone() const { return new CNiffDescriptionTextLyric(*this); }

 private:
  unsigned char m_verse;  // from 0
};

// The chord-symbol part of a guitar-chord record, as its NIFF symbol text
// ("F#m7@5", "G/B"); nothing when the record has no chord symbol.
class CNiffDescriptionTextGuitarChord : public CNiffDescriptionTextRelative {
 public:
  void ReadTextStringFromQLDoc(const char* record, int64_t available) override;
  bool RequiresStringTableEntry() const override { return m_hasSymbol; }
  void OutputToNiffFile() const override;
  void OutputTextToNiffFile() const override;
  // Chord symbols reach MusicXML as harmony, written by the MusicXML writer's
  // own chord description.
  void OutputToMXMLFile(CMusicXMLTextOutput*) const override {}
  bool HasSymbol() const { return m_hasSymbol; }

 protected:
  bool m_hasSymbol = false;
};

// The fingering part of a guitar-chord record as a chord diagram: six
// strings, six frets and the frets as text ("x32010").
class CNiffDescriptionTextGuitarGrid : public CNiffDescriptionTextRelative {
 public:
  void ReadTextStringFromQLDoc(const char* record, int64_t available) override;
  void OutputToNiffFile() const override { OutputTextToNiffFile(); }
  void OutputTextToNiffFile() const override;
  // Chord diagrams are not written to MusicXML.
  void OutputToMXMLFile(CMusicXMLTextOutput*) const override {}
  unsigned char GetStringCount() const { return m_strings; }
  unsigned char GetFretCount() const { return m_frets; }

 private:
  unsigned char m_strings = 6;
  unsigned char m_frets = 6;
};

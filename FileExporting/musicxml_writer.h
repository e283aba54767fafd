// The MusicXML 1.0 export: SaveMusicXMLFile writes the score in memory as
// one partwise document, every stave a part and every bar a measure.
// CMusicXMLWriter is the one writer object of an export: it holds the XML
// text writer and the per-part state (the attributes being collected, the
// accidentals of the bar, the divisions), and writes the attributes, notes,
// rests and barlines the driver in musicxml_writer.cpp hands it record by
// record. The export index (export_index.h) gives the shape of the score;
// the stave counters (stave_counters.h) the divisions and drum sounds.
//
// The file is saved whole or not at all (runtime/save_file.h); a failed
// export (the export error, a failed write or close) shows message 760 once,
// with the path and the system's reason, and leaves any older file as it
// was. An export never marks the score saved; only on success does the path
// become the one Save writes again (XMLFileChecked) and its name the next
// proposal (xmlPath).
#pragma once

#include <cstdint>

#include "FileExporting/bar_padding.h"
#include "FileExporting/export_timing.h"
#include "FileExporting/note_descriptions.h"
#include "FileExporting/text_descriptions.h"
#include "FileExporting/xml_writer.h"

// Writes the score as MusicXML to the colon path; true when written.
bool SaveMusicXMLFile(const char16_t* path);

// A note's written step ('A' to 'G') and octave.
struct NotePitchDescription {
  char16_t step = u' ';
  int octave = 0;
};

class CMusicXMLWriter : public CMusicXMLTextOutput {
 public:
  static constexpr int kOctaves = 10;  // MusicXML's octaves 0 to 9

  CMusicXMLWriter();

  CXMLWriter& Xml() { return m_xml; }

  // ---- CMusicXMLTextOutput ----
  void StartXMLSection(const char16_t* name) override { m_xml.StartXMLSection(name); }
  void StartXMLSectionWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                const char16_t* suffix) override {
    m_xml.StartXMLSectionWithParam(name, value, prefix, suffix);
  }
  void StartXMLSectionWithParam(const char16_t* name, int value, const char16_t* prefix,
                                const char16_t* suffix) override {
    m_xml.StartXMLSectionWithParam(name, value, prefix, suffix);
  }
  void EndXMLSection(const char16_t* name) override { m_xml.EndXMLSection(name); }
  void StartXMLTag(const char16_t* name, const char16_t* trailer) override { m_xml.StartXMLTag(name, trailer); }
  void StartXMLTagWithParam(const char16_t* name, int value, const char16_t* prefix, const char16_t* suffix,
                            const char16_t* trailer) override {
    m_xml.StartXMLTagWithParam(name, value, prefix, suffix, trailer);
  }
  void WriteXMLTagString(const char16_t* name, const char16_t* text, const char16_t* closeName) override {
    m_xml.WriteXMLTagString(name, text, closeName);
  }
  void WriteXMLTagInt(const char16_t* name, int value, const char16_t* closeName) override {
    m_xml.WriteXMLTagInt(name, value, closeName);
  }
  std::u16string CompilePositionString(long x, long y) override;

  // ---- Part and measures ----
  // Clears the per-part state: nothing passed, clef, key and time forced,
  // accidentals at key 0.
  void Reset();
  // Opens measure `number`; an implicit one (a pickup bar, shorter than
  // its time signature) does not count in the printed bar numbers.
  enum class MeasureKind { kRegular, kImplicit };
  void StartNewMeasure(int number, MeasureKind kind = MeasureKind::kRegular);
  // The `print` of a new system; clef, key and time are written again.
  void StartNewSystem();
  void SetMeasureAttributes(int divisions, int stave, int transposition);
  int GetDivisions() const { return m_divisions; }

  // ---- Attributes ----
  // A clef; octaveChange is the octaves its notes sound from where they
  // are written (-1 for the 8 below an octave clef).
  void WriteClef(const char16_t* sign, int line, int octaveChange);
  void WriteKeySignature(int fifths);
  // A signature shown on screen only is written where it changes the
  // metre, not again at a new system's start as a printed one is.
  enum class TimeSignatureShown { kPrinted, kOnScreenOnly };
  void WriteTimeSignature(int code, int beats, bool symbol, TimeSignatureShown shown = TimeSignatureShown::kPrinted);
  // Writes the collected attributes when an `attributes` element is open.
  void EndAttributeSection();
  bool PassedAttributeSection() const { return m_passedAttributes; }
  void WriteMeasureAttributes();
  void WriteTabStaffDetails(int lines);
  const char16_t* GetClefSign() const { return m_clefSign; }
  int GetClefLine() const { return m_clefLine; }
  int GetClefOctaveChange() const { return m_clefOctave; }

  // ---- Notes and rests ----
  // Moves the output to where the voice's next chord or rest starts.
  void PreOutputStemOrRest(int voice, bool sameTime, CQLTimingInfo& timing, int divisions);
  // `backup` for a positive amount, `forward` for a negative one.
  void BackTrack(const CBeatCounter& amount, int divisions);
  // Writes one chord record's notes; false when it does not fit its bar.
  bool WriteChord(const char* record, CQLTimingInfo& timing, const bool* drumUsed, const int* drumSounds,
                  bool musicRead);
  // Writes a rest record; false when it overruns its bar (a whole-bar rest
  // dropped by its start-of-bar test is not refused).
  bool WriteRest(const char* record, CQLTimingInfo& timing, const CBeatCounter& barLength);
  void WritePaddingRest(CQLTimingInfo& timing, const CBeatCounter& duration, int voice, bool wholeBar);

  // ---- Accidentals of the bar ----
  void SetKeySig(int fifths);
  // At a bar end the accidentals go back to the key.
  void OnReadBarline();
  int GetCurrentAlterationForNote(const NotePitchDescription& pitch) const;
  void SetCurrentAlterationForNote(const NotePitchDescription& pitch, int alteration);
  static int KeyAlteration(int fifths, char16_t step);

  // Step and octave of a head at position index p (staff step + 12) under
  // the part's clef; an index outside the tables keeps the previous head's.
  NotePitchDescription PitchOfPosition(int p, bool tablature, int lines);

  // ---- Ties, slurs, tuplets and marks ----
  // A tie joins two notes of one pitch: it is known by the letter and
  // octave its notes are written at (letter + 7 x octave), whatever line a
  // clef between them puts them on and whatever alteration the bar has
  // reached by the second.
  struct TieKey {
    int diatonic = -1;
    static TieKey Of(const NotePitchDescription& pitch);
    bool operator==(const TieKey&) const = default;
  };
  // A tie started and not yet stopped: the key of its note and the
  // alteration that note sounds, which the note it is tied to sounds too;
  // chord counts the voice's chords, to know the tie's own.
  struct OpenTie {
    TieKey key;
    int alteration = 0;
    int chord = 0;
  };
  // The voice's next chord starts a tie (a tie record of the voice stood
  // before it).
  void SetNextChordIsTied(int voice);
  void SetNextChordOrnament(int kind) { m_nextOrnament = kind; }
  // A slur over length 1024ths counted down by the voice's notes; ignored
  // when all slots run.
  void OnReadSlur(int voice, int length);
  // A tuplet of the voice over length 1024ths; ignored while one runs in
  // the voice or when extent or length is 0.
  void OnReadTuplet(int voice, int extent, int length, const CNiffDescriptionTuplet& tuplet);
  // The duration as written in the file: scaled by the voice's tuplet.
  CBeatCounter GetActualNoteDuration(const CBeatCounter& duration, int voice) const;
  // The open tie of the voice that a head of this key closes, or null:
  // the note it is tied to is the next chord of its voice.
  const OpenTie* FindOpenTie(int voice, TieKey key) const;
  // The `tie` elements of one head of the given key that sounds
  // alteration: a stop when it closes an open tie of the voice, a start
  // when the voice's chord is tied. Bit 0 a start, bit 1 a stop.
  int WriteTieTags(const char* record, int voice, TieKey key, int alteration, int position, bool grace,
                   const CQLTimingInfo& timing, bool musicRead);
  // The `notations` of a head or rest (nothing when empty); string -1 for
  // none.
  void WriteNotationSection(int voice, int length, int string, int fret, int articulations, int tieFlags,
                            bool firstHead, bool grace);
  void WriteTimeModTag(int voice);
  static const char16_t* GetArticulationString(int kind);
  static const char16_t* GetTechnicalString(int kind);
  static const char16_t* GetFermataString(int kind);
  static const char16_t* GetOrnamentString(int kind);

  // ---- Directions, texts and lyrics ----
  void SetNextChordPedal(int kind) { m_nextPedal = kind; }
  void SetNextChordCodaSegno(int kind) { m_nextCodaSegno = kind; }
  // The pending pedal and coda or segno as one `direction`.
  void WriteDirectionSection();
  // A crescendo (2) or diminuendo (1) hairpin that starts at the next
  // chord or rest and stops at the one after.
  void OnReadHairpin(const char* record, int direction);
  void UpdateHairpins();
  // Hairpins, then the texts and chord symbols that follow the record.
  void WriteHairpinsAndWords(const char* record, const CQLTimingInfo& timing);
  void WriteLyrics(const char* record, const CQLTimingInfo& timing);

  // Tenths of MusicXML per score unit: 50 / StaveSize.
  static double GetMXMLUnits();
  static void SetMXMLUnits(double units) { MXMLUnits = units; }
  static double ToMXMLUnits(double units) { return units * MXMLUnits; }
  static double MXMLUnits;

  // `barline` of the side, with its style and repeat; returns the type the
  // next measure's left barline takes (2 a start repeat, 12 the forward
  // half of a double repeat), else 0.
  int WriteBarlineSection(int type, const char16_t* location);

  static const char16_t* GetNoteTypeStringFromValue(int code);
  static const char16_t* GetNoteTypeStringFromDenominator(long denominator);
  static int ToDivisions(const CBeatCounter& duration, int divisions);

 private:
  int& alterationOf(const NotePitchDescription& pitch);

  CXMLWriter m_xml;
  CXMLOptionalSection m_attributes{u"attributes"};
  bool m_divisionsWritten = false, m_staffDetailsWritten = false, m_transposeWritten = false;
  bool m_keyPending = false, m_timePending = false, m_clefPending = false;
  bool m_keyForced = true, m_timeForced = true, m_clefForced = true;
  bool m_passedAttributes = false;
  int m_key = 0;
  const char16_t* m_clefSign = nullptr;
  int m_clefLine = 0;
  int m_clefOctave = 0;
  int m_beatCode = 5, m_beats = 4;
  bool m_timeSymbol = false;
  int m_divisions = 1, m_transposition = 0, m_stave = 1;
  int m_alterations[7][kOctaves] = {};
  int m_keyFifths = 0;
  NotePitchDescription m_lastPitch;

  // Ties end where their voice goes on without their pitch: at the voice's
  // next chord that does not close them, or at its next rest.
  void EndUnclosedTies(int voice);

  static constexpr int kVoices = 4, kOpenTies = 32, kSlurSlots = 10;
  bool m_nextChordTied[kVoices] = {};
  OpenTie m_openTies[kVoices][kOpenTies];
  int m_openTieCount[kVoices] = {};
  int m_chordCount[kVoices] = {};
  int m_nextOrnament = 0;
  bool m_newTuplet = false;
  int m_newTupletVoice = 0;
  bool m_tupletRunning[kVoices] = {};
  int m_tupletRemaining[kVoices] = {};
  int m_tupletParts[kVoices] = {};
  FileExporting::CTimeSig m_tupletAB[kVoices];
  CBeatCounter m_tupletCD[kVoices];
  bool m_newSlur = false;
  bool m_slurRunning[kSlurSlots] = {};
  int m_slurRemaining[kSlurSlots] = {};
  int m_slurVoice[kSlurSlots] = {};
  bool m_slurClaimed[kSlurSlots] = {};
  int m_nextPedal = 0, m_nextCodaSegno = 0;
  bool m_newHairpin = false, m_hairpinRunning = false;
  CNiffDescriptionHairpin m_pendingHairpin, m_runningHairpin;
  void WriteHairpin(const CNiffDescriptionHairpin& hairpin, bool stop);
};

// Pads a short bar with `note` rests through the writer.
class CBarPadderXML : public CBarPadder {
 public:
  explicit CBarPadderXML(CMusicXMLWriter& writer) : m_writer(writer) {}
  void WritePaddingRest(CQLTimingInfo& timing, const CBeatCounter& duration, int voice) override {
    m_writer.WritePaddingRest(timing, duration, voice, false);
  }
  void PadFullBar(CQLTimingInfo& timing, const CBeatCounter& duration, int voice) override {
    m_writer.WritePaddingRest(timing, duration, voice, true);
  }

 private:
  CMusicXMLWriter& m_writer;
};

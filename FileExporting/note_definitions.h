// Spelled pitches of the export side. CNoteDef is a pitch as a note line
// (diatonic steps: letter + 7 x octave, letter 0 C to 6 B) and an
// accidental in semitones, with whether the accidental is written;
// CInterval is a spelled interval (a count of letter steps and a chromatic
// correction). The score document's tablature decoders spell a string and
// fret with them and work out a written note's pitch; the chord-symbol
// values of guitar-chord records (17 key values: C, C sharp, D flat, D, ...,
// B flat, B) are read and written through them.
#pragma once

class CInterval;

class CNoteDef {
 public:
  CNoteDef() = default;
  CNoteDef(int letter, int accidental, int octave, bool shown) { Set(letter, accidental, octave, shown); }
  CNoteDef(const CNoteDef&) = default;
  CNoteDef& operator=(const CNoteDef&) = default;
  virtual ~CNoteDef() = default;

  void Set(int letter, int accidental, int octave, bool shown);
  void Set(int letter, int accidental, int octave);
  int GetNoteLine() const { return m_line; }
  int GetAccidental() const { return m_accidental; }
  bool IsShown() const { return m_shown; }

  virtual int GetNoteLetter() const;
  virtual int GetOctave() const;
  // Semitones above C of a letter (-6 to 6), with the letter's sign.
  static int GetChromaticInterval(int letter);
  int GetInSemitones() const;
  int GetInSemitonesFromC() const;

  // From a note byte's values: the line and the accidental code (1 natural,
  // 2 sharp, 3 flat, 4 double sharp, 5 double flat; others none shown).
  void SetFromQLDocValues(int line, int accidentalCode);
  // The accidental code of a note byte for this pitch (0 when none is
  // shown).
  int GetQLDocAccidentalCode() const;
  // The note byte of head `note` of a note record, its line counted from
  // baseLine; defined above the score document, in note_records.cpp
  // (score_export), which reads the byte through the record's fields.
  void Read(const char* record, int baseLine, int note);
  void Write(char* record, int baseLine, int note) const;
  void SetFromGuitarChordValue(unsigned int value);
  // Root (which 0) or bass (which 1) of a guitar-chord record; defined
  // above the score document, in guitar_chord_keys.cpp (score_export).
  void ReadFromGuitarBlock(const char* record, unsigned int which);
  void WriteToGuitarBlock(char* record, unsigned int which) const;

  // Respells until the accidental is at most max semitones either way.
  void ResolveExcessAccidentals(int max);
  // Respells as one of the twelve key notes (C, C sharp or D flat, D, E
  // flat, E, F, F sharp or G flat, G, A flat, A, B flat, B).
  void MakeValidKeynote();
  void Transpose(const CInterval& interval, bool show);
  CInterval GetIntervalTo(const CNoteDef& other) const;

 protected:
  int m_line = 0;
  int m_accidental = 0;
  bool m_shown = false;
};

class CInterval : public CNoteDef {
 public:
  CInterval() = default;
  CInterval(int steps, int correction) { m_line = steps, m_accidental = correction; }
  CInterval& operator=(const CInterval&) = default;
  CInterval(const CInterval&) = default;
  int GetNoteCount() const { return m_line; }
  int GetNoteLetter() const override { return m_line % 7; }
  int GetOctave() const override { return m_line / 7; }
};

// A key signature held as the key note of its major key.
class CKeySig {
 public:
  // From a key-signature record: C flat moved up 7 + sharps or 7 - flats
  // fifths. Write keeps the record's kind and hides a key of no sharps or
  // flats. Both are defined in note_records.cpp (score_export).
  void Read(const char* record);
  void Write(char* record) const;
  bool GetIsSharp() const;
  // Sharps or flats of the key.
  int GetCount() const;
  void Transpose(const CInterval& interval);
  CInterval GetIntervalTo(const CKeySig& other) const;
  bool operator==(const CKeySig& other) const;
  const CNoteDef& Get() const { return m_key; }
  void Set(const CNoteDef& key) { m_key = key; }

 private:
  CNoteDef m_key{0, 0, 4, false};
};

// Semitones above C of the letters C to B.
extern const int pnInterval[7];
extern const int pnDiatonicPitchFromGuitarBlockKeyValue[17];
extern const int pnAccidentalFromGuitarBlockKeyValue[17];
extern const int pnGuitarChordValueFromDiatonicPitch[7];

// Spells a pitch, in semitones above C of octave 1, as a valid key note:
// its diatonic distance from that C and its alteration (-2..2). False when
// the alteration falls outside that range.
bool NoteDef_SpellPitch(int semitones, int* diatonicDistance, int* alteration);

// The pitch in semitones of a note given as the score's record values (the
// note line, the accidental code); -1 below C of octave 0.
int NoteDef_SemitonesFromQLDocValues(int qlStep, int qlAccidental);

// Spelled pitches and intervals; see note_definitions.h.
#include "FileExporting/note_definitions.h"

#include <cstdlib>

#include "FileExporting/beat_counter.h"

// Treats a pitch as a line, which gives letter and octave, plus an accidental in semitones.
// Respelling and transposing share one pattern: note the sounding pitch, move the line, then take
// the accidental as the difference left over. Intervals go through the same semitone sum but
// override how letter and octave come from the line. Key signatures work through their key note,
// and the decoders' two functions through a temporary note.
const int pnInterval[7] = {0, 2, 4, 5, 7, 9, 11};
const int pnDiatonicPitchFromGuitarBlockKeyValue[17] = {0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6};
const int pnAccidentalFromGuitarBlockKeyValue[17] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};
const int pnGuitarChordValueFromDiatonicPitch[7] = {0, 3, 6, 7, 10, 13, 16};

namespace {

const CNiffWriterError kCheck(0, 0);
constexpr int kChordKeyValues = 17;

// Accidental codes of a note byte's top three bits, by semitones + 2.
const int kCodeOfAccidental[5] = {5, 3, 1, 2, 4};

}  // namespace

void CNoteDef::Set(int letter, int accidental, int octave, bool shown) {
  Set(letter, accidental, octave);
  m_shown = shown;
}

void CNoteDef::Set(int letter, int accidental, int octave) {
  m_line = letter + 7 * octave;
  m_accidental = accidental;
}

// Adding 70 keeps the remainder and quotient from going negative for lines down to -70: line -1
// gives 69, so letter 6 in octave -1.
int CNoteDef::GetNoteLetter() const { return (m_line + 70) % 7; }
int CNoteDef::GetOctave() const { return (m_line + 70) / 7 - 10; }

int CNoteDef::GetChromaticInterval(int letter) {
  const int semitones = pnInterval[std::abs(letter) % 7];
  return letter < 0 ? -semitones : semitones;
}

int CNoteDef::GetInSemitones() const {
  return GetChromaticInterval(GetNoteLetter()) + m_accidental + 12 * GetOctave();
}

int CNoteDef::GetInSemitonesFromC() const { return ((GetInSemitones() % 12) + 12) % 12; }

void CNoteDef::SetFromQLDocValues(int line, int accidentalCode) {
  static const int kAccidentalOfCode[6] = {0, 0, 1, -1, 2, -2};
  m_line = line;
  m_shown = accidentalCode >= 1 && accidentalCode <= 5;
  m_accidental = m_shown ? kAccidentalOfCode[accidentalCode] : 0;
}

int CNoteDef::GetQLDocAccidentalCode() const {
  if (!m_shown) return 0;
  return (m_accidental >= -2 && m_accidental <= 2) ? kCodeOfAccidental[m_accidental + 2] : m_accidental + 2;
}

void CNoteDef::SetFromGuitarChordValue(unsigned int value) {
  NIFF_ASSERT(value < kChordKeyValues, kCheck, nullptr);
  Set(pnDiatonicPitchFromGuitarBlockKeyValue[value], pnAccidentalFromGuitarBlockKeyValue[value], 0, true);
}

void CNoteDef::ResolveExcessAccidentals(int max) {
  // Each pass moves one letter and shrinks the accidental at the same pitch: C plus 13 becomes D
  // plus 11, E plus 9 and so on up to C sharp an octave higher. max must be at least 1; with 0, C
  // sharp would turn into D flat and back without end.
  while (std::abs(m_accidental) > max) {
    const int pitch = GetInSemitones();
    m_line += m_accidental > 0 ? 1 : -1;
    // Cleared first so that GetInSemitones returns the natural pitch of the new line.
    m_accidental = 0;
    m_accidental = pitch - GetInSemitones();
  }
}

void CNoteDef::MakeValidKeynote() {
  ResolveExcessAccidentals(1);
  if (m_accidental == 0) return;
  const int octave = GetOctave();
  // With one sharp or flat left, only classes 1 and 6 reach the default, so C sharp, D flat, F
  // sharp and G flat keep their spelling.
  switch (GetInSemitonesFromC()) {
    case 0: Set(0, 0, GetNoteLetter() == 6 ? octave + 1 : octave); break;  // B sharp
    case 3: Set(2, -1, octave); break;
    case 4: Set(2, 0, octave); break;
    case 5: Set(3, 0, octave); break;
    case 8: Set(5, -1, octave); break;
    case 10: Set(6, -1, octave); break;
    case 11: Set(6, 0, GetNoteLetter() == 0 ? octave - 1 : octave); break;  // C flat
    default: break;
  }
}

void CNoteDef::Transpose(const CInterval& interval, bool show) {
  // Must be taken before the line moves. D in octave 4 is 50; 2 steps and 3 semitones up is F,
  // natural 53, so the accidental is 0.
  const int s = GetInSemitones();
  const int t = interval.GetInSemitones();
  m_line += interval.GetNoteCount();
  m_accidental = 0;
  m_accidental = s + t - GetInSemitones();
  ResolveExcessAccidentals(2);
  if (show && m_accidental != 0) m_shown = true;
}

CInterval CNoteDef::GetIntervalTo(const CNoteDef& other) const {
  const int steps = other.m_line - m_line;
  const CInterval natural(steps, 0);
  return CInterval(steps, other.GetInSemitones() - GetInSemitones() - natural.GetInSemitones());
}

// ---- Key signatures ----

bool CKeySig::GetIsSharp() const {
  // F is the one natural key note with flats; C, which has neither, counts as sharp.
  return m_key.GetAccidental() >= 0 && !(m_key.GetNoteLetter() == 3 && m_key.GetAccidental() == 0);
}

int CKeySig::GetCount() const {
  switch (m_key.GetInSemitonesFromC()) {
    case 0: return 0;
    case 1: return m_key.GetAccidental() > 0 ? 7 : 5;
    case 2:
    case 10: return 2;
    case 3:
    case 9: return 3;
    case 4:
    case 8: return 4;
    case 5:
    case 7: return 1;
    case 6: return 6;
    default: return 5;  // 11
  }
}

void CKeySig::Transpose(const CInterval& interval) {
  m_key.Transpose(interval, false);
  m_key.MakeValidKeynote();
}

CInterval CKeySig::GetIntervalTo(const CKeySig& other) const { return m_key.GetIntervalTo(other.m_key); }

bool CKeySig::operator==(const CKeySig& other) const {
  return m_key.GetNoteLine() == other.m_key.GetNoteLine() && m_key.GetAccidental() == other.m_key.GetAccidental();
}

bool NoteDef_SpellPitch(int semitones, int* diatonicDistance, int* alteration) {
  // Starts as C with all the semitones in its accidental and lets the respelling spread them over
  // letters: 3 becomes D sharp, then E flat, so distance 2 and alteration -1.
  CNoteDef note(0, semitones, 1, true);
  note.MakeValidKeynote();
  const CInterval interval = CNoteDef(0, 0, 1, true).GetIntervalTo(note);
  *diatonicDistance = interval.GetNoteCount();
  *alteration = interval.GetAccidental();
  return *alteration >= -2 && *alteration <= 2;
}

int NoteDef_SemitonesFromQLDocValues(int qlStep, int qlAccidental) {
  CNoteDef note;
  note.SetFromQLDocValues(qlStep, qlAccidental);
  const int semitones = note.GetInSemitones();
  return semitones < 0 ? -1 : semitones;
}

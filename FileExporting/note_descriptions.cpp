// Descriptions of notes, rests, tuplets, slurs and hairpins, filled from the
// score's records; see note_descriptions.h.
#include "FileExporting/note_descriptions.h"

#include <cstddef>

#include "score/doc/score_channels.h"
#include "score/doc/score_records.h"

namespace {

// Turns one score record into one value object for the writers. Each reading method first checks
// the record's kind, then lets the QLDocInterface decoders fill the members directly; the chord
// also checks its stave and takes several decoder calls, later ones using the voice and head count
// from the first. Where a recursion flag is passed, it decides whether look-ahead counts are
// requested, and members not requested are reset here. Padding rests are built without any record.
const CNiffWriterError kCheck(0, 0);

// The hairpin's payload: start x (2 bytes), start y, end x (2), end y,
// opening.
constexpr int kHairpinPayloadBytes = 7;

void checkStave(int stave) { NIFF_ASSERT(stave >= 0 && stave < kPageTableColumns, kCheck, nullptr); }
void checkKind(const char* record, int kind) {
  NIFF_ASSERT(QLDocInterface::ReadBlockType(record) == kind, kCheck, nullptr);
}

}  // namespace

// ---- Chords ----

void CNiffDescriptionChord::TidyUp() { m_noteheads.clear(); }

void CNiffDescriptionChord::ReadFromQLDoc(const char* record, const CQLReader& reader, int stave, bool recursion) {
  // Done before the checks, so if one throws the chord has no heads, while its other members still
  // hold the previous record's values.
  TidyUp();
  checkStave(stave);
  // A note record's length is five bytes and one per head, so every head
  // read lies within the record.
  checkKind(record, kBlockNote);
  int code = 0, count = 0;
  QLDocInterface::ReadNoteBlock(record, stave, &m_voice, &m_duration, &m_shape, &code, &m_dots, &count, &m_sameTime,
                                &m_stemDown, &m_small, &m_arrhythmic);
  QLDocInterface::ReadArticulation(record, &m_articFlags);
  // The beam decoder gets no pointer for this without recursion, and is not called at all for a
  // grace chord, so an earlier count would otherwise remain.
  m_notesInBeam = 0;
  if (m_arrhythmic) {
    m_startOfBeam = m_beamed = false;
  } else {
    QLDocInterface::ReadBeam(record, stave, m_voice, reader, &m_startOfBeam, &m_beamed,
                             recursion ? &m_notesInBeam : nullptr);
  }
  // The decoder writes through a bare pointer, so the vector must have all count entries before
  // data() is taken.
  m_noteheads.resize(static_cast<std::size_t>(count));
  QLDocInterface::ReadAllNoteheads(record, stave, count, m_voice, reader, m_noteheads.data(), recursion);
  m_staveLines = StaveNumLines[stave];
}

CBeatCounter CNiffDescriptionChord::GetLogicalDuration() const {
  return m_arrhythmic ? CBeatCounter(0, 1) : m_duration;
}

const NiffNotehead& CNiffDescriptionChord::head(int note) const {
  // The per-note accessors all reach the heads through here, so this one check guards their index.
  NIFF_ASSERT(note >= 0 && note < GetNoteCount(), kCheck, nullptr);
  return m_noteheads[static_cast<std::size_t>(note)];
}

int8_t CNiffDescriptionChord::GetNotePitch(int note) const { return head(note).staffStep; }

int CNiffDescriptionChord::GetStringNumber(int note) const {
  const uint8_t string = head(note).string;
  // 255 marks a head without a string; IsTabNote relies on its becoming -1.
  return string == 255 ? -1 : string;
}

uint8_t CNiffDescriptionChord::GetFretNumber(int note) const { return head(note).fret; }

const uint8_t* CNiffDescriptionChord::GetNoteAccShape(int note) const { return head(note).accidentalShapes; }

bool CNiffDescriptionChord::CanNoteBeTied(int note) const { return head(note).tied; }

int CNiffDescriptionChord::GetNoteLineForTies(int note) const {
  return IsTabNote(note) ? GetStringNumber(note) : GetNotePitch(note);
}

int8_t CNiffDescriptionChord::GetNoteLine(int note) const {
  if (IsTabNote(note)) return static_cast<int8_t>(2 * GetStringNumber(note));
  const int pitch = GetNotePitch(note);
  // Integer division lets neighbouring pitches share a line: on three lines, pitches 4 and 5 both
  // give 3. Line counts not listed, such as 4 or 5, use the pitch itself.
  switch (m_staveLines) {
    case 1: return static_cast<int8_t>(pitch - 4);
    case 2: return static_cast<int8_t>((pitch - 1) / 2);
    case 3: return static_cast<int8_t>((pitch + 2) / 2);
    default: return static_cast<int8_t>(pitch);
  }
}

// ---- Rests ----

void CNiffDescriptionRest::ReadFromQLDoc(const char* record, const FileExporting::CTimeSig& timeSig) {
  checkKind(record, kBlockRest);
  QLDocInterface::ReadRest(record, &m_voice, &m_duration, &m_shape, &m_dots, &m_sameTime, timeSig, &m_barCount);
}

void CNiffDescriptionRest::Create(const CBeatCounter& duration, int voice) {
  m_duration = duration;
  m_dots = 0;
  m_voice = voice;
  m_shape = GetNiffRestShapeFromDuration(duration);
  m_sameTime = false;
  m_barCount = 0;
}

void CNiffDescriptionRest::CreateWhole(const CBeatCounter& duration, int voice) {
  m_duration = duration;
  m_dots = 0;
  // Fixed whatever the bar's length: a 3/4 bar gets shape 2 here, where Create would give 4 from
  // the denominator.
  m_shape = 2;
  m_sameTime = false;
  m_voice = voice;
  m_barCount = 1;
}

uint8_t CNiffDescriptionRest::GetNiffRestShapeFromDuration(const CBeatCounter& duration) {
  // The numerator plays no part, so 3/8 gets the same shape as 1/8, namely 5.
  switch (duration.GetDenominator()) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    case 8: return 5;
    case 16: return 6;
    case 32: return 7;
    case 64: return 8;
    default: return 9;
  }
}

// ---- Groups ----

void CNiffDescriptionTuplet::ReadFromQLDoc(const char* record, int stave, const CQLReader& reader, bool* valid,
                                           bool recursion) {
  // This tells a group from other records but not a tuplet from a slur, which passes the same
  // check; the caller picks the description by group type.
  checkKind(record, kBlockGroup);
  QLDocInterface::ReadTuplet(record, stave, reader, &m_ratio, &m_length, &m_groupingSymbol, &m_voice, valid,
                             recursion ? &m_totalParts : nullptr);
  // Keeps a reused object from reporting the count of an earlier tuplet.
  if (!recursion) m_totalParts = kPartsNotCounted;
}

void CNiffDescriptionSlur::ReadFromQLDoc(const char* record, int stave, const CQLReader& reader, bool addNextNote,
                                         bool measure) {
  checkKind(record, kBlockGroup);
  QLDocInterface::ReadSlur(record, stave, reader, &m_duration, &m_voice, addNextNote, measure);
}

// ---- Hairpins ----

void CNiffDescriptionHairpin::ReadFromQLDoc(const char* record) {
  checkKind(record, kBlockMisc);
  // The record's own length must cover the payload read.
  NIFF_ASSERT(getnumbytes(record) >= QLDocInterface::GetMiscDataBlockOffset() + kHairpinPayloadBytes, kCheck,
              nullptr);
  // Leaves m_direction untouched, so a reused hairpin keeps its old direction until SetDirection
  // is called.
  QLDocInterface::ReadHairpin(record, &m_duration, &m_startX, &m_startY, &m_endX, &m_endY, &m_opening);
}

bool CNiffDescriptionHairpin::IsSensiblePosition() const {
  // Only the start x is judged, with both limits included: 255 passes and 256 does not.
  return m_startX >= -kSensibleStartX && m_startX <= kSensibleStartX;
}

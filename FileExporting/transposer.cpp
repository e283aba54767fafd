// The score transposer; see transposer.h.
#include "FileExporting/transposer.h"

#include "FileExporting/guitar_grid.h"
#include "score/doc/record_fields.h"
#include "score/doc/score_channels.h"

// Moves one stave by an interval, editing its records where they lie. TransposePart scans twice: a
// CQLReaderCheckKeySig looks for a key signature up to the first chord or rest, then the
// transposer's own scan rewrites records. State carries forward through that second scan: a clef
// sets the reference line for later noteheads, and a key signature may replace the interval for
// what follows.
void CQLReaderCheckKeySig::OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) {
  CQLReader::OnReadClef(shape, staffStep, octave);
  if (!m_insertionPoint) m_insertionPoint = m_currentBlock + RecordLength(m_currentBlock);
}

void CQLReaderCheckKeySig::OnReadKeySig(signed char key) {
  CQLReader::OnReadKeySig(key);
  m_keySig = true;
}

void CQLReaderCheckKeySig::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  CQLReader::OnReadTimeSig(timeSig, invisible);
  // The key goes in front of the time signature; a position already set by a clef is kept.
  if (!m_insertionPoint) m_insertionPoint = m_currentBlock;
}

// The stave must already be set, since the check borrows m_firstBlock and m_stave. A second call
// would move the same records again.
void CTransposer::TransposePart(bool* keySigMissing) {
  CQLReaderCheckKeySig check;
  check.PreOutputNewStaff({});
  check.SetFirstBlock(m_firstBlock, m_stave);
  check.ReadScore(0);
  m_insertionPoint = check.GetKeySigInsertionPoint();
  if (keySigMissing) *keySigMissing = !check.HasKeySig();
  ReadScore(0);
}

void CTransposer::OnReadClef(unsigned char shape, signed char staffStep, unsigned char octave) {
  CQLReader::OnReadClef(shape, staffStep, octave);
  int line = 0;
  if (shape == 1) line += 4;
  if (shape == 2) line -= 4;
  switch (octave) {
    case 1: line += 7; break;
    case 2: line -= 7; break;
    case 3: line += 14; break;
    case 4: line -= 14; break;
    default: break;
  }
  // Octave codes shift by 7 or 14 steps, one or two octaves. Shape 1, octave 1, staffStep 2 gives
  // 4 + 7 - 2 - 12 = -3.
  m_referenceLine = line - staffStep - 12;
}

void CTransposer::OnReadKeySig(signed char key) {
  CQLReader::OnReadKeySig(key);
  if (!IsTransposableStaff()) return;
  CKeySig before;
  before.Read(m_currentBlock);
  // The old key is kept intact so that the actual movement can be measured afterwards.
  CKeySig after(before);
  after.Transpose(m_interval);
  after.Write(Writable(m_currentBlock));
  // Notes follow the key's respelling: the interval becomes the one the key
  // actually moved by.
  const CInterval moved = before.GetIntervalTo(after);
  if (moved.GetInSemitones() % 12 == m_interval.GetInSemitones() % 12) m_interval = moved;
}

void CTransposer::OnReadChord(const CNiffDescriptionChord& chord) {
  CQLReader::OnReadChord(chord);
  if (!IsTransposableStaff()) return;
  char* record = Writable(m_currentBlock);
  if (tabChannel(m_stave)) {
    CGuitarTabStaffChord::Transpose(record, m_interval, StaveNumLines[m_stave], m_stave);
    return;
  }
  const int heads = NoteRecord(record).headCount();
  // Each notehead takes one byte after the header, so this check keeps the loop inside the record.
  NIFF_ASSERT(RecordLength(record) >= kNoteHeaderBytes + heads, CNiffWriterError(0, 0), nullptr);
  for (int note = 0; note < heads; ++note) {
    CNoteDef pitch;
    // Reading and writing must use the same reference line, or the notehead would shift by the
    // difference.
    pitch.Read(record, m_referenceLine, note);
    pitch.Transpose(m_interval, true);
    pitch.Write(record, m_referenceLine, note);
  }
}

void CTransposer::ReadGuitarChordSymbolInfo(const char* record) {
  if (!QLDocInterface::IsGuitarChordSymbolInfoPresent(record)) return;
  for (unsigned which = 0; which < 2; ++which) {
    CNoteDef note;
    note.ReadFromGuitarBlock(record, which);
    note.Transpose(m_interval, false);
    note.WriteToGuitarBlock(Writable(record), which);
  }
}

void CTransposer::ReadGuitarChordGrid(const char* record) { CGuitarGrid::Transpose(Writable(record), m_interval, 0); }

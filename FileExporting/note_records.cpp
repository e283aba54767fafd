// The note bytes of chord records and the key-signature records as spelled
// pitches: CNoteDef's and CKeySig's reading and writing of them through the
// score document's named record fields (score/doc/record_fields.h). They
// sit with the export code above the score document (score_export), apart
// from the rest of note_definitions.cpp, which the score document's own
// decoders use beneath it. The transposer calls them.
#include "FileExporting/note_definitions.h"
#include "score/doc/record_fields.h"

void CNoteDef::Read(const char* record, int baseLine, int note) {
  const uint8_t head = NoteRecord(record).head(note);
  SetFromQLDocValues(baseLine + noteheadStep(head), noteheadAccidental(head));
}

void CNoteDef::Write(char* record, int baseLine, int note) const {
  int offset = m_line - baseLine;
  offset = offset < 1 ? 1 : offset > 31 ? 31 : offset;
  NoteRecordWriter(record).setHead(note, makeNotehead(offset, GetQLDocAccidentalCode()));
}

void CKeySig::Read(const char* record) {
  const int n = keyRecordCount(record);
  const int fifths = keyRecordSharps(record) ? 7 + n : 7 - n;
  m_key.Set(0, -1, 6, false);
  const CInterval fifth(4, 0);
  for (int i = 0; i < fifths; ++i) m_key.Transpose(fifth, false);
}

void CKeySig::Write(char* record) const {
  const int count = GetCount();
  record[0] = static_cast<char>(
      withKeyRecordFields(static_cast<uint8_t>(record[0]), GetIsSharp(), count, /*hidden=*/count == 0));
}

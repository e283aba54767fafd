// The root and bass of a guitar-chord record as spelled pitches: CNoteDef's
// reading and writing of them through the score document's decoders
// (QLDocInterface). They sit with the export code above the score document
// (score_export), apart from the rest of note_definitions.cpp, which the
// score document's own decoders use beneath it. The transposer calls them.
#include "FileExporting/note_definitions.h"

#include "FileExporting/beat_counter.h"
#include "score/doc/ql_doc_interface.h"

namespace {

const CNiffWriterError kCheck(0, 0);
constexpr int kChordKeyValues = 17;

}  // namespace

void CNoteDef::ReadFromGuitarBlock(const char* record, unsigned int which) {
  unsigned values[3] = {0, 0, 0};
  QLDocInterface::ReadGuitarChord(record, &values[0], &values[1], &values[2]);
  SetFromGuitarChordValue(values[which > 1 ? 1 : which]);
}

void CNoteDef::WriteToGuitarBlock(char* record, unsigned int which) const {
  CNoteDef key(*this);
  key.MakeValidKeynote();
  unsigned values[3] = {0, 0, 0};
  QLDocInterface::ReadGuitarChord(record, &values[0], &values[1], &values[2]);
  const int value = pnGuitarChordValueFromDiatonicPitch[key.GetNoteLetter()] + key.GetAccidental();
  NIFF_ASSERT(value >= 0 && value < kChordKeyValues, kCheck, nullptr);
  values[which > 1 ? 1 : which] = static_cast<unsigned>(value);
  QLDocInterface::WriteGuitarChord(record, static_cast<int>(values[0]), static_cast<int>(values[1]),
                                   static_cast<int>(values[2]));
}

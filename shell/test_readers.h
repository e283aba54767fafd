// Readers of the end-to-end tests' saved files that are independent of the
// program's writers: Python's mido for MIDI files, and the record lengths
// of a score document's channels from the format alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FileExporting/export_test_util.h"
#include "score/doc/record_fields.h"

// The notes that sound in a MIDI file as mido reads it (note-ons of
// non-zero velocity); -1 when mido cannot read it.
inline int MidoNotes(const std::string& path) {
  int status = 0;
  const std::string out = export_test::runCommand(
      "/usr/bin/python3 -c \"import mido,sys; f=mido.MidiFile(sys.argv[1]); "
      "print(sum(1 for t in f.tracks for m in t if m.type=='note_on' and m.velocity>0))\" '" +
          path + "' 2>&1",
      &status);
  if (status != 0) return -1;
  try {
    return std::stoi(out);
  } catch (...) {
    return -1;
  }
}

// The length of the record at p in a version-5 channel of a score
// document, with `left` bytes from p to the channel's end: a barline or key
// one byte, a clef, time signature or rest two, a chord five and one per
// head, a group five, a misc record three and its 16-bit data length.
inline size_t ScoreRecordLength(const uint8_t* p, size_t left) {
  switch (recordKind(p)) {
    case kBlockBarline:
    case kBlockKeySig: return 1;
    case kBlockClef:
    case kBlockTimeSig:
    case kBlockRest: return 2;
    case kBlockNote: return NoteRecord(p).length();
    case kBlockGroup: return kGroupRecordLength;
    default: {
      const MiscHeader misc(p, 5);
      return left >= size_t(misc.payloadOffset()) ? misc.payloadOffset() + size_t(misc.payloadLength()) : left + 1;
    }
  }
}

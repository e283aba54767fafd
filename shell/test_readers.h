// Readers of the end-to-end tests' saved files that are independent of the
// program's writers: Python's mido for MIDI files, and the record lengths
// of a score document's channels from the format alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "FileExporting/export_test_util.h"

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
  switch (p[0] & 7) {
    case 0:
    case 2: return 1;
    case 1:
    case 3:
    case 5: return 2;
    case 4: return 5 + (p[0] >> 3);
    case 6: return 5;
    default: return left >= 3 ? 3 + size_t(p[1] | p[2] << 8) : left + 1;
  }
}

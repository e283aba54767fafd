// Readers of the end-to-end tests' saved files that are independent of the
// program's writers: Python's mido for MIDI files.
#pragma once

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

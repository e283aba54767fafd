// Stand-in for the instrument table's clef list (the General MIDI table's
// ClefsForInstrument), which the clef choice reads when a stave starts.
// The real record belongs to FileExporting/midi_programs.h; this minimal
// copy of its layout lets score generation build until that header is
// merged, and is deleted then.
#pragma once

#include <cstdint>

// The clefs an instrument is written in, best first: clef kinds (1-11, 12
// meaning "treble or bass, as the notes choose"), their octave marks and
// how many entries are filled.
struct ClefsForInstrument {
  uint8_t kinds[4];
  int8_t octaves[4];
  uint8_t count;
};

// Stub of the General MIDI programs (see FileExporting/general_midi.h). The
// instrument table is not read yet, so every name is unknown: program 1,
// no transposition, no clefs, no polyphony, and a percussion map left as
// the caller filled it. The issue that builds the instrument table deletes
// this file.
#include "FileExporting/general_midi.h"

int getMIDIProgram(const char16_t*, int8_t* transposition, int, uint8_t*, ClefsForInstrument* clefs,
                   MultiVoiceFrequency* polyphony) {
  if (transposition) *transposition = 0;
  if (clefs) clefs->count = 0;
  if (polyphony) *polyphony = 0;
  return 1;
}

// The installed answer to the MIDI writer's question about recorded note
// lengths (see recorded_lengths.h).
#include "FileExporting/recorded_lengths.h"

#include <cstdio>
#include <cstdlib>

namespace {
IRecordedLengths* g_lengths = nullptr;
}  // namespace

void MIDIWriter_InstallRecordedLengths(IRecordedLengths* lengths) { g_lengths = lengths; }

IRecordedLengths& MIDIWriter_RecordedLengths() {
  if (!g_lengths) {
    std::fputs("The score MIDI writer was used before its recorded note lengths were installed.\n", stderr);
    std::abort();
  }
  return *g_lengths;
}

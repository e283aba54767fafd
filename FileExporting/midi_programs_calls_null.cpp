// midi_programs_calls_null.cpp - installs NullMIDIProgramCalls before main in
// the test programs that link the exports (see midi_programs_calls_null.h).
#include "FileExporting/midi_programs_calls_null.h"

namespace {
NullMIDIProgramCalls g_null;
[[maybe_unused]] const bool g_installed = (MIDIPrograms_InstallNullCalls(&g_null), true);
}  // namespace

// midi_programs_calls_null.h - NullMIDIProgramCalls: the instrument table's
// calls as a program without a score or loaded name lists answers them: no
// stave is known and every name list is empty, for test programs.
// midi_programs_calls_null.cpp installs one in every test program that links
// the exports; a test derives from it to change some answers.
#pragma once

#include "FileExporting/midi_programs.h"

class NullMIDIProgramCalls : public IMIDIProgramCalls {
 public:
  bool staveLines(int, int*, bool*) override { return false; }
  std::string_view instrumentNameList(int) override { return {}; }
};

// Installs the calls that MIDIPrograms_InstallCalls(nullptr) puts back.
void MIDIPrograms_InstallNullCalls(IMIDIProgramCalls* calls);

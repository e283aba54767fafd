// stage_calls.h - what the rhythm stage asks of the layers above it: how
// strongly a note's instrument marks beats (instrument recognition). That
// layer installs an IRhythmStageCalls at start-up (through
// TQInstallEngineCalls); test programs answer with NullRhythmStageCalls
// (stage_calls_null.h).
#pragma once

#include <cstdint>

class IRhythmStageCalls {
 public:
  virtual ~IRhythmStageCalls() = default;
  // How strongly the instrument of note i of the current track marks
  // beats, 0 none .. 1 fully (TQNoteInstrumentBeatImportance).
  virtual float TQNoteInstrumentBeatImportance(std::uint32_t note) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void RhythmStage_InstallCalls(IRhythmStageCalls* calls);
IRhythmStageCalls& RhythmStage_Calls();

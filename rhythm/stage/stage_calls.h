// stage_calls.h - what the rhythm stage asks of the layers above it: how
// strongly a note's instrument marks beats (instrument recognition). That
// layer installs an IRhythmStageCalls at start-up (through
// TQInstallEngineCalls); until then every note counts fully in the barline
// search.
#pragma once

#include <cstdint>

class IRhythmStageCalls {
 public:
  virtual ~IRhythmStageCalls() = default;
  // How strongly the instrument of note i of the current track marks
  // beats, 0 none .. 1 fully (TQNoteInstrumentBeatImportance).
  virtual float TQNoteInstrumentBeatImportance(std::uint32_t note) {
    (void)note;
    return 1.0f;
  }
};

// Installs the calls; null puts back the answers above.
void RhythmStage_InstallCalls(IRhythmStageCalls* calls);
IRhythmStageCalls& RhythmStage_Calls();

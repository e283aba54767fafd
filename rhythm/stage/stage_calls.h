// stage_calls.h - what the rhythm stage asks of the layers above it: how
// strongly a note's instrument marks beats (instrument recognition) and what
// the score side's instrument table says of an instrument's polyphony and
// clefs. Those layers install an IRhythmStageCalls when they are built;
// until then every note counts fully in the barline search and no
// instrument name is known to the table.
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
  // The polyphony class of an instrument name, 0 none or unknown
  // (TQInstrumentPolyphonyClass).
  virtual int TQInstrumentPolyphonyClass(const std::uint16_t* instrumentName) {
    (void)instrumentName;
    return 0;
  }
  // Whether the instrument's clefs hold a treble-and-bass pair
  // (TQInstrumentHasTrebleBassClefs).
  virtual bool TQInstrumentHasTrebleBassClefs(const std::uint16_t* instrumentName) {
    (void)instrumentName;
    return false;
  }
};

// Installs the calls; null puts back the answers above.
void RhythmStage_InstallCalls(IRhythmStageCalls* calls);
IRhythmStageCalls& RhythmStage_Calls();

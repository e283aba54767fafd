// stage_calls_null.h - the rhythm stage's calls as a program without
// instrument recognition answers them, for test programs: every note
// counts fully in the barline search. stage_calls_null.cpp installs one
// in every test program that links the rhythm stage; a test derives from
// it to change one answer.
#pragma once

#include "rhythm/stage/stage_calls.h"

class NullRhythmStageCalls : public IRhythmStageCalls {
 public:
  float TQNoteInstrumentBeatImportance(std::uint32_t) override { return 1.0f; }
};

// Installs the calls that RhythmStage_InstallCalls(nullptr) puts back.
void RhythmStage_InstallNullCalls(IRhythmStageCalls* calls);

// model_calls_null.h - the song model's calls as an idle engine answers
// them, for test programs: nothing records, the rhythm stage changes
// nothing. model_calls_null.cpp installs one in every test program that
// links the song model; a test derives from it to change one answer.
#pragma once

#include "song/model_calls.h"

class NullSongModelCalls : public ISongModelCalls {
 public:
  bool Recording() override { return false; }
  int AssignChords(uint32_t, uint32_t, bool, bool) override { return 0; }
  void CreateRhythmIntermediateFormat() override {}
  int ProcessNoteChange(float, float, uint32_t) override { return 0; }
  void SwapLiveNote(uint32_t) override {}
};

// Installs the calls that SongModel_InstallCalls(nullptr) puts back.
void SongModel_InstallNullCalls(ISongModelCalls* calls);

// instrument_calls_null.h - NullInstrumentCalls: instrument recognition's
// calls as a program without the song's edit layer answers them: no track
// found, made or filled, for test programs.
// instrument_calls_null.cpp installs one in every test program that links
// instrument recognition; a test derives from it to change some answers.
#pragma once

#include "instruments/instrument_calls.h"

class NullInstrumentCalls : public IInstrumentCalls {
 public:
  int TrackWithInstrumentId(uint16_t) override { return -1; }
  int CreateTrackForInstrument(uint16_t, uint32_t) override { return -1; }
  bool MoveSelectedNotesToTrack(uint32_t, bool, bool) override { return false; }
};

// Installs the calls that Instruments_InstallCalls(nullptr) puts back.
void Instruments_InstallNullCalls(IInstrumentCalls* calls);

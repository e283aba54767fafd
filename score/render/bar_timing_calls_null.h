// bar_timing_calls_null.h - NullBarTimingCalls: the bar timing check's calls
// as a program without the shell and editor answers them: no check, no
// selected bar, for test programs. bar_timing_calls_null.cpp installs one in
// every test program that links the score renderer; a test derives from it
// to change some answers.
#pragma once

#include "score/render/bar_timing_calls.h"

class NullBarTimingCalls : public IBarTimingCalls {
 public:
  bool DrawBeatCount() override { return false; }
  bool currentBadBar(int, int) override { return false; }
};

// Installs the calls that BarTiming_InstallCalls(nullptr) puts back.
void BarTiming_InstallNullCalls(IBarTimingCalls* calls);

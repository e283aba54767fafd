// meter_shell_calls_null.h - NullTQMeterShellCalls: the meter's calls as a
// program without the shell answers them: no click router, no drags, and
// the analysis latency that gives the meter's start count of 32 bars; for
// test programs. meter_shell_calls_null.cpp installs one in every test
// program that links the wave view; a test derives from it to change some
// answers.
#pragma once

#include "waveview/meter_window.h"

class NullTQMeterShellCalls : public ITQMeterShellCalls {
 public:
  void WindowClicked(event_pollblock*) override {}
  void EndDrag() override {}
  void PointerMoved(WindowRef, int, int) override {}
  void DragStarting(WindowRef, int, int) override {}
  float calculateLatencyFromPrefs() override { return 0.371f; }
};

// Installs the calls that TQInstallMeterShellCalls(nullptr) puts back.
void TQInstallNullMeterShellCalls(ITQMeterShellCalls* calls);

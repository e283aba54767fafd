// bar_timing_calls.h - what the bar timing check asks of the layers above
// the renderer.
//
// The check is switched by the shell's preference "Show bad timing"
// (DrawBeatCount), and frames the bar that the editor's rhythm-error list
// has selected more boldly than the others; both live above the renderer.
// The shell installs an IBarTimingCalls here at start-up (ShellStartUp in
// shell/startup.cpp); test programs answer with NullBarTimingCalls
// (bar_timing_calls_null.h).
#pragma once

class IBarTimingCalls {
 public:
  virtual ~IBarTimingCalls() = default;

  // ---- The shell's preferences ----
  // DrawBeatCount: bars with bad timing are checked and marked.
  virtual bool DrawBeatCount() = 0;

  // ---- The score editor ----
  // currentBadBar: the bar closed by the barline at offset of the stave
  // channel is the one selected in the rhythm-error list.
  virtual bool currentBadBar(int stave, int offset) = 0;
};

// Installs the calls (see runtime/installed_calls.h).
void BarTiming_InstallCalls(IBarTimingCalls* calls);
IBarTimingCalls& BarTiming_Calls();

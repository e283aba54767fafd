// capture_display.h - the wave view's status read-outs while a recording or
// a load is analysed: what is being done, the time analysed so far, the end
// of the audio, and the analysis's lag behind a capture. The analysis
// thread calls it after each step (through the song's wave-view calls); it
// writes the read-out texts only, the status bar draws them.
#pragma once

// The time the read-outs show as analysed, seconds.
extern float g_TQLoadingTimeProcessed;

void updateLatencyAndProcessorUsageDisplay();

// String numbers of the read-outs.
constexpr int kStrCapturingObject = 3315;
constexpr int kStrFinishingObject = 3316;
constexpr int kStrLoadingObject = 3328;

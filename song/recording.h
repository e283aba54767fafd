// recording.h - the record command: a recording onto the current track or a
// new one, with an optional count-in while the device already runs, an
// insert recording that cuts the song's part after the insertion point and
// pastes it back after the new audio at the same place within its bar, the
// finish and stop routes, and the return to the idle state. The audio side
// (device, format, write thread, finish and stop of the capture) is
// audio_io/capture.h; the analysis thread (audio_io/wave_loader.h) ends a
// recording by asking for the idle state on the main thread. Everything here
// runs on the main thread.
#pragma once

#include <cstdint>

#include "platform/toolbox/event_loop.h"

// Starts a recording (into a new track when asked), finishes a running one,
// or stops a count-in. 0, or 1 when refused or failed.
int TQCaptureWave(bool newTrack);
// The second half of the start, after the count-in (timer 0 when called
// directly).
void TQContinueCaptureWaveRecord(tb::EventLoopTimerRef timer, void* data);
// The count-in's length in bars: one bar plus the part of the bar already
// sounding at the track's end.
float TQCalcRequiredMetronomeDuration();
// The stop command.
void TQStopRecording();
// The stop used by quitting, the MIDI driver switch-off and keys; true.
bool stopCapturingWave(bool immediately);
// Back to the idle state: an insert recording's cut part is pasted back
// after the new audio, the record button, read-outs and title are reset.
void TQSetNotRecordingState();
// The clock a record press is timed by, centiseconds (Time_Monotonic unless a
// test sets its own, so that the 0.1 s bounce does not hang on a busy machine).
extern std::int64_t (*TQRecordPressClock)();

// Strings of the recorder.
constexpr short kStrRecordedTrackName = 4069;
constexpr short kStrInsertingStatus = 3665;
constexpr short kStrPastingBackStatus = 3666;

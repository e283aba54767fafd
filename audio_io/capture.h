// capture.h - recording from an audio input device, its audio side: the
// device's set-up for a recording, the format, the track's write position,
// and the finish and stop of a capture. The record command, the count-in,
// the insert recording and the idle state are the song's
// (song/recording.h). The device layer is audio_io/capture_device.h, the write
// thread that moves captured bytes into the track's work wave is
// audio_io/capture_thread.h, and the analysis thread (audio_io/wave_loader.h)
// reads them from there. Everything here runs on the main thread except
// TQStopCapturingWave, which the analysis thread also calls when it ends,
// TQEndCaptureAfterNoteDetection and TQCaptureFailed.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/capture_device.h"
#include "platform/toolbox/event_loop.h"
#include "song/song_model.h"  // tWAVEFORMATEX

struct TQNoteDetection;

// Recording state.
extern bool g_TQLeadingUpToCapturingWave;  // the count-in is playing
extern float g_TQInsertCaptureEndBarAlignment;
extern int32_t g_TQMetronomeTimeStart;  // centiseconds of Time_Monotonic
// Count-in bytes still to drop, and the device's start-up bytes measured on
// the first chunk of a count-in recording (kTQStartupUnmeasured until then).
extern std::atomic<uint32_t> g_dwRemainingBytesToSkip;
extern uint32_t g_dwStartupBytes;
constexpr uint32_t kTQStartupUnmeasured = 0xFFFFFFFFu;
extern bool g_TQDoNotStartRecordCapturedDataThread;
extern tWAVEFORMATEX g_TQSkeletonWaveFormat;

// The whole set-up of the device for one recording in that format: 0, or
// the failing step's status.
int CreateCaptureBuffer(const tWAVEFORMATEX& format);
// Resets the analysis bookkeeping of a recording.
void InitGlobalsForCapture();

// Chooses g_wfxInput; 0, or 1 (reported) when no format will do.
int TQSetupWaveFormatForCapture(bool scan);
// The write pointer, duration and next frequency-table blocks of the
// current track for a recording onto it.
void TQSetupTrackForRecording();
// The write pointer and duration at the end of the current track's audio
// (0 for a track without audio): a recording onto a track with audio
// continues its work wave there rather than starting it again.
void TQContinueWorkWaveAtTrackEnd();
void TQCloseRecordingFilesAndMemory();
// Stops the device and lets the analysis run out; 0.
int TQFinishCapturingWave();
// Stops everything at once; true when a capture was running.
bool TQStopCapturingWave();
// After a note search (tunewrightNotes, spectrum/note_detection.h): when the
// rhythm search could not place the new notes, everything is stopped as by
// TQStopCapturingWave and the reason shown on the main thread; nothing
// otherwise. Callable from the analysis thread.
void TQEndCaptureAfterNoteDetection(const TQNoteDetection& detection);
// A capture error: the message (or, with message 0, the alert text) is
// shown once on the main thread and, with stop, the recording stops there.
// Callable from any thread; later errors of the same recording are dropped.
void TQCaptureFailed(short message, const char16_t* alert, bool stop);
bool TQCaptureHasFailed();
int initialiseDirectSound();
int deinitialiseDirectSound();

// The speed warning becomes due when the analysis lags 5 s behind a capture
// (the analysis's redraw timer shows it, once a recording).
void TQShowThreadedLatencyMessage();
// Shows the speed warning at once when the recording lagged 5 s behind when
// it was finished (main thread).
void TQShowLatencyMessage();
extern bool g_TQShowingTQSpeedWarning;
constexpr float kTQSpeedWarningLatency = 5.0f;  // seconds

// Message and string numbers of the recorder.
constexpr short kMsgDiscFullWhileRecording = 3332;
constexpr short kMsgLowDiscForRecording = 3333;
constexpr short kMsgNoCaptureFormat = 3345;
constexpr short kMsgTrackRefusesRecording = 3348;
constexpr short kMsgNoDriverCaptureFormat = 3687;
constexpr short kMsgCaptureDeviceLost = 3338;
constexpr short kMsgCaptureOverflow = 3339;
constexpr short kStrRecordingStatus = 3431;
constexpr short kStrFinishingStatus = 3432;
constexpr short kStrIdleStatus = 3429;
constexpr short kStrDefaultExportName = 3336;

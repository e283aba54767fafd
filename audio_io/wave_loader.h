// Wave loading and the analysis thread: the front of the road from a wave
// file to notes. TQOpenWaveformFile checks a file, makes its 16-bit copy when
// needed and only then resets the song (LoadWaveformFilePre) and starts the
// load (LoadWaveformFile), so that a refused file leaves the song as it was.
// LoadWaveformFile creates the track's work files, installs the 1-second
// redraw timer and starts TQOpenWaveFileDataThread, which reads the wave grid
// by grid into the raw sample buffer below and hands each read to
// tunewrightWaveformData (audio_io/analysis_read.h). At the end of the wave,
// or when the user stops, it finishes the notes, runs the final rhythm and
// writes a crash backup. The same thread serves live capture, where it waits
// on its semaphore for the capture side's samples.
//
// Messages of the thread are handed to the main thread (tb::RunOnMainThread)
// and shown there; the thread never drops them. Every way out of the thread
// stops the redraw timer and frees the analysis memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio_io/capture.h"
#include "audio_io/raw_wave.h"
#include "rhythm/stage/rhythm_stage.h"  // g_TQAudioProcessingStageProgress
#include "runtime/paths.h"
#include "runtime/threads/threads.h"
#include "song/song_model.h"

// Load state.
extern bool g_TQCapturingVSTWave;
extern std::atomic<int32_t> g_TQFinishRecordingAt;
// Set by the stop command (or whoever must end the analysis now) on another
// thread while the analysis thread polls it.
extern std::atomic<bool> g_TQStopOpeningWaveImmediately;
extern int32_t g_TQAudioProcessingStage;
extern char16_t g_TQInputWaveFile[kPathMax];
extern char16_t waveFile[kPathMax];
extern uint32_t g_dwFirstSampleRead, g_dwLastSampleRead;
extern uint32_t g_dwNextFTBlockToWrite, g_dwNextHiresFTBlockToWrite, g_TQFirstFTBlockRead;
extern uint32_t g_TotalDataSamples;
extern uint32_t g_dwTotalCaptureLength;
// Written by the capture thread as a recording grows, read elsewhere.
extern std::atomic<float> g_TQWholeWaveformDuration;
extern int32_t g_TQLastProcessingStartTime, g_TQLastProcessingEndTime;
extern float g_TQCurrentProcessorUsage;
extern float g_TQMinTunewrightingTimeProportion, g_TQMinRedrawTimeProportion;
extern bool g_TQSaveWavefile;  // [true] analysed samples go to the work wave
extern bool g_TQInitialisedVSTSession;
// Set when the plug-in host ends its session; the analysis thread polls it.
extern std::atomic<bool> g_TQFinalisingVSTSession;
extern uint32_t g_TQNextVSTNoteToSend;  // first note the plug-in host has not been sent
extern float g_TQOpenFileStartTime, g_TQOpenFileEndTime, g_TQOpenFileDuration;
extern uint32_t g_TQRedrawTimer;
extern NTThread* TQpOpenWaveFileDataThread;
extern MPSemaphoreID TQOpenWaveFileDataThreadSemaphore;

// Free bytes on the disc of the work files; the loader refuses to start
// below 100 MiB. A function pointer so that a test can stand in for a full
// disc.
extern int64_t (*TQMeasureFreeDiscSpace)(const char16_t* path);
constexpr int64_t kTQMinFreeDiscForLoad = 0x6400000;  // bytes (100 MiB)

// Message numbers of the loader.
constexpr short kMsgLowDiscForLoad = 3333;
constexpr short kMsgCaptureRunning = 3334;
constexpr short kMsgWaveLoading = 3335;
constexpr short kMsgWaveUnreadable = 3405;
constexpr short kMsgSampleRateTooHigh = 3406;
constexpr short kMsgSampleRateTooLow = 3408;
constexpr short kMsgTooManyChannels = 3318;
constexpr short kMsgNotPCM = 3423;
constexpr short kMsgWaveEmpty = 3424;
constexpr short kMsgWaveMismatch = 3317;
constexpr short kMsgDefaultAudioInstrument = 4069;

// Checks a wave before anything changes: 0 when it may be loaded, else the
// message number that refuses it (nothing is shown); a wave without a
// single sample is refused too.
short TQCheckWaveformFile(const char16_t* path);
// Checks the file, and (when it may be loaded) resets the song to one audio
// track and starts the analysis; a refusal shows its message and changes
// nothing. True when the analysis started.
bool TQOpenWaveformFile(const char16_t* path);

bool LoadWaveformFilePre(bool addTrack);
// 1 when the analysis started, 0 when the load failed (its message shown).
// A null path reloads the previous one.
int LoadWaveformFile(const char16_t* path);
bool setTQSampleType();
void TQOpenWaveFileDataThread(void* unused);
void TQRedrawTimerProc(uint32_t timer, void* data);
void setRedrawAndProcessingFrequency();
// Whether freeing the loaded wave also deletes every track's wave work file.
enum class WaveWorkFiles : uint8_t { kDelete, kKeep };
void freeWaveformBlock(WaveWorkFiles files);

// The eleven remembered export paths take the name of source (without its
// folder and extension).
void TQNameExportsAfter(const char16_t* source);
// The analysis of a recording: the 1-second redraw timer, the analysis
// thread (which waits for the first write), and its wake-up after a write.
void TQStartRedrawTimer();
void TQStartAnalysisThread();
void TQResumeAnalysisThread();
// True while a load (its thread included) is in progress.
bool TQWaveLoadInProgress();
// Asks a running load's analysis to stop and waits until its thread has
// ended, at most timeoutMs; true when no load runs any more.
bool TQStopWaveLoad(uint32_t timeoutMs);
// How long the song's owners wait for a running analysis to stop before they
// free the song it reads (ms).
inline constexpr uint32_t kTQAnalysisStopWaitMs = 30000;

// A capture is to be inserted into the track (the recorder sets it).
extern bool g_TQInsertCapture;
// Seconds at the end of the track that the inserted capture replaces.
extern float g_TQInsertCaptureCutDuration;
// True while anything records or loads: a wave load, a wave, MIDI or
// plug-in capture, a count-in, a recording being finished or a pending
// insert. Editing commands refuse to run while it is true.
bool TQRecording();

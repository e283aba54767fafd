// What the wave loader, the analysis thread and the exporters call in
// subsystems that are not built yet: the analysis grid and frequency table,
// the polyphonic detection, harmonic groups and note hand-over, instrument
// recognition, the wave view, capture and playback, and the score side's
// file names. Each keeps the name its owner will give it and is defined weak
// in audio_io/analysis_seams.cpp, so that the owner's definition takes its
// place when it lands. Until then each does the least it honestly can:
// "not available" (false, 0, nothing done). The analysis grid and the
// frequency-table read are the spectrum's own (spectrum/frequency_grid.h,
// spectrum/produce_table.h).
#pragma once

#include <cstdint>
#include <cstdio>

#include "audio_io/latency.h"
#include "audio_io/playback_timebase.h"
#include "harmonics/group_creation.h"
#include "song/harmonic_group.h"  // g_TQStoreHarmonicGroupPhases
#include "harmonics/note_handoff.h"
#include "harmonics/slice_area.h"
#include "harmonics/slice_buffer.h"
#include "song/hires_blocks.h"
#include "song/song_model.h"
#include "song/song_saves.h"
#include "spectrum/analysis_seams.h"

// ---- Analysis modes (fixed for the program) ----
extern bool TQMonophonic;                   // [false]
extern bool g_TQRipCutMonophonic;           // [false]
extern bool g_TQStraightToNotes;            // [true]
extern bool g_TQSaveHiresFTBlocks;          // [false]
extern bool g_TQCanRetainStereoData;        // [false]
extern bool g_TQQuickRip;
extern bool g_TQCheckForNewNotesWhenFull;
// g_TQStoreHarmonicGroupPhases is the harmonic groups' (harmonics/harmonic_group.h).
extern int32_t g_TQMaxSimultaneousNotes;
extern uint32_t g_TQFirstNoteRead;

// ---- High-resolution frequency-table files ----
// g_pHiresFTFile, g_pHiresFTIndexFile, openHiresFTFile, closeHiresFTFile and
// writeHiresFTBlocksToFile are the song's (song/hires_blocks.h).

// ---- Harmonic groups and notes ----
bool allocateHarmonicGroupsMemory(bool clear);

// ---- Instruments ----
void TQResetInstrumentAllocations();
void TQCalculateInstrumentIdsForNotes(bool all, bool redraw);

// ---- Wave view and its editing ----
void CreateWaveview();
void immediatelyRedrawAndUpdateWaveviewWin(bool refit);
void TQRedrawMeterWindow();
void TQHideMeter();
void setWaveViewWinSize();
void TQEnableSensitivitySlider();
void setTQPointer();
void setScaleMode(uint32_t mode, bool redraw);
extern uint32_t g_TQPlaceObject;

// ---- Capture, recording and playback ----
extern bool g_TQLeadingUpToCapturingWave;
extern bool g_TQLeadingUpToCapturingMIDI;
bool TQStopCapturingWave();
void TQWaveCaptureWindowUpdate();
void TQSetNotRecordingState();
void TQSetScrollBarsTimerProc();
void TQResetPlaybackInstrumentsStatus();
// The input device's stream format; 0, or the device's error status.
int TQGetCaptureDeviceFormat(uint16_t* channels, uint16_t* bits, uint32_t* rate);
// Renders the song's playback wave into path ("TEMP.fw" for null); false:
// not available.
// Saves the song as a MIDI movie; false: not available.

// ---- Score side ----
// Copies the leaf name of path without its extension to destination.
void copyFilenameOnlyTo(char16_t* destination, const char16_t* path);

// ---- Progress dialog ----
// Shows the progress dialog with the title (or retitles the open one);
// showFileName: its second line names the scanned page; useParamText: its
// first parameter text is message 1183; extraFlag has no effect.
void OpenProgressDialog(const char16_t* title, bool showFileName, bool useParamText, bool extraFlag);
void UpdateProgressDialog(int percent);
void CloseProgressDialog();

// ---- Monophonic analysis: capture latencies, MIDI driver, wave view ----
// The allowed recording latency and the extra seconds the monophonic
// analysis keeps are the audio input's (audio_io/latency.h).
// The MIDI output controller records; not available: false.
bool TQMIDIPortRecording();
// Buffers the notes from first on for the MIDI driver thread; not
// available: false.
bool TQAddNewNotesToMIDIBuffer(uint32_t firstNewNote);
// Makes the slow-processing warning due when capture lags; not available:
// nothing done.
void TQShowThreadedLatencyMessage();
// The wave view draws the display spectrum or the syllable data, so the
// analysis keeps all of it; not available: false.
bool TQDisplaySpectrumDrawn();

// ---- Capture overflow (owned by the capture devices) ----
extern uint8_t* g_pAudioOverflowBuffer;
extern uint32_t g_nAudioOverflowBytes;

// ---- MIDI driver output (not built) ----
// The detected-note MIDI buffer's count (low 16 bits) and its stop request
// (bit 16), guarded by TQMIDIPlaybackMutex; the time of the last note sent.
constexpr int32_t kTQMIDIPollThreadStop = 0x10000;
extern int32_t g_TQnMIDINotes;
extern double g_TQMIDILastPlayedTime;
extern double g_TQMIDIPlaybackStartTime;    // seconds of Time_Monotonic / 100
extern double g_TQMIDIPlaybackRemovedTime;  // seconds cut from the song's front
// The MIDI driver's poll thread (weight 8000), its object and semaphore.
// Until the driver exists it sends nothing: it waits for its start, then
// for the stop request, and ends clearing the count and its object.
void TQPollMIDIBufferThread(void* unused);
extern NTThread* TQpPollMIDIBufferThread;
extern MPSemaphoreID TQPollMIDIBufferThreadSemaphore;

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

#include "audio_io/playback_timebase.h"
#include "harmonics/group_creation.h"
#include "harmonics/harmonic_group.h"  // g_TQStoreHarmonicGroupPhases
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
extern int32_t g_TQMaxSimultaneousNotes;
extern uint32_t g_TQFirstNoteRead;

// ---- High-resolution frequency-table files ----
// g_pHiresFTFile, g_pHiresFTIndexFile, openHiresFTFile and closeHiresFTFile
// are the song's (song/hires_blocks.h).
int writeHiresFTBlocksToFile(FILE* data, FILE* index, uint32_t first, uint32_t end);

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
void OpenProgressDialog(const char16_t* title, bool a, bool b, bool c);
void UpdateProgressDialog(int percent);
void CloseProgressDialog();

// ---- Capture overflow (owned by the capture devices) ----
extern uint8_t* g_pAudioOverflowBuffer;
extern uint32_t g_nAudioOverflowBytes;

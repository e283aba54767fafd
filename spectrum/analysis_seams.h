// What the analysis uses of subsystems that are not built yet: the
// polyphonic detection's analysis flags, the processor count, the wave
// view's time scale and playback mode, the wave loader's first note, the
// rhythm stage, the note selection, capture, and the frequency-table work
// files of the song. Each keeps the name its owner will give it and is
// defined weak in analysis_seams.cpp, so the owner's definition takes its
// place when it lands. Each answers "not available".
#pragma once

#include <cstdint>
#include <cstdio>

#include "audio_io/latency.h"
#include "audio_io/wave_loader.h"
#include "song/engine_settings.h"
#include "song/note_queries.h"
#include "song/selection.h"

// ---- Polyphonic detection and harmonic groups ----
// The analysis modes and the fill of a grid's slices are the polyphonic
// detection's (pitch/grid_driver.h, pitch/dominant_search.h); they are
// declared here too for the spectrum's own users.
extern int32_t g_TQMaxSimultaneousNotes;   // [1]
extern bool g_TQRipCutMonophonic;          // [false]; only ever cleared
extern bool g_TQQuickRip;                  // [false]
extern bool g_TQStraightToNotes;           // [true]
#include "pitch/grid_driver.h"

// ---- Wave view ----
extern float waveviewTimeScale;
// Switches the playback mode; not available: nothing done.
// setPlaybackMode is the song's stand-in (song/seams.h).

// ---- Audio input ----
extern uint32_t g_TQFirstNoteRead;         // first note of the current analysis
// Stops wave capture; not available: false.
bool TQStopCapturingWave();


// ---- Rhythm stage ----
// Finds barlines and rhythm for new notes; not available: -1 (no rhythm).
int32_t TQRhythm_ProcessNewNotes(int32_t firstNote, uint32_t options);

// ---- Song: frequency-table work files and block arithmetic ----
extern FILE* g_pFTFile;
extern FILE* g_pFTIndexFile;
extern FILE* g_pHiresFTFile;
extern FILE* g_pHiresFTIndexFile;
// freqBlockFromSecs, secsFromFreqBlock, frequencyInsideBlock and
// frequencyInsideOrigBlock are the song's (song/note_queries.h).

// ---- Score side: within-class squared error of a histogram split ----
// The sum over the classes [first, split) and [split, end) of
// (i - class mean)^2 x h[i]; an empty class has the mean 65,536.
double GetMSE(uint32_t first, uint32_t split, uint32_t end, const double* h);

// ---- Wave loading ----
// waveFile, LoadWaveformFilePre and LoadWaveformFile are the wave loader's
// (audio_io/wave_loader.h).
// tunewrightWave is the song engine's (song/engine.h).

// ---- Audio input: recording state the monophonic pass reads ----
// g_TQAllowedRecordingLatencySecs is the audio input's (audio_io/latency.h).

// ---- Song MIDI export: a note's MIDI volume (0..127); not available: 0 ----
struct NotesFound;
uint8_t TQNoteMIDIVolume(const NotesFound* note);

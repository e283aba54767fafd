// The calls that the song's edit operations make into subsystems that are
// not built yet: harmonic group copies and effects, the playback preparation
// of a group, timbre characteristics, the wave view's undo notes lists, time
// clipboard and sensitivity slider, the work wave's header guard and display
// data, the frequency-table allocation and the tuning update. Each keeps the
// name its subsystem gives it; song/edit_seams.cpp answers "not available"
// (false, 0, null, nothing done) until that subsystem connects it. The group
// copies kept for an edit are defined there too, empty. Every definition
// there is weak, so the subsystem's own definition replaces it when it is
// linked in.
#pragma once

#include <cstdint>

// Entry points of the wave files, the frequency table and the note tuning
// that the edits call, declared by their owners.
#include "audio_io/wave_export.h"
#include "audio_io/wave_loader.h"
#include "audio_io/work_waves.h"
#include "harmonics/group_copies.h"
#include "harmonics/group_effects.h"
#include "song/harmonic_group.h"
#include "song/work_files.h"
#include "spectrum/frequency_grid.h"
#include "spectrum/note_detection.h"
#include "song/selection.h"
#include "song/song_model.h"

// ---- Harmonic groups: copies and effects are harmonics/group_copies.h and
// harmonics/group_effects.h; the playback copy ----
// Prepares a group for playback in place (usage 2) or as a copy (usage 4);
// returns the copy, null when not available.
HarmonicGroup* createHarmonicGroupForPlayback(HarmonicGroup* group, int usage, bool vibratoSmoothing,
                                              float durationScale, uint32_t track, uint32_t startBlock);

// ---- Instruments ----
void calcSmoothedCharacteristicsForHarmonicGroup(HarmonicGroup* group);

// ---- Wave view editing: undo notes lists, selection display, clipboard ----
struct TQundonoteslist;
TQundonoteslist* initNotesList(uint32_t track, int32_t first, int32_t last);
void addToNotesList(TQundonoteslist* list, uint32_t track, int32_t note);
void freeNotesList(TQundonoteslist* list);
bool TQDisplayingTimeSelection();
void selectTQTimeAroundNoteSelection(bool redraw);
// Inserts duration seconds of empty time at time; 0: not available.
int pasteTimeFromClipboard(float time, int flags, float duration, bool empty);
// Inserts n blocks of silence into the work wave at block; 0: not available.
int pasteWavesFromClipboard(uint32_t block, int flags, uint32_t nBlocks);
extern int g_TQClipboardObjectType;
void TQEnableSensitivitySlider();
void TQRedrawWaveviewWhole();

// ---- Audio input and output ----
void TQStopTempPlayback();
extern bool g_TQCanRetainStereoData;

// ---- Spectral analysis ----
// Appends count blocks to the current track's FT window; false: not available.

// ---- Rhythm stage ----
// Regroups the track's chords by writing the notes' chord bases; non-zero
// when it reassigned them. 0: not available.
int TQRhythm_AssignChords(uint32_t track, uint32_t first, bool notRecording, bool decide);

// ---- Wave view: pointer and selection ----
// The song time under the pointer in the wave view; false: not available.
bool TQWaveviewTimeUnderPointer(float* time);
// Adds a note to the selection; not available: nothing done.
void TQAddNoteSelection(int32_t note, bool redraw);

// ---- Instruments: positions and descriptions ----
// Position of an instrument in the instrument list; -1: none (or not available).
int TQInstrumentPositionFromId(uint16_t instrumentId);
// The name of an instrument's description; null when none (or not available).
const char16_t* TQInstrumentDescriptionName(uint16_t instrumentId);

// ---- Dialogs ----
// Runs the new-song and instrument dialogs for a new track: false when the
// user cancels, true to go on with *name set to the chosen instrument (left
// as it is when nothing was chosen). Without the dialogs: true, no choice.
bool TQChooseNewTrackInstrument(int caller, const char16_t** name);

// ---- Wave view ----
// Scrolls and animates the wave view from one track to another.
void TQWaveviewTrackChanged(uint32_t previous, uint32_t current);
// Measures the widest instrument name for the wave view's margin.
void TQUpdateInstrumentNameWidth();

// Auditions one note; not available: nothing played.
void PlayTQNote(uint32_t note, bool wait);

// ---- Work files of a new song ----
// Create the current track's work wave in the capture format, and its FT and
// high-resolution pairs; non-zero on failure (and while not available).

// ---- Wave view: staves and scrolling ----
// The lowest and highest stave-line pitches (MIDI) of a clef shown with a
// transposition; false: not available.
bool calcStaveLines(int clef, int transposition, int* bottom, int* top);
void TQSetWaveviewVScrollToTQNote(uint32_t note, int pitch, bool redraw);
void TQEnsureTimeDisplayed(bool redraw, float time, float end);

// ---- Wave view editing: pasting notes ----
// Pastes a copy of a note of the current track's source (with its groups and
// noise groups, unselected) into the current track at its own time; false:
// not pasted (and while not available).
bool pasteRelativeNoteToTime(const NotesFound* note, float offset, bool keepTime, bool removeDecay);
void TQEnableAllInstruments();
void setScaleMode(uint32_t mode, bool redraw);

// ---- Frequency-table work files ----
// Loads FT blocks [first, end) into the current track's window; 0 when
// nothing was read (and while not available).
// Writes the window's blocks [first, end) back to the FT files; 0 when not
// written (and while not available).

// wave_drags.h - the state the wave view's drags share with the click
// handler that starts them. The drag handlers themselves
// (Waveviewdragupdate, Waveviewdragend, the hand drag, the rubber band and
// TQSetupSelectedNotesDrag) are declared in waveview_editing.h; they live
// in wave_drags.cpp and rubber_band.cpp.
//
// A drag is started by the click handler (or setupSliderDrag): it sets
// g_TQDraggingObject to one of the kinds below, fills the globals of this
// header that the kind reads and installs the handlers with
// Drag_SetHandlers. The drag framework then calls the update handler under
// GlobalDCMutex on every pointer move and the end handler at the release;
// the key handler may end a drag early with TQWaveviewDragCancelled set,
// which puts the dragged object back as it was.
#pragma once

#include <cstdint>

#include "song/song_model.h"

struct NoiseGroup;

// ---- Kinds of object drag (g_TQDraggingObject) ----
constexpr uint32_t kTQDragNoteBody = 1;       // notes and noise groups, note display
constexpr uint32_t kTQDragNoteLeftEdge = 2;   // stretch, anchored at the latest end
constexpr uint32_t kTQDragNoteRightEdge = 3;  // stretch, anchored at the earliest start
constexpr uint32_t kTQDragBarline = 4;
constexpr uint32_t kTQDragScoreStart = 5;
constexpr uint32_t kTQDragBendCurve = 6;  // draw the pitch curve, bend display
constexpr uint32_t kTQDragDivider = 7;    // the notation area's top edge
constexpr uint32_t kTQDragHarmonic = 8;   // high-resolution display
constexpr uint32_t kTQDragTrack = 9;      // reorder tracks in the notation area
// 10 and 11 are the sliders (kTQDraggingSensitivitySlider and
// kTQDraggingSmallestNoteSlider, display_modes.h).

// ---- Where the drag started ----
// The pointer at the press, in content coordinates: x counts from the left
// of the scrolled content (window x + waveviewHScroll), y from the top of
// the frequency area's content (window row + waveviewVScroll), so the
// pitch at the start stays right while the view scrolls.
extern int32_t g_TQDragsx, g_TQDragsy;
// The time of the dragged barline or score start when the drag began
// (seconds); a cancelled drag puts it back there.
extern float g_TQDragBarline, g_TQDragScoreStart;
// Kind 6: the block last drawn (-1 before the first); kind 8: the row.
extern int32_t g_TQLastDragFrequency;
// The note being dragged was made by the same press (command-drag).
extern bool g_TQAddingNewNote;
// The axis a body drag moves along, both false until it is decided.
extern bool g_TQDragNoteTime, g_TQDragNotePitch;
// The hand drag's last pointer position, content coordinates.
extern int32_t TQDragmx, TQDragmy;
// A body drag has played its preview, so the button's release does not
// play the selection again.
extern bool g_TQPlayedDraggedNote;

// ---- Limits ----
constexpr int32_t g_TQMinHDragForTimeEditing = 16;   // pixels before a body drag moves in time
constexpr int32_t g_TQMinVDragForPitchEditing = 16;  // pixels before it moves in pitch
// Pitch drags stop at the editor's frequency range, g_TQEditor_MinFrequency
// and g_TQEditor_MaxFrequency (song/note_blocks.h).

// ---- Copies kept by TQSetupSelectedNotesDrag ----
// g_TQOriginalNotes and g_TQHarmonicGroupCopies (song/pitch_functions.h)
// hold the selected notes and their first pitch's groups as they were; the
// last accepted state of each note, the selected noise groups as they were
// (their amplitudes are not copied: a drag moves only their start) and
// whether every selected note with a group is a percussion note.
extern NotesFound* g_TQLastDragNotes;
extern NoiseGroup* g_TQOriginalNoiseGroups;
extern uint32_t g_TQnOriginalNoiseGroups;
extern bool g_TQAllDrumsSelected;
// The entries the copies were made for.
extern uint32_t g_TQnDragCopies;

// wave_clicks.h - the state a click in the wave view leaves for the drag
// that may follow it. editWaveview (waveview/waveview_editing.h) reads the
// hover state of waveview/hit_testing.h and changes the selection, places
// copied time, creates notes, opens the context menus and starts the object
// drags, the rubber band and the hand drag; the drag handlers read what it
// recorded here when their drag began.
#pragma once

#include <cstdint>

// Kinds of object drag (g_TQDraggingObject, song/selection.h); the two
// sliders' kinds are in waveview/display_modes.h.
constexpr uint32_t kTQDragNoteBody = 1;       // a note or noise group in note display mode
constexpr uint32_t kTQDragNoteLeftEdge = 2;   // a note's start
constexpr uint32_t kTQDragNoteRightEdge = 3;  // a note's end
constexpr uint32_t kTQDragBarline = 4;
constexpr uint32_t kTQDragScoreStart = 5;
constexpr uint32_t kTQDragNoteBend = 6;  // a note or noise group in bend display mode
constexpr uint32_t kTQDragNotationDivider = 7;
constexpr uint32_t kTQDragHarmonic = 8;  // a harmonic of the high-resolution display
constexpr uint32_t kTQDragTrack = 9;     // a track in the notation area's selection column

// Click kinds (the button word of the click's event block).
constexpr int kTQClick = 1024;
constexpr int kTQOptionClick = 256;
constexpr int kTQControlClick = 1026;
constexpr int kTQDoubleClick = 4;
constexpr int kTQOptionDoubleClick = 1;
constexpr int kTQDragStart = 64;
constexpr int kTQOptionDragStart = 16;

// Context menus: over the performance area and over the notation area.
constexpr int16_t kTQPerformanceContextMenu = 138;
constexpr int16_t kTQNotationContextMenu = 137;

// Time of the barline or score start when its drag began (seconds).
extern float g_TQDragBarline;
extern float g_TQDragScoreStart;
// Last pointer frequency or row of a drag; -1 at the start of a body drag
// in bend display mode.
extern int32_t g_TQLastDragFrequency;
// Cleared when a note drag starts; the drag sets them when it moves the
// note in pitch or in time.
extern bool g_TQDragNotePitch;
extern bool g_TQDragNoteTime;
// Pointer position of a hand drag, in work-area coordinates.
extern int32_t TQDragmx, TQDragmy;
// The note being dragged was just created by the command-drag.
extern bool g_TQAddingNewNote;
// A harmonic being dragged was just created.
extern bool g_TQAddingNewHarmonic;
